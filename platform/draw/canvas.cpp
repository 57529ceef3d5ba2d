// TCanvas: keeps pen, brush, font and pen position, and forwards every drawing
// call with that state to the bound target. Text layout (DrawText) is done
// here on top of the target's measurements, so it behaves the same on every
// target. TRecordingTarget: the fixed-metric fake used by layout tests.
#include "platform/draw/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/base/text.h"

namespace quillo {

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const long long p = static_cast<long long>(number) * numerator;
  const long long d = denominator;
  // Round half away from zero, as Windows does.
  const bool negative = (p < 0) != (d < 0);
  const long long ap = p < 0 ? -p : p, ad = d < 0 ? -d : d;
  const long long q = (ap + ad / 2) / ad;
  return static_cast<int>(negative ? -q : q);
}

const std::string& DefaultFontName() {
  static const std::string song = "\xCB\xCE\xCC\xE5";  // 宋体
  return song;
}

// ---------------------------------------------------------------- TCanvas

TCanvas::TCanvas(int fontPpi) : ppi_(fontPpi > 0 ? fontPpi : 96) {
  Font.Name = DefaultFontName();
  SetFontSize(9);
}

TCanvas::~TCanvas() { Unbind(); }

void TCanvas::SetFontSize(int points) { Font.Height = -MulDiv(points, ppi_, 72); }

int TCanvas::FontSize() const { return -MulDiv(Font.Height, 72, ppi_); }

void TCanvas::Bind(TCanvasTarget* target) {
  if (target == target_) return;
  if (target_) target_->End();
  target_ = target;
  clip_.reset();  // a clip is set on a target, and known for the one it was set on
  if (target_) target_->Begin();
}

void TCanvas::Unbind() { Bind(nullptr); }

void TCanvas::LineTo(int x, int y) {
  if (target_) target_->Line(Pen, PenPos.X, PenPos.Y, x, y);
  PenPos = {x, y};
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  if (target_) target_->Rectangle(Pen, Brush, {left, top, right, bottom});
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
  if (target_) target_->Ellipse(Pen, Brush, {left, top, right, bottom});
}

void TCanvas::RoundRect(int left, int top, int right, int bottom, int rx, int ry) {
  if (target_) target_->RoundRect(Pen, Brush, {left, top, right, bottom}, rx, ry);
}

void TCanvas::FillRect(const TRect& r) {
  if (target_) target_->FillRect(Brush, r);
}

void TCanvas::FillRects(const std::vector<TRect>& rs) {
  if (target_) target_->FillRects(Brush, rs);
}

void TCanvas::FrameRect(const TRect& r) {
  if (!target_ || r.Right <= r.Left || r.Bottom <= r.Top) return;
  TBrush b = Brush;
  b.Style = TBrushStyle::bsSolid;
  target_->FillRect(b, {r.Left, r.Top, r.Right, r.Top + 1});
  target_->FillRect(b, {r.Left, r.Bottom - 1, r.Right, r.Bottom});
  target_->FillRect(b, {r.Left, r.Top, r.Left + 1, r.Bottom});
  target_->FillRect(b, {r.Right - 1, r.Top, r.Right, r.Bottom});
}

void TCanvas::Polygon(const std::vector<TPoint>& pts) {
  if (target_ && !pts.empty()) target_->Polygon(Pen, Brush, pts);
}

void TCanvas::Polyline(const std::vector<TPoint>& pts) {
  if (target_ && !pts.empty()) target_->Polyline(Pen, pts);
}

