// An object's Name=Value record: the base properties written for the label
// file and the clipboard, and read back one property at a time.
#include "label/Baseunit.h"

#include <algorithm>
#include <cmath>

#include "common/namevalue.h"
#include "platform/draw/fonts.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

std::string Flag() { return "True"; }

}  // namespace

// ---------------------------------------------------------------- the record

bool TBaseUnit::WriteUnit(TStream* stream) { return WriteBaseRecord(stream); }

// A deleted object writes nothing and returns false. No UnitEnd mark is written here, although
// ReadRecord needs one to stop before whatever follows in the stream.
bool TBaseUnit::WriteBaseRecord(TStream* s) {
  if (Deleted) return false;
  auto put = [s](const char* name, const std::string& value) { WriteNameValue(s, name, value); };
  // The box, Align and Caption are written even when zero or empty. What follows is written only
  // when it differs from a default, so the values tested here must equal those of a newly made
  // object, or an omitted property comes back different.
  put("UnitName", UnitName);
  put("Left", IntToStr(Left));
  put("Top", IntToStr(Top));
  put("Right", IntToStr(Right));
  put("Bottom", IntToStr(Bottom));
  put("Align", IntToStr(Align));
  put("Caption", OneLineText(Caption));
  if (AllowEdit) put("AllowEdit", Flag());
  if (NoPrint) put("NoPrint", Flag());
  if (blSeries) put("blSeries", Flag());
  if (OrientDown) put("OrientDown", Flag());
  if (EditWidth != 0) put("EditWidth", IntToStr(EditWidth));
  if (IndentW != 0) put("IndentW", IntToStr(IndentW));
  if (IndentH != 0) put("IndentH", IntToStr(IndentH));
  if (FontName != DefaultFontName()) put("FontName", OneLineText(FontName));
  if (FontSize != 10) put("FontSize", IntToStr(FontSize));
  if (FontColor != 0) put("FontColor", ColorText(FontColor));
  // Each style is its own entry under the same name; the reader joins them again, so bold italic
  // text gives two FontStyles entries.
  if (FontStyles & fsBold) put("FontStyles", "fsBold");
  if (FontStyles & fsItalic) put("FontStyles", "fsItalic");
  if (FontStyles & fsUnderline) put("FontStyles", "fsUnderline");
  if (Stretch) put("Stretch", Flag());
  const int widths[6] = {LeftLineWidth, RightLineWidth, TopLineWidth, BottomLineWidth, Incline1LineWidth,
                         Incline2LineWidth};
  const char* widthKeys[6] = {"LeftLineWidth",   "RightLineWidth",    "TopLineWidth",
                              "BottomLineWidth", "Incline1LineWidth", "Incline2LineWidth"};
  // Values and names are paired by index, here and in the colour and style tables below. Changing
  // the order in one array alone would store a value under another line's name.
  for (int i = 0; i < 6; ++i)
    if (widths[i] != 0) put(widthKeys[i], IntToStr(widths[i]));
  const TColor colors[6] = {LeftLineColor,   RightLineColor,    TopLineColor,
                            BottomLineColor, Incline1LineColor, Incline2LineColor};
  const char* colorKeys[6] = {"LeftLineColor",   "RightLineColor",    "TopLineColor",
                              "BottomLineColor", "Incline1LineColor", "Incline2LineColor"};
  for (int i = 0; i < 6; ++i)
    if (colors[i] != 0) put(colorKeys[i], ColorText(colors[i]));
  // Styles: top before right.
  const int styles[6] = {LeftLineStyle,   TopLineStyle,      RightLineStyle,
                         BottomLineStyle, Incline1LineStyle, Incline2LineStyle};
  const char* styleKeys[6] = {"LeftLineStyle",   "TopLineStyle",      "RightLineStyle",
                              "BottomLineStyle", "Incline1LineStyle", "Incline2LineStyle"};
  for (int i = 0; i < 6; ++i)
    if (styles[i] != lsSolid) put(styleKeys[i], LineStyleName(styles[i]));
  if (BackgroundColor != clWhite) put("BackgroundColor", ColorText(BackgroundColor));
  // A style without a name is left out, as the record stores the name and there would be nothing
  // to read back.
  if (BackgroundStyle != bgClear && !BrushStyleName(BackgroundStyle).empty())
    put("BackgroundStyle", BrushStyleName(BackgroundStyle));
  // The numbers in these five tests are the grid's defaults; a changed default would alter how
  // records without these entries are read.
  if (GridLineWidth != 1) put("GridLineWidth", IntToStr(GridLineWidth));
  if (GridSpace != 8) put("GridSpace", IntToStr(GridSpace));
  if (GridColor1 != 8421376) put("GridColor1", ColorText(GridColor1));
  if (GridColor2 != 255) put("GridColor2", ColorText(GridColor2));
  if (GridColor3 != 16711680) put("GridColor3", ColorText(GridColor3));
  if (Att != 0) put("Att", IntToStr(Att));
  if (!InputText.empty()) put("InputText", OneLineText(InputText));
  if (!Formula.empty()) put("Formula", OneLineText(Formula));
  if (!Format.empty()) put("Format", OneLineText(Format));
  if (!Field.empty()) put("Field", OneLineText(Field));
  if (!Alias.empty()) put("Alias", OneLineText(Alias));
  // Infinity and NaN are not written, which matches the reader, where only a finite number is
  // accepted.
  if (Number != 0 && std::isfinite(Number)) put("Number", FormatGeneral(Number));
  if (Dot != 0) put("Dot", IntToStr(Dot));
  if (TabOrder != 0) put("TabOrder", IntToStr(TabOrder));
  return true;
}

