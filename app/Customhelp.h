// TCustomHelp: the help window's text area. It lays out and draws a help text
// in a small mark-up on its canvas:
//   LF             ends a paragraph; the next starts on a new line, indented by
//                  two full-width characters;
//   #[...]         a tag (size: [T1] [T2] [T3] [/T]; colour: [CLRED] ... [/CL]),
//                  not drawn; an unknown tag is dropped;
//   # otherwise    a plain "#";
//   byte >= 0x80   the lead byte of a double-byte character, drawn with the next.
// Lines wrap at the right margin (continuing at the left margin, unindented)
// and the control grows its own height to fit, so a scroll box around it can
// scroll through the topic. The window image holds only the band shown, and
// only the characters in it are drawn there. On the window image a text is
// laid out once, in parts of at most kPartChars characters, noting every few
// lines where the layout stands: a rendering lays out as far as its band's
// bottom (at least the rows its window shows), the rest follows in parts
// from the event loop, the height growing with each; a paint draws only from
// the place above its band to the band's bottom. A band below where the
// layout stands (the width changed deep in a topic) shows what is laid out
// and is drawn again as the parts pass it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ui/control.h"

namespace quillo {

class TCustomHelp : public TCustomControl {
 public:
  // 100 x 100 pixels.
  explicit TCustomHelp(TCustomControl* parent = nullptr);

  int LeftMargin = 16;    // left edge of wrapped lines
  int RightMargin = 16;   // lines wrap this far from the right edge
  int TopMargin = 16;     // top of the first line
  int BottomMargin = 16;  // kept below the last line when the control grows
  int CharWidth = 12;     // width of "中" at the base font (measured at each rendering)
  int CharHeight = 10;    // height of "中" at the current font size
  int CharSpacing = 1;    // extra space after every character
  int LineSpacing = 4;    // extra space between lines
  int PenX = 16, PenY = 16;  // where the next character goes
  int FontSize = 10;         // base font size in points
  int LineHeight = 10;       // tallest character height of the current line
  std::string FontName;      // base face, "宋体" (GBK)

  // The text shown (GBK with the mark-up).
  std::string Caption;
  // False: every paint lays the whole text out (as renderings on other
  // targets do).
  bool LayOutInParts = true;
  // Characters placed by the last rendering (all of them when it laid the
  // whole text out), and by the control's renderings and layout parts all
  // together.
  size_t CharsPlaced() const { return charsPlaced_; }
  size_t CharsLaidOut() const { return charsLaidOut_; }
  // A part of the layout from the event loop places this many characters.
  static constexpr size_t kPartChars = 32768;
  // The caption's layout on the window image has parts still to come.
  bool LayingOut() const { return layout_ && !layout_->Done; }

  // A text that is empty once blanks and control characters are trimmed from
  // both ends is ignored. Otherwise it becomes the caption, the height goes
  // back to 100 and the text is drawn at once.
  virtual void ShowText(const std::string& text);

  // Clear, then the caption rendered.
  void Paint() override;
  // Fills the whole control white.
  void Clear();
  // Renders a text from the top with the base font.
  void ProcString(const std::string& text);
  // Places one character (one or two bytes) at the pen, wrapping first when it
  // would reach the right margin, and moves the pen past it.
  void PaintChar(const std::string& ch);
  // The tag at the start of rest (which begins with "["): up to and including
  // the first "]"; empty when no "]" follows.
  static std::string GetComString(std::string_view rest);
  // Applies a size or colour tag; any other tag changes nothing.
  void ProcComString(const std::string& tag);

 private:
  // Grows the control when the pen's line would reach the bottom margin.
  // During a rendering the new height is taken at its end, in one resize.
  void GrowIfNeeded();
  // Resizing rebinds the control's canvas to its new window image; a canvas
  // bound elsewhere (a recording target) keeps its target.
  void SetHeightKeepingCanvas(int height);

  // Where a rendering stands before a byte of the text: the byte, the pen,
  // the line and character heights, the font's height and colour (Tagged:
  // set by a tag; else the colour the rendering started with).
  struct TPlace {
    size_t At = 0;
    int PenX = 0, PenY = 0, LineHeight = 0, CharHeight = 0, FontHeight = 0;
    TColor Color = clBlack;
    bool Tagged = false;
  };
  TPlace PlaceAt(size_t at) const;
  void Resume(const TPlace& p);
  // The layout of the caption on the window image: what it depends on (of
  // the text: its size and the bytes read so far, Text), the height it
  // started at, the places it passed every kPlaceStep pixels down, where it
  // stands (Front: before the next byte to lay out; the text's end once
  // Done) with the height grown to there, and the pen height at which the
  // next place is noted.
  struct TLayout {
    std::string Text, FontName;
    size_t TextSize = 0;
    int Width = 0, StartHeight = 0, Height = 0, FontSize = 0, Style = 0;
    std::array<int, 6> Spacing{};  // margins, character and line spacing
    std::vector<TPlace> Places;
    TPlace Front;
    int NextPlaceY = 0;
    bool Done = false;
  };
  static constexpr int kPlaceStep = 256;
  std::array<int, 6> Spacing() const;
  bool Fits(const TLayout& l, const std::string& text) const;
  // The font, measures and caches of a rendering or a layout part.
  void Prepare();
  int Indent() const;
  // A new layout of text, from the pen at its start.
  void StartLayout(const std::string& text);
  // From the text's byte i with the pen where it stands: places characters
  // until the pen reaches stopY, chars characters are placed or the text
  // ends, noting places into noting; answers the byte reached, and read_
  // the end of the bytes it looked at.
  size_t Run(std::string_view text, size_t i, int stopY, size_t chars, TLayout* noting);
  size_t read_ = 0;
  // The layout of text (its own) on from its Front, drawing nothing (the
  // pen and font are left at the new Front).
  void ExtendLayout(const std::string& text, int stopY, size_t chars);
  // One part of the layout, queued on the event loop while parts remain.
  void ContinueLayout();
  void QueuePart();
  std::optional<TLayout> layout_;
  bool partQueued_ = false;
  // The widths of the characters measured in this rendering, by font height
  // and character (one or two bytes): a topic repeats its characters, and
  // looking a width up costs a tenth of measuring it on the canvas.
  int CharWidthOf(const std::string& ch);
  std::unordered_map<uint64_t, int> widths_;
  // The one-byte characters' widths at oneByteHeight_ (-1: not looked up).
  static constexpr int kNoHeight = -0x7fffffff;
  std::array<int, 256> oneByte_{};
  int oneByteHeight_ = kNoHeight;
  size_t charsPlaced_ = 0, charsLaidOut_ = 0;
  bool drawing_ = true;  // false while the layout is extended without drawing
  bool colourTagged_ = false;  // a colour tag was applied in this rendering
  TColor startColour_ = clBlack;

  bool rendering_ = false;
  int renderHeight_ = 0;  // the control's height as the rendering has grown it
  bool bandOnly_ = false;  // drawing on the window image, which holds band_
  TRect band_;
};

}  // namespace quillo
