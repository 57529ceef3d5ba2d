#include "sheets/Xlsconvert.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "sheets/Xlsbiff.h"
#include "platform/base/text.h"

namespace quillo {

void ThrowSheetError(const std::string& gbkPath, const char* why) {
  throw ESheetError(G("不能读取Excel文件") + " " + gbkPath + G("：") + G(why));
}

namespace {

constexpr size_t kBlock = size_t{1} << 20;  // bytes of one arena block; a longer text has its own

uint64_t Key(uint64_t row, uint64_t col) { return row << 16 | col; }

}  // namespace

TCellGrid::TText TCellGrid::Store(std::string_view gbk) {
  const size_t n = std::min<size_t>(gbk.size(), UINT32_MAX);
  if (n > kBlock / 4 || arena_.empty() || arena_.back().size() + n > kBlock) {
    arena_.emplace_back();
    arena_.back().reserve(n > kBlock / 4 ? n : kBlock);
  }
  std::string& block = arena_.back();
  const TText t{static_cast<uint64_t>(arena_.size() - 1) << 20 | block.size(), static_cast<uint32_t>(n)};
  block.append(gbk.data(), n);
  return t;
}

void TCellGrid::Add(int row, int column, TText text) {
  if (row < 1 || column < 1 || column > 0xFFFF) return;
  const auto r = static_cast<uint32_t>(row), c = static_cast<uint32_t>(column);
  if (!cells_.empty() && Key(cells_.back().row, cells_.back().col) >= Key(r, c)) ordered_ = false;
  cells_.push_back(TCell{r, text.size, text.at, c});
  rows_ = std::max(rows_, r);
  cols_ = std::max(cols_, c);
}

void TCellGrid::Put(int row, int column, std::string_view gbk) {
  if (!gbk.empty()) Add(row, column, Store(gbk));
}

size_t TCellGrid::Keep(std::string_view gbk) {
  kept_.push_back(gbk.empty() ? TText{} : Store(gbk));
  return kept_.size() - 1;
}

void TCellGrid::PutKept(int row, int column, size_t kept) {
  if (kept < kept_.size() && kept_[kept].size > 0) Add(row, column, kept_[kept]);
}

// Cells put out of order are sorted once, before the first is read; of a
// cell put twice the later text stays.
void TCellGrid::Order() const {
  if (ordered_) return;
  auto key = [](const TCell& c) { return Key(c.row, c.col); };
  std::stable_sort(cells_.begin(), cells_.end(), [&](const TCell& a, const TCell& b) { return key(a) < key(b); });
  size_t out = 0;
  for (size_t k = 0; k < cells_.size(); ++k) {
    if (out > 0 && key(cells_[out - 1]) == key(cells_[k])) cells_[out - 1] = cells_[k];
    else cells_[out++] = cells_[k];
  }
  cells_.resize(out);
  cells_.shrink_to_fit();
  ordered_ = true;
  cursor_ = 0;
}

// The conversion reads the cells row by row: the cell after the last one
// found is tried before a search.
std::string TCellGrid::CellText(int row, int column) const {
  if (row < 1 || column < 1 || column > 0xFFFF || cells_.empty()) return std::string();
  Order();
  const uint64_t q = Key(static_cast<uint32_t>(row), static_cast<uint32_t>(column));
  auto key = [&](size_t i) { return Key(cells_[i].row, cells_[i].col); };
  const size_t n = cells_.size();
  size_t i = std::min(cursor_, n);
  if (!((i == n || key(i) >= q) && (i == 0 || key(i - 1) < q))) {
    size_t lo = 0, hi = n;
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (key(mid) < q) lo = mid + 1;
      else hi = mid;
    }
    i = lo;
  }
  cursor_ = i;
  if (i == n || key(i) != q) return std::string();
  cursor_ = i + 1;
  const TCell& c = cells_[i];
  return arena_[static_cast<size_t>(c.at >> 20)].substr(static_cast<size_t>(c.at & (kBlock - 1)), c.size);
}

TXlsWorkbook::TXlsWorkbook(const std::string& gbkPath) {
  const std::string path = GbkToUtf8(gbkPath);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) ThrowSheetError(gbkPath, "文件不存在");
  auto grid = std::make_unique<TCellGrid>();
  std::string name;
  TBiffResult result = TBiffResult::Ok;
  try {
    result = ReadBiffSheet(path, *grid, name);
  } catch (const std::bad_alloc&) {
    ThrowSheetError(gbkPath, "内存不足");
  }
  switch (result) {
    case TBiffResult::Ok: break;
    case TBiffResult::NotWorkbook: ThrowSheetError(gbkPath, "不是有效的Excel文件");
    case TBiffResult::Protected: ThrowSheetError(gbkPath, "工作簿有密码保护");
    case TBiffResult::NoWorksheet: ThrowSheetError(gbkPath, "没有工作表");
  }
  sheet_ = std::move(grid);
  sheetName_ = Utf8ToGbk(name);
}

TXlsWorkbook::~TXlsWorkbook() = default;

void TXlsWorkbook::Close() { sheet_.reset(); }

const TSheetSource& TXlsWorkbook::Sheet() const {
  static const TCellGrid kNone;
  return sheet_ ? *sheet_ : kNone;
}

std::string SheetColumnName(int column) {
  if (column < 1) return "";
  const int index = (column - 1) % 26, prefix = (column - 1) / 26;
  return (prefix > 0 ? SheetColumnName(prefix) : std::string()) + static_cast<char>('A' + index);
}

}  // namespace quillo
