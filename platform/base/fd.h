// TFd: an open file descriptor owned by one object, closed when it goes.
#pragma once

#include <unistd.h>

namespace quillo {

class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() { Reset(); }
  TFd(TFd&& o) noexcept : fd_(o.Release()) {}
  TFd& operator=(TFd&& o) noexcept {
    if (this != &o) Reset(o.Release());
    return *this;
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the held descriptor (unchecked) and holds fd instead.
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now with the result checked: false when close reports an error
  // (a write the system had not yet reported failed). True when none is held.
  bool Close() {
    const int fd = Release();
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_ = -1;
};

}  // namespace quillo
