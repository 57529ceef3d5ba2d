// View templates with every cell kind: the input is loaded as the template of
// a bill view and of a report view, painted, and its first two pages (at most)
// printed on a recording printer.
#include <algorithm>

#include "fuzz/fuzzenv.h"
#include "platform/print/printer.h"
#include "platform/base/text.h"
#include "views/Customreport.h"
#include "views/Customtable.h"

using namespace quillo;

namespace {

void Exercise(TViewBase& view, const std::string& path) {
  view.OpenFile(Utf8ToGbk(path));
  view.ReSize();
  view.Paint();
  const int pages = std::min(view.GetPages(), 2);
  if (pages >= 1) view.Print(1, pages, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TFuzzEnvironment& env = fuzz::Env();
  static TRecordingPrinter printer(96, 96, 800, 1100);
  static TPrinterOverride usePrinter(printer);
  const std::string path = env.WriteFile("in.tpl", fuzz::Bytes(data, size));
  {
    TCustomTable table;
    Exercise(table, path);
  }
  {
    TCustomReport report;
    Exercise(report, path);
  }
  return 0;
}