void TBaseUnit::ReadUnit(TStream* stream) { ReadRecord(stream); }

// Reads pairs until the end mark or an empty name. The value is read before the name is tested, so
// the value belonging to UnitEnd is consumed too and the stream stands behind the record.
void TBaseUnit::ReadRecord(TStream* stream) {
  for (;;) {
    const std::string name = ReadName(stream);
    const std::string value = ReadValue(stream);
    if (name.empty() || name == "UnitEnd") break;
    // The call is virtual, so a derived kind sees each pair first. Its result is ignored: an
    // unknown name is skipped and the rest of the record still loads.
    ReadProperty(stream, name, value);
  }
  // The four edges were assigned one by one, in whatever order the record had them. Only now is
  // the box complete and can be set as a whole.
  SetBounds(Left, Top, Right, Bottom);
}

// The clipboard form is the same as the file form; both calls go through the virtual methods, so
// the properties a derived kind adds are carried along.
bool TBaseUnit::WriteUnitClip(TStream* stream) { return WriteUnit(stream); }
void TBaseUnit::ReadUnitClip(TStream* stream) { ReadUnit(stream); }

bool TBaseUnit::ReadProperty(TStream*, const std::string& name, const std::string& value) {
  return ReadBaseProperty(name, value);
}

// Handles one pair and returns true for every name it knows, even when the value is rejected and
// the old one kept. False means the name is not a base property.
bool TBaseUnit::ReadBaseProperty(const std::string& name, const std::string& value) {
  // The number is parsed before the name is known, so for text properties it is simply unused.
  // Align, Att, Dot and TabOrder take it without any clamping.
  const int n = ReadLeadingInt(value);
  // Box values, indents and spacings are coordinates, pen widths are widths:
  // both are clamped here, once, so that every later sum stays in range.
  const int coord = ReadStoredCoord(value), width = ReadStoredLineWidth(value);
  // Left and Top take any value: an object hanging over the label's top or
  // left edge comes back where it was.
  if (name == "Left") { Left = coord; return true; }
  if (name == "Top") { Top = coord; return true; }
  // A right or bottom edge that is zero or negative is ignored, and the object keeps the edge it
  // had.
  if (name == "Right") { if (coord > 0) Right = coord; return true; }
  if (name == "Bottom") { if (coord > 0) Bottom = coord; return true; }
  if (name == "Align") { Align = n; return true; }
  if (name == "Caption") { Caption = value; return true; }
  // This flag and the next three are written only when true, so the presence of the name sets them
  // and the value is not looked at.
  if (name == "AllowEdit") { AllowEdit = true; return true; }
  if (name == "NoPrint") { NoPrint = true; return true; }
  if (name == "blSeries") { blSeries = true; return true; }
  if (name == "OrientDown") { OrientDown = true; return true; }
  if (name == "EditWidth") { if (coord >= 0) EditWidth = coord; return true; }
  if (name == "IndentW") { if (coord >= 0) IndentW = coord; return true; }
  if (name == "IndentH") { if (coord >= 0) IndentH = coord; return true; }
  if (name == "FontName") { FontName = BoundedFaceName(value); return true; }
  // 3 is the smallest size FontSizeUpDown reaches; it must survive a save.
  if (name == "FontSize") { if (n >= 3) FontSize = std::min(n, kMaxFontPoints); return true; }
  if (name == "FontColor") { FontColor = ColorOfText(value); return true; }
  if (name == "FontStyles") {
    // Styles are added to those already set, never removed; an object that is read into again
    // keeps its earlier ones.
    if (value == "fsBold") FontStyles |= fsBold;
    else if (value == "fsItalic") FontStyles |= fsItalic;
    else if (value == "fsUnderline") FontStyles |= fsUnderline;
    return true;
  }
  // Unlike the flags above, the value counts here: anything but True switches Stretch off.
  if (name == "Stretch") { Stretch = value == "True"; return true; }
  // Zero is never written for a line width, so a width that is not positive is ignored rather than
  // taken as a removal of the line.
  if (name == "LeftLineWidth") { if (width > 0) LeftLineWidth = width; return true; }
  if (name == "RightLineWidth") { if (width > 0) RightLineWidth = width; return true; }
  if (name == "TopLineWidth") { if (width > 0) TopLineWidth = width; return true; }
  if (name == "BottomLineWidth") { if (width > 0) BottomLineWidth = width; return true; }
  if (name == "Incline1LineWidth") { if (width > 0) Incline1LineWidth = width; return true; }
  if (name == "Incline2LineWidth") { if (width > 0) Incline2LineWidth = width; return true; }
  if (name == "LeftLineColor") { LeftLineColor = ColorOfText(value); return true; }
  if (name == "RightLineColor") { RightLineColor = ColorOfText(value); return true; }
  if (name == "TopLineColor") { TopLineColor = ColorOfText(value); return true; }
  if (name == "BottomLineColor") { BottomLineColor = ColorOfText(value); return true; }
  if (name == "Incline1LineColor") { Incline1LineColor = ColorOfText(value); return true; }
  if (name == "Incline2LineColor") { Incline2LineColor = ColorOfText(value); return true; }
  if (name == "LeftLineStyle") { LeftLineStyle = LineStyleOf(value); return true; }
  if (name == "TopLineStyle") { TopLineStyle = LineStyleOf(value); return true; }
  if (name == "RightLineStyle") { RightLineStyle = LineStyleOf(value); return true; }
  if (name == "BottomLineStyle") { BottomLineStyle = LineStyleOf(value); return true; }
  if (name == "Incline1LineStyle") { Incline1LineStyle = LineStyleOf(value); return true; }
  if (name == "Incline2LineStyle") { Incline2LineStyle = LineStyleOf(value); return true; }
  if (name == "BackgroundColor") { BackgroundColor = ColorOfText(value); return true; }
  if (name == "BackgroundStyle") {
    const int s = BrushStyleOfName(value);
    // A negative result stands for an unknown style name; the current style is kept.
    if (s >= 0) BackgroundStyle = s;
    return true;
  }
  if (name == "GridLineWidth") { if (width > 0) GridLineWidth = width; return true; }
  // The spacing must stay positive: with 0, all grid lines and all amount digits would fall on the
  // same place.
  if (name == "GridSpace") { if (coord > 0) GridSpace = coord; return true; }
  if (name == "GridColor1") { GridColor1 = ColorOfText(value); return true; }
  if (name == "GridColor2") { GridColor2 = ColorOfText(value); return true; }
  if (name == "GridColor3") { GridColor3 = ColorOfText(value); return true; }
  if (name == "Att") { Att = n; return true; }
  // Assigned directly, not through SetInputText: Format and Dot come later in the record, so
  // formatting now would use the wrong ones. Number has its own entry, and Changed is not touched.
  if (name == "InputText") { InputText = value; return true; }
  if (name == "Formula") { Formula = value; return true; }
  if (name == "Format") { Format = value; return true; }
  if (name == "Field") { Field = value; return true; }
  if (name == "Alias") { Alias = value; return true; }
  if (name == "Number") {
    // A value beyond the double range counts as absent.
    if (const auto v = ReadFiniteNumber(value)) Number = *v;
    return true;
  }
  if (name == "Dot") { Dot = n; return true; }
  if (name == "TabOrder") { TabOrder = n; return true; }
  return false;
}

}  // namespace quillo