namespace {

// A long text is measured piece by piece, and only as far as it matters, so a
// text of megabytes is never shaped whole: past kMaxTextExtent pixels (far
// beyond any page, screen or label) its width counts as that much, and only
// the part that can reach the target is drawn.
constexpr size_t kTextPiece = 1024;  // bytes
// DrawText lays out a text of more bytes only as far as its lines are seen.
constexpr size_t kLayoutWhole = 64 * 1024;

// Width of the start of s that reaches `limit` pixels (all of s when it is
// narrower), and in *covered the bytes of that start.
int64_t PrefixWidth(TCanvasTarget& t, const TFont& font, std::string_view s, int64_t limit, size_t* covered) {
  if (s.size() <= kTextPiece) {
    *covered = s.size();
    return s.empty() ? 0 : t.TextWidth(font, std::string(s));
  }
  int64_t w = 0;
  size_t i = 0;
  while (i < s.size() && w < limit) {
    const size_t stop = std::min(s.size(), i + kTextPiece);
    size_t e = i;
    while (e < stop) e += GbkCharLen(s, e);
    e = std::min(e, s.size());
    w += t.TextWidth(font, std::string(s.substr(i, e - i)));
    i = e;
  }
  *covered = i;
  return w;
}

int64_t BoundedWidth(TCanvasTarget& t, const TFont& font, std::string_view s, int64_t limit = kMaxTextExtent) {
  size_t covered = 0;
  return std::min<int64_t>(PrefixWidth(t, font, s, std::clamp<int64_t>(limit, 0, kMaxTextExtent), &covered),
                           kMaxTextExtent);
}

// How far from (x, y) a text can still reach the target (or the clip within
// it): to the right edge for level text, to the farthest corner for turned text.
int64_t Reach(const TCanvasTarget& t, const TFont& font, int x, int y, const TRect* clip) {
  int64_t l = 0, top = 0, r = t.Width(), b = t.Height();
  if (clip) {
    l = std::max<int64_t>(l, std::min(clip->Left, clip->Right));
    top = std::max<int64_t>(top, std::min(clip->Top, clip->Bottom));
    r = std::min<int64_t>(r, std::max(clip->Left, clip->Right));
    b = std::min<int64_t>(b, std::max(clip->Top, clip->Bottom));
  }
  if (font.Escapement == 0) return r - x;
  double far = 0;
  for (int64_t cx : {l, r})
    for (int64_t cy : {top, b}) far = std::max(far, std::hypot(double(cx - x), double(cy - y)));
  return static_cast<int64_t>(far) + 1;
}

// Draws the part of a text that can reach the target; with `measure`, returns
// the text's width (bounded), else 0.
int64_t DrawVisible(TCanvasTarget& t, const TFont& font, const TBrush& brush, int x, int y, std::string_view gbk,
                    const TRect* clip, bool measure) {
  if (gbk.size() <= kTextPiece) {
    const std::string text(gbk);
    t.TextOut(font, brush, x, y, text, clip);
    return measure ? t.TextWidth(font, text) : 0;
  }
  const int64_t reach = Reach(t, font, x, y, clip);
  size_t covered = 0;
  const int64_t w = reach > 0 ? PrefixWidth(t, font, gbk, reach, &covered) : 0;
  if (covered > 0) t.TextOut(font, brush, x, y, std::string(gbk.substr(0, covered)), clip);
  return std::min<int64_t>(w, kMaxTextExtent);
}

}  // namespace

void TCanvas::TextOut(int x, int y, const std::string& gbk) {
  if (!target_) return;
  const int64_t w = DrawVisible(*target_, Font, Brush, x, y, gbk, nullptr, true);
  PenPos = {static_cast<int>(std::clamp<int64_t>(x + w, INT32_MIN, INT32_MAX)), y};
}

void TCanvas::TextOut(int y, const std::vector<TTextPiece>& pieces) {
  if (!target_ || pieces.empty()) return;
  const bool shortPieces = std::all_of(pieces.begin(), pieces.end(), [](const TTextPiece& piece) {
    return piece.Text.size() <= kTextPiece;
  });
  if (!shortPieces || pieces.size() == 1) {
    for (const TTextPiece& piece : pieces) TextOut(piece.X, y, piece.Text);
    return;
  }
  target_->TextPieces(Font, Brush, y, pieces, nullptr);
  const TTextPiece& last = pieces.back();
  const int64_t end = static_cast<int64_t>(last.X) + target_->TextWidth(Font, last.Text);
  PenPos = {static_cast<int>(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX)), y};
}

