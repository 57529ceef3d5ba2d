// Spreadsheets for the database dialog's conversion into a dBASE table: the
// cells of a worksheet as texts, and the names the converted columns get.
// Workbooks are Excel 97-2003 and 5.0/95 files (.xls), read from their
// records (BIFF8, BIFF5) in the compound file through libgsf, and Office Open
// XML workbooks (.xlsx), read with libgsf (the zip) and libxml2 (the parts).
// Both turn a cell into the same text (sheets/Sheetcells.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

// A workbook that cannot be read (message GBK).
class ESheetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises ESheetError "不能读取Excel文件 <path>：<why>"; why is UTF-8 text.
[[noreturn]] void ThrowSheetError(const std::string& gbkPath, const char* why);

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

// A worksheet read whole: the texts of the cells that hold one, the used range
// reaching from A1 to the last row and the last column holding a text. Cells
// are kept compactly (16 bytes and their text each), in the order a sheet
// lists them, so that memory follows the cells; a text many cells share is
// kept once.
class TCellGrid : public TSheetSource {
 public:
  int RowCount() const override { return static_cast<int>(rows_); }
  int ColCount() const override { return static_cast<int>(cols_); }
  std::string CellText(int row, int column) const override;
  // An empty text leaves the cell and the range as they are; a cell put
  // again takes the later text. Throws std::bad_alloc when memory runs out.
  void Put(int row, int column, std::string_view gbk);
  // A text kept once for the cells PutKept puts it in (a shared string).
  size_t Keep(std::string_view gbk);
  void PutKept(int row, int column, size_t kept);
  size_t KeptCount() const { return kept_.size(); }

 private:
  struct TText {
    uint64_t at = 0;
    uint32_t size = 0;
  };
  struct TCell {
    uint32_t row, size;
    uint64_t at : 48, col : 16;
  };
  void Add(int row, int column, TText text);
  void Order() const;
  TText Store(std::string_view gbk);

  std::deque<std::string> arena_;  // texts in blocks that never move
  std::vector<TText> kept_;
  mutable std::deque<TCell> cells_;
  mutable bool ordered_ = true;
  mutable size_t cursor_ = 0;  // the cell after the one found last
  uint32_t rows_ = 0, cols_ = 0;
};

// A workbook opened for reading: Sheet() is the worksheet to convert.
class TWorkbookReader {
 public:
  virtual ~TWorkbookReader() = default;
  virtual const TSheetSource& Sheet() const = 0;
  virtual void Close() = 0;
};

// Opens a workbook by its contents: a zip archive as .xlsx, anything else as
// .xls. Raises ESheetError when it cannot be read.
std::unique_ptr<TWorkbookReader> OpenWorkbook(const std::string& gbkPath);

// An .xls workbook read whole when opened; Sheet() is the worksheet the
// workbook records as active (its first worksheet when it records none), its
// cells as an .xlsx workbook's are: booleans 1 and 0, formulas their results.
class TXlsWorkbook : public TWorkbookReader {
 public:
  // Raises ESheetError when the file is no readable workbook (an .xlsx file,
  // a password-protected or damaged one) or has no worksheet.
  explicit TXlsWorkbook(const std::string& gbkPath);
  ~TXlsWorkbook() override;
  TXlsWorkbook(const TXlsWorkbook&) = delete;
  TXlsWorkbook& operator=(const TXlsWorkbook&) = delete;

  const TSheetSource& Sheet() const override;
  void Close() override;
  std::string SheetName() const { return sheetName_; }  // GBK

 private:
  std::unique_ptr<TCellGrid> sheet_;
  std::string sheetName_;
};

// An .xlsx workbook read whole when opened; Sheet() is the worksheet the
// workbook records as active (its first one when it records none). Texts
// (shared, inline, formula results) as they are, numbers in their general
// text, cells whose number format is a date or time format as the system's
// date and time texts, booleans 1 and 0, errors "".
class TXlsxWorkbook : public TWorkbookReader {
 public:
  // Raises ESheetError when the file is no readable .xlsx workbook.
  explicit TXlsxWorkbook(const std::string& gbkPath);
  ~TXlsxWorkbook() override;
  TXlsxWorkbook(const TXlsxWorkbook&) = delete;
  TXlsxWorkbook& operator=(const TXlsxWorkbook&) = delete;

  const TSheetSource& Sheet() const override;
  void Close() override;
  std::string SheetName() const { return sheetName_; }  // GBK

 private:
  void Load(const std::string& gbkPath);

  std::unique_ptr<TCellGrid> sheet_;
  std::string sheetName_;
};

// The name of converted column n (1-based), spreadsheet style: A..Z, then
// AA..AZ, BA..BZ and so on; a second letter prefix, never a third (column 180
// is FX).
std::string SheetColumnName(int column);

}  // namespace quillo
