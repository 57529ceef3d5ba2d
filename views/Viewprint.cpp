// Pages of the views: the page drawing (with the cells under a short grid
// page moved up), the print loop and the printer's paper from the template.
#include "views/Viewbase.h"

#include "cells/Mgrid.h"
#include "platform/print/printer.h"

namespace quillo {

bool TViewBase::TellPageInfo() {
  bool changed = false;
  for (int i = 0; i < UnitCount; ++i)
    if (Units[i]->SetPageInfo(CurPage, PageCount)) changed = true;
  return changed;
}

void TViewBase::PreparePreview() {
  if (TMGrid* grid = MainGrid()) grid->AutoEnd = GridAutoEnd;
  for (int i = 0; i < UnitCount; ++i) Units[i]->PrintOffsetY = 0;
}

void TViewBase::DrawPage(TCanvas* canvas, int dpiX, int dpiY, bool colors) {
  if (BottomAutoUp && MainGrid())
    DrawPageUp(canvas, dpiX, dpiY, colors);
  else
    DrawPageBase(canvas, dpiX, dpiY, colors);
}

void TViewBase::DrawPageBase(TCanvas* canvas, int dpiX, int dpiY, bool colors) {
  for (int i = 0; i < UnitCount; ++i) {
    Units[i]->SetPageInfo(CurPage, PageCount);
    Units[i]->Print(canvas, dpiX, dpiY, colors);
  }
}

void TViewBase::DrawPageUp(TCanvas* canvas, int dpiX, int dpiY, bool colors) {
  TMGrid* grid = MainGrid();
  if (!grid) {
    DrawPageBase(canvas, dpiX, dpiY, colors);
    return;
  }
  grid->Print(canvas, dpiX, dpiY, colors);
  // The empty rows of a short page close up: what lies below the grid prints higher.
  const int d = grid->GetUnusedPageHeight();
  const int shownWidth = grid->GetShownWidth();
  for (int i = 0; i < UnitCount; ++i) {
    if (i == GridIndex) continue;
    if (Units[i]->LiesBelow(grid->Left, grid->Top, shownWidth)) Units[i]->PrintOffsetY = d;
  }
  for (int i = 0; i < UnitCount; ++i) {
    if (i == GridIndex) continue;
    Units[i]->SetPageInfo(CurPage, PageCount);
    Units[i]->Print(canvas, dpiX, dpiY, colors);
  }
}

void TViewBase::Print(int firstPage, int lastPage, bool colors) {
  TPrinter& printer = *Printer();
  const int dpiX = printer.DpiX(), dpiY = printer.DpiY();
  printer.BeginDoc();
  try {
    for (int p = firstPage; p <= lastPage; ++p) {
      GotoPage(p);
      DrawPage(&printer.Canvas(), dpiX, dpiY, colors);
      if (p != lastPage) printer.NewPage();
    }
    printer.EndDoc();
  } catch (...) {
    // The error goes on to the caller; the job is dropped so the printer is usable again.
    printer.Abort();
    throw;
  }
}

void TViewBase::WriteDevicePaper(int orientation, int paperLength, int paperWidth) {
  DevicePaper.Fields |= 0x0002 | 0x0004 | 0x0008;
  DevicePaper.PaperSize = 256;
  DevicePaper.Orientation = orientation;
  DevicePaper.PaperLength = paperLength;
  DevicePaper.PaperWidth = paperWidth;
  // A Qt printer takes the size for its next job; a size of 0 (a template
  // without page keys) is no paper and leaves the printer's own.
  TPrinter* printer = Printer();
  auto* qt = dynamic_cast<TQtPrinter*>(printer);
  if (qt && !qt->Printing() && paperLength > 0 && paperWidth > 0)
    qt->SetPaperSizeMM(paperWidth / 10.0, paperLength / 10.0);
}

void TViewBase::SetPrintPage() {
  try {
    WriteDevicePaper(PageOrientation, PageLength, PageWidth);
  } catch (...) {
    // Errors of the printer object are of no concern to the template load.
  }
}

}  // namespace quillo
