// .xlsx workbooks for the spreadsheet conversion: the input is the workbook
// file. It is opened as the conversion opens it and every cell of the used
// range (up to a bound) is read; a workbook that cannot be read is refused
// with ESheetError, never more.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sheets/Xlsconvert.h"
#include "platform/base/text.h"

using namespace quillo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_xlsx-" + std::to_string(getpid()) + ".xlsx";
  }();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  try {
    TXlsxWorkbook book(Utf8ToGbk(path));
    const TSheetSource& s = book.Sheet();
    if (s.RowCount() < 0 || s.ColCount() < 0) std::abort();
    int read = 0;
    for (int r = 1; r <= s.RowCount() && read < 100000; ++r)
      for (int c = 1; c <= s.ColCount() && read < 100000; ++c, ++read) s.CellText(r, c);
  } catch (const ESheetError&) {
  }
  std::remove(path.c_str());
  return 0;
}
