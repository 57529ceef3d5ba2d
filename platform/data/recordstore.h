// The records of an open dataset: held whole in memory, or only their keys
// with the rows fetched by key as they are read (a few blocks of
// neighbouring rows kept, so that a grid's page or a walk through the
// records costs one fetch a block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "platform/data/fields.h"

namespace quillo {

class TRecordStore {
 public:
  using TRow = std::vector<TDbValue>;
  // The rows of the given keys, in their order (a key found no more: a row
  // of NULLs or an empty row).
  using TFetch = std::function<void(const std::vector<int64_t>& keys, std::vector<TRow>& rows)>;

  void Hold(std::vector<TRow> rows, size_t width);
  void HoldKeys(std::deque<int64_t> keys, size_t width, TFetch fetch);
  void Clear();

  size_t Size() const { return fetch_ ? keys_.size() : rows_.size(); }
  bool Empty() const { return Size() == 0; }
  // The row at index (< Size()), width values. The reference lasts until
  // the next change or the next At of a row not kept; the block of keep
  // (the current record) is never dropped for another.
  const TRow& At(size_t index, size_t keep);
  int64_t KeyAt(size_t index) const { return fetch_ ? keys_[index] : 0; }

  void Set(size_t index, TRow row, int64_t key);
  void Insert(size_t index, TRow row, int64_t key);
  void Erase(size_t index);

 private:
  struct TBlock {
    size_t first = 0;
    std::vector<TRow> rows;
    uint64_t used = 0;
  };
  TBlock* BlockOf(size_t index);

  size_t width_ = 0;
  std::vector<TRow> rows_;     // held whole
  std::deque<int64_t> keys_;   // fetched by key (in blocks, no spare room)
  TFetch fetch_;
  std::vector<TBlock> blocks_;
  uint64_t clock_ = 0;
};

}  // namespace quillo
