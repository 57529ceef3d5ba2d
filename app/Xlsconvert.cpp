/*
 * Loads an .xls worksheet into memory as GBK texts and names the columns by spreadsheet letters.
 * The constructor checks that the path exists, lets ReadBiffSheet fill a sparse grid, and raises
 * ESheetError through ThrowSheetError on failure. Sheet() then serves that grid until Close()
 * drops it.
 */
#include "app/Xlsconvert.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "app/Xlsbiff.h"
#include "platform/base/text.h"

namespace quillo {

void ThrowSheetError(const std::string& gbkPath, const char* why) {
  throw ESheetError(G("不能读取Excel文件") + " " + gbkPath + G("：") + G(why));
}

std::string TCellGrid::CellText(int row, int column) const {
  const auto it = cells_.find({row, column});
  return it == cells_.end() ? std::string() : it->second;
}

void TCellGrid::Put(int row, int column, std::string gbk) {
  // An empty text neither takes a slot nor widens the used range.
  if (gbk.empty()) return;
  rows_ = std::max(rows_, row);
  cols_ = std::max(cols_, column);
  cells_[{row, column}] = std::move(gbk);
}

TXlsWorkbook::TXlsWorkbook(const std::string& gbkPath) {
  const std::string path = GbkToUtf8(gbkPath);
  struct stat st;
  // Other stat failures go on to ReadBiffSheet, whose result picks the message.
  if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) ThrowSheetError(gbkPath, "文件不存在");
  auto grid = std::make_unique<TCellGrid>();
  std::string name;
  // ThrowSheetError does not return, so the failing cases cannot fall through.
  switch (ReadBiffSheet(path, *grid, name)) {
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
  // After Close() callers still get a valid reference, to an empty grid.
  static const TCellGrid kNone;
  return sheet_ ? *sheet_ : kNone;
}

std::string SheetColumnName(int column) {
  if (column < 1) return "";
  // Column 52 gives index 25 (Z) and prefix 1 (A), so "AZ".
  const int index = (column - 1) % 26, prefix = (column - 1) / 26;
  return (prefix > 0 ? SheetColumnName(prefix) : std::string()) + static_cast<char>('A' + index);
}

}  // namespace quillo
