// TGlobalForm: one window of a program held for the program's windows
// object, named by a global pointer while it lives.
#pragma once

#include <memory>
#include <utility>

namespace quillo {

// The window is made when the holder is (with args), global names it, and it
// is destroyed with the holder, global cleared; holders of a program's windows
// are members of one object, so they go in the reverse order of their making.
template <class T>
class TGlobalForm {
 public:
  template <class... A>
  explicit TGlobalForm(T*& global, A&&... args) : global_(global), form_(new T(std::forward<A>(args)...)) {
    global_ = form_.get();
  }
  ~TGlobalForm() {
    form_.reset();
    global_ = nullptr;
  }
  TGlobalForm(const TGlobalForm&) = delete;
  TGlobalForm& operator=(const TGlobalForm&) = delete;

 private:
  T*& global_;
  std::unique_ptr<T> form_;
};

}  // namespace quillo
