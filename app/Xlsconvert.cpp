#include "app/Xlsconvert.h"

#include <freexl.h>

#include "app/Xlsbiff.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "platform/dataset.h"
#include "platform/datetime.h"
#include "platform/numtext.h"
#include "platform/text.h"

namespace quillo {

namespace {

// freexl gives dates as "YYYY-MM-DD", date-times as "YYYY-MM-DD HH:MM:SS" and
// times as "HH:MM:SS"; they are shown as the system shows dates and times.
std::string DateCellText(int type, const char* text) {
  TDateParts p;
  int n = 0;
  bool ok = false;
  if (type == FREEXL_CELL_DATE) {
    ok = std::sscanf(text, "%d-%d-%d%n", &p.Year, &p.Month, &p.Day, &n) == 3;
  } else if (type == FREEXL_CELL_DATETIME) {
    ok = std::sscanf(text, "%d-%d-%d %d:%d:%d%n", &p.Year, &p.Month, &p.Day, &p.Hour, &p.Minute, &p.Second, &n) ==
         6;
  } else {
    ok = std::sscanf(text, "%d:%d:%d%n", &p.Hour, &p.Minute, &p.Second, &n) == 3;
  }
  TDateTime t = 0;
  if (!ok || text[n] != '\0' || !TryEncodeDateTime(p, t)) return Utf8ToGbk(text);
  if (type == FREEXL_CELL_DATE) return DateToStr(t);
  if (type == FREEXL_CELL_DATETIME) return DateTimeToStr(t);
  return TimeToStr(t);
}

}  // namespace

class TXlsWorkbook::TSheet : public TSheetSource {
 public:
  // cells: the texts of number, boolean and formula cells read from the
  // records (freexl gives booleans and formulas no value and reads some time
  // formats as dates); an empty map leaves every cell to freexl.
  TSheet(const void* handle, int rows, int cols, std::map<std::pair<int, int>, std::string> cells = {})
      : handle_(handle), rows_(rows), cols_(cols), cells_(std::move(cells)) {}
  int RowCount() const override { return rows_; }
  int ColCount() const override { return cols_; }
  std::string CellText(int row, int column) const override {
    if (!handle_ || row < 1 || row > rows_ || column < 1 || column > cols_) return "";
    const auto known = cells_.find({row, column});
    if (known != cells_.end()) return known->second;
    FreeXL_CellValue v;
    if (freexl_get_cell_value(handle_, static_cast<unsigned>(row - 1), static_cast<unsigned short>(column - 1),
                              &v) != FREEXL_OK)
      return "";
    switch (v.type) {
      case FREEXL_CELL_INT: return IntToStr(v.value.int_value);
      case FREEXL_CELL_DOUBLE: return FormatGeneral(v.value.double_value);
      case FREEXL_CELL_TEXT:
      case FREEXL_CELL_SST_TEXT: return v.value.text_value ? Utf8ToGbk(v.value.text_value) : "";
      case FREEXL_CELL_DATE:
      case FREEXL_CELL_DATETIME:
      case FREEXL_CELL_TIME: return v.value.text_value ? DateCellText(v.type, v.value.text_value) : "";
      default: return "";
    }
  }
  void Detach() { handle_ = nullptr; }

 private:
  const void* handle_;
  int rows_, cols_;
  std::map<std::pair<int, int>, std::string> cells_;
};

TXlsWorkbook::TXlsWorkbook(const std::string& gbkPath) {
  const std::string path = GbkToUtf8(gbkPath);
  const int rc = freexl_open(path.c_str(), &handle_);
  auto fail = [&](const char* why) {
    Close();
    throw ESheetError(G("不能读取Excel文件") + " " + gbkPath + G("：") + G(why));
  };
  if (rc != FREEXL_OK) {
    fail(rc == FREEXL_FILE_NOT_FOUND ? "文件不存在" : "不是Excel 97-2003工作簿(*.xls)或文件已损坏");
  }
  unsigned int info = 0;
  if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
    fail("工作簿有密码保护");
  if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0) fail("没有工作表");
  // The worksheet the workbook records as active, found in freexl's list by
  // its name; the first one when the records cannot be read.
  TBiffCells biff;
  const bool haveBiff = ReadBiffCells(path, biff);
  unsigned int index = 0;
  for (unsigned int k = 0; haveBiff && k < info; ++k) {
    const char* name = nullptr;
    if (freexl_get_worksheet_name(handle_, static_cast<unsigned short>(k), &name) == FREEXL_OK && name &&
        biff.activeSheet == name) {
      index = k;
      break;
    }
  }
  unsigned int rows = 0;
  unsigned short cols = 0;
  if (freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)) != FREEXL_OK ||
      freexl_worksheet_dimensions(handle_, &rows, &cols) != FREEXL_OK)
    fail("不能读取工作表");
  // A worksheet of the format has at most 65536 rows and 256 columns.
  int rowCount = static_cast<int>(std::min<unsigned>(rows, 65536)), colCount = cols;
  for (const auto& [at, text] : biff.cells) {
    rowCount = std::max(rowCount, at.first);
    colCount = std::max(colCount, at.second);
  }
  sheet_ = std::make_unique<TSheet>(handle_, rowCount, colCount, std::move(biff.cells));
}

TXlsWorkbook::~TXlsWorkbook() { Close(); }

void TXlsWorkbook::Close() {
  if (sheet_) sheet_->Detach();
  if (handle_) freexl_close(handle_);
  handle_ = nullptr;
}

const TSheetSource& TXlsWorkbook::Sheet() const {
  static const TSheet kNone(nullptr, 0, 0);
  return sheet_ ? *sheet_ : kNone;
}

std::string SheetColumnName(int column) {
  if (column < 1) return "";
  const int index = (column - 1) % 26, prefix = (column - 1) / 26;
  return (prefix > 0 ? SheetColumnName(prefix) : std::string()) + static_cast<char>('A' + index);
}

}  // namespace quillo
