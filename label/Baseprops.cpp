// The properties of a label object: font sizes and their names, line and
// box styles, colours, and the setters the property controls call.
#include "label/Baseunit.h"

#include <algorithm>

#include "platform/draw/fonts.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// Pen style numbers and their record names.
constexpr const char* kPenStyleNames[7] = {"psSolid",      "psDash",  "psDot",        "psDashDot",
                                           "psDashDotDot", "psClear", "psInsideFrame"};

}  // namespace

// ---------------------------------------------------------------- font sizes and style names

int TBaseUnit::FontSizeOf(const std::string& text) const {
  // The names are tried first as whole strings, and the matching index picks the size: the tenth
  // name gives 12 points. Only text that matches no name is read as a number, and a small one is
  // raised to the lower bound, so "3" becomes 5.
  for (int i = 0; i < 15; ++i)
    if (text == SizeNames[i]) return SizeValues[i];
  // The bound of the reader and the tool bar too: what is set is saved and
  // reopens as it is.
  return std::clamp(static_cast<int>(ReadLeadingInt(text)), 5, kMaxFontPoints);
}

// Reverse of FontSizeOf for display: 12 points comes back as the tenth name, while 10 has no name
// in the table and comes back as "10".
std::string TBaseUnit::FontSizeText() const {
  for (int i = 0; i < 15; ++i)
    if (SizeValues[i] == FontSize) return SizeNames[i];
  return IntToStr(FontSize);
}

// The range check keeps the index inside the seven names; a style such as 7 or -1 is reported as
// "psSolid".
std::string TBaseUnit::LineStyleName(int style) { return kPenStyleNames[(style >= 0 && style <= 6) ? style : 0]; }

// The position in the table is the style number, so the names must stay in the order of the ls
// constants: "psDot" gives 2. The comparison is exact, including upper and lower case.
int TBaseUnit::LineStyleOf(const std::string& name) {
  for (int i = 0; i < 7; ++i)
    if (name == kPenStyleNames[i]) return i;
  return lsSolid;
}

// Narrower than LineStyleOf: styles 0 to 4 pass unchanged, but clear (5) and inside-frame (6) turn
// into solid along with numbers out of range. The border setters store a style only after this
// step.
int TBaseUnit::PenStyleOf(int style) { return (style >= 1 && style <= 4) ? style : lsSolid; }

// ---------------------------------------------------------------- property setters

bool TBaseUnit::SetFontName(const std::string& name) {
  // An object that is not selected keeps its value and answers false, so a caller can offer one
  // value to many objects and only the selected ones take it. Most setters below follow this rule.
  if (!Selected()) return false;
  FontName = name;
  return true;
}

bool TBaseUnit::SetFontSize(const std::string& size) {
  if (!Selected()) return false;
  // The text may be a size name or digits; FontSizeOf resolves and bounds it, so the member holds
  // plain points.
  FontSize = FontSizeOf(size);
  return true;
}

// Steps the size by one point. At either limit the size stays and the result is false, so true
// means that the size really changed.
bool TBaseUnit::FontSizeUpDown(bool up) {
  if (!Selected()) return false;
  if (up) {
    if (FontSize >= kMaxFontPoints) return false;
    ++FontSize;
  } else {
    if (FontSize <= 3) return false;
    --FontSize;
  }
  return true;
}

bool TBaseUnit::SetFontStyles(TFontStyles styles) {
  if (!Selected()) return false;
  FontStyles = styles;
  return true;
}

bool TBaseUnit::SetAlign(int align) {
  if (!Selected()) return false;
  Align = align;
  return true;
}

bool TBaseUnit::SetFontColor(TColor color) {
  if (!Selected()) return false;
  FontColor = color;
  return true;
}

// Sets the four sides only; the two incline lines keep their width and style. Colours are left
// alone as well.
bool TBaseUnit::SetBoxAll(int width, int style) {
  if (!Selected()) return false;
  const int s = PenStyleOf(style);
  LeftLineWidth = RightLineWidth = TopLineWidth = BottomLineWidth = width;
  LeftLineStyle = RightLineStyle = TopLineStyle = BottomLineStyle = s;
  return true;
}

bool TBaseUnit::SetBoxLeft(int width, int style) {
  if (!Selected()) return false;
  LeftLineWidth = width;
  LeftLineStyle = PenStyleOf(style);
  return true;
}

bool TBaseUnit::SetBoxTop(int width, int style) {
  if (!Selected()) return false;
  TopLineWidth = width;
  TopLineStyle = PenStyleOf(style);
  return true;
}

bool TBaseUnit::SetBoxRight(int width, int style) {
  if (!Selected()) return false;
  RightLineWidth = width;
  RightLineStyle = PenStyleOf(style);
  return true;
}

bool TBaseUnit::SetBoxBottom(int width, int style) {
  if (!Selected()) return false;
  BottomLineWidth = width;
  BottomLineStyle = PenStyleOf(style);
  return true;
}

bool TBaseUnit::SetBoxIncline1(int width, int style) {
  if (!Selected()) return false;
  Incline1LineWidth = width;
  Incline1LineStyle = PenStyleOf(style);
  return true;
}

bool TBaseUnit::SetBoxIncline2(int width, int style) {
  if (!Selected()) return false;
  Incline2LineWidth = width;
  Incline2LineStyle = PenStyleOf(style);
  return true;
}

// Zeroes the six widths but keeps styles and colours, so a side that is given a width again still
// has its former colour.
bool TBaseUnit::ClearBox() {
  if (!Selected()) return false;
  LeftLineWidth = RightLineWidth = TopLineWidth = BottomLineWidth = Incline1LineWidth = Incline2LineWidth = 0;
  return true;
}