void TCanvas::TextRect(const TRect& clip, int x, int y, const std::string& gbk) {
  if (!target_) return;
  // As ExtTextOut with clipping: a solid brush fills the whole rectangle.
  if (Brush.Style == TBrushStyle::bsSolid) target_->FillRect(Brush, clip);
  TBrush clear = Brush;
  clear.Style = TBrushStyle::bsClear;
  DrawVisible(*target_, Font, clear, x, y, gbk, &clip, false);
}

int TCanvas::TextWidth(const std::string& gbk) { return TextWidth(gbk, kMaxTextExtent); }

int TCanvas::TextWidth(const std::string& gbk, int64_t limit) {
  if (!target_) return 0;
  // A text of one piece measured whole, without a copy (the digits of a symbol, a name).
  if (gbk.size() <= kTextPiece)
    return gbk.empty() ? 0 : static_cast<int>(std::min<int64_t>(target_->TextWidth(Font, gbk), kMaxTextExtent));
  return static_cast<int>(BoundedWidth(*target_, Font, gbk, limit));
}

bool TCanvas::PastTarget(int x, int y) const {
  return target_ && (x >= target_->Width() || y >= target_->Height());
}

int TCanvas::TextHeight(const std::string&) { return target_ ? target_->Metrics(Font).Height : 0; }

TTextMetric TCanvas::TextMetrics() { return target_ ? target_->Metrics(Font) : TTextMetric{}; }

