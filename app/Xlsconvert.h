// Spreadsheets for the database dialog's conversion into a dBASE table: the
// cells of a worksheet as texts, and the names the converted columns get.
// Workbooks are Excel 97-2003 files (.xls), read with freexl; the newer .xlsx
// format is not read.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace quillo {

// A workbook that cannot be read (message GBK).
class ESheetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A worksheet's used range from A1: row and column counts, and each cell's
// value as text (GBK), the way a spreadsheet's value turns into text: texts
// as they are, numbers in their general text, dates and times in the
// system's date and time texts, an empty cell "".
class TSheetSource {
 public:
  virtual ~TSheetSource() = default;
  virtual int RowCount() const = 0;
  virtual int ColCount() const = 0;
  // row 1..RowCount, column 1..ColCount; "" outside.
  virtual std::string CellText(int row, int column) const = 0;
};

// An .xls workbook opened for reading; Sheet() is its first worksheet.
class TXlsWorkbook {
 public:
  // Raises ESheetError when the file is no workbook freexl reads (an .xlsx
  // file, a password-protected or damaged one) or has no worksheet.
  explicit TXlsWorkbook(const std::string& gbkPath);
  ~TXlsWorkbook();
  TXlsWorkbook(const TXlsWorkbook&) = delete;
  TXlsWorkbook& operator=(const TXlsWorkbook&) = delete;

  const TSheetSource& Sheet() const;
  void Close();

 private:
  class TSheet;
  const void* handle_ = nullptr;
  std::unique_ptr<TSheet> sheet_;
};

// The name of converted column n (1-based), spreadsheet style: A..Z, then
// AA..AZ, BA..BZ and so on; a second letter prefix, never a third (column 180
// is FX).
std::string SheetColumnName(int column);

}  // namespace quillo