// Lines of width 0 are coloured too, so one that gets a width later appears in this colour.
bool TBaseUnit::SetLineColor(TColor color) {
  if (!Selected()) return false;
  LeftLineColor = RightLineColor = TopLineColor = BottomLineColor = Incline1LineColor = Incline2LineColor = color;
  return true;
}

// Changes only lines that already have a width: with left 1 and top 0, a call with 3 gives left 3
// and top still 0. After a call with 0 no line qualifies any more, and a width has to come from
// the SetBox setters.
bool TBaseUnit::SetLineWidth(int width) {
  if (!Selected()) return false;
  for (int* w : {&LeftLineWidth, &RightLineWidth, &TopLineWidth, &BottomLineWidth, &Incline1LineWidth,
                 &Incline2LineWidth})
    if (*w > 0) *w = width;
  return true;
}

bool TBaseUnit::SetLineStyle(int style) {
  if (!Selected()) return false;
  const int s = PenStyleOf(style);
  // Each width is paired with the style it governs, so the loop can skip lines of width 0. A pair
  // that mixed two sides would test one line and restyle another.
  const std::pair<int*, int*> lines[] = {
      {&LeftLineWidth, &LeftLineStyle},       {&RightLineWidth, &RightLineStyle},
      {&TopLineWidth, &TopLineStyle},         {&BottomLineWidth, &BottomLineStyle},
      {&Incline1LineWidth, &Incline1LineStyle}, {&Incline2LineWidth, &Incline2LineStyle}};
  for (auto [w, st] : lines)
    if (*w > 0) *st = s;
  return true;
}

bool TBaseUnit::SetBrushColor(TColor color) {
  if (!Selected()) return false;
  // White stands for no fill and forces the clear style. Another colour turns a clear background
  // solid, since it would not show otherwise, but leaves a hatch as it is: red on bgCross stays
  // bgCross.
  if (color == clWhite)
    BackgroundStyle = bgClear;
  else if (BackgroundStyle == bgClear)
    BackgroundStyle = bgSolid;
  BackgroundColor = color;
  return true;
}

bool TBaseUnit::SetStretch(bool stretch) {
  if (!Selected()) return false;
  Stretch = stretch;
  return true;
}

// The base object refuses this; the method is virtual so that a kind can supply its own answer.
bool TBaseUnit::SetOrientDown(bool) { return false; }

// A direction of 1 or more adds one pixel, anything else, 0 included, takes one off. The value
// stays within 0 to 800, and unlike FontSizeUpDown the result is true even when a limit stopped
// the step.
bool TBaseUnit::SetIndentW(int direction) {
  if (!Selected()) return false;
  if (direction >= 1) {
    if (IndentW < 800) ++IndentW;
  } else if (IndentW > 0) {
    --IndentW;
  }
  return true;
}

bool TBaseUnit::SetIndentH(int direction) {
  if (!Selected()) return false;
  if (direction >= 1) {
    if (IndentH < 800) ++IndentH;
  } else if (IndentH > 0) {
    --IndentH;
  }
  return true;
}

// Same stepping as the indents, within 0 to 6.
bool TBaseUnit::SetDot(int direction) {
  if (!Selected()) return false;
  if (direction >= 1) {
    if (Dot < 6) ++Dot;
  } else if (Dot > 0) {
    --Dot;
  }
  return true;
}

int TBaseUnit::GetDot() { return Dot; }

bool TBaseUnit::SetNoPrint(bool noPrint) {
  if (!Selected()) return false;
  NoPrint = noPrint;
  return true;
}

bool TBaseUnit::SetFormat(const std::string& format) {
  if (!Selected()) return false;
  Format = format;
  return true;
}

// Has no result, so a caller cannot tell from it that an unselected object ignored the call.
void TBaseUnit::SetAllowEdit(bool allow) {
  if (Selected()) AllowEdit = allow;
}

bool TBaseUnit::SetAlias(const std::string& alias) {
  if (!Selected()) return false;
  Alias = alias;
  return true;
}

bool TBaseUnit::SetAtt(int att) {
  if (!Selected()) return false;
  Att = att;
  return true;
}

bool TBaseUnit::SetEditWidth(int width) {
  if (!Selected()) return false;
  EditWidth = width;
  return true;
}

void TBaseUnit::SetFormula(const std::string& formula) {
  if (Selected()) Formula = formula;
}

bool TBaseUnit::SetField(const std::string& field) {
  if (!Selected()) return false;
  Field = field;
  return true;
}

bool TBaseUnit::SetHideCaption(bool) { return false; }
bool TBaseUnit::GetHideCaption() { return false; }

bool TBaseUnit::SetCaption(const std::string& text) {
  // An object bound to a field refuses a typed caption, even when selected.
  if (!Selected() || !Field.empty()) return false;
  Caption = text;
  return true;
}

// Unconditional: neither the selection nor a bound field stops it, which is the difference from
// SetCaption.
void TBaseUnit::SetCaptionText(const std::string& text) { Caption = text; }

// Neutral answers of the base object for barcode and picture operations: nothing is loaded or set,
// and the text length is reported as 0.
bool TBaseUnit::LoadBitmapFile(const std::string&) { return false; }
bool TBaseUnit::SetCodeType(const std::string&) { return false; }
int TBaseUnit::GetMaxTextLength() { return 0; }
std::string TBaseUnit::GetCaption() { return Caption; }
std::string TBaseUnit::GetCodeType() { return CodeType; }
bool TBaseUnit::GetNoPrint() { return NoPrint; }
std::string TBaseUnit::GetFormat() { return Format; }
std::string TBaseUnit::GetAlias() { return Alias; }

}  // namespace quillo
