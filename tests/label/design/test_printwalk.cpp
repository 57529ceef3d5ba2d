// Outputs that walk the bound table (print, preview, bitmap export) while the
// table's scroll handler refreshes the design surface, as the main window
// binds it: the surface is refilled and repainted once, when the output ends,
// from the record the table then stands on, not once per record visited.
#include "platform/print/printer.h"
#include "printtest.h"

namespace quillo {
namespace {

using namespace printtest;

// Repaints of the surface: the white fill of the whole paint buffer that starts one.
int Repaints(const TRecordingTarget& t, const TBarDesign& d) {
  int n = 0;
  for (const auto& op : t.Ops)
    n += op.Kind == "FillRect" && op.Brush.Color == clWhite &&
         op.Rect == TRect{0, 0, d.PaintBuffer.Width(), d.PaintBuffer.Height()};
  return n;
}

struct TWatchedSurface {
  TSurface s{{50, 25, 10, 10, 4, 3, 2, 3}};
  TBBar* bar = s.BoundBarcode(12, 12);
  TRowsTable table{20};
  TRecordingTarget paints;
  TWatchedSurface() {
    table.Bind(s.d);
    table.AfterScroll = [this](TDataSet*) { s.d.SetTableData(); };
    table.First();
    paints.Ops.clear();
  }
};

TEST(OutputWalk, PrintRefreshesTheSurfaceOnceAtTheEnd) {
  TWatchedSurface w;
  TCanvasBinding watch(*w.s.d.BufferCanvas(), w.paints);
  TBitmapPrinter printer(150, 1240, 1754);
  TPrinterOverride use(printer);
  w.s.d.Print(2, false);
  EXPECT_EQ(w.s.d.PrintCount, 12);
  EXPECT_EQ(Repaints(w.paints, w.s.d), 1);
  EXPECT_EQ(w.bar->Code().CodeString, Rec(13));  // the record the table stands on
}

TEST(OutputWalk, PreviewAndExportRefreshOnceEach) {
  TWatchedSurface w;
  TCanvasBinding watch(*w.s.d.BufferCanvas(), w.paints);
  TRecordingTarget sheet;
  TCanvas preview;
  preview.Bind(&sheet);
  w.s.d.PreviewPage(&preview, false);
  preview.Unbind();
  EXPECT_EQ(Repaints(w.paints, w.s.d), 1);
  EXPECT_EQ(w.bar->Code().CodeString, Rec(1));  // the preview moved back
  w.paints.Ops.clear();
  w.s.d.SavePicture(150, G(HomeFile("walk.bmp")));
  EXPECT_EQ(Repaints(w.paints, w.s.d), 1);
  EXPECT_EQ(w.bar->Code().CodeString, Rec(2));  // the export moves on
}

// Without a table move nothing is refreshed.
TEST(OutputWalk, NoMoveNoRefresh) {
  TSurface s({50, 25, 10, 10});
  s.Barcode(12, 12, Lot(0));
  TRecordingTarget paints;
  TCanvasBinding watch(*s.d.BufferCanvas(), paints);
  TBitmapPrinter printer(150, 1240, 1754);
  TPrinterOverride use(printer);
  s.d.Print(1, false);
  EXPECT_EQ(Repaints(paints, s.d), 0);
}

}  // namespace
}  // namespace quillo
