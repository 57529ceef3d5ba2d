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
#include "platform/print/printer.h"
#include "platform/base/text.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace quillo {

namespace {

// One 0.2 mm step of a distance inside the frame: up while below `room`, down
// while above 0; false when it stays.
bool StepInsideFrame(double& value, double room, bool larger) {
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

int ClampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// Dots of a length of `units` narrow elements, rounded (0 outside a sane range).
int64_t RoundDots(double units, double dotsPerUnit) {
  const double d = units * dotsPerUnit;
  return d > 0 && d < 1e9 ? std::llround(d) : 0;
}

// GS1's magnification range of an EAN/UPC module, as parts of the nominal.
constexpr double kLeastModule = 0.8, kMostModule = 2.0;

// Elements of a symbology of narrow and wide elements, in narrow ones: a
// narrow element is one, a wide one two or more.
constexpr double kWideFrom = 1.5;

// A wide element's whole dots with `narrow` dots per narrow element: the
// nearest to its own width of `exact` dots, within two to three narrow ones.
int64_t WideDots(int64_t narrow, double exact) {
  return std::clamp<int64_t>(std::llround(exact), 2 * narrow, 3 * narrow);
}

}  // namespace

TCodeBase::TCodeBase(double originX, double originY)
    : CodeFontName(G("宋体")), PosX(originX), PosY(originY), OriginX(originX), OriginY(originY) {}

TCodeBase::~TCodeBase() = default;

int TCodeBase::MmToDevX(double mm, int dpi) {
  // Saturated: a huge or non-finite length must not make the int conversion undefined.
  const double dev = std::ceil((mm * dpi) * (1 / 25.4));
  if (!(dev > INT_MIN)) return dev != dev ? 0 : INT_MIN;
  if (!(dev < INT_MAX)) return INT_MAX;
  return static_cast<int>(dev);
}

int TCodeBase::MmToDevY(double mm, int dpi) { return MmToDevX(mm, dpi); }

void TCodeBase::Paint() { PaintFrame(); }
void TCodeBase::Print() { PrintFrame(); }

void TCodeBase::PaintAt(double x, double y) {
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
    if (CodeXi < XiSteps.Max) SetCodeXi(CodeXi + XiSteps.Step);
  } else {
    if (CodeXi > XiSteps.Min) SetCodeXi(CodeXi - XiSteps.Step);
  }
}

void TCodeBase::SetKind(int kind) { Kind = kind; }

void TCodeBase::SetCodeHeight(double height) { CodeHeight = height < 6.4 ? 6.4 : height; }

void TCodeBase::SetCanvas(TCanvas* canvas, int, int) {
  Canvas = canvas;
  if (Canvas) Canvas->SetFontSize(CodeFontSize);
}

std::string TCodeBase::GetCheckCode(const std::string&) { return ""; }

bool TCodeBase::SetCode(const std::string& code) {
  CodeString = NormalizeCode(code);
  const bool ok = ValidateCode(CodeString);
  if (ok) {
    GetCodeWidth();
    CalcPosition();
  }
  return ok;
}

double TCodeBase::GetCodeWidth() { return CodeWidth; }

void TCodeBase::CalcPosition() {
  DrawX = PosX = OriginX;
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
  return 8 + static_cast<int>(std::max(0.0, (xi - from) * 8 * mul / div));
}

std::string TCodeBase::PrintedCode() const {
  // An empty code stays empty: stepping would turn it into the bare step number.
  if (CodeString.empty()) return {};
  if (AutoInc && IncStep > 0) return SteppedCode();
  return CodeString;
}

void TCodeBase::MoveOrigin(double x, double y) {
  OriginX = x;
  OriginY = y;
  CalcPosition();
}

void TCodeBase::PaintFrame() {
  DrawX = PosX;
  DrawY = PosY;
  if (ErrText.empty() && Canvas) DrawCode(Canvas, 96, 96, CodeString, false);
}

