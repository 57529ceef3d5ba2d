// The block of a cell in a template: Name=Value lines from "UnitName" to the
// closing "UnitEnd" line (which the template around the blocks writes). A key
// is written only when its field differs from the construction value; the
// reader takes or refuses each value by its own rule and ignores names it
// does not know.
#include "cells/Base_frame.h"

#include <algorithm>
#include <cmath>

#include "common/namevalue.h"
#include "platform/draw/fonts.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// Turns the fields of a cell into template lines and back. WriteTo leaves out an inactive cell and
// has WriteBaseLines put out the rest; ReadFrom takes the lines one by one, hands each to
// ReadProperty and settles the box at the end. A field without a line keeps the value it has, so
// reading relies on a newly constructed cell whose defaults match those tested when writing. Both
// directions share the name tables, whose order must follow the enum values, as the index is cast
// to the style.
const char* const kPenNames[7] = {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear",
                                  "psInsideFrame"};
// Indexed by TBrushStyle; bsClear has no name.
const char* const kBrushNames[8] = {"bsSolid",     "",           "bsHorizontal", "bsVertical",
                                    "bsFDiagonal", "bsBDiagonal", "bsCross",      "bsDiagCross"};

void Write(TStream* s, const char* name, const std::string& value) { WriteNameValue(s, name, value); }
void WriteInt(TStream* s, const char* name, int value) { WriteNameValue(s, name, IntToStr(value)); }

}  // namespace

std::string TBase_Frame::PenStyleText(TPenStyle style) {
  const int i = static_cast<int>(style);
  // A value outside the table is written as psSolid, so the result is never empty.
  return (i >= 0 && i < 7) ? kPenNames[i] : kPenNames[0];
}

std::string TBase_Frame::BrushStyleText(TBrushStyle style) {
  const int i = static_cast<int>(style);
  return (i >= 0 && i < 8) ? kBrushNames[i] : "";
}

TPenStyle TBase_Frame::PenStyleOfText(const std::string& text) {
  for (int i = 0; i < 7; ++i)
    if (text == kPenNames[i]) return static_cast<TPenStyle>(i);
  // An unknown name gives a solid pen, while BrushStyleOfText leaves the caller's style alone.
  return TPenStyle::psSolid;
}

bool TBase_Frame::BrushStyleOfText(const std::string& text, TBrushStyle& style) {
  // The table holds an empty string for bsClear, so without this test an empty value would match
  // it and set that style.
  if (text.empty()) return false;
  for (int i = 0; i < 8; ++i)
    if (text == kBrushNames[i]) {
      style = static_cast<TBrushStyle>(i);
      return true;
    }
  return false;
}

// The cast makes a colour with its top bit set a negative number: 0x80000005 is written as
// -2147483643.
std::string TBase_Frame::ColorToText(TColor c) { return IntToStr(static_cast<int32_t>(c)); }

TColor TBase_Frame::ColorOfText(const std::string& text) { return static_cast<TColor>(ReadLeadingInt(text)); }

