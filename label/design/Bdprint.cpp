// Output of the label: sheets on the printer (several labels across and down,
// one record each, optional crop marks), the sheet preview at 96 dpi, the
// bitmap export to a BMP file or the clipboard, and colour separation (one
// page per process colour, with registration marks, colour bar, negative and
// mirror image). Every label of every output goes through PrintTag.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "label/design/Bardesign.h"
#include "platform/ui/clipboard.h"
#include "platform/base/numtext.h"
#include "platform/draw/picturebounds.h"
#include "platform/print/printer.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// A print job on a printer that is dropped when an error leaves it half done,
// so that the printer takes the next job.
class TPrintJob {
 public:
  explicit TPrintJob(TPrinter& printer) : printer_(printer) { printer_.BeginDoc(); }
  ~TPrintJob() {
    if (!ended_) printer_.Abort();
  }
  TPrintJob(const TPrintJob&) = delete;
  TPrintJob& operator=(const TPrintJob&) = delete;
  void End() {
    ended_ = true;
    printer_.EndDoc();
  }

 private:
  TPrinter& printer_;
  bool ended_ = false;
};

// A white bitmap of w x h pixels; raises an error when a bitmap of that size
// cannot be had.
TBitmap NewBitmap(int64_t w, int64_t h) {
  if (w <= 0 || h <= 0) return TBitmap();
  if (w > INT32_MAX || h > INT32_MAX) throw std::runtime_error(G("位图太大，无法创建"));
  TBitmap bmp(static_cast<int>(w), static_cast<int>(h), clWhite);
  if (bmp.Empty()) throw std::runtime_error(G("位图太大，无法创建"));
  return bmp;
}

// An exported bitmap stays within the bound of the pictures this program
// reads (a larger one could not be put back on a label), and its size is
// judged before any pixel memory is taken.
void RequireExportable(const TBarDesign& d, int dpi) {
  const int64_t w = d.PictureWidthAt(dpi), h = d.PictureHeightAt(dpi);
  if (w <= kMaxPicturePixels && h <= kMaxPicturePixels && w * h <= kMaxPicturePixels) return;
  throw EBitmapTooLarge(G("位图太大：") + IntToStr(w) + " x " + IntToStr(h) + G(" 像素（") + IntToStr(dpi) +
                        G(" dpi），最多 ") + IntToStr(kMaxPicturePixels) + G(" 像素"));
}

// The ink of one plate for a pixel: 255 none, 0 full. Neutral greys go to the
// black plate only, colours to cyan (red), magenta (green) and yellow (blue).
int PlateValue(TColor c, int plate, bool negative) {
  const int r = ColorR(c), g = ColorG(c), b = ColorB(c);
  const bool grey = r == g && g == b;
  int v;
  switch (plate) {
    case 0: v = grey ? 255 : r; break;
    case 1: v = grey ? 255 : g; break;
    case 2: v = grey ? 255 : b; break;
    default: v = grey ? r : 255; break;
  }
  return negative ? 255 - v : v;
}

}  // namespace

// ---------------------------------------------------------------- one label

bool TBarDesign::PrintTag(TCanvas* canvas, int dpiX, int dpiY, double leftMM, double topMM) {
  FillBoundUnits();
  // Each label shows only what lies on it, as the design surface does: an
  // object reaching past the edge draws nothing into the next label.
  if (canvas)
    canvas->SetClipRect({MMToDev(leftMM, dpiX), MMToDev(topMM, dpiY), MMToDev(leftMM + TagWidth, dpiX),
                         MMToDev(topMM + TagHeight, dpiY)});
  for (int k = 0; k < UnitCount; ++k) {
    TBaseUnit* u = UnitAtZ(k);
    u->SeriesOffset = PrintCount;
    if (!u->NoPrint) u->PrintTo(canvas, dpiX, dpiY, leftMM, topMM);
  }
  if (canvas) canvas->ClearClip();
  ++PrintCount;
  return NextRecord();
}

// ---------------------------------------------------------------- sheets

double TBarDesign::TagLeftAt(int64_t col) const {
  return TagLeft + static_cast<double>(col) * (TagWidth + TagColWidth);
}
double TBarDesign::TagTopAt(int64_t row) const {
  return TagTop + static_cast<double>(row) * (TagHeight + TagRowHeight);
}

