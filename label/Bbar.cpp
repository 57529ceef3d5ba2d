#include "label/Bbar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/namevalue.h"
#include "platform/draw/fonts.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// Positions and lengths handed to the symbology stay within 100 m, so that a
// damaged record cannot push device coordinates out of the int range.
constexpr double kMaxMM = 100000.0;
// Largest magnification taken from a record.
constexpr double kMaxXi = 100.0;

double ClampMM(double mm) {
  if (!std::isfinite(mm)) return 0;
  return std::clamp(mm, -kMaxMM, kMaxMM);
}

int SatAdd(int a, int b) {
  const long long s = static_cast<long long>(a) + b;
  return static_cast<int>(
      std::clamp<long long>(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

double TBBar::MMOfPx(double px) { return (px * 25.4) * (1.0 / 96); }

int TBBar::PxOfMM(double mm) {
  const double v = (mm * (1.0 / 25.4)) * 96;
  if (!std::isfinite(v)) return 0;
  // A whole number of pixels taken to millimetres and back can land a hair
  // below itself; it must not lose a pixel on every save and load.
  const double whole = std::round(v);
  const double px = std::fabs(v - whole) < 1e-6 ? whole : std::floor(v);
  return static_cast<int>(std::clamp<double>(px, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int TBBar::SymbolWidthPx() const { return PxOfMM(code_->GetCodeWidth()); }
int TBBar::BarHeightPx() const { return PxOfMM(code_->CodeHeight); }

TBBar::TBBar(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom)
    : TBaseUnit(canvas, left, top, right, bottom) {
  UnitName = kindName;
  Caption = G("条码");
  code_ = CreateCodeByName(G("EAN-13码"), left, top);  // every drawing sets the origin again
  code_->NoopHeight = 0;
  code_->SetCode("6901234567892");
  code_->SetCanvas(Canvas, 96, 96);
  CodeType = heldType_ = G("EAN-13码");
  const int w = SymbolWidthPx(), h = BarHeightPx();
  SetBounds(left, top, SatAdd(left, w), SatAdd(top, h));
}

TBBar::~TBBar() = default;

// ---------------------------------------------------------------- the box

void TBBar::SetBounds(int l, int t, int r, int b) {
  const long long requested = std::llabs(static_cast<long long>(r) - l);
  const long long current = static_cast<long long>(Right) - Left;
  if (requested > current + 10)
    code_->CodeResize(true);
  else if (requested < current - 10)
    code_->CodeResize(false);
  TBaseUnit::SetBounds(l, t, SatAdd(l, SymbolWidthPx()), b);
}

void TBBar::FitBoxToSymbol() {
  const int w = SymbolWidthPx(), h = BarHeightPx();
  SetBounds(Left, Top, SatAdd(Left, w), SatAdd(Top, h));
}

bool TBBar::MouseUp() {
  const bool ended = TBaseUnit::MouseUp();
  if (ended) code_->SetCodeHeight(ClampMM(MMOfPx(static_cast<double>(Bottom) - Top)));
  return ended;
}

// ---------------------------------------------------------------- code and code type

bool TBBar::ChangeCodeType(const std::string& name) {
  CodeType = name;
  std::unique_ptr<TCodeBase> code = CreateCodeByName(name, 0, 0);
  if (!code) {
    CodeType.clear();
    return false;
  }
  code->NoopHeight = 0;
  code->SetCanvas(Canvas, 96, 96);
  code_ = std::move(code);
  heldType_ = name;
  return true;
}

bool TBBar::SetCodeType(const std::string& name) {
  if (!Selected()) return false;
  return ChangeCodeType(name);
}

int TBBar::GetMaxTextLength() { return code_->MaxLength; }

bool TBBar::SetCaption(const std::string& text) {
  if (!Selected() || !Field.empty()) return false;
  const std::string code = code_->CodeString, error = code_->ErrText;
  if (!code_->SetCode(text)) {
    // A refused text is only told: the object keeps the code it had (and
    // with it its symbol, its file record and its undo state).
    Refusal = code_->ErrText;
    code_->CodeString = code;
    code_->ErrText = error;
    return false;
  }
  Refusal.clear();
  FitBoxToSymbol();
  return true;
}

void TBBar::SetCaptionText(const std::string& text) {
  Refusal.clear();
  code_->SetCode(text);
  FitBoxToSymbol();
}

std::string TBBar::GetCaption() { return Field.empty() ? code_->CodeString : Field; }

// ---------------------------------------------------------------- font and text

bool TBBar::SetFontName(const std::string& name) {
  if (!Selected()) return false;
  FontName = name;
  code_->SetCodeFontName(FontName);
  return true;
}

bool TBBar::SetFontSize(const std::string& size) {
  if (!Selected()) return false;
  FontSize = FontSizeOf(size);
  code_->SetCodeFontSize(FontSize);
  return true;
}

bool TBBar::SetFontColor(TColor color) {
  if (!Selected()) return false;
  FontColor = color;
  code_->SetCodeColor(FontColor);
  return true;
}

bool TBBar::SetHideCaption(bool hide) {
  if (!Selected()) return false;
  code_->HideCaption = hide;
  return true;
}

bool TBBar::GetHideCaption() { return Selected() && code_->HideCaption; }

// ---------------------------------------------------------------- drawing

void TBBar::Paint() {
  if (Deleted) return;
  PaintBackground();
  if (code_->Canvas != Canvas) code_->SetCanvas(Canvas, 96, 96);
  code_->PaintAt(ClampMM(MMOfPx(Left)), ClampMM(MMOfPx(Top)));
  PaintSelection();
  PaintLines();
}

void TBBar::PrintTo(TCanvas* canvas, int dpiX, int dpiY, double leftMM, double topMM) {
  if (Deleted || !canvas) return;
  DpiX = dpiX;
  DpiY = dpiY;
  SetPrintOrigin(leftMM, topMM);
  PrintBackground(canvas);
  // The series number of this label is added to a copy of the code only.
  code_->AutoInc = blSeries;
  code_->IncStep = SeriesOffset;
  code_->DrawTo(canvas, dpiX, dpiY, ClampMM(leftMM + MMOfPx(Left)), ClampMM(topMM + MMOfPx(Top)));
  PrintLines(canvas);
}

// ---------------------------------------------------------------- the record

bool TBBar::WriteUnit(TStream* stream) {
  if (!WriteBaseRecord(stream)) return false;
  WriteNameValue(stream, "CodeType", OneLineText(heldType_));
  WriteNameValue(stream, "CodeString", OneLineText(code_->CodeString));
  WriteNameValue(stream, "CodeXi", FormatGeneral(code_->CodeXi));
  WriteNameValue(stream, "CodeColor", ColorText(FontColor));
  WriteNameValue(stream, "CodeFontName", OneLineText(FontName));
  // The size the caption is drawn at: a symbology sets its own from the
  // magnification (a new code type, a drag that steps it), and the object's
  // FontSize has a line of its own in the base record.
  WriteNameValue(stream, "CodeFontSize", IntToStr(code_->CodeFontSize));
  WriteNameValue(stream, "CodeHeight", IntToStr(Height));
  if (code_->HideCaption) WriteNameValue(stream, "blHideCaption", "True");
  return true;
}

void TBBar::ReadUnit(TStream* stream) {
  readHeight_.reset();
  ReadRecord(stream);
  // The box takes the height it was saved with (CodeHeight is the box
  // height): fitting the box to the code while reading gives it the bars'
  // height, which is at least 6.4 mm, and a shorter box would grow on every
  // reopen. A box of no height (a record cut after its box) stays so.
  if (readHeight_ && *readHeight_ >= 0) TBaseUnit::SetBounds(Left, Top, Right, Top + *readHeight_);
}

bool TBBar::ReadProperty(TStream* stream, const std::string& name, const std::string& value) {
  if (name == "CodeColor") {
    FontColor = ColorOfText(value);
    code_->SetCodeColor(FontColor);
    return true;
  }
  if (name == "CodeXi") {
    // A magnification that no symbol can be drawn at (not finite, negative,
    // absurdly large) is ignored.
    const double xi = ReadLeadingNumber(value);
    if (std::isfinite(xi) && xi >= 0 && xi <= kMaxXi) code_->SetCodeXi(xi);
    return true;
  }
  if (name == "CodeString") {
    if (code_->SetCode(value)) FitBoxToSymbol();
    return true;
  }
  if (name == "CodeFontName") {
    FontName = BoundedFaceName(value);
    code_->SetCodeFontName(FontName);
    return true;
  }
  if (name == "CodeFontSize") {
    code_->SetCodeFontSize(std::min(static_cast<int>(ReadLeadingInt(value)), kMaxFontPoints));
    return true;
  }
  if (name == "CodeType") {
    ChangeCodeType(value);
    code_->SetCodeHeight(ClampMM(MMOfPx(static_cast<double>(Bottom) - Top)));
    return true;
  }
  if (name == "CodeHeight") {
    // The box height: up to the distance between the ends of the coordinate range.
    const int h = std::clamp(ReadLeadingInt(value), -2 * kMaxStoredCoord, 2 * kMaxStoredCoord);
    readHeight_ = h;
    code_->SetCodeHeight(ClampMM(MMOfPx(h)));
    return true;
  }
  if (name == "blHideCaption") {
    code_->HideCaption = true;
    return true;
  }
  return TBaseUnit::ReadProperty(stream, name, value);
}

}  // namespace quillo