namespace {

struct TLine {
  size_t Start = 0, Length = 0;
  int Width = 0;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits text into lines: at CR/LF unless singleLine, and, with wordBreak,
// where the next piece would pass maxWidth. Break places are blanks (which are
// dropped at the break) and both sides of a double-byte character; a piece
// that alone is wider than the line stays whole and overflows.
std::vector<TLine> LayoutLines(TCanvasTarget& t, const TFont& font, const std::string& s,
                               bool singleLine, bool wordBreak, int maxWidth, size_t maxLines) {
  std::vector<TLine> lines;
  auto width = [&](size_t a, size_t n) {
    return n ? static_cast<int>(BoundedWidth(t, font, std::string_view(s).substr(a, n))) : 0;
  };
  // Paragraphs.
  std::vector<std::pair<size_t, size_t>> paras;
  if (singleLine) {
    paras.push_back({0, s.size()});
  } else {
    size_t a = 0;
    for (size_t i = 0; i < s.size();) {
      const size_t n = GbkCharLen(s, i);
      if (n == 1 && (s[i] == '\r' || s[i] == '\n')) {
        paras.push_back({a, i - a});
        if (paras.size() >= maxLines) break;
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        a = i + 1;
        i = a;
        continue;
      }
      i += n;
    }
    if (paras.size() < maxLines) paras.push_back({a, s.size() - a});
  }
  for (auto [pa, pn] : paras) {
    if (lines.size() >= maxLines) break;
    if (!wordBreak || singleLine) {
      lines.push_back({pa, pn, width(pa, pn)});
      continue;
    }
    // Pieces: a run of single-byte non-blank characters (a word), one
    // double-byte character, or a run of blanks.
    const size_t end = pa + pn;
    size_t lineStart = pa, lineEnd = pa;  // lineEnd: end of the last non-blank piece
    bool lineEmpty = true;
    size_t i = pa;
    while (i < end) {
      size_t j = i;
      const bool dbcs = GbkCharLen(s, i) == 2 && i + 1 < end;
      if (IsBlank(s[i])) {
        while (j < end && IsBlank(s[j])) ++j;
        i = j;  // blanks are measured with the piece after them
        continue;
      }
      if (dbcs) {
        j = i + 2;
      } else {
        while (j < end && !IsBlank(s[j]) && GbkCharLen(s, j) == 1) ++j;
        if (j == i) j = i + 1;
      }
      if (lineEmpty) {
        lineStart = pa;  // a paragraph keeps its leading blanks; wrapped lines drop them
        lineEnd = j;
        lineEmpty = false;
      } else if (width(lineStart, j - lineStart) <= maxWidth) {
        lineEnd = j;
      } else {
        lines.push_back({lineStart, lineEnd - lineStart, width(lineStart, lineEnd - lineStart)});
        if (lines.size() >= maxLines) return lines;
        lineStart = i;
        lineEnd = j;
      }
      i = j;
    }
    if (lineEmpty)
      lines.push_back({pa, 0, 0});
    else
      lines.push_back({lineStart, lineEnd - lineStart, width(lineStart, lineEnd - lineStart)});
  }
  return lines;
}

}  // namespace

int TCanvas::DrawText(const std::string& gbk, TRect& rect, unsigned flags) {
  if (!target_) return 0;
  TCanvasTarget& t = *target_;
  const bool single = flags & DT_SINGLELINE;
  const int lineHeight = t.Metrics(Font).Height;
  // A long text that is drawn is laid out only down to the last line that
  // can be seen (in its rectangle, or on the target without clipping).
  size_t maxLines = SIZE_MAX;
  if (gbk.size() > kLayoutWhole && !(flags & DT_CALCRECT) && lineHeight > 0) {
    const int64_t bottom = (flags & DT_NOCLIP) ? t.Height() : std::min(rect.Bottom, t.Height());
    maxLines = static_cast<size_t>(std::max<int64_t>(0, (bottom - rect.Top) / lineHeight + 1));
  }
  const std::vector<TLine> lines =
      LayoutLines(t, Font, gbk, single, (flags & DT_WORDBREAK) != 0, rect.Width(), maxLines);
  const int total = lineHeight * static_cast<int>(lines.size());
  if (flags & DT_CALCRECT) {
    int widest = 0;
    for (const TLine& l : lines) widest = std::max(widest, l.Width);
    rect.Right = rect.Left + widest;
    rect.Bottom = rect.Top + total;
    return total;
  }
  int y = rect.Top;
  if (single && (flags & DT_VCENTER)) y = rect.Top + (rect.Height() - lineHeight) / 2;
  else if (single && (flags & DT_BOTTOM)) y = rect.Bottom - lineHeight;
  const TRect clip = rect;
  const TRect* clipPtr = (flags & DT_NOCLIP) ? nullptr : &clip;
  for (const TLine& l : lines) {
    int x = rect.Left;
    if (flags & DT_CENTER) x = rect.Left + (rect.Width() - l.Width) / 2;
    else if (flags & DT_RIGHT) x = rect.Right - l.Width;
    if (l.Length) DrawVisible(t, Font, Brush, x, y, std::string_view(gbk).substr(l.Start, l.Length), clipPtr, false);
    y += lineHeight;
  }
  if (single && (flags & (DT_VCENTER | DT_BOTTOM))) return y - rect.Top;
  return total;
}

void TCanvas::StretchDraw(const TRect& dest, const TBitmap& bitmap) {
  if (target_ && !bitmap.Empty()) target_->StretchDraw(dest, bitmap);
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
  if (target_ && !bitmap.Empty())
    target_->StretchDraw({x, y, x + bitmap.Width(), y + bitmap.Height()}, bitmap);
}

TColor TCanvas::Pixel(int x, int y) { return target_ ? target_->Pixel(x, y) : clWhite; }

void TCanvas::SetPixel(int x, int y, TColor c) {
  if (target_) target_->SetPixel(x, y, c);
}

void TCanvas::SetClipRect(const TRect& r) {
  if (!target_) return;
  target_->SetClip(&r);
  clip_ = TRect{std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
                std::max(r.Top, r.Bottom)};
}

void TCanvas::ClearClip() {
  if (target_) target_->SetClip(nullptr);
  clip_.reset();
}

bool TCanvas::InsideClip(const TRect& r) const {
  if (!clip_) return true;
  const int l = std::min(r.Left, r.Right), t = std::min(r.Top, r.Bottom);
  const int rr = std::max(r.Left, r.Right), b = std::max(r.Top, r.Bottom);
  return l >= clip_->Left && t >= clip_->Top && rr <= clip_->Right && b <= clip_->Bottom;
}

// ---------------------------------------------------------------- TRecordingTarget

namespace {

TRect Bounds(const std::vector<TPoint>& pts) {
  TRect r{pts[0].X, pts[0].Y, pts[0].X, pts[0].Y};
  for (const TPoint& p : pts) {
    r.Left = std::min(r.Left, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X);
    r.Bottom = std::max(r.Bottom, p.Y);
  }
  return r;
}

}  // namespace

void TRecordingTarget::Line(const TPen& pen, int x1, int y1, int x2, int y2) {
  Ops.push_back({"Line", {x1, y1, x2, y2}, {}, pen, {}, {}});
}

void TRecordingTarget::Rectangle(const TPen& pen, const TBrush& brush, const TRect& r) {
  Ops.push_back({"Rectangle", r, {}, pen, brush, {}});
}

void TRecordingTarget::Ellipse(const TPen& pen, const TBrush& brush, const TRect& r) {
  Ops.push_back({"Ellipse", r, {}, pen, brush, {}});
}

void TRecordingTarget::RoundRect(const TPen& pen, const TBrush& brush, const TRect& r, int, int) {
  Ops.push_back({"RoundRect", r, {}, pen, brush, {}});
}

void TRecordingTarget::FillRect(const TBrush& brush, const TRect& r) {
  Ops.push_back({"FillRect", r, {}, {}, brush, {}});
}

void TRecordingTarget::Polygon(const TPen& pen, const TBrush& brush,
                               const std::vector<TPoint>& pts) {
  Ops.push_back({"Polygon", pts.empty() ? TRect{} : Bounds(pts), {}, pen, brush, {}});
}

void TRecordingTarget::Polyline(const TPen& pen, const std::vector<TPoint>& pts) {
  Ops.push_back({"Polyline", pts.empty() ? TRect{} : Bounds(pts), {}, pen, {}, {}});
}

void TRecordingTarget::TextOut(const TFont& font, const TBrush& brush, int x, int y,
                               const std::string& gbk, const TRect*) {
  const int w = TextWidth(font, gbk), h = Metrics(font).Height;
  Ops.push_back({"TextOut", {x, y, x + w, y + h}, gbk, {}, brush, font});
}

int TRecordingTarget::TextWidth(const TFont& font, const std::string& gbk) {
  const int h = std::abs(font.Height);
  int w = 0;
  ForEachGbkChar(gbk, [&](size_t, size_t n) { w += n == 2 ? h : h / 2; });
  return w;
}

TTextMetric TRecordingTarget::Metrics(const TFont& font) {
  const int h = std::abs(font.Height);
  TTextMetric m;
  m.Height = h;
  m.Ascent = h * 4 / 5;
  m.Descent = h - m.Ascent;
  m.AveCharWidth = h / 2;
  return m;
}

void TRecordingTarget::StretchDraw(const TRect& dest, const TBitmap&) {
  Ops.push_back({"StretchDraw", dest, {}, {}, {}, {}});
}

void TRecordingTarget::SetPixel(int x, int y, TColor c) {
  TPen pen;
  pen.Color = c;
  TBrush brush;
  brush.Color = c;
  Ops.push_back({"SetPixel", {x, y, x + 1, y + 1}, {}, pen, brush, {}});
}

}  // namespace quillo