namespace {

// Of count labels from first on at size + gap apart, those that start before
// paper (millimetres); at least one.
int64_t LabelsOnPaper(int count, double first, double size, double gap, double paper) {
  if (count <= 1) return 1;
  const double pitch = size + gap;
  if (!(pitch > 0)) return 1;
  if (!(first < paper)) return 1;
  const double fit = std::ceil((paper - first) / pitch);
  if (!(fit >= 1)) return 1;
  return fit >= count ? count : static_cast<int64_t>(fit);
}

}  // namespace

int64_t TBarDesign::SheetCols(double paperWidthMM) const {
  return LabelsOnPaper(TagCols, TagLeft, TagWidth, TagColWidth, paperWidthMM);
}

int64_t TBarDesign::SheetRows(double paperHeightMM) const {
  return LabelsOnPaper(TagRows, TagTop, TagHeight, TagRowHeight, paperHeightMM);
}

bool TBarDesign::PrintPageC(TCanvas* canvas, int dpiX, int dpiY) {
  const int64_t rows = SheetRows(SheetPaperHeightMM), cols = SheetCols(SheetPaperWidthMM);
  for (int64_t r = 0; r < rows; ++r)
    for (int64_t c = 0; c < cols; ++c)
      if (!PrintTag(canvas, dpiX, dpiY, TagLeftAt(c), TagTopAt(r))) return false;
  return true;
}

bool TBarDesign::PrintPage(TCanvas* canvas, int dpiX, int dpiY, bool cutLines) {
  const bool more = PrintPageC(canvas, dpiX, dpiY);
  if (cutLines && canvas) {
    OutputDpiX = dpiX;
    OutputDpiY = dpiY;
    canvas->Pen = {clBlack, 1, TPenStyle::psSolid, TPenMode::pmCopy};
    const int64_t rows = SheetRows(SheetPaperHeightMM), cols = SheetCols(SheetPaperWidthMM);
    const double right = TagLeftAt(cols), bottom = TagTopAt(rows);
    for (int64_t c = 0; c <= cols; ++c) {
      const double x = TagLeftAt(c);
      PrintCutLineY(canvas, dpiX, dpiY, x, TagTop - 8, TagTop);
      PrintCutLineY(canvas, dpiX, dpiY, x, bottom, bottom + 8);
    }
    for (int64_t r = 0; r <= rows; ++r) {
      const double y = TagTopAt(r);
      PrintCutLineX(canvas, dpiX, dpiY, TagLeft - 8, y, TagLeft);
      PrintCutLineX(canvas, dpiX, dpiY, right, y, right + 8);
    }
  }
  return more;
}

void TBarDesign::PrintCutLineX(TCanvas* canvas, int, int, double x1, double y, double x2) {
  canvas->MoveTo(MMSzX(x1), MMSzY(y));
  canvas->LineTo(MMSzX(x2), MMSzY(y));
}

void TBarDesign::PrintCutLineY(TCanvas* canvas, int, int, double x, double y1, double y2) {
  canvas->MoveTo(MMSzX(x), MMSzY(y1));
  canvas->LineTo(MMSzX(x), MMSzY(y2));
}

void TBarDesign::PageDrawn(int done, int pages) {
  if (OnPageDrawn && !OnPageDrawn(done, pages)) throw EPrintCancelled(G("打印已取消"));
}

void TBarDesign::Print(int pages, bool cutLines) {
  TPrinter& printer = *Printer();
  const int dpiX = printer.DpiX(), dpiY = printer.DpiY();
  PrintCount = 0;
  // The sheet loops stop at the printer's paper (the largest paper when it
  // names none) and the preview's again afterwards.
  struct TPaperScope {
    TBarDesign& d;
    ~TPaperScope() { d.SheetPaperWidthMM = d.SheetPaperHeightMM = LargestPaperMM; }
  } paperScope{*this};
  SheetPaperWidthMM = printer.PageWidthMM() > 0 ? printer.PageWidthMM() : LargestPaperMM;
  SheetPaperHeightMM = printer.PageHeightMM() > 0 ? printer.PageHeightMM() : LargestPaperMM;
  TOutputWalk walk(*this);
  TPrintJob job(printer);
  for (int i = 0; i < pages; ++i) {
    const bool more = PrintPage(&printer.Canvas(), dpiX, dpiY, cutLines);
    PageDrawn(i + 1, more ? pages : i + 1);
    if (!more) break;
    if (i < pages - 1) printer.NewPage();
  }
  job.End();
}

