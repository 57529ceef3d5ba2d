// Spreadsheet conversion: the input is an .xls workbook; the cells of its
// active worksheet are read and the sheet converted into a dBASE
// table as the database dialog does, which then opens with a record per row
// after the first. Sheets of more than 20000 cells are read in part only (the
// conversion of a large sheet is a matter of time, not of the reader).
#include <algorithm>

#include "app/Dbdlg.h"
#include "sheets/Xlsconvert.h"
#include "fuzz/fuzzenv.h"
#include "platform/data/dataset.h"
#include "platform/base/text.h"

using namespace quillo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TFuzzEnvironment& env = fuzz::Env();
  env.ClearWork();
  const std::string path = env.WriteFile("in.xls", fuzz::Bytes(data, size));
  std::unique_ptr<TXlsWorkbook> book;
  try {
    book = std::make_unique<TXlsWorkbook>(Utf8ToGbk(path));
  } catch (const ESheetError&) {
    return 0;  // refused as no readable workbook
  }
  const TSheetSource& sheet = book->Sheet();
  fuzz::Require(sheet.RowCount() >= 0 && sheet.ColCount() >= 0, "a sheet's size is not negative");
  for (int r = 0; r <= std::min(sheet.RowCount(), 50) + 1; ++r)
    for (int c = 0; c <= std::min(sheet.ColCount(), 30) + 1; ++c) sheet.CellText(r, c);
  if (static_cast<long long>(sheet.RowCount()) * sheet.ColCount() > 20000) return 0;

  static TFrmODBC* dialog = new TFrmODBC;
  const std::string table = Utf8ToGbk(env.Work() + "/converted.dbf");
  dialog->ConvertSheet(sheet, table);
  TTable converted;
  converted.TableName = table;
  converted.Open();
  fuzz::Require(converted.RecordCount() <= std::max(sheet.RowCount() - 1, 0), "at most a record per row after the first");
  return 0;
}
