// Cell texts, every cell kind: the first byte picks the kind, the cell reads
// its block lines from the rest up to "UnitEnd"; what follows is typed into
// the cell as its input text. The cell is painted on a page bitmap, printed
// on a recording canvas at 300 dpi, written, and read into a second cell.
#include <array>

#include "cells/Base_frame.h"
#include "cells/Cellkinds.h"
#include "fuzz/fuzzenv.h"
#include "platform/draw/canvas.h"
#include "platform/base/text.h"

using namespace quillo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Env();
  if (size == 0) return 0;
  static const std::array<std::string, 9> kinds = {G("标签"), G("竖标签"), G("形状"), G("位图"), G("栅格框"),
                                                   G("栅格帽"), G("栅格"), G("大写金额"), G("备注")};
  const std::string& kind = kinds[data[0] % kinds.size()];

  TBitmap page(400, 300, clWhite);
  std::unique_ptr<TBase_Frame> cell = CreateCell(kind, &page.Canvas(), 10, 10, 200, 80);
  fuzz::Require(cell != nullptr, "every kind name makes a cell");
  TMemoryStream lines(fuzz::Bytes(data + 1, size - 1));
  cell->ReadFrom(&lines);
  const std::string typed = lines.Bytes().substr(static_cast<size_t>(lines.Position()));
  cell->SetInputText(typed);
  cell->GetValueText();
  cell->GetNumber();
  cell->Paint();

  TRecordingTarget target;
  TCanvas printCanvas(300);
  printCanvas.Bind(&target);
  cell->Print(&printCanvas, 300, 300, true);
  cell->PrintAlt(&printCanvas, 300, 300, false);
  printCanvas.Unbind();

  TMemoryStream written;
  cell->WriteTo(&written);
  written.SetPosition(0);
  std::unique_ptr<TBase_Frame> again = CreateCell(kind, &page.Canvas(), 0, 0, 10, 10);
  again->ReadFrom(&written);
  again->Paint();
  return 0;
}