void TBarDesign::SetPrintPage() {
  // The device-mode values: orientation 1 portrait, 2 landscape; paper
  // length and width in tenths of a millimetre. Zero means "keep".
  TPrinter& printer = *Printer();
  if (printer.Printing()) return;
  if (DevOrientation == 1 || DevOrientation == 2)
    printer.SetOrientation(DevOrientation == 2 ? TPrinterOrientation::poLandscape
                                               : TPrinterOrientation::poPortrait);
  if (DevPaperLength > 0 && DevPaperWidth > 0)
    if (auto* qt = dynamic_cast<TQtPrinter*>(&printer)) qt->SetPaperSizeMM(DevPaperWidth / 10.0, DevPaperLength / 10.0);
}

// ---------------------------------------------------------------- preview

int TBarDesign::GetPageWidth() const {
  const double cols = static_cast<double>(SheetCols(LargestPaperMM));
  return MMToInt(cols * TagWidth + 2 * TagLeft + (cols - 1) * TagColWidth);
}

int TBarDesign::GetPageHeight() const {
  const double rows = static_cast<double>(SheetRows(LargestPaperMM));
  return MMToInt(rows * TagHeight + 2 * TagTop + (rows - 1) * TagRowHeight);
}

void TBarDesign::PreviewPage(TCanvas* canvas, bool labelFrames) {
  PrintCount = 0;
  TOutputWalk walk(*this);
  const int64_t rows = SheetRows(LargestPaperMM), cols = SheetCols(LargestPaperMM);
  for (int64_t r = 0; r < rows; ++r)
    for (int64_t c = 0; c < cols; ++c) {
      if (labelFrames) DrawTagBox(canvas, 96, 96, TagLeftAt(c), TagTopAt(r));
      if (!PrintTag(canvas, 96, 96, TagLeftAt(c), TagTopAt(r))) {
        // The last move found the end and did not move.
        MoveRecords(1 - PrintCount);
        return;
      }
    }
  MoveRecords(-PrintCount);
}

// ---------------------------------------------------------------- bitmap export

int64_t TBarDesign::PictureWidthAt(int dpi) const { return static_cast<int64_t>(Width()) * dpi / 96; }
int64_t TBarDesign::PictureHeightAt(int dpi) const { return static_cast<int64_t>(Height()) * dpi / 96; }

TBitmap TBarDesign::RenderTag(int dpi, bool* more) {
  TBitmap bmp = NewBitmap(PictureWidthAt(dpi), PictureHeightAt(dpi));
  TCanvas& c = bmp.Canvas();
  c.SetPixelsPerInch(dpi);
  TOutputWalk walk(*this);
  const bool m = PrintTag(&c, dpi, dpi, 0, 0);
  if (more) *more = m;
  return bmp;
}

void TBarDesign::SavePicture(int dpi, const std::string& path) {
  RequireExportable(*this, std::max(dpi, 1));
  TBitmap bmp = RenderTag(std::max(dpi, 1));
  bmp.SetResolution(std::max(dpi, 1));  // the header names the export's resolution
  SaveFileAtomically(GbkToUtf8(path), bmp.SaveToBmpBytes());
}

void TBarDesign::SavePictureToClip(int dpi) {
  RequireExportable(*this, std::max(dpi, 1));
  const TBitmap bmp = RenderTag(std::max(dpi, 1));
  Board()->SetBitmap(bmp);
}

// ---------------------------------------------------------------- colour separation

int TBarDesign::SplitDpi(int dpi) { return std::clamp(dpi, 70, 2000); }

void TBarDesign::SplitColor(TCanvas* canvas, int plate, bool negative, bool mirror, int w, int h) {
  if (!canvas || w <= 0 || h <= 0) return;
  std::vector<TColor> row(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int v = PlateValue(canvas->Pixel(x, y), plate, negative);
      row[static_cast<size_t>(x)] = RGBColor(v, v, v);
    }
    if (mirror) std::reverse(row.begin(), row.end());
    for (int x = 0; x < w; ++x) canvas->SetPixel(x, y, row[static_cast<size_t>(x)]);
  }
}

