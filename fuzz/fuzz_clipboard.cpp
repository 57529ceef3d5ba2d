// Clipboard paste: the input is the clipboard's text (objects begin with
// "Clip=JovDesign") or, when it decodes as a BMP file, its bitmap. The text is
// pasted twice, the pasted objects copied and pasted again, undone, redone,
// painted and saved.
#include "common/bmpfile.h"
#include "fuzz/fuzzenv.h"
#include "label/design/Bardesign.h"
#include "platform/ui/clipboard.h"
#include "platform/base/text.h"

using namespace quillo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TFuzzEnvironment& env = fuzz::Env();
  static TMemoryClipboard board;
  const std::string bytes = fuzz::Bytes(data, size);

  TBarDesign d;
  d.ClipboardObject = &board;
  d.JudgeSize();
  d.ReSize();
  board.SetAsText(bytes);
  d.ClipPaste();
  d.ClipPaste();
  d.ClipCopy();
  d.ClipPaste();
  d.Undo();
  d.Redo();

  TBitmap image;
  if (DecodeBmpBytes(bytes, &image)) {
    board.SetBitmap(image);
    d.ClipPaste();
  }
  d.PrePaint();
  d.SaveToFile(Utf8ToGbk(env.Work() + "/pasted.tag"));
  return 0;
}
