// A workbook of text cells written as an .xlsx file through libxlsxwriter.
// The report view's export to Excel writes one and opens it in the desktop's
// spreadsheet program (SpreadsheetOpener, platform/ui/desktop.h).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace quillo {

class EWorkbookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;  // message in GBK
};

// One sheet of texts. The bytes go to a temporary file beside the target and
// are renamed over it by Save; a workbook destroyed unsaved leaves nothing.
class TTextWorkbook {
 public:
  TTextWorkbook();
  ~TTextWorkbook();
  TTextWorkbook(const TTextWorkbook&) = delete;
  TTextWorkbook& operator=(const TTextWorkbook&) = delete;

  // Starts the workbook for the file (GBK path); false, with nothing written,
  // when no file can be made in its folder.
  bool Create(const std::string& path);
  // The GBK text into the cell of a 0-based row and column; an empty text
  // leaves the cell blank, a text beyond a cell's 32767 characters is cut
  // there. Raises EWorkbookError.
  void WriteText(int row, int column, const std::string& gbk);
  // Writes the file. Raises EWorkbookError.
  void Save();

 private:
  struct Impl;
  Impl* impl_;
};

// A new, empty workbook file where the user finds it: the documents folder
// (else the home folder), named "报表-<date>-<time>.xlsx" (GBK), created so
// that no other export takes it.
std::string NewWorkbookFileName();

}  // namespace quillo