void TBarDesign::SplitDrawBox(TCanvas* canvas, int plate, double L, double T, int dpi) {
  const double W = TagWidth, H = TagHeight;
  canvas->Pen = {clBlack, std::max(1, MMSzX(0.1)), TPenStyle::psSolid, TPenMode::pmCopy};
  canvas->Brush.Style = TBrushStyle::bsClear;
  auto line = [&](double x1, double y1, double x2, double y2) {
    canvas->MoveTo(MMSzX(x1), MMSzY(y1));
    canvas->LineTo(MMSzX(x2), MMSzY(y2));
  };
  auto ellipse = [&](double x1, double y1, double x2, double y2) {
    canvas->Ellipse(MMSzX(x1), MMSzY(y1), MMSzX(x2), MMSzY(y2));
  };
  // Corner marks.
  line(L - 8, T, L, T);
  line(L - 8, T + 3, L, T + 3);
  line(L, T - 8, L, T);
  line(L + 3, T - 8, L + 3, T);
  line(L - 8, T + H, L, T + H);
  line(L - 8, T + H - 3, L, T + H - 3);
  line(L, T + H, L, T + H + 8);
  line(L + 3, T + H, L + 3, T + H + 8);
  line(L + W, T - 8, L + W, T);
  line(L + W - 3, T - 8, L + W - 3, T);
  line(L + W, T, L + W + 10, T);
  line(L + W, T + 3, L + W + 10, T + 3);
  line(L + W, T + H, L + W, T + H + 8);
  line(L + W - 3, T + H, L + W - 3, T + H + 8);
  line(L + W, T + H, L + W + 8, T + H);
  line(L + W, T + H - 3, L + W + 8, T + H - 3);
  // Registration marks on the four sides.
  line(L - 8, T + H / 2, L, T + H / 2);
  line(L - 3, T + H / 2 - 8, L - 3, T + H / 2 + 8);
  ellipse(L - 4.8, T + H / 2 - 1.8, L - 1.2, T + H / 2 + 1.8);
  line(L + W, T + H / 2, L + W + 8, T + H / 2);
  line(L + W + 3, T + H / 2 - 8, L + W + 3, T + H / 2 + 8);
  ellipse(L + W + 1.2, T + H / 2 - 1.8, L + W + 4.8, T + H / 2 + 1.8);
  line(L + W / 2, T - 8, L + W / 2, T);
  line(L + W / 2 - 8, T - 3, L + W / 2 + 8, T - 3);
  ellipse(L + W / 2 - 1.8, T - 4.8, L + W / 2 + 1.8, T - 1.2);
  line(L + W / 2, T + H, L + W / 2, T + H + 8);
  line(L + W / 2 - 8, T + H + 3, L + W / 2 + 8, T + H + 3);
  ellipse(L + W / 2 - 1.8, T + H + 1.2, L + W / 2 + 1.8, T + H + 4.8);
  // The resolution and the plate's name.
  canvas->Font.Color = clBlack;
  canvas->Font.Escapement = 0;
  canvas->SetFontSize(10);
  canvas->TextOut(MMSzX(L + 4), MMSzY(T + H + 2), IntToStr(dpi) + "dpi");
  struct TPlateName {
    const char* Utf8;
    double X;
  };
  static constexpr TPlateName kNames[4] = {{"青C", 4}, {"品M", 12}, {"黄Y", 20}, {"黑K", 28}};
  const TPlateName& n = kNames[(plate >= 0 && plate <= 2) ? plate : 3];
  canvas->TextOut(MMSzX(L + n.X), MMSzY(T - 6), G(n.Utf8));
}

void TBarDesign::SplitDrawColorBlock(TCanvas* canvas, int plate, double L, double T) {
  const double R = L + TagWidth, y1 = T + TagHeight + 3, y2 = T + TagHeight + 11;
  canvas->Pen = {clBlack, 1, TPenStyle::psSolid, TPenMode::pmCopy};
  canvas->Brush = {clBlack, TBrushStyle::bsSolid};
  auto patch = [&](double from, double to) { canvas->Rectangle(MMSzX(R - from), MMSzY(y1), MMSzX(R - to), MMSzY(y2)); };
  auto disc = [&](double from, double to) { canvas->Ellipse(MMSzX(R - from), MMSzY(y1), MMSzX(R - to), MMSzY(y2)); };
  switch (plate) {
    case 0:
      patch(58, 44);
      patch(23, 9);
      disc(88, 81);
      break;
    case 1:
      patch(37, 9);
      disc(81, 74);
      break;
    case 2:
      patch(51, 30);
      patch(16, 9);
      disc(74, 67);
      break;
    default:
      disc(67, 60);
      break;
  }
}

