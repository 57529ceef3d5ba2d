// Whether the block of labels of a sheet fits the printable page: the rows
// and columns that reach past it, as a warning for the page set-up dialog
// and for printing.
#pragma once

#include <string>

#include "app/Pageblock.h"

namespace quillo {

// The printable page of the current printer in millimetres for an
// orientation (0 portrait, 1 landscape).
struct TPaperMM {
  double Width = 0, Height = 0;
  // How far a label may reach past the page and still count as on it: a
  // printer's dot (the page's size comes in whole points or dots).
  double Slack = 0;
};
TPaperMM PrinterPaperMM(int orient);

// Empty when every label of the sheet lies on a page of paper.Width x
// paper.Height millimetres (measured from the printable corner), else a GBK
// text naming the rows and the columns that reach past it, with their extent
// and the page's. A page without a size (no printer) is not judged.
std::string SheetFitWarning(const TPageBlock& block, const TPaperMM& paper);

}  // namespace quillo