void TCodeBase::PrintFrame() {
  DrawX = PosX;
  DrawY = PosY;
  TPrinter* printer = Printer();
  if (!printer) return;
  DrawFrame(&printer->Canvas(), printer->PixelsPerInchX(), printer->PixelsPerInchY());
}

void TCodeBase::DrawFrame(TCanvas* canvas, int dpiX, int dpiY) {
  if (ErrText.empty() && canvas) DrawCode(canvas, dpiX, dpiY, PrintedCode(), true);
}

void TCodeBase::DrawCode(TCanvas* canvas, int dpiX, int dpiY, const std::string& code, bool snap) {
  DrawOffset = 0;
  bars_.clear();
  texts_.clear();
  drawDots_ = 0;
  unitDots_ = 0;
  wideDots_ = 0;
  unitMm_ = BarUnit();
  // At a device resolution the elements are whole dots: a narrow element that
  // fell on 1.76 dots would otherwise come out 1 or 2 dots wide at random.
  const double unit = unitMm_ * dpiX / 25.4;
  const bool whole = snap && unit > 0 && unit < 100000;
  if (whole) originDots_ = MmToDevX(DrawX, dpiX);
  PaintTitle(canvas, dpiX, dpiY);
  if (code.empty()) return;
  if (whole) FitUnit(canvas, dpiX, dpiY, code, unit);
  DrawSymbol(canvas, dpiX, dpiY, code);
  FinishSymbol(canvas);
}

double TCodeBase::TMeasure::BarsEnd(double dotsPerUnit, bool whole) const {
  auto dots = [&](double units) {
    return whole ? static_cast<double>(RoundDots(units, dotsPerUnit)) : units * dotsPerUnit;
  };
  double pos = 0, end = 0;
  size_t bar = 0;
  for (size_t i = 0; i <= Steps.size(); ++i) {
    for (; bar < Bars.size() && Bars[bar].first == i; ++bar) end = std::max(end, pos + dots(Bars[bar].second));
    if (i < Steps.size()) pos += dots(Steps[i]);
  }
  return end;
}

std::pair<double, double> TCodeBase::TMeasure::ElementsToBarsEnd() const {
  double narrows = 0, wides = 0;
  if (Bars.empty()) return {narrows, wides};
  auto count = [&](double units) { (units > kWideFrom ? wides : narrows) += 1; };
  const auto& [before, units] = Bars.back();  // bars advance: the last one ends furthest
  for (size_t i = 0; i < before && i < Steps.size(); ++i) count(Steps[i]);
  count(units);
  return {narrows, wides};
}

void TCodeBase::FitWidths(double exactDots, double ratio, double narrows, double wides,
                          double limit) {
  // A one-dot element of a symbol meant at 1.5 dots or more is a fraction of
  // its width, and a printer's dot gain closes such spaces first.
  const int64_t least = exactDots >= 1.5 ? 2 : 1;
  for (int64_t narrow = unitDots_; narrow >= least; --narrow) {
    const double room = limit - narrows * static_cast<double>(narrow);
    if (room < 0) continue;
    const int64_t nearestWide = WideDots(narrow, ratio * exactDots);
    const int64_t wide = wides > 0 ? std::min(nearestWide, static_cast<int64_t>(room / wides))
                                   : nearestWide;
    if (wide >= 2 * narrow) {
      unitDots_ = narrow;
      wideDots_ = wide;
      return;
    }
  }
  unitDots_ = least;
  wideDots_ = 2 * least;
}

