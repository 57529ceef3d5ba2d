// The records of an open dataset, held whole or fetched by key in blocks.
#include "platform/data/recordstore.h"

#include <algorithm>

namespace quillo {

namespace {
constexpr size_t kBlockRows = 64;  // rows fetched together
constexpr size_t kBlocks = 8;      // blocks kept
}  // namespace

void TRecordStore::Hold(std::vector<TRow> rows, size_t width) {
  Clear();
  width_ = width;
  rows_ = std::move(rows);
  // Short rows are padded with default values and long ones cut, so a column below width_ can be
  // read in each row.
  for (TRow& row : rows_) row.resize(width_);
}

void TRecordStore::HoldKeys(std::deque<int64_t> keys, size_t width, TFetch fetch) {
  Clear();
  width_ = width;
  keys_ = std::move(keys);
  fetch_ = std::move(fetch);
}

void TRecordStore::Clear() {
  rows_.clear();
  keys_.clear();
  // An empty fetch_ is what marks the rows as held whole; the other methods branch on it, so Hold
  // relies on this reset.
  fetch_ = nullptr;
  blocks_.clear();
  width_ = 0;
}

TRecordStore::TBlock* TRecordStore::BlockOf(size_t index) {
  for (TBlock& b : blocks_)
    if (index >= b.first && index < b.first + b.rows.size()) return &b;
  return nullptr;
}

const TRecordStore::TRow& TRecordStore::At(size_t index, size_t keep) {
  if (!fetch_) return rows_[index];
  TBlock* block = BlockOf(index);
  if (!block) {
    // Blocks start at multiples of kBlockRows: with 150 keys, index 130 gives first 128 and last
    // 150, a block of 22 rows.
    const size_t first = index - index % kBlockRows;
    const size_t last = std::min(keys_.size(), first + kBlockRows);
    std::vector<int64_t> keys(keys_.begin() + static_cast<std::ptrdiff_t>(first),
                              keys_.begin() + static_cast<std::ptrdiff_t>(last));
    std::vector<TRow> rows;
    fetch_(keys, rows);
    // BlockOf takes a block's range from its row count, so a fetch that returns too few rows is
    // filled up to one per key.
    rows.resize(keys.size());
    for (TRow& row : rows) row.resize(width_);
    if (blocks_.size() < kBlocks) {
      blocks_.emplace_back();
      block = &blocks_.back();
    } else {
      // The least recently used block other than the current record's.
      const TBlock* kept = BlockOf(keep);
      // kept is null when the block of keep is not loaded; then the oldest of all goes.
      for (TBlock& b : blocks_)
        if (&b != kept && (!block || b.used < block->used)) block = &b;
    }
    block->first = first;
    block->rows = std::move(rows);
  }
  block->used = ++clock_;
  return block->rows[index - block->first];
}

void TRecordStore::Set(size_t index, TRow row, int64_t key) {
  row.resize(width_);
  if (!fetch_) {
    rows_[index] = std::move(row);
    return;
  }
  keys_[index] = key;
  // A row outside the loaded blocks needs only its key changed, as At fetches it by that key
  // later.
  if (TBlock* b = BlockOf(index)) b->rows[index - b->first] = std::move(row);
}

void TRecordStore::Insert(size_t index, TRow row, int64_t key) {
  row.resize(width_);
  if (!fetch_) {
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), std::move(row));
    return;
  }
  keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(index), key);
  blocks_.clear();  // the rows after it moved
}

void TRecordStore::Erase(size_t index) {
  if (!fetch_) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    return;
  }
  keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(index));
  // Blocks are found by position: erasing row 10 makes row 64 row 63, which a block starting at 64
  // would miss.
  blocks_.clear();
}

}  // namespace quillo
