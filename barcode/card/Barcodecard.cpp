/*
 * Shows a barcode label on the screen, either by itself at 96 dpi or as the sheet it will be
 * printed on, and prints it once or tiled over that sheet. The symbol and its frame live in
 * CodeObject; the setters here change it or the page values and then repaint, and Status picks the
 * view. The cell counts, worked out from paper, margins and frame, serve both the preview and the
 * printing. To fill a sheet with differing codes, call PtReset first and then Print with a code
 * for each label, which moves a cursor from cell to cell.
 */
#include "barcode/card/Barcodecard.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "barcode/Code39.h"
#include "platform/print/printer.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"

namespace quillo {

namespace {

constexpr int kScreenDpi = 96;

// A double as an int: NaN gives 0, values beyond the int range its nearest end.
int SaturatedInt(double v) {
  if (!(v == v)) return 0;
  // Compared as doubles before the cast, because converting an out-of-range double to int is
  // undefined.
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

// Screen pixels of a frame side. The length is held within a kilometre, so
// that a size stored without a check still converts to a defined int.
int FramePixels(double mm) {
  // A NaN would pass through the clamp, since its comparisons with both bounds are false.
  if (!(mm == mm)) mm = 0;
  return TCodeBase::MmToDevX(std::clamp(mm, -1e6, 1e6), kScreenDpi);
}

// Whole cells of `cell` mm in `room` mm: none when the cell has no positive
// size or the room is negative.
int CellsIn(double room, double cell) {
  // Written as a negation so that a NaN cell gives none as well, and nothing is divided by zero.
  if (!(cell > 0)) return 0;
  // A partly fitting cell does not count: 190 mm of room with 60 mm cells is 3.17, so 3.
  const double n = std::floor(room / cell);
  return n >= 0 ? SaturatedInt(n) : 0;
}

// The scale is stepped by 0.1 and must stay strictly inside (0.1, 4.0); the
// steps accumulate rounding (0.5 - 4 * 0.1 = 0.10000000000000003), so the
// bounds are compared with a little room.
constexpr double kXiMin = 0.1, kXiMax = 4.0, kXiSlack = 1e-9;

}  // namespace

// ---------------------------------------------------------------- construction

TBarCodeCard::TBarCodeCard(TCustomControl* owner) : TCustomControl(owner) {
  SetBounds(Left(), Top(), 100, 70);
  // The symbology must exist before AttachCode and Repaint, which both use it.
  CodeObject = std::make_unique<TCode39>(0, 0);
  AttachCode();
  Repaint();
}

TBarCodeCard::~TBarCodeCard() { CodeObject.reset(); }

// The screen canvas is set on the symbology and not on the card, so this has to run again whenever
// CodeObject is replaced.
void TBarCodeCard::AttachCode() { CodeObject->SetCanvas(Canvas(), kScreenDpi, kScreenDpi); }

void TBarCodeCard::Repaint() {
  Paint();
  Invalidate();
}

void TBarCodeCard::FitToFrame() {
  SetBounds(Left(), Top(), FramePixels(CodeObject->FrameWidth), FramePixels(CodeObject->FrameHeight));
}

// ---------------------------------------------------------------- painting

void TBarCodeCard::Paint() {
  Clear();
  if (Status)
    PageSetPaint();
  else
    CodeObject->Paint();
}

void TBarCodeCard::Clear() {
  TCanvas* c = Canvas();
  c->Brush = {clWhite, TBrushStyle::bsSolid};
  c->FillRect({0, 0, Width(), Height()});
  c->Pen = {clBlack, 1, TPenStyle::psSolid, TPenMode::pmCopy};
  c->Brush.Style = TBrushStyle::bsClear;
  c->Rectangle(0, 0, Width(), Height());
}

void TBarCodeCard::PageSetPaint() {
  DrawPrintArea();
  if (!TagMode) return;
  DrawSplitWidth();
  DrawSplitHeight();
  PaintSerialNo();
}

void TBarCodeCard::DrawPrintArea() {
  TCanvas* c = Canvas();
  c->Pen = {clRed, 1, TPenStyle::psDashDotDot, TPenMode::pmCopy};
  c->Brush.Style = TBrushStyle::bsClear;
  // The margins are taken off in millimetres before scaling: 210 mm paper with a right margin of
  // 10 at Xi 0.5 puts the right edge at pixel 400.
  c->Rectangle(XiSz(BJLeft), XiSz(BJTop), XiSz(PaperWidth - BJRight), XiSz(PaperHeight - BJBottom));
}

void TBarCodeCard::DrawSplitWidth() {
  if (!TagMode) return;
  TCanvas* c = Canvas();
  c->Pen = {clGray, 1, TPenStyle::psDashDotDot, TPenMode::pmCopy};
  c->Brush.Style = TBrushStyle::bsClear;
  const int top = XiSz(BJTop), bottom = XiSz(PaperHeight - BJBottom);
  const int n = GetSplitWidthCount();
  // Starts at 1 because the lines mark the right edges of the cells; the left edge of the first is
  // already drawn by DrawPrintArea. With a margin of 10 and 60 mm frames they stand at 70, 130 and
  // 190 mm.
  for (int i = 1; i <= n; ++i) {
    const int x = XiSz(i * CodeObject->FrameWidth + BJLeft);
    c->MoveTo(x, top);
    c->LineTo(x, bottom);
  }
}

void TBarCodeCard::DrawSplitHeight() {
  if (!TagMode) return;
  TCanvas* c = Canvas();
  c->Pen = {clGray, 1, TPenStyle::psDashDotDot, TPenMode::pmCopy};
  c->Brush.Style = TBrushStyle::bsClear;
  const int left = XiSz(BJLeft), right = XiSz(PaperWidth - BJRight);
  const int n = GetSplitHeightCount();
  for (int i = 1; i <= n; ++i) {
    const int y = XiSz(i * CodeObject->FrameHeight + BJTop);
    c->MoveTo(left, y);
    c->LineTo(right, y);
  }
}

void TBarCodeCard::PaintSerialNo() {
  const int across = GetSplitWidthCount(), down = GetSplitHeightCount();
  // A sheet holding a single label needs no number.
  if (across == 1 && down == 1) return;
  TCanvas* c = Canvas();
  c->SetFontSize(10);
  const double fw = CodeObject->FrameWidth, fh = CodeObject->FrameHeight;
  int number = 0;
  // Numbers run along a row and then down, the order in which PrintTag1 and PrintCurTag1 fill the
  // cells.
  for (int i = 0; i < down; ++i) {
    // Both edges are scaled from whole multiples of the frame, so rounding does not add up from
    // row to row.
    const int top = XiSz(BJTop + i * fh), bottom = XiSz(BJTop + (i + 1) * fh);
    int textHeight = 0;
    for (int j = 0; j < across; ++j) {
      const std::string text = std::to_string(++number);
      if (j == 0) textHeight = c->TextHeight(text);
      const int left = XiSz(BJLeft + j * fw), right = XiSz(BJLeft + (j + 1) * fw);
      c->TextOut(left + (right - left - c->TextWidth(text)) / 2, top + (bottom - top - textHeight) / 2,
                 text);
    }
  }
}

// ---------------------------------------------------------------- symbology and label frame

void TBarCodeCard::SetCodeType(const std::string& name) {
  auto code = CreateCodeByName(name, 0, 0);
  // An unknown name keeps the current symbology. Nothing here carries the old object's code, title
  // or sizes over to a new one.
  if (!code) return;
  CodeObject = std::move(code);
  AttachCode();
}

void TBarCodeCard::SetCode(const std::string& code) {
  // The control is resized before painting, from the frame as it stands after the code was
  // accepted. A refused code leaves the control's size and picture alone and shows the symbology's
  // own message.
  if (CodeObject->SetCode(code)) {
    FitToFrame();
    Repaint();
  } else {
    MessageBox(CodeObject->ErrText, G("错误提示"), TMsgButtons::OK);
  }
}

void TBarCodeCard::SetTitle(const std::string& title) {
  CodeObject->Title = title;
  Repaint();
}

void TBarCodeCard::CodeResize(bool larger) {
  CodeObject->CodeResize(larger);
  CodeObject->GetCodeWidth();
  CodeObject->CalcPosition();
  Repaint();
}

void TBarCodeCard::SetTitleHeight(bool larger) {
  CodeObject->SetTitleHeight(larger);
  Repaint();
}

void TBarCodeCard::SetNoopHeight(bool larger) {
  CodeObject->SetNoopHeight(larger);
  Repaint();
}

void TBarCodeCard::SetFrameWidth(bool larger) {
  CodeObject->SetFrameWidth(larger);
  SetWidth(FramePixels(CodeObject->FrameWidth));
  Repaint();
}

void TBarCodeCard::SetFrameHeight(bool larger) {
  CodeObject->SetFrameHeight(larger);
  SetHeight(FramePixels(CodeObject->FrameHeight));
  Repaint();
}

// Sets the width itself, where the bool overload steps it; an int converts equally well to either,
// so pass 60.0 and not 60. The value is stored as given: FramePixels bounds the pixels, and
// CellsIn finds no cells for a zero or negative width.
void TBarCodeCard::SetFrameWidth(double mm) {
  CodeObject->FrameWidth = mm;
  SetWidth(FramePixels(mm));
  Repaint();
}

void TBarCodeCard::SetFrameHeight(double mm) {
  CodeObject->FrameHeight = mm;
  SetHeight(FramePixels(mm));
  Repaint();
}

void TBarCodeCard::SetFont(bool larger) {
  int& size = CodeObject->CodeFontSize;
  if (larger) {
    ++size;
  } else {
    // The size stops at 4 points: 5 still steps down to 4, and a further call returns without
    // repainting.
    if (size <= 4) return;
    --size;
  }
  Repaint();
}

void TBarCodeCard::SetTitleFont(bool larger) {
  int& size = CodeObject->TitleFontSize;
  if (larger) {
    ++size;
  } else {
    if (size <= 4) return;
    --size;
  }
  Repaint();
}

void TBarCodeCard::SetCodeHeight(bool larger) {
  CodeObject->SetCodeHeight(CodeObject->CodeHeight + (larger ? 0.1 : -0.1));
  Repaint();
}

// ---------------------------------------------------------------- page view and margins

void TBarCodeCard::SetStatus(bool status) {
  Status = status;
  if (Status)
    GetPaperArea();
  else
    FitToFrame();
  Repaint();
}

void TBarCodeCard::GetPaperArea() {
  TPrinter* printer = Printer();
  // These copies serve the margin checks and the cell counts, so a change of printer or paper
  // takes effect there once this runs again.
  PaperWidth = printer->PageWidthMM();
  PaperHeight = printer->PageHeightMM();
  CalcPageArea();
}

void TBarCodeCard::CalcPageArea() {
  // Xi is millimetres per pixel: 210 mm at 0.5 is 420 pixels.
  SetBounds(Left(), Top(), SaturatedInt(std::floor(PaperWidth / Xi)),
            SaturatedInt(std::floor(PaperHeight / Xi)));
}

// Rounds up, while CalcPageArea rounds down: 10 mm at 0.3 is 33.3, so pixel 34.
int TBarCodeCard::XiSz(double mm) const { return SaturatedInt(std::ceil(mm / Xi)); }

void TBarCodeCard::SetXi(bool finer) {
  // Finer means fewer millimetres per pixel and so a larger sheet on the screen. From 0.5 three
  // steps reach 0.2; the fourth is refused and leaves Xi as it was.
  const double next = finer ? Xi - 0.1 : Xi + 0.1;
  if (!(next > kXiMin + kXiSlack && next < kXiMax - kXiSlack)) return;
  Xi = next;
  CalcPageArea();
  Repaint();
}

// A sheet margin takes a value strictly inside the paper's extent.
void TBarCodeCard::SetMargin(double& margin, double mm, double extent) {
  // Zero and NaN are refused too. Opposite margins are not checked against one another: 60 left
  // and 60 right on 100 mm paper are both accepted, and the room of -20 mm then gives no cells.
  if (!(mm > 0 && mm < extent)) return;
  margin = mm;
  Repaint();
}

void TBarCodeCard::SetBJLeft(double mm) { SetMargin(BJLeft, mm, PaperWidth); }

void TBarCodeCard::SetBJRight(double mm) { SetMargin(BJRight, mm, PaperWidth); }

void TBarCodeCard::SetBJTop(double mm) { SetMargin(BJTop, mm, PaperHeight); }

void TBarCodeCard::SetBJBottom(double mm) { SetMargin(BJBottom, mm, PaperHeight); }

void TBarCodeCard::SetTag(bool tagMode) {
  TagMode = tagMode;
  Repaint();
}

int TBarCodeCard::GetSplitWidthCount() const {
  return TagMode ? CellsIn(PaperWidth - BJRight - BJLeft, CodeObject->FrameWidth) : 1;
}

int TBarCodeCard::GetSplitHeightCount() const {
  return TagMode ? CellsIn(PaperHeight - BJTop - BJBottom, CodeObject->FrameHeight) : 1;
}

int TBarCodeCard::GetTagCount() const {
  if (!TagMode) return 1;
  // Multiplied as long long, since two large counts can overflow an int.
  const long long n = static_cast<long long>(GetSplitWidthCount()) * GetSplitHeightCount();
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// ---------------------------------------------------------------- printing

void TBarCodeCard::PrintCodeAt(double x, double y) {
  // The symbol draws on the current printer's canvas at its resolution.
  TPrinter* printer = Printer();
  // Set again for each label, so the symbol follows the current printer; without one, the canvas
  // of an earlier printer is not kept.
  if (printer)
    CodeObject->SetPrintCanvas(&printer->Canvas(), printer->PixelsPerInchX(), printer->PixelsPerInchY());
  else
    CodeObject->SetPrintCanvas(nullptr, 0, 0);
  CodeObject->PrintAt(x, y);
}

void TBarCodeCard::PrintAtCell(int col, int row) {
  // Columns and rows count from 0: column 2 with a margin of 10 and 60 mm frames starts at 130 mm.
  PrintCodeAt(BJLeft + col * CodeObject->FrameWidth, BJTop + row * CodeObject->FrameHeight);
}

void TBarCodeCard::Print() {
  if (TagMode)
    PrintTag1();
  else
    PrintCodeAt(BJLeft, BJTop);
  // The same object draws the screen view, so its origin goes back to zero and its positions are
  // worked out afresh after printing.
  CodeObject->OriginX = 0;
  CodeObject->OriginY = 0;
  CodeObject->CalcPosition();
}

void TBarCodeCard::Print(const std::string& code) {
  // In tag mode a call prints one label at the cursor, unlike Print without a code, which fills
  // the sheet with the current one.
  if (TagMode) {
    PrintTag1(code);
    return;
  }
  CodeObject->SetCode(code);
  PrintCodeAt(BJLeft, BJTop);
}

void TBarCodeCard::PrintTag1() {
  const int across = GetSplitWidthCount(), down = GetSplitHeightCount();
  for (int i = 0; i < down; ++i)
    for (int j = 0; j < across; ++j) PrintAtCell(j, i);
}

void TBarCodeCard::PrintTag1(const std::string& code) {
  CodeObject->SetCode(code);
  PrintCurTag1();
}

void TBarCodeCard::PrintCurTag1() {
  PrintAtCell(CurCol, CurRow);
  // With Cols at 3 the cursor goes (0,0), (1,0), (2,0), (0,1). CurRow is not held to Rows, so the
  // caller counts the labels, GetTagCount to a sheet, and calls PtReset before the next sheet.
  if (++CurCol >= Cols) {
    CurCol = 0;
    ++CurRow;
  }
}

void TBarCodeCard::PtReset() {
  // The counts are a snapshot, so call this again after changing margins, frame, paper or tag
  // mode; PrintCurTag1 wraps at the stored Cols.
  Cols = GetSplitWidthCount();
  Rows = GetSplitHeightCount();
  CurCol = CurRow = 0;
  CodeObject->OriginX = 0;
  CodeObject->OriginY = 0;
  CodeObject->CalcPosition();
}

}  // namespace quillo
