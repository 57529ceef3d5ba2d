// TOwnedTable: a table of at most Capacity objects in numbered slots, each
// object owned by its slot and read by index as a plain pointer (an empty
// slot reads as nullptr).
#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace quillo {

template <class T, int N>
class TOwnedTable {
 public:
  static constexpr int Capacity = N;

  T* operator[](int i) const { return slots_[static_cast<std::size_t>(i)].get(); }
  // Puts item into slot i, deleting what the slot held (i past Capacity
  // throws std::out_of_range).
  void Put(int i, std::unique_ptr<T> item) { slots_.at(static_cast<std::size_t>(i)) = std::move(item); }
  // Deletes every object.
  void Clear() {
    for (auto& s : slots_) s.reset();
  }

 private:
  std::array<std::unique_ptr<T>, N> slots_;
};

}  // namespace quillo
