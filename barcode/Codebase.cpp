/*
 * Runs the common life of a barcode object: store and check a text, place it, then hand the
 * encoded symbol to the drawer. SetCode normalises, validates, measures and positions in that
 * order, and derived classes supply the steps through virtual methods. Painting and printing meet
 * in DrawCode, and a non-empty ErrText stops both before it. Screen output shows CodeString as
 * stored, while print output goes through PrintedCode and may be stepped. The factory at the end
 * maps type names to classes by their position in a list.
 */
#include "barcode/Codebase.h"

#include "barcode/Code128.h"
#include "barcode/Code25.h"
#include "barcode/Code39.h"
#include "barcode/Code93.h"
#include "barcode/CodeBarCode.h"
#include "barcode/CodeENA.h"
#include "barcode/CodeUPC.h"
#include "barcode/CodeX25.h"
#include "common/serial.h"
#include "platform/base/text.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace quillo {

namespace {

// One 0.2 mm step of a distance inside the frame: up while below `room`, down
// while above 0; false when it stays.
bool StepInsideFrame(double& value, double room, bool larger) {
  // With a 35 mm frame and 22.85 mm bars `room` is 12.15, so a distance of 8.0 grows to 8.2.
  if (larger) {
    if (room <= value) return false;
    value += 0.2;
  } else {
    if (value <= 0) return false;
    value -= 0.2;
  }
  return true;
}

// One 0.2 mm step of a frame side, which stays at least 0.2 mm.
void StepFrame(double& value, bool larger) {
  if (larger) {
    value += 0.2;
  } else {
    value -= 0.2;
    if (value < 0.2) value = 0.2;
  }
}

}  // namespace

TCodeBase::TCodeBase(double originX, double originY)
    : CodeFontName(G("宋体")), PosX(originX), PosY(originY), OriginX(originX), OriginY(originY) {}

TCodeBase::~TCodeBase() = default;

int TCodeBase::MmToDevX(double mm, int dpi) { return MmToDev(mm, dpi); }

int TCodeBase::MmToDevY(double mm, int dpi) { return MmToDevX(mm, dpi); }

void TCodeBase::Paint() { PaintFrame(); }
void TCodeBase::Print() { PrintFrame(); }

void TCodeBase::PaintAt(double x, double y) {
  // The new origin is kept, so a later Paint or Print draws at this place too.
  MoveOrigin(x, y);
  PaintFrame();
}

void TCodeBase::PrintAt(double x, double y) {
  MoveOrigin(x, y);
  PrintFrame();
}

void TCodeBase::DrawTo(TCanvas* canvas, int dpiX, int dpiY, double x, double y) {
  MoveOrigin(x, y);
  DrawFrame(canvas, dpiX, dpiY);
}

void TCodeBase::CodeResize(bool larger) {
  if (larger) {
    // The limit is tested before the step. The call is virtual, so the derived class recomputes
    // its widths, but CodeWidth stays as it was until GetCodeWidth runs again.
    if (CodeXi < XiSteps.Max) SetCodeXi(CodeXi + XiSteps.Step);
  } else {
    if (CodeXi > XiSteps.Min) SetCodeXi(CodeXi - XiSteps.Step);
  }
}

void TCodeBase::SetKind(int kind) { Kind = kind; }

void TCodeBase::SetCodeHeight(double height) { CodeHeight = height < 6.4 ? 6.4 : height; }

void TCodeBase::SetCanvas(TCanvas* canvas, int, int) {
  Canvas = canvas;
  // The resolution arguments are ignored; PaintFrame draws at a fixed 96 dpi.
  if (Canvas) Canvas->SetFontSize(CodeFontSize);
}

std::string TCodeBase::GetCheckCode(const std::string&) { return ""; }

bool TCodeBase::SetCode(const std::string& code) {
  // The text is stored before it is checked, so a rejected one remains in CodeString with the old
  // width and position, and ErrText keeps it from being drawn.
  CodeString = NormalizeCode(code);
  const bool ok = ValidateCode(CodeString);
  if (ok) {
    // Measured after validation, because ValidateCode may have appended a check digit to
    // CodeString.
    GetCodeWidth();
    CalcPosition();
  }
  return ok;
}

double TCodeBase::GetCodeWidth() { return CodeWidth; }

void TCodeBase::CalcPosition() {
  DrawX = PosX = OriginX;
  // The bars start NoopHeight below the origin: origin 20 with the default 8.0 gives 28. PosX and
  // PosY are overwritten, so values an owner wrote there last until the next call.
  DrawY = PosY = OriginY + NoopHeight;
}

void TCodeBase::PaintTitle(TCanvas*, int, int) {}

void TCodeBase::SetTitleHeight(bool larger) {
  if (StepInsideFrame(TitleHeight, FrameHeight - CodeHeight, larger)) CalcPosition();
}

void TCodeBase::SetNoopHeight(bool larger) {
  if (StepInsideFrame(NoopHeight, FrameHeight - CodeHeight, larger)) CalcPosition();
}

void TCodeBase::SetFrameWidth(bool larger) {
  StepFrame(FrameWidth, larger);
  CalcPosition();
}

void TCodeBase::SetFrameHeight(bool larger) {
  StepFrame(FrameHeight, larger);
  CalcPosition();
}

void TCodeBase::SetCodeColor(TColor color) { CodeColor = color; }
void TCodeBase::SetCodeFontName(const std::string& face) { CodeFontName = face; }
void TCodeBase::SetCodeFontSize(int points) { CodeFontSize = points; }
void TCodeBase::SetCodeXi(double factor) { CodeXi = factor; }

std::string TCodeBase::SteppedCode() const { return IncSerialText(CodeString, IncStep, 0); }

