#include "app/Customhelp.h"

#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <iterator>

#include "platform/base/text.h"
#include "platform/ui/ui.h"

namespace quillo {

namespace {

// The measuring character: its width sets the paragraph indent, its height
// the line height at each font size.
const std::string& MeasureChar() {
  static const std::string m = G("中");
  return m;
}

struct TSizeTag {
  const char* Tag;
  int Points;
};
constexpr TSizeTag kSizeTags[] = {{"[T1]", 18}, {"[T2]", 14}, {"[T3]", 12}, {"[/T]", 10}};

struct TColourTag {
  const char* Tag;
  int R, G, B;
};
// "[CLMaroon]" is spelled so; the capitalised word is no tag.
constexpr TColourTag kColourTags[] = {
    {"[CLRED]", 255, 0, 0},       {"[CLBLUE]", 0, 0, 255},      {"[CLYELLOW]", 255, 255, 0},
    {"[CLAQUA]", 0, 255, 255},    {"[CLFUCHSIA]", 255, 0, 255}, {"[CLGREEN]", 0, 128, 0},
    {"[CLLIME]", 0, 255, 0},      {"[CLMaroon]", 128, 0, 0},    {"[CLNAVY]", 0, 0, 128},
    {"[CLOLIVE]", 128, 128, 0},   {"[CLPURPLE]", 128, 0, 128},  {"[CLTEAL]", 0, 128, 128},
    {"[/CL]", 0, 0, 0},
};

bool IsBlankText(const std::string& text) {
  for (unsigned char b : text)
    if (b > ' ') return false;
  return true;
}

}  // namespace

TCustomHelp::TCustomHelp(TCustomControl* parent) : TCustomControl(parent), FontName(DefaultFontName()) {
  LineHeight = CharHeight;
  SetCanFocus(false);
  // A topic may make the control millions of pixels tall: its window image
  // holds only the band that is shown.
  SetBanded(true);
  SetBounds(0, 0, 100, 100);
}

void TCustomHelp::ShowText(const std::string& text) {
  if (IsBlankText(text)) return;
  Caption = text;
  SetHeightKeepingCanvas(100);
  Paint();
  Invalidate();
}

void TCustomHelp::Paint() {
  Clear();
  ProcString(Caption);
}

void TCustomHelp::Clear() {
  TCanvas& c = *Canvas();
  c.Brush.Color = clWhite;
  c.Brush.Style = TBrushStyle::bsSolid;
  c.FillRect({0, 0, Width(), Height()});
}

std::array<int, 6> TCustomHelp::Spacing() const {
  return {LeftMargin, RightMargin, TopMargin, BottomMargin, CharSpacing, LineSpacing};
}

TCustomHelp::TPlace TCustomHelp::PlaceAt(size_t at) const {
  const TCanvas& c = *const_cast<TCustomHelp*>(this)->Canvas();
  return {at, PenX, PenY, LineHeight, CharHeight, c.Font.Height, c.Font.Color, colourTagged_};
}

void TCustomHelp::Resume(const TPlace& p) {
  TCanvas& c = *Canvas();
  PenX = p.PenX;
  PenY = p.PenY;
  LineHeight = p.LineHeight;
  CharHeight = p.CharHeight;
  c.Font.Height = p.FontHeight;
  c.Font.Color = p.Tagged ? p.Color : startColour_;
  colourTagged_ = p.Tagged;
}

bool TCustomHelp::Fits(const TLayout& l, const std::string& text) const {
  const TCanvas& c = *const_cast<TCustomHelp*>(this)->Canvas();
  return l.Width == Width() && (l.StartHeight == Height() || l.Height == Height()) && l.FontSize == FontSize &&
         l.FontName == FontName && l.Style == static_cast<int>(c.Font.Style) && l.Spacing == Spacing() &&
         l.TextSize == text.size() && text.compare(0, l.Text.size(), l.Text) == 0;
}

void TCustomHelp::Prepare() {
  TCanvas& c = *Canvas();
  // The colour is kept from the previous rendering; the style is never touched.
  c.Font.Name = FontName;
  c.SetFontSize(FontSize);
  CharWidth = c.TextWidth(MeasureChar());
  CharHeight = c.TextHeight(MeasureChar());
  widths_.clear();  // for this rendering's target and fonts
  oneByteHeight_ = kNoHeight;
}

int TCustomHelp::Indent() const { return 2 * (CharWidth + CharSpacing) + LeftMargin; }

void TCustomHelp::StartLayout(const std::string& text) {
  TLayout& l = layout_.emplace();
  l.TextSize = text.size();
  l.FontName = FontName;
  l.Width = Width();
  l.StartHeight = l.Height = Height();
  l.FontSize = FontSize;
  l.Style = static_cast<int>(Canvas()->Font.Style);
  l.Spacing = Spacing();
  l.Front = PlaceAt(0);
  l.NextPlaceY = PenY + kPlaceStep;
}

void TCustomHelp::ProcString(const std::string& text) {
  TCanvas& c = *Canvas();
  Prepare();
  LineHeight = CharHeight;
  PenY = TopMargin;
  PenX = Indent();
  rendering_ = true;
  renderHeight_ = Height();
  bandOnly_ = DrawsOnWindowImage();
  band_ = ImageBand();
  charsPlaced_ = 0;
  colourTagged_ = false;
  startColour_ = c.Font.Color;

  if (!bandOnly_ || !LayOutInParts) {
    layout_.reset();
    Run(text, 0, INT_MAX, SIZE_MAX, nullptr);
  } else {
    // On the window image the text is laid out as far as the band's bottom
    // and the rows the window shows, a part's characters at most (the parts
    // after it draw the band as they pass it); the band is drawn from the
    // last place noted whose line ends above it (the characters before it
    // are drawn above the band) to its bottom (those after it are drawn
    // below) or to where the layout stands.
    if (!layout_ || !Fits(*layout_, text)) StartLayout(text);
    TLayout& l = *layout_;
    const TPlace start = PlaceAt(0);
    const QWidget* window = Widget() ? Widget()->window() : nullptr;
    ExtendLayout(text, std::max(band_.Bottom, TopMargin + (window ? window->height() : 0)), kPartChars);
    auto above = std::partition_point(l.Places.begin(), l.Places.end(),
                                      [&](const TPlace& p) { return p.PenY + p.LineHeight <= band_.Top; });
    Resume(above == l.Places.begin() ? start : *std::prev(above));
    renderHeight_ = l.Height;
    const std::string_view laidOut = std::string_view(text).substr(0, l.Front.At);
    if (l.Done || l.Front.PenY + l.Front.LineHeight > band_.Top)
      Run(laidOut, above == l.Places.begin() ? 0 : std::prev(above)->At, band_.Bottom, SIZE_MAX, nullptr);
    // As the layout stands: the pen, the font and the height.
    Resume(l.Front);
    renderHeight_ = l.Height;
    if (!l.Done) QueuePart();
  }
  rendering_ = false;
  // Grown: the resize makes the window image stale, so the next paint renders
  // the text again at the new height (and does not grow further).
  if (renderHeight_ != Height()) SetHeightKeepingCanvas(renderHeight_);
}

void TCustomHelp::ExtendLayout(const std::string& text, int stopY, size_t chars) {
  TLayout& l = *layout_;
  if (l.Done || l.Front.PenY >= stopY) return;
  Resume(l.Front);
  const bool wasRendering = rendering_;
  rendering_ = true;
  renderHeight_ = l.Height;
  drawing_ = false;
  const size_t at = Run(text, l.Front.At, stopY, chars, &l);
  drawing_ = true;
  rendering_ = wasRendering;
  // The bytes read so far are kept: a later rendering of the same text
  // carries the layout on (a copy made in parts, as the layout goes).
  if (read_ > l.Text.size()) l.Text.append(text, l.Text.size(), read_ - l.Text.size());
  l.Front = PlaceAt(at);
  l.Done = at >= text.size();
  l.Height = renderHeight_;
}

void TCustomHelp::QueuePart() {
  if (partQueued_ || !Widget()) return;
  partQueued_ = true;
  QTimer::singleShot(0, Widget(), Guarded([this] { ContinueLayout(); }));
}

void TCustomHelp::ContinueLayout() {
  partQueued_ = false;
  if (!LayingOut() || !DrawsOnWindowImage()) return;
  // A changed caption or size: the next paint starts a layout again.
  if (!Fits(*layout_, Caption)) return layout_.reset();
  // A part draws nothing: the pen and font stay as the last rendering left
  // them, until the last part leaves them at the end, as a rendering of the
  // whole text does (the next rendering starts in the colour it ends in).
  TCanvas& c = *Canvas();
  const TFont font = c.Font;
  const TPlace pen = PlaceAt(0);
  const int charWidth = CharWidth;
  const size_t placed = charsPlaced_;
  const TRect band = ImageBand();
  const bool bandAhead = layout_->Front.PenY < band.Bottom;
  Prepare();
  ExtendLayout(Caption, INT_MAX, kPartChars);
  charsPlaced_ = placed;
  if (LayingOut()) {
    Resume(pen);
    c.Font = font;
    CharWidth = charWidth;
    QueuePart();
  }
  const TPlace& front = layout_->Front;
  if (layout_->Height != Height()) {
    SetHeightKeepingCanvas(layout_->Height);  // the band is drawn again at the next paint
  } else if (bandAhead && (!LayingOut() || front.PenY + front.LineHeight > band.Top)) {
    Paint();  // the part passed the band
    Invalidate();
  }
}

size_t TCustomHelp::Run(std::string_view all, size_t i, int stopY, size_t chars, TLayout* noting) {
  const int indent = Indent();
  const size_t until = chars < SIZE_MAX - charsLaidOut_ ? charsLaidOut_ + chars : SIZE_MAX;
  read_ = i;
  for (; i < all.size() && PenY < stopY && charsLaidOut_ < until; read_ = std::max(read_, i)) {
    if (noting && PenY >= noting->NextPlaceY) {
      noting->Places.push_back(PlaceAt(i));
      noting->NextPlaceY = PenY + kPlaceStep;
    }
    const unsigned char b = static_cast<unsigned char>(all[i]);
    if (b == '\n') {
      PenX = indent;
      PenY += LineHeight + LineSpacing;
      GrowIfNeeded();
      LineHeight = CharHeight;
      ++i;
    } else if (b == '#') {
      read_ = std::max(read_, std::min(i + 2, all.size()));  // the byte after it too
      if (i + 1 < all.size() && all[i + 1] == '[') {
        const std::string tag = GetComString(all.substr(i + 1));
        ++i;  // the "#"; a "[" without its "]" is then drawn as text
        if (!tag.empty()) {
          ProcComString(tag);
          i += tag.size();
        } else {
          read_ = all.size();  // looked for to the end
        }
      } else {
        PaintChar("#");
        ++i;
      }
    } else if (b >= 0x80) {
      const size_t n = i + 1 < all.size() ? 2 : 1;
      PaintChar(std::string(all.substr(i, n)));
      i += n;
    } else {
      PaintChar(std::string(1, static_cast<char>(b)));
      ++i;
    }
  }
  return i;
}

void TCustomHelp::PaintChar(const std::string& ch) {
  TCanvas& c = *Canvas();
  const int w = CharWidthOf(ch);
  if (PenX + w >= Width() - RightMargin) {
    PenX = LeftMargin;
    PenY += LineHeight + LineSpacing;
    GrowIfNeeded();
  }
  // On the window image only the characters in its band are drawn; the
  // layout still runs through the whole text.
  if (drawing_ && (!bandOnly_ || (PenY < band_.Bottom && PenY + LineHeight > band_.Top))) c.TextOut(PenX, PenY, ch);
  PenX += w + CharSpacing;
  ++charsPlaced_;
  ++charsLaidOut_;
}

int TCustomHelp::CharWidthOf(const std::string& ch) {
  TCanvas& c = *Canvas();
  if (!rendering_ || ch.empty() || ch.size() > 2) return c.TextWidth(ch);
  // One-byte characters, most of a topic's, at the height of the last one:
  // looked up without hashing.
  int* quick = nullptr;
  if (ch.size() == 1) {
    if (c.Font.Height != oneByteHeight_) {
      oneByte_.fill(-1);
      oneByteHeight_ = c.Font.Height;
    }
    quick = &oneByte_[static_cast<unsigned char>(ch[0])];
    if (*quick >= 0) return *quick;
  }
  uint64_t key = static_cast<uint32_t>(c.Font.Height);
  for (const char b : ch) key = key << 8 | static_cast<unsigned char>(b);
  key = key << 2 | ch.size();
  auto it = widths_.find(key);
  if (it == widths_.end()) it = widths_.emplace(key, c.TextWidth(ch)).first;
  if (quick) *quick = it->second;
  return it->second;
}

std::string TCustomHelp::GetComString(std::string_view rest) {
  const size_t close = rest.find(']');
  if (close == std::string_view::npos) return {};
  return std::string(rest.substr(0, close + 1));
}

void TCustomHelp::ProcComString(const std::string& tag) {
  TCanvas& c = *Canvas();
  for (const TSizeTag& s : kSizeTags) {
    if (tag != s.Tag) continue;
    c.SetFontSize(s.Points);
    CharHeight = c.TextHeight(MeasureChar());
    if (CharHeight > LineHeight) LineHeight = CharHeight;
    return;
  }
  for (const TColourTag& t : kColourTags) {
    if (tag != t.Tag) continue;
    c.Font.Color = RGBColor(t.R, t.G, t.B);
    colourTagged_ = true;
    return;
  }
}

void TCustomHelp::GrowIfNeeded() {
  const int height = rendering_ ? renderHeight_ : Height();
  if (PenY + CharHeight <= height - BottomMargin) return;
  const int grown = 2 * CharHeight + PenY + BottomMargin;
  if (rendering_)
    renderHeight_ = grown;
  else
    SetHeightKeepingCanvas(grown);
}

void TCustomHelp::SetHeightKeepingCanvas(int height) {
  TCanvas& c = *Canvas();
  TCanvasTarget* target = c.Target();
  SetHeight(height);
  if (target && c.Target() != target) c.Bind(target);
}

}  // namespace quillo
