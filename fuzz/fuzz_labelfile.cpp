// Label files: open, paint, print one sheet with crop marks on a recording
// printer, save, reopen and save again; the second save must equal the first
// (the first save of any file read is a fixpoint: it reopens exactly as
// saved). A file refused as no label must hold bytes but nothing of a label,
// and leave the surface as it was.
#include "fuzz/fuzzenv.h"
#include "label/design/Bardesign.h"
#include "platform/ui/clipboard.h"
#include "platform/print/printer.h"
#include "platform/base/text.h"

using namespace quillo;

namespace {

std::string SaveBytes(TBarDesign& d, const std::string& name) {
  const std::string path = fuzz::Env().Work() + "/" + name;
  d.SaveToFile(Utf8ToGbk(path));
  return LoadFile(path);
}

// The first line in which two saves differ, for the report of a broken fixpoint.
void PrintFirstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t start = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
  auto line = [&](const std::string& s) { return s.substr(start, s.find('\n', start) - start); };
  std::fprintf(stderr, "first save:  %s\nsecond save: %s\n", line(a).c_str(), line(b).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TFuzzEnvironment& env = fuzz::Env();
  static TRecordingPrinter printer(150, 150, 1240, 1754);  // A4 at 150 dpi
  static TPrinterOverride usePrinter(printer);
  static TMemoryClipboard board;

  const std::string path = env.WriteFile("in.tag", fuzz::Bytes(data, size));
  TBarDesign d;
  d.ClipboardObject = &board;
  try {
    d.OpenFile(Utf8ToGbk(path));
  } catch (const ENotLabelFile&) {
    fuzz::Require(size > 0 && !TBarDesign::IsLabelData(fuzz::Bytes(data, size)),
                  "only a file with bytes but nothing of a label is refused");
    fuzz::Require(d.UnitCount == 0 && !d.Modified, "a refused file leaves the surface as it was");
    return 0;
  }
  d.PrePaint();
  d.Print(1, true);
  const std::string first = SaveBytes(d, "first.tag");

  TBarDesign e;
  e.ClipboardObject = &board;
  e.OpenFile(Utf8ToGbk(env.Work() + "/first.tag"));
  e.PrePaint();
  const std::string second = SaveBytes(e, "second.tag");
  if (second != first) PrintFirstDifference(first, second);
  fuzz::Require(second == first, "a saved label reopens and saves to the same bytes");
  return 0;
}