// Each property takes one line of the template, so a line break inside a value would end it early
// and make the rest look like another property.
std::string TBase_Frame::OneLine(const std::string& text) {
  if (text.find_first_of("\r\n") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // A CR LF pair counts as one break, so "a" CR LF "b" becomes "a b" with a single space.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.push_back(' ');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// ---------------------------------------------------------------- writing

void TBase_Frame::WriteBaseLines(TStream* s) {
  // The name, the box, Align and Caption are written even when they hold their defaults.
  Write(s, "UnitName", OneLine(UnitName));
  WriteInt(s, "Left", Left);
  WriteInt(s, "Top", Top);
  WriteInt(s, "Right", Right);
  WriteInt(s, "Bottom", Bottom);
  WriteInt(s, "Align", Align);
  Write(s, "Caption", OneLine(Caption));
  // The reader switches AllowEdit and NoPrint on when it meets the key, whatever its value, so a
  // false flag must not be written at all.
  if (AllowEdit) Write(s, "AllowEdit", "True");
  if (NoPrint) Write(s, "NoPrint", "True");
  if (EditWidth != 0) WriteInt(s, "EditWidth", EditWidth);
  // The numbers compared here and below stand for the construction values. If a default changes in
  // only one of the two places, a cell holding the value tested here is read back with a different
  // one.
  if (IndentW != 8) WriteInt(s, "IndentW", IndentW);
  if (IndentH != 3) WriteInt(s, "IndentH", IndentH);
  if (FontName != DefaultFontName()) Write(s, "FontName", OneLine(FontName));
  if (FontSize != 10) WriteInt(s, "FontSize", FontSize);
  if (FontColor != 0) Write(s, "FontColor", ColorToText(FontColor));
  // Each style gets a line of its own under the same key, and the reader adds them up: bold italic
  // text gives two FontStyles lines.
  if (FontStyles & fsBold) Write(s, "FontStyles", "fsBold");
  if (FontStyles & fsItalic) Write(s, "FontStyles", "fsItalic");
  if (FontStyles & fsUnderline) Write(s, "FontStyles", "fsUnderline");
  if (Stretch) Write(s, "Stretch", "True");

  // Zero means no line and is left out; the reader would refuse it anyway, as it takes widths from
  // 1 up.
  if (LeftLineWidth != 0) WriteInt(s, "LeftLineWidth", LeftLineWidth);
  if (RightLineWidth != 0) WriteInt(s, "RightLineWidth", RightLineWidth);
  if (TopLineWidth != 0) WriteInt(s, "TopLineWidth", TopLineWidth);
  if (BottomLineWidth != 0) WriteInt(s, "BottomLineWidth", BottomLineWidth);
  if (Incline1LineWidth != 0) WriteInt(s, "Incline1LineWidth", Incline1LineWidth);
  if (Incline2LineWidth != 0) WriteInt(s, "Incline2LineWidth", Incline2LineWidth);

  if (LeftLineColor != 0) Write(s, "LeftLineColor", ColorToText(LeftLineColor));
  if (RightLineColor != 0) Write(s, "RightLineColor", ColorToText(RightLineColor));
  if (TopLineColor != 0) Write(s, "TopLineColor", ColorToText(TopLineColor));
  if (BottomLineColor != 0) Write(s, "BottomLineColor", ColorToText(BottomLineColor));
  if (Incline1LineColor != 0) Write(s, "Incline1LineColor", ColorToText(Incline1LineColor));
  if (Incline2LineColor != 0) Write(s, "Incline2LineColor", ColorToText(Incline2LineColor));

  // The styles: top before right.
  if (LeftLineStyle != TPenStyle::psSolid) Write(s, "LeftLineStyle", PenStyleText(LeftLineStyle));
  if (TopLineStyle != TPenStyle::psSolid) Write(s, "TopLineStyle", PenStyleText(TopLineStyle));
  if (RightLineStyle != TPenStyle::psSolid) Write(s, "RightLineStyle", PenStyleText(RightLineStyle));
  if (BottomLineStyle != TPenStyle::psSolid) Write(s, "BottomLineStyle", PenStyleText(BottomLineStyle));
  if (Incline1LineStyle != TPenStyle::psSolid) Write(s, "Incline1LineStyle", PenStyleText(Incline1LineStyle));
  if (Incline2LineStyle != TPenStyle::psSolid) Write(s, "Incline2LineStyle", PenStyleText(Incline2LineStyle));

  if (BackgroundColor != 16777215) Write(s, "BackgroundColor", ColorToText(BackgroundColor));
  // The second test leaves out a style for which the table has no name, so no line with an empty
  // value is written.
  if (BackgroundStyle != TBrushStyle::bsClear && !BrushStyleText(BackgroundStyle).empty())
    Write(s, "BackgroundStyle", BrushStyleText(BackgroundStyle));
  if (GridLineWidth != 1) WriteInt(s, "GridLineWidth", GridLineWidth);
  if (GridSpace != 8) WriteInt(s, "GridSpace", GridSpace);
  if (GridTitleHeight != 12) WriteInt(s, "GridTitleHeight", GridTitleHeight);
  if (GridColor1 != 8421376) Write(s, "GridColor1", ColorToText(GridColor1));
  if (GridColor2 != 255) Write(s, "GridColor2", ColorToText(GridColor2));
  if (GridColor3 != 16711680) Write(s, "GridColor3", ColorToText(GridColor3));

  if (Att != 0) WriteInt(s, "Att", Att);
  if (!InputText.empty()) Write(s, "InputText", OneLine(InputText));
  if (!Formula.empty()) Write(s, "Formula", OneLine(Formula));
  if (!Format.empty()) Write(s, "Format", OneLine(Format));
  if (!Field.empty()) Write(s, "Field", OneLine(Field));
  if (!Alias.empty()) Write(s, "Alias", OneLine(Alias));
  // NaN and infinity also differ from 0, so they need the separate test; the reader accepts finite
  // numbers only.
  if (Number != 0 && std::isfinite(Number)) Write(s, "Number", FormatGeneral(Number));
  if (Dot != 0) WriteInt(s, "Dot", Dot);
  if (TabOrder != 0) WriteInt(s, "TabOrder", TabOrder);
}

bool TBase_Frame::WriteTo(TStream* stream) {
  // False means that nothing was written, which tells the caller that there is no block to close.
  if (Inactive) return false;
  WriteBaseLines(stream);
  return true;
}

// ---------------------------------------------------------------- reading

void TBase_Frame::ReadFrom(TStream* stream) {
  for (;;) {
    const std::string name = ReadName(stream);
    // The value is read before the name is tested, so the value part of the closing line is
    // consumed as well.
    const std::string value = ReadValue(stream);
    // A line without a name ends the block just as "UnitEnd" does.
    if (name.empty() || name == "UnitEnd") break;
    ReadProperty(stream, name, value);
  }
  // The four edges arrive on separate lines in any order, so they are passed on together only when
  // all have been read.
  SetBounds(Left, Top, Right, Bottom);
}

// The result tells whether the name is known, not whether the value was taken: a refused value
// leaves the field as it was and still returns true.
bool TBase_Frame::ReadProperty(TStream*, const std::string& name, const std::string& value) {
  const auto n = [&] { return static_cast<int>(ReadLeadingInt(value)); };
  const auto atLeast = [&](int& field, int low) {
    const int v = n();
    if (v >= low) field = v;
    return true;
  };
  // Boxes, indents and spacings are coordinates, pen widths are widths: both
  // are clamped here, once, so that every later sum stays in range.
  const auto coordAtLeast = [&](int& field, int low) {
    const int v = ReadStoredCoord(value);
    // The limit is checked after clamping, and a value below it is dropped, not raised: a
    // GridSpace of 0 leaves the construction value 8 in place.
    if (v >= low) field = v;
    return true;
  };
  const auto widthAtLeast = [&](int& field, int low) {
    const int v = ReadStoredLineWidth(value);
    if (v >= low) field = v;
    return true;
  };
  if (name == "Left") return coordAtLeast(Left, 0);
  if (name == "Top") return coordAtLeast(Top, 0);
  if (name == "Right") return coordAtLeast(Right, 1);
  if (name == "Bottom") return coordAtLeast(Bottom, 1);
  // The comma expression assigns the field first and then returns true; the same form is used for
  // the other plain fields.
  if (name == "Align") return Align = n(), true;
  if (name == "Caption") return Caption = value, true;
  if (name == "AllowEdit") return AllowEdit = true, true;
  if (name == "NoPrint") return NoPrint = true, true;
  if (name == "EditWidth") return coordAtLeast(EditWidth, 0);
  if (name == "IndentW") return coordAtLeast(IndentW, 0);
  if (name == "IndentH") return coordAtLeast(IndentH, 0);
  if (name == "FontName") return FontName = BoundedFaceName(value), true;
  if (name == "FontSize") {
    // Too small and too large are treated differently: 3 is refused and the size stays, while a
    // size above kMaxFontPoints is cut down to it.
    atLeast(FontSize, 4);
    FontSize = std::min(FontSize, kMaxFontPoints);
    return true;
  }
  if (name == "FontColor") return FontColor = ColorOfText(value), true;
  if (name == "FontStyles") {
    // Styles are only added, never cleared, since each line carries one of them; an unknown name
    // changes nothing.
    if (value == "fsBold") FontStyles |= fsBold;
    else if (value == "fsItalic") FontStyles |= fsItalic;
    else if (value == "fsUnderline") FontStyles |= fsUnderline;
    return true;
  }
  // Unlike AllowEdit and NoPrint, this flag depends on the value: anything but "True" turns it
  // off.
  if (name == "Stretch") return Stretch = value == "True", true;

  // Ties the first part of a key to the three fields it serves, so one loop covers 18 keys.
  struct Line {
    const char* key;
    int* width;
    TColor* color;
    TPenStyle* style;
  };
  const Line lines[6] = {
      {"Left", &LeftLineWidth, &LeftLineColor, &LeftLineStyle},
      {"Right", &RightLineWidth, &RightLineColor, &RightLineStyle},
      {"Top", &TopLineWidth, &TopLineColor, &TopLineStyle},
      {"Bottom", &BottomLineWidth, &BottomLineColor, &BottomLineStyle},
      {"Incline1", &Incline1LineWidth, &Incline1LineColor, &Incline1LineStyle},
      {"Incline2", &Incline2LineWidth, &Incline2LineColor, &Incline2LineStyle},
  };
  for (const Line& l : lines) {
    const std::string key = l.key;
    // "Top" + "LineWidth" matches "TopLineWidth"; the bare edge names "Left", "Top", "Right" and
    // "Bottom" were handled above and cannot match here.
    if (name == key + "LineWidth") return widthAtLeast(*l.width, 1);
    if (name == key + "LineColor") return *l.color = ColorOfText(value), true;
    if (name == key + "LineStyle") return *l.style = PenStyleOfText(value), true;
  }

  if (name == "BackgroundColor") return BackgroundColor = ColorOfText(value), true;
  if (name == "BackgroundStyle") {
    // The result is ignored on purpose: an unknown or empty name keeps the current style and the
    // key still counts as known.
    BrushStyleOfText(value, BackgroundStyle);
    return true;
  }
  if (name == "GridLineWidth") return widthAtLeast(GridLineWidth, 1);
  if (name == "GridSpace") return coordAtLeast(GridSpace, 1);
  if (name == "GridTitleHeight") return coordAtLeast(GridTitleHeight, 1);
  if (name == "GridColor1") return GridColor1 = ColorOfText(value), true;
  if (name == "GridColor2") return GridColor2 = ColorOfText(value), true;
  if (name == "GridColor3") return GridColor3 = ColorOfText(value), true;
  if (name == "Att") return Att = n(), true;
  if (name == "InputText") return InputText = value, true;
  if (name == "Formula") return Formula = value, true;
  if (name == "Format") return Format = value, true;
  // Field and Alias are stored in upper case, so a name written in small ASCII letters comes back
  // changed after saving and loading.
  if (name == "Field") return Field = UpperAscii(value), true;
  if (name == "Alias") return Alias = UpperAscii(value), true;
  if (name == "Number") {
    // A value beyond the double range counts as absent.
    if (const auto v = ReadFiniteNumber(value)) Number = *v;
    return true;
  }
  if (name == "Dot") return Dot = n(), true;
  if (name == "TabOrder") return TabOrder = n(), true;
  // ReadFrom ignores this result, so an unknown line is skipped and reading goes on with the next
  // one.
  return false;
}

}  // namespace quillo
