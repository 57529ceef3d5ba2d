// The report view's special printing: the whole detail list on one sheet,
// label sheets of LayoutCols x LayoutRows labels, and bills printed once at
// an offset onto a pre-printed form.
#include <cmath>
#include <limits>

#include "cells/Mgrid.h"
#include "platform/print/printer.h"
#include "views/Customreport.h"

namespace quillo {

namespace {

// Ends the job and passes the error on when drawing fails, so the printer is
// not left inside a job.
template <class Fn>
void InJob(TPrinter& printer, Fn&& fn) {
  // BeginDoc runs outside this guard, so Abort is reached only once a job has been opened.
  try {
    fn();
  } catch (...) {
    printer.Abort();
    throw;
  }
}

// Clamps first, because casting an out-of-range double to int is undefined. The fraction is
// dropped toward zero: 3.9 gives 3, -3.9 gives -3.
int TruncToInt(double v) {
  if (!std::isfinite(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

}  // namespace

// ---------------------------------------------------------------- the whole detail list

int TCustomReport::Small_UpHeight() {
  TMGrid* grid = MainGrid();
  if (!grid || !DetailData()) return 0;
  // The unused height depends on UsedRows, so the record count must be stored first; it stays in
  // the grid afterwards.
  grid->UsedRows = DetailData()->RecordCount();
  return grid->GetUnusedHeight();
}

void TCustomReport::DrawPageUp_Small(TCanvas* canvas, int dpiX, int dpiY, bool colors) {
  TMGrid* grid = MainGrid();
  // Without a main grid or detail data nothing is drawn, yet PrintSmall and PrintB still open and
  // end their job.
  if (!grid || !DetailData()) return;
  grid->UsedRows = DetailData()->RecordCount();
  grid->PrintDataSet(DetailData(), canvas, dpiX, dpiY, colors);
  const int d = grid->GetUnusedHeight();
  const int shownWidth = grid->GetShownWidth();
  for (int i = 0; i < UnitCount; ++i) {
    if (i == GridIndex) continue;
    // The offset stays in the cell after printing; PreparePreview sets it back to 0.
    if (Units[i]->LiesBelow(grid->Left, grid->Top, shownWidth)) Units[i]->PrintOffsetY = d;
  }
  for (int i = 0; i < UnitCount; ++i) {
    if (i == GridIndex) continue;
    Units[i]->SetPageInfo(CurPage, PageCount);
    Units[i]->Print(canvas, dpiX, dpiY, colors);
  }
}

void TCustomReport::PrintSmall(bool colors) {
  TPrinter& printer = *Printer();
  const int dpiX = printer.DpiX(), dpiY = printer.DpiY();
  const int h = Small_UpHeight();
  // The paper is set before BeginDoc because WriteDevicePaper leaves a Qt printer alone while it
  // is printing.
  DefPaperSize(Width(), Height() - h);
  printer.BeginDoc();
  InJob(printer, [&] {
    DrawPageUp_Small(&printer.Canvas(), dpiX, dpiY, colors);
    printer.EndDoc();
  });
}

// Same drawing as PrintSmall, but on the paper the printer already has.
void TCustomReport::PrintB(bool colors) {
  TPrinter& printer = *Printer();
  const int dpiX = printer.DpiX(), dpiY = printer.DpiY();
  printer.BeginDoc();
  InJob(printer, [&] {
    DrawPageUp_Small(&printer.Canvas(), dpiX, dpiY, colors);
    printer.EndDoc();
  });
}

void TCustomReport::PvwSmall(bool colors) {
  ClearPaper();
  // 96 dpi is the design resolution, so cells land on the bitmap unscaled. Paint follows rather
  // than PrePaint, which would draw every cell over the list again.
  DrawPageUp_Small(&PageBitmap.Canvas(), 96, 96, colors);
  Paint();
}

// ---------------------------------------------------------------- paper

void TCustomReport::DefPaperSize1(int width, int height) {
  // Pixels at 96 dpi become tenths of a millimetre, plus 100 (10 mm) to spare: a height of 960
  // gives 2540 + 100 = 2640.
  const int length = TruncToInt(height / 96.0 * 254) + 100;
  const int paperWidth = TruncToInt(width / 96.0 * 254 + 100);
  WriteDevicePaper(DevicePaper.Orientation, length, paperWidth);
}

// DevicePaper is filled before the printer is asked, so it holds the new size even when an error
// is swallowed here.
void TCustomReport::DefPaperSize(int width, int height) {
  try {
    DefPaperSize1(width, height);
  } catch (...) {
    // The sheet keeps its paper when the printer refuses the size.
  }
}

// ---------------------------------------------------------------- label sheets and bills

int TCustomReport::CMToInt(double centimetres) { return TruncToInt(centimetres / 2.56 * 96); }

// Draws one label per call. The caller runs index from 0 to lastIndex in order: the first call
// opens the job, the last ends it, and an error in between drops the whole job.
void TCustomReport::PrintTag(int index, int lastIndex, bool colors) {
  TPrinter& printer = *Printer();
  const int dpiX = printer.DpiX(), dpiY = printer.DpiY();
  if (index == 0) printer.BeginDoc();
  InJob(printer, [&] {
    const int cols = std::max(1, LayoutCols);
    int perSheet = LayoutCols * LayoutRows;
    if (perSheet <= 0) perSheet = 1;
    // Labels fill a sheet row by row. With 3 columns and 4 rows, index 13 gives pos 1, so row 0,
    // column 1 of the second sheet. The second modulo keeps pos from going negative.
    const int pos = ((index % perSheet) + perSheet) % perSheet;
    const int row = pos / cols;
    const int column = pos % cols;
    const int x = CMToInt(LayoutLeft) + column * Width();
    const int y = CMToInt(LayoutTop) + row * Height();
    DrawTagBase(&printer.Canvas(), x, y, dpiX, dpiY, colors);
    // The last label starts no new page, so a full final sheet is not followed by a blank one.
    if (index != lastIndex && pos == perSheet - 1) printer.NewPage();
    if (index == lastIndex) printer.EndDoc();
  });
}

void TCustomReport::DrawTagBase(TCanvas* canvas, int x, int y, int dpiX, int dpiY, bool colors) {
  for (int i = 0; i < UnitCount; ++i) Units[i]->PrintAt(canvas, x, y, dpiX, dpiY, colors);
}

void TCustomReport::PrintBill(int x, int y) {
  TPrinter& printer = *Printer();
  const int dpiX = printer.DpiX(), dpiY = printer.DpiY();
  printer.BeginDoc();
  InJob(printer, [&] {
    // A clear brush fills nothing, so the pre-printed form is not covered by it.
    printer.Canvas().Brush.Style = TBrushStyle::bsClear;
    DrawTagBase(&printer.Canvas(), x, y, dpiX, dpiY, false);
    printer.EndDoc();
  });
}

// Only the cells held now get the size; the view keeps no copy of it.
void TCustomReport::SetMinFontSize(int size) {
  for (int i = 0; i < UnitCount; ++i) Units[i]->MinFontSize = size;
}

}  // namespace quillo
