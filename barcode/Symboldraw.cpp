#include "barcode/Symboldraw.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace quillo {

namespace {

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

int MmToDev(double mm, int dpi) {
  // Saturated: a huge or non-finite length must not make the int conversion undefined.
  const double dev = std::ceil((mm * dpi) * (1 / 25.4));
  if (!(dev > INT_MIN)) return dev != dev ? 0 : INT_MIN;
  if (!(dev < INT_MAX)) return INT_MAX;
  return static_cast<int>(dev);
}

inline void TSymbolDrawer::AddBar(int left, int right, int top, int bottom) {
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

double TSymbolDrawer::Draw(TCanvas* canvas, int dpiX, int dpiY, const TSymbol& symbol,
                           const TSymbolStyle& style) {
  style_ = &style;
  offset_ = 0;
  bars_.clear();
  texts_.clear();
  drawDots_ = 0;
  unitDots_ = 0;
  wideDots_ = 0;
  unitMm_ = style.Geometry.Unit;
  // At a device resolution the elements are whole dots: a narrow element that
  // fell on 1.76 dots would otherwise come out 1 or 2 dots wide at random.
  const double unit = unitMm_ * dpiX / 25.4;
  if (style.Snap && unit > 0 && unit < 100000) {
    originDots_ = MmToDev(style.X, dpiX);
    FitUnit(dpiX, symbol, unit);
  }
  const double ratio = symbol.WideRatio;
  const int top = MmToDev(style.Y, dpiY), bottom = MmToDev(style.Y + style.Height, dpiY);
  const int guardBottom = MmToDev(style.Y + (style.Height + style.Geometry.GuardExtension), dpiY);
  lefts_.resize(symbol.Elements.size() + 1);
  bars_.reserve(symbol.Elements.size() / 2 + 1);
  double lastW = -1;      // the width of the element before
  int64_t lastDots = 0;   // and its dots: a symbol has a few widths only
  for (size_t k = 0; k < symbol.Elements.size(); ++k) {
    const TElement& e = symbol.Elements[k];
    // Both edges of a bar come from the accumulated position, the right one
    // exactly as the next element's left edge will, so touching bars never
    // leave a gap.
    const double w = ElementMm(e, ratio);
    if (unitDots_) {
      const int left = ClampInt(originDots_ + drawDots_);
      lefts_[k] = left;
      if (w != lastW) {
        lastW = w;
        lastDots = ElementDots(w);
      }
      const int64_t after = drawDots_ + lastDots;
      if (e.Bar) AddBar(left, ClampInt(originDots_ + after), top, e.Guard ? guardBottom : bottom);
      if (e.Advances) {
        offset_ += w;
        drawDots_ = after;
      }
    } else {
      const int left = MmToDev(style.X + offset_, dpiX);
      lefts_[k] = left;
      if (e.Bar) AddBar(left, MmToDev(style.X + (offset_ + w), dpiX), top, e.Guard ? guardBottom : bottom);
      if (e.Advances) offset_ += w;
    }
  }
  lefts_.back() = CurrentDevX(dpiX);
  if (style.Captions) WriteCaptions(canvas, dpiX, dpiY, symbol);
  FinishSymbol(canvas);
  style_ = nullptr;
  return offset_;
}

inline double TSymbolDrawer::ElementMm(const TElement& e, double ratio) const {
  if (ratio > 0) return e.Units > kWideFrom ? style_->Geometry.Wide : unitMm_;
  return e.Units * unitMm_;
}

void TSymbolDrawer::Measure(const TSymbol& symbol) {
  steps_.clear();
  barSteps_.clear();
  for (const TElement& e : symbol.Elements) {
    const double units = ElementMm(e, symbol.WideRatio) / unitMm_;
    if (e.Bar) barSteps_.emplace_back(steps_.size(), units);
    if (e.Advances) steps_.push_back(units);
  }
}

double TSymbolDrawer::BarsEnd(double dotsPerUnit, bool whole) const {
  auto dots = [&](double units) {
    return whole ? static_cast<double>(RoundDots(units, dotsPerUnit)) : units * dotsPerUnit;
  };
  double pos = 0, end = 0;
  size_t bar = 0;
  for (size_t i = 0; i <= steps_.size(); ++i) {
    for (; bar < barSteps_.size() && barSteps_[bar].first == i; ++bar)
      end = std::max(end, pos + dots(barSteps_[bar].second));
    if (i < steps_.size()) pos += dots(steps_[i]);
  }
  return end;
}

std::pair<double, double> TSymbolDrawer::ElementsToBarsEnd() const {
  double narrows = 0, wides = 0;
  if (barSteps_.empty()) return {narrows, wides};
  auto count = [&](double units) { (units > kWideFrom ? wides : narrows) += 1; };
  const auto& [before, units] = barSteps_.back();  // bars advance: the last one ends furthest
  for (size_t i = 0; i < before && i < steps_.size(); ++i) count(steps_[i]);
  count(units);
  return {narrows, wides};
}

void TSymbolDrawer::FitWidths(double exactDots, double ratio, double narrows, double wides,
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

void TSymbolDrawer::FitUnit(int dpiX, const TSymbol& symbol, double exactDots) {
  int64_t nearest = std::max<int64_t>(1, std::llround(exactDots));
  // A symbol designed within GS1's 80 to 200 % of nominal stays there, in
  // whole dots, where any lie in that range.
  int64_t fewest = 1;
  const double nominal = style_->Geometry.Nominal;
  if (nominal > 0 && unitMm_ >= kLeastModule * nominal - 1e-9 && unitMm_ <= kMostModule * nominal + 1e-9) {
    const double perMm = dpiX / 25.4;
    const auto lo = static_cast<int64_t>(std::ceil(kLeastModule * nominal * perMm - 1e-9));
    const auto hi = static_cast<int64_t>(std::floor(kMostModule * nominal * perMm + 1e-9));
    if (lo >= 1 && lo <= hi) {
      fewest = lo;
      nearest = std::clamp(nearest, lo, hi);
    }
  }
  unitDots_ = nearest;
  const double ratio = symbol.WideRatio;
  if (ratio > 0) wideDots_ = WideDots(nearest, ratio * exactDots);
  // The box is BoxWidth from the drawing point; rounding to whole dots may
  // take the bars one narrow element or 1 mm past it, whichever is larger,
  // and no further.
  const double dotsPerMm = dpiX / 25.4;
  const double limit = (style_->X + style_->BoxWidth + std::max(unitMm_, 1.0)) * dotsPerMm -
                       static_cast<double>(originDots_);
  if ((nearest == fewest && ratio <= 0) || !(style_->BoxWidth > 0) || !(limit < 1e15)) return;
  TFitKey key{dpiX, unitMm_, style_->Geometry.Wide, nominal, ratio, limit, {}};
  for (const TFit& f : fits_) {
    if (f.Key.DpiX == key.DpiX && f.Key.Unit == key.Unit && f.Key.Wide == key.Wide &&
        f.Key.Nominal == key.Nominal && f.Key.Ratio == key.Ratio && f.Key.Limit == key.Limit &&
        f.Key.Elements == symbol.Elements) {
      unitDots_ = f.UnitDots;
      wideDots_ = f.WideDots;
      return;
    }
  }
  Measure(symbol);
  if (ratio > 0) {
    const auto [narrows, wides] = ElementsToBarsEnd();
    FitWidths(exactDots, ratio, narrows, wides, limit);
  } else {
    // Rounding moves each element by at most half a dot, so no unit above
    // `most` can fit; the search starts at the smaller of it and the nearest.
    // Where not even one dot fits, one dot it is: fewer cannot be printed;
    // nor fewer than the module range allows, where the box gives way.
    const double units = BarsEnd(1, false);
    const double slack = 0.5 * static_cast<double>(steps_.size() + 1);
    const double most = units > 0 ? std::floor((limit + slack) / units) : exactDots;
    for (unitDots_ = std::clamp<int64_t>(static_cast<int64_t>(std::min(most, 1e6)), fewest, nearest);
         unitDots_ > fewest && BarsEnd(static_cast<double>(unitDots_), true) > limit;)
      --unitDots_;
  }
  key.Elements = symbol.Elements;
  TFit fit{std::move(key), unitDots_, wideDots_};
  if (fits_.size() < kFitsKept) {
    fits_.push_back(std::move(fit));
  } else {
    fits_[nextFit_] = std::move(fit);
    nextFit_ = (nextFit_ + 1) % kFitsKept;
  }
}

int64_t TSymbolDrawer::ElementDots(double w) const {
  // Each element rounded on its own, so equal elements are equal dots.
  const double units = w / unitMm_;
  if (wideDots_ && units > kWideFrom) return wideDots_;
  return RoundDots(units, static_cast<double>(unitDots_));
}

int TSymbolDrawer::CurrentDevX(int dpiX) const {
  if (unitDots_) return ClampInt(originDots_ + drawDots_);
  return MmToDev(style_->X + offset_, dpiX);
}

int TSymbolDrawer::DrawnDevWidth(int dpiX) const {
  if (unitDots_) return ClampInt(drawDots_);
  return MmToDev(offset_, dpiX);
}

void TSymbolDrawer::SetTextFont(TCanvas* canvas, int points) const {
  canvas->Brush.Style = TBrushStyle::bsClear;
  canvas->Font.Name = style_->Face;
  canvas->Font.Style = 0;
  canvas->Font.Escapement = 0;  // the code text always runs horizontally
  canvas->SetFontSize(points);
  canvas->Font.Color = style_->Color;
}

void TSymbolDrawer::WriteText(int x, int y, const std::string& text, int points) {
  if (text.empty()) return;
  texts_.push_back({x, y, points, text});
}

void TSymbolDrawer::WriteCaptions(TCanvas* canvas, int dpiX, int dpiY, const TSymbol& symbol) {
  const TSymbolStyle& s = *style_;
  const TSymbolGeometry& g = s.Geometry;
  const int points = s.Points, small = s.Points - 1;
  const int y = MmToDev(s.Y + s.Height + g.TextGap, dpiY);
  // The outer pieces, one point smaller, share the bottom line of the
  // others, measured with the first of them.
  int outerY = 0;
  for (const TCaption& c : symbol.Captions) {
    if (!c.Outer) continue;
    SetTextFont(canvas, points);
    const int bottom = y + canvas->TextHeight(c.Text);
    SetTextFont(canvas, small);
    outerY = bottom - canvas->TextHeight(c.Text);
    break;
  }
  for (const TCaption& c : symbol.Captions) {
    const int size = c.Outer ? small : points;
    const int top = c.Outer ? outerY : y;
    switch (c.Place) {
      case TCaptionPlace::Under:
        WriteText(lefts_[std::min(c.At, lefts_.size() - 1)], top, c.Text, size);
        break;
      case TCaptionPlace::Lead:
        WriteText(MmToDev(s.X - g.LeadOffset, dpiX), top, c.Text, size);
        break;
      case TCaptionPlace::Trail:
        SetTextFont(canvas, size);
        WriteText(lefts_.back() + MmToDev(g.LeadOffset, dpiX) - canvas->TextWidth(c.Text), top, c.Text,
                  size);
        break;
      case TCaptionPlace::Centred: {
        if (c.Text.empty()) break;
        SetTextFont(canvas, size);
        const int offset = std::max(0, (DrawnDevWidth(dpiX) - canvas->TextWidth(c.Text)) / 2);
        WriteText(MmToDev(s.X, dpiX) + offset, top, c.Text, size);
        break;
      }
    }
  }
}

void TSymbolDrawer::FinishSymbol(TCanvas* canvas) {
  if (!bars_.empty()) {
    canvas->Brush.Style = TBrushStyle::bsSolid;
    canvas->Brush.Color = style_->Color;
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

}  // namespace quillo