void TCodeBase::FitUnit(TCanvas* canvas, int dpiX, int dpiY, const std::string& code,
                        double exactDots) {
  int64_t nearest = std::max<int64_t>(1, std::llround(exactDots));
  // A symbol designed within GS1's 80 to 200 % of nominal stays there, in
  // whole dots, where any lie in that range.
  int64_t fewest = 1;
  if (const double nominal = NominalModule();
      nominal > 0 && unitMm_ >= kLeastModule * nominal - 1e-9 && unitMm_ <= kMostModule * nominal + 1e-9) {
    const double perMm = dpiX / 25.4;
    const auto lo = static_cast<int64_t>(std::ceil(kLeastModule * nominal * perMm - 1e-9));
    const auto hi = static_cast<int64_t>(std::floor(kMostModule * nominal * perMm + 1e-9));
    if (lo >= 1 && lo <= hi) {
      fewest = lo;
      nearest = std::clamp(nearest, lo, hi);
    }
  }
  unitDots_ = nearest;
  const double ratio = WideRatio();
  if (ratio > 0) wideDots_ = WideDots(nearest, ratio * exactDots);
  // The box is CodeWidth from DrawX; rounding to whole dots may take the bars
  // one narrow element or 1 mm past it, whichever is larger, and no further.
  const double dotsPerMm = dpiX / 25.4;
  const double limit = (DrawX + CodeWidth + std::max(unitMm_, 1.0)) * dotsPerMm -
                       static_cast<double>(originDots_);
  if ((nearest == fewest && ratio <= 0) || !(CodeWidth > 0) || !(limit < 1e15)) return;
  measure_.On = true;
  measure_.Steps.clear();
  measure_.Bars.clear();
  DrawSymbol(canvas, dpiX, dpiY, code);
  measure_.On = false;
  DrawOffset = 0;
  if (ratio > 0) {
    const auto [narrows, wides] = measure_.ElementsToBarsEnd();
    FitWidths(exactDots, ratio, narrows, wides, limit);
    return;
  }
  // Rounding moves each element by at most half a dot, so no unit above
  // `most` can fit; the search starts at the smaller of it and the nearest.
  // Where not even one dot fits, one dot it is: fewer cannot be printed;
  // nor fewer than the module range allows, where the box gives way.
  const double units = measure_.BarsEnd(1, false);
  const double slack = 0.5 * static_cast<double>(measure_.Steps.size() + 1);
  const double most = units > 0 ? std::floor((limit + slack) / units) : exactDots;
  for (unitDots_ = std::clamp<int64_t>(static_cast<int64_t>(std::min(most, 1e6)), fewest, nearest);
       unitDots_ > fewest && measure_.BarsEnd(static_cast<double>(unitDots_), true) > limit;)
    --unitDots_;
}

int64_t TCodeBase::DotsAfter(double w) const {
  // Each element rounded on its own, so equal elements are equal dots.
  const double units = w / unitMm_;
  if (wideDots_ && units > kWideFrom) return drawDots_ + wideDots_;
  return drawDots_ + RoundDots(units, static_cast<double>(unitDots_));
}

int TCodeBase::CurrentDevX(int dpiX) const {
  if (unitDots_) return ClampInt(originDots_ + drawDots_);
  return MmToDevX(DrawX + DrawOffset, dpiX);
}

int TCodeBase::DrawnDevWidth(int dpiX) const {
  if (unitDots_) return ClampInt(drawDots_);
  return MmToDevX(DrawOffset, dpiX);
}

void TCodeBase::Advance(double w) {
  DrawOffset += w;
  if (measure_.On) {
    measure_.Steps.push_back(w / unitMm_);
    return;
  }
  if (unitDots_) drawDots_ = DotsAfter(w);
}

void TCodeBase::DrawBar(TCanvas*, int dpiX, int dpiY, double w, double h) {
  if (measure_.On) {
    measure_.Bars.emplace_back(measure_.Steps.size(), w / unitMm_);
    return;
  }
  // Both edges come from the accumulated position, the right one exactly as
  // the next element's left edge will, so touching bars never leave a gap.
  const int left = CurrentDevX(dpiX);
  const int right = unitDots_ ? ClampInt(originDots_ + DotsAfter(w))
                              : MmToDevX(DrawX + (DrawOffset + w), dpiX);
  const int top = MmToDevY(DrawY, dpiY), bottom = MmToDevY(DrawY + h, dpiY);
  if (right <= left || bottom <= top) return;
  if (!bars_.empty()) {
    TRect& last = bars_.back();
    if (last.Top == top && last.Bottom == bottom && left <= last.Right && left >= last.Left) {
      last.Right = std::max(last.Right, right);
      return;
    }
  }
  bars_.push_back({left, top, right, bottom});
}