void TBarDesign::SplitJX(TCanvas* canvas, double leftMM, double topMM) {
  if (!canvas) return;
  const int x0 = MMSzX(leftMM), y0 = MMSzY(topMM), w = MMSzX(TagWidth), h = MMSzY(TagHeight);
  if (w <= 0 || h <= 0) return;
  std::vector<int> row;
  try {
    row.resize(static_cast<size_t>(w));
  } catch (const std::bad_alloc&) {
    return;
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) row[static_cast<size_t>(x)] = ColorR(canvas->Pixel(x0 + x, y0 + y));
    for (int x = 0; x < w; ++x) {
      const int v = row[static_cast<size_t>(w - 1 - x)];
      canvas->SetPixel(x0 + x, y0 + y, RGBColor(v, v, v));
    }
  }
}

void TBarDesign::SplitPlate(TCanvas* canvas, TBitmap& rendering, int plate, bool marks, bool negative,
                            bool colourBar, bool mirror, int dpi) {
  SplitColor(&rendering.Canvas(), plate, negative, mirror, rendering.Width(), rendering.Height());
  const double L = TagLeft >= 10 ? TagLeft : 10, T = TagTop >= 10 ? TagTop : 10;
  if (marks) SplitDrawBox(canvas, plate, L, T, dpi);
  if (colourBar) SplitDrawColorBlock(canvas, plate, L, T);
  const int left = MMSzX(L), top = MMSzY(T);
  canvas->StretchDraw({left, top, left + MMSzX(TagWidth), top + MMSzY(TagHeight)}, rendering);
}

void TBarDesign::SplitPrintTag(TCanvas* canvas, int, int, int plate, bool marks, bool negative, bool colourBar,
                               bool mirror, int dpi) {
  dpi = SplitDpi(dpi);
  TBitmap rendering = RenderTag(dpi);
  SplitPlate(canvas, rendering, plate, marks, negative, colourBar, mirror, dpi);
}

void TBarDesign::PrintB(bool cyan, bool magenta, bool yellow, bool black, bool marks, bool negative, bool colourBar,
                        bool mirror, int dpi) {
  TPrinter& printer = *Printer();
  const int dpiX = printer.DpiX(), dpiY = printer.DpiY();
  OutputDpiX = dpiX;
  OutputDpiY = dpiY;
  TPrintJob job(printer);
  const bool chosen[4] = {cyan, magenta, yellow, black};
  if (cyan || magenta || yellow || black) {
    dpi = SplitDpi(dpi);
    // One rendering for all plates: they show the same record and numbers.
    const TBitmap rendering = RenderTag(dpi);
    bool first = true;
    const int plates = cyan + magenta + yellow + black;
    int drawn = 0;
    for (int plate = 0; plate < 4; ++plate) {
      if (!chosen[plate]) continue;
      if (!first) printer.NewPage();
      first = false;
      TBitmap copy = rendering;
      SplitPlate(&printer.Canvas(), copy, plate, marks, negative, colourBar, mirror, dpi);
      ++drawn;
      PageDrawn(drawn, plates);
    }
  }
  job.End();
}

void TBarDesign::PreviewPageB(TCanvas* canvas, int plate, bool marks, bool negative, bool colourBar, bool mirror) {
  OutputDpiX = OutputDpiY = 96;
  const int dpi = SplitDpi(96);
  const int count = PrintCount;
  TOutputWalk walk(*this);
  bool more = true;
  TBitmap rendering = RenderTag(dpi, &more);
  SplitPlate(canvas, rendering, plate, marks, negative, colourBar, mirror, dpi);
  // Back to the record and the serial offset the preview started with (at
  // the end of the table the move did not move).
  if (more) MoveRecords(-1);
  PrintCount = count;
}

}  // namespace quillo