std::string TCodeBase::NormalizeCode(const std::string& code) const {
  return UpperCaseCode ? UpperAscii(code) : code;
}

bool TCodeBase::ValidateCode(const std::string&) { return true; }

bool TCodeBase::Reject(const char* utf8Error) {
  ErrText = G(utf8Error);
  return false;
}

int TCodeBase::CaptionPoints(double xi, double from, int mul, int div) {
  // The cast drops the fraction and the maximum keeps small symbols at 8 points. With the
  // defaults, magnification 1 gives 0.2 * 8 * 5 / 6 = 1.33 and so 9 points.
  return 8 + static_cast<int>(std::max(0.0, (xi - from) * 8 * mul / div));
}

std::string TCodeBase::PrintedCode() const {
  // An empty code stays empty: stepping would turn it into the bare step number.
  if (CodeString.empty()) return {};
  // The step is computed from CodeString each time and not stored, so repeated prints give the
  // same number until the owner changes CodeString or IncStep.
  if (AutoInc && IncStep > 0) return SteppedCode();
  return CodeString;
}

void TCodeBase::MoveOrigin(double x, double y) {
  OriginX = x;
  OriginY = y;
  CalcPosition();
}

void TCodeBase::PaintFrame() {
  // Owners can write PosX and PosY directly, so the drawing point is taken from them at each
  // paint.
  DrawX = PosX;
  DrawY = PosY;
  if (ErrText.empty() && Canvas) DrawCode(Canvas, 96, 96, CodeString, false);
}

void TCodeBase::PrintFrame() {
  DrawX = PosX;
  DrawY = PosY;
  DrawFrame(printCanvas_, printDpiX_, printDpiY_);
}

void TCodeBase::DrawFrame(TCanvas* canvas, int dpiX, int dpiY) {
  // DrawTo arrives here with the drawing point already set by MoveOrigin, PrintFrame after copying
  // it from PosX and PosY.
  if (ErrText.empty() && canvas) DrawCode(canvas, dpiX, dpiY, PrintedCode(), true);
}

void TCodeBase::SetPrintCanvas(TCanvas* canvas, int dpiX, int dpiY) {
  printCanvas_ = canvas;
  printDpiX_ = dpiX;
  printDpiY_ = dpiY;
}

void TCodeBase::DrawCode(TCanvas* canvas, int dpiX, int dpiY, const std::string& code, bool snap) {
  DrawOffset = 0;
  PaintTitle(canvas, dpiX, dpiY);
  // The title comes first, so a class that paints one still shows it when the code is empty or
  // could not be stepped.
  if (code.empty()) return;
  TSymbolStyle style;
  style.Geometry = Geometry();
  style.X = DrawX;
  style.Y = DrawY;
  style.Height = CodeHeight;
  // CodeWidth belongs to the stored code; a stepped code is drawn with this same box width.
  style.BoxWidth = CodeWidth;
  style.Face = CodeFontName;
  style.Points = CodeFontSize;
  style.Color = CodeColor;
  style.Captions = !HideCaption;
  style.Snap = snap;
  // EncodeSymbol adds to the symbol it is given, so the elements of the previous drawing must go
  // first.
  symbol_.Clear();
  EncodeSymbol(code, symbol_);
  DrawOffset = drawer_.Draw(canvas, dpiX, dpiY, symbol_, style);
}

TSymbol TCodeBase::Encode(const std::string& code) const {
  // A local symbol keeps this method const and leaves symbol_, which belongs to drawing,
  // unchanged.
  TSymbol s;
  EncodeSymbol(code, s);
  return s;
}

const std::vector<TCodeType>& CodeTypes() {
  // The order is part of the contract: CreateCodeByName switches on the index, so a new or moved
  // entry needs a matching change there.
  static const std::vector<TCodeType> types = {
      {G("EAN-13码"), 0}, {G("EAN-8码"), 1},  {G("UPC-A码"), 0},
      {G("UPC-C码"), 1},  {G("工业二五码"), 0}, {G("交叉二五码"), 0},
      {G("EAN-128码"), 0}, {G("EAN-128码(纯数字)"), 1}, {G("三九码"), 0},
      {G("九三码"), 0},   {G("库德巴码"), 0},
  };
  return types;
}

std::unique_ptr<TCodeBase> CreateCodeByName(const std::string& name, double originX,
                                            double originY) {
  const auto& types = CodeTypes();
  // Names are compared byte for byte in the encoding that G produces, so a UTF-8 spelling of a
  // Chinese name finds nothing.
  const auto it = std::find_if(types.begin(), types.end(),
                               [&](const TCodeType& t) { return t.Name == name; });
  if (it == types.end()) return nullptr;
  std::unique_ptr<TCodeBase> code;
  switch (it - types.begin()) {
    case 0: case 1: code = std::make_unique<TCodeENA>(originX, originY); break;
    case 2: case 3: code = std::make_unique<TCodeUPC>(originX, originY); break;
    case 4: code = std::make_unique<TCode25>(originX, originY); break;
    case 5: code = std::make_unique<TCodeX25>(originX, originY); break;
    case 6: case 7: code = std::make_unique<TCode128>(originX, originY); break;
    case 8: code = std::make_unique<TCode39>(originX, originY); break;
    case 9: code = std::make_unique<TCode93>(originX, originY); break;
    default: code = std::make_unique<TCodeBarCode>(originX, originY); break;
  }
  // Kind starts at 0, so just the second variants need the call. It is virtual and runs after
  // construction, so EAN-8 also gets its MaxLength of 8 and its lower bars.
  if (it->Kind == 1) code->SetKind(1);
  return code;
}

}  // namespace quillo