void TCodeBase::FinishSymbol(TCanvas* canvas) {
  if (!bars_.empty()) {
    canvas->Brush.Style = TBrushStyle::bsSolid;
    canvas->Brush.Color = CodeColor;
    canvas->FillRects(bars_);
    bars_.clear();
  }
  // Texts of one size on one line that come one after another (the digit
  // groups of EAN and UPC) go to the canvas as one text of pieces, each at
  // its place; texts that continue each other are one piece when that puts
  // every character where it was. A text the clip (the label's edge) would
  // cut is not drawn: the digits are whole where they fit on the label and
  // absent where not, on every device alike.
  std::vector<TTextPiece> pieces;
  for (size_t i = 0; i < texts_.size();) {
    const TPendingText& t = texts_[i];
    SetTextFont(canvas, t.Points);
    const int height = canvas->TextHeight(t.Text);
    auto shown = [&](const TPendingText& u, int width) {
      return canvas->InsideClip({u.X, u.Y, u.X + width, u.Y + height});
    };
    pieces.clear();
    int end = 0;        // where the last piece ends
    bool open = false;  // the last piece ends with the text before this one
    size_t j = i;
    for (; j < texts_.size() && texts_[j].Points == t.Points && texts_[j].Y == t.Y; ++j) {
      const TPendingText& n = texts_[j];
      const int width = canvas->TextWidth(n.Text);
      if (!shown(n, width)) {
        open = false;
        continue;
      }
      if (open && n.X == end) {
        TTextPiece& last = pieces.back();
        std::string joined = last.Text + n.Text;
        if (canvas->TextWidth(joined) == end + width - last.X) {
          last.Text = std::move(joined);
          end += width;
          continue;
        }
      }
      pieces.push_back({n.X, n.Text});
      end = n.X + width;
      open = true;
    }
    canvas->TextOut(t.Y, pieces);
    i = j;
  }
  texts_.clear();
}

void TCodeBase::DrawModules(TCanvas* canvas, int dpiX, int dpiY, std::string_view pattern,
                            double module, double length) {
  for (char m : pattern) {
    if (m == '1') DrawBar(canvas, dpiX, dpiY, module, length);
    Advance(module);
  }
}

void TCodeBase::DrawWideNarrow(TCanvas* canvas, int dpiX, int dpiY, std::string_view bars,
                               std::string_view spaces, double narrow, double wide) {
  for (size_t i = 0; i < bars.size(); ++i) {
    const double bar = bars[i] == '1' ? wide : narrow;
    DrawBar(canvas, dpiX, dpiY, bar, CodeHeight);
    Advance(bar);
    Advance((i < spaces.size() && spaces[i] == '1') ? wide : narrow);
  }
}

void TCodeBase::SetTextFont(TCanvas* canvas, int points) {
  canvas->Brush.Style = TBrushStyle::bsClear;
  canvas->Font.Name = CodeFontName;
  canvas->Font.Style = 0;
  canvas->Font.Escapement = 0;  // the code text always runs horizontally
  canvas->SetFontSize(points);
  canvas->Font.Color = CodeColor;
}

void TCodeBase::WriteText(TCanvas*, int x, int y, const std::string& text, int points) {
  if (!CaptionShown() || text.empty()) return;
  texts_.push_back({x, y, points, text});
}

void TCodeBase::WriteCentredText(TCanvas* canvas, int dpiX, int dpiY, const std::string& text,
                                 double textGap) {
  if (!CaptionShown() || text.empty()) return;
  SetTextFont(canvas, CodeFontSize);
  const int drawn = DrawnDevWidth(dpiX);
  const int offset = std::max(0, (drawn - canvas->TextWidth(text)) / 2);
  WriteText(canvas, MmToDevX(DrawX, dpiX) + offset, MmToDevY(DrawY + CodeHeight + textGap, dpiY),
            text, CodeFontSize);
}

const std::vector<TCodeType>& CodeTypes() {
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
  if (it->Kind == 1) code->SetKind(1);
  return code;
}

}  // namespace quillo
