// Workbooks as other programs store them, each made here in its smallest
// form: .xlsx packages written part by part into a zip (libgsf), .xls
// workbook streams written record by record into a compound file (libgsf),
// some encrypted with Excel's default password. Every cell is read as the
// conversion reads it and compared with what LibreOffice 7.4 (soffice
// --convert-to csv) and xlrd 1.2 / openpyxl 3.0 read from the same file;
// the source is named beside each table.
#include <glib.h>
#include <gtest/gtest.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile-zip.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sheets/Xlsconvert.h"
#include "platform/base/text.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;
using TSheetTexts = std::vector<std::vector<std::string>>;  // UTF-8, row 1 first

fs::path NewDir(const std::string& name) {
  const fs::path dir = fs::path(std::getenv("HOME")) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Every cell of the converted sheet's used range, as UTF-8.
TSheetTexts SheetTexts(const fs::path& path) {
  const std::unique_ptr<TWorkbookReader> book = OpenWorkbook(Utf8ToGbk(path.string()));
  const TSheetSource& s = book->Sheet();
  TSheetTexts texts;
  for (int row = 1; row <= s.RowCount(); ++row) {
    texts.emplace_back();
    for (int col = 1; col <= s.ColCount(); ++col) texts.back().push_back(GbkToUtf8(s.CellText(row, col)));
  }
  return texts;
}

// The reason of the refusal ("" when the workbook opens).
std::string Refusal(const fs::path& path) {
  try {
    OpenWorkbook(Utf8ToGbk(path.string()));
    return "";
  } catch (const ESheetError& e) {
    return GbkToUtf8(e.what());
  }
}

// ---------------------------------------------------------------- containers

// A zip package of the named parts ("xl/workbook.xml"), deflated.
void WriteZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& parts) {
  gsf_init();
  GError* err = nullptr;
  GsfOutput* out = gsf_output_stdio_new(path.c_str(), &err);
  ASSERT_NE(out, nullptr);
  GsfOutfile* zip = gsf_outfile_zip_new(out, &err);
  ASSERT_NE(zip, nullptr);
  std::map<std::string, GsfOutfile*> folders{{"", zip}};
  std::vector<GsfOutput*> open;
  auto folder = [&](const std::string& name) {
    std::string at;
    GsfOutfile* f = zip;
    size_t start = 0;
    for (size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1) {
      at = name.substr(0, slash);
      if (!folders.count(at)) {
        GsfOutput* d = gsf_outfile_new_child(f, name.substr(start, slash - start).c_str(), TRUE);
        folders[at] = GSF_OUTFILE(d);
        open.push_back(d);
      }
      f = folders[at];
    }
    return std::make_pair(f, name.substr(start));
  };
  for (const auto& [name, bytes] : parts) {
    auto [parent, leaf] = folder(name);
    GsfOutput* m = gsf_outfile_new_child_full(parent, leaf.c_str(), FALSE, "compression-level", GSF_ZIP_DEFLATED, nullptr);
    ASSERT_TRUE(gsf_output_write(m, bytes.size(), reinterpret_cast<const guint8*>(bytes.data())));
    gsf_output_close(m);
    g_object_unref(m);
  }
  for (auto it = open.rbegin(); it != open.rend(); ++it) gsf_output_close(*it), g_object_unref(*it);
  gsf_output_close(GSF_OUTPUT(zip));
  g_object_unref(zip);
  g_object_unref(out);
}

// A compound file holding one stream.
void WriteCompound(const fs::path& path, const std::string& stream, const std::string& bytes) {
  gsf_init();
  GError* err = nullptr;
  GsfOutput* out = gsf_output_stdio_new(path.c_str(), &err);
  ASSERT_NE(out, nullptr);
  GsfOutfile* ole = gsf_outfile_msole_new(out);
  GsfOutput* s = gsf_outfile_new_child(ole, stream.c_str(), FALSE);
  ASSERT_TRUE(gsf_output_write(s, bytes.size(), reinterpret_cast<const guint8*>(bytes.data())));
  gsf_output_close(s);
  g_object_unref(s);
  gsf_output_close(GSF_OUTPUT(ole));
  g_object_unref(ole);
  g_object_unref(out);
}

// ---------------------------------------------------------------- .xlsx parts

const char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char kPkgRel[] = "http://schemas.openxmlformats.org/package/2006/relationships";

std::string Xml(const std::string& body) { return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + body; }

std::string Rels(const std::vector<std::array<std::string, 3>>& rels) {  // id, type's last word, target
  std::string s = "<Relationships xmlns=\"" + std::string(kPkgRel) + "\">";
  for (const auto& r : rels)
    s += "<Relationship Id=\"" + r[0] + "\" Type=\"" + kRel + "/" + r[1] + "\" Target=\"" + r[2] + "\"/>";
  return Xml(s + "</Relationships>");
}

std::string ContentTypes(const std::string& workbook, const std::string& sheet, const std::string& styles,
                         const std::string& strings) {
  const std::string ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  std::string s = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  s += "<Override PartName=\"/" + workbook + "\" ContentType=\"" + ct + "sheet.main+xml\"/>";
  s += "<Override PartName=\"/" + sheet + "\" ContentType=\"" + ct + "worksheet+xml\"/>";
  if (!styles.empty()) s += "<Override PartName=\"/" + styles + "\" ContentType=\"" + ct + "styles+xml\"/>";
  if (!strings.empty()) s += "<Override PartName=\"/" + strings + "\" ContentType=\"" + ct + "sharedStrings+xml\"/>";
  return Xml(s + "</Types>");
}

std::string Styles(const std::vector<std::string>& codes) {  // custom formats 164.., one cell style each after style 0
  std::string s = "<styleSheet xmlns=\"" + std::string(kMain) + "\"><numFmts count=\"" + std::to_string(codes.size()) + "\">";
  for (size_t k = 0; k < codes.size(); ++k)
    s += "<numFmt numFmtId=\"" + std::to_string(164 + k) + "\" formatCode=\"" + codes[k] + "\"/>";
  s += "</numFmts><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
       "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
       "<borders count=\"1\"><border/></borders>"
       "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
       "<cellXfs count=\"" + std::to_string(codes.size() + 1) + "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
  for (size_t k = 0; k < codes.size(); ++k)
    s += "<xf numFmtId=\"" + std::to_string(164 + k) + "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
  return Xml(s + "</cellXfs></styleSheet>");
}

std::string Workbook(const std::string& extra, const std::string& tail = "") {
  return Xml("<workbook xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" + kRel + "\">" + extra +
             "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>" + tail + "</workbook>");
}

std::string Worksheet(const std::string& rows) {
  return Xml("<worksheet xmlns=\"" + std::string(kMain) + "\"><sheetData>" + rows + "</sheetData></worksheet>");
}

std::string SharedStrings(const std::vector<std::string>& items) {  // each an <si>'s inner XML
  std::string s = "<sst xmlns=\"" + std::string(kMain) + "\" count=\"" + std::to_string(items.size()) + "\">";
  for (const std::string& i : items) s += "<si>" + i + "</si>";
  return Xml(s + "</sst>");
}

// A package in the usual places: xl/workbook.xml, its sheet, styles and strings.
std::vector<std::pair<std::string, std::string>> Package(const std::string& workbook, const std::string& sheet,
                                                         const std::string& styles, const std::string& strings) {
  std::vector<std::array<std::string, 3>> rels = {{"rId1", "worksheet", "worksheets/sheet1.xml"}};
  if (!styles.empty()) rels.push_back({"rId2", "styles", "styles.xml"});
  if (!strings.empty()) rels.push_back({"rId3", "sharedStrings", "sharedStrings.xml"});
  std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml", ContentTypes("xl/workbook.xml", "xl/worksheets/sheet1.xml", styles.empty() ? "" : "xl/styles.xml",
                                           strings.empty() ? "" : "xl/sharedStrings.xml")},
      {"_rels/.rels", Rels({{"rId1", "officeDocument", "xl/workbook.xml"}})},
      {"xl/workbook.xml", workbook},
      {"xl/_rels/workbook.xml.rels", Rels(rels)},
      {"xl/worksheets/sheet1.xml", sheet}};
  if (!styles.empty()) parts.push_back({"xl/styles.xml", styles});
  if (!strings.empty()) parts.push_back({"xl/sharedStrings.xml", strings});
  return parts;
}

std::string NumberRow(int row, const std::vector<std::pair<int, std::string>>& cells) {  // style, value
  std::string s = "<row r=\"" + std::to_string(row) + "\">";
  char col = 'A';
  for (const auto& [style, v] : cells)
    s += "<c r=\"" + std::string(1, col++) + std::to_string(row) + "\" s=\"" + std::to_string(style) + "\"><v>" + v + "</v></c>";
  return s + "</row>";
}

TEST(XlsxWorkbooks, The1904DateSystemIsTheMainWorkbookPropertiesOnly) {
  // Excel 2010 and later write x14:workbookPr in the workbook's extLst after
  // the main workbookPr; it says nothing of the date system. LibreOffice
  // shows 2016-09-24, 2016-09-24 12:00:00 and 12:00:00 for the 1904
  // workbook (openpyxl: datetime(2016, 9, 24), ..., time(12, 0)).
  const fs::path dir = NewDir("xlsx-1904");
  const std::string ext =
      "<extLst><ext uri=\"{140A7094-0E35-4892-8432-C4D2E57EDEB5}\" "
      "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
      "<x14:workbookPr defaultImageDpi=\"220\"/></ext></extLst>";
  const std::string sheet = Worksheet(NumberRow(1, {{1, "41175"}, {2, "41175.5"}, {3, "0.5"}, {0, "41175"}}));
  const std::string styles = Styles({"yyyy\\-mm\\-dd", "yyyy\\-mm\\-dd hh:mm:ss", "hh:mm:ss"});
  const struct {
    const char* File;
    std::string Workbook;
    std::vector<std::string> Row;
    const char* Why;
  } cases[] = {
      {"1904-ext.xlsx", Workbook("<workbookPr date1904=\"1\"/>", ext), {"2016-9-24", "2016-9-24 12:00:00", "12:00:00", "41175"},
       "the extension's workbookPr after the main one changes nothing"},
      {"1904.xlsx", Workbook("<workbookPr date1904=\"true\"/>"), {"2016-9-24", "2016-9-24 12:00:00", "12:00:00", "41175"},
       "the 1904 system alone"},
      {"1900-ext.xlsx", Workbook("<workbookPr/>", ext), {"2012-9-23", "2012-9-23 12:00:00", "12:00:00", "41175"},
       "the 1900 system with the extension"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.File) + ": " + c.Why);
    WriteZip(dir / c.File, Package(c.Workbook, sheet, styles, ""));
    EXPECT_EQ(SheetTexts(dir / c.File), TSheetTexts{c.Row});
  }
}

TEST(XlsxWorkbooks, PartsAreFoundThroughThePackageRelationships) {
  // The workbook part under another folder and name, its sheet, styles and
  // shared strings named by its own relationships, one reached through
  // "..", one by an absolute name. LibreOffice reads "名称", "2024-01-15" (a
  // date: the styles part is found) and 7 from both.
  const fs::path dir = NewDir("xlsx-rels");
  const std::string sheet = Worksheet(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>45306</v></c><c r=\"C1\"><v>7</v></c></row>");
  const std::string styles = Styles({"yyyy\\-mm\\-dd"});
  const std::string strings = SharedStrings({"<t>名称</t>"});
  const std::vector<std::string> row = {"名称", "2024-1-15", "7"};
  const struct {
    const char* File;
    std::string Book, Sheet, Styles, Strings;  // part names
    std::string SheetTarget, StylesTarget, StringsTarget;  // as the workbook's relationships write them
    const char* Why;
  } cases[] = {
      {"elsewhere.xlsx", "book/main.xml", "book/sheets/s1.xml", "look/format.xml", "words/all.xml", "sheets/s1.xml",
       "../look/format.xml", "/words/all.xml", "readxl's los-angeles-arrests-xlsx.xlsx keeps its parts so"},
      {"usual.xlsx", "xl/workbook.xml", "xl/worksheets/sheet1.xml", "xl/styles.xml", "xl/sharedStrings.xml",
       "worksheets/sheet1.xml", "styles.xml", "sharedStrings.xml", "the usual names still"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.File) + ": " + c.Why);
    const std::string folder = c.Book.substr(0, c.Book.rfind('/') + 1), name = c.Book.substr(folder.size());
    WriteZip(dir / c.File, {{"[Content_Types].xml", ContentTypes(c.Book, c.Sheet, c.Styles, c.Strings)},
                            {"_rels/.rels", Rels({{"rId1", "officeDocument", "/" + c.Book}})},
                            {c.Book, Workbook("")},
                            {folder + "_rels/" + name + ".rels", Rels({{"rId1", "worksheet", c.SheetTarget},
                                                                       {"rId2", "styles", c.StylesTarget},
                                                                       {"rId3", "sharedStrings", c.StringsTarget}})},
                            {c.Sheet, sheet},
                            {c.Styles, styles},
                            {c.Strings, strings}});
    EXPECT_EQ(SheetTexts(dir / c.File), TSheetTexts{row});
  }
}

TEST(XlsxWorkbooks, ColoursInNumberFormatsAreNoElapsedTime) {
  // 42 under each colour format, 42.5 under each elapsed-time one:
  // LibreOffice shows 42, 42.0 ... for the colours and elapsed time for [h],
  // [mm], [SS] (1020:00, 61200:00, 3672000), which the conversion gives as
  // the system's time text like every time format.
  const fs::path dir = NewDir("xlsx-colours");
  const std::vector<std::pair<std::string, std::string>> formats = {
      {"[Magenta]0", "42"},   {"[Red]0.0", "42"},       {"[Black]0", "42"},      {"[Blue]0", "42"},
      {"[Cyan]0", "42"},      {"[Green]0", "42"},       {"[White]0", "42"},      {"[Yellow]0;[Red]-0", "42"},
      {"[Color10]0", "42"},   {"[COLOR5]#,##0", "42"},  {"[h]:mm", "12:00:00"},  {"[mm]:ss", "12:00:00"},
      {"[SS]", "12:00:00"},   {"[HH]:mm", "12:00:00"},  {"[Red][h]:mm", "12:00:00"},
  };
  std::vector<std::string> codes;
  std::vector<std::pair<int, std::string>> cells;
  std::vector<std::string> want;
  for (const auto& [code, shown] : formats) {
    codes.push_back(code);
    cells.push_back({static_cast<int>(codes.size()), shown == "42" ? "42" : "42.5"});
    want.push_back(shown);
  }
  std::string rows;
  for (size_t k = 0; k < cells.size(); ++k) rows += NumberRow(static_cast<int>(k) + 1, {cells[k]});
  WriteZip(dir / "colours.xlsx", Package(Workbook(""), Worksheet(rows), Styles(codes), ""));
  const TSheetTexts got = SheetTexts(dir / "colours.xlsx");
  ASSERT_EQ(got.size(), formats.size());
  for (size_t k = 0; k < formats.size(); ++k) EXPECT_EQ(got[k], std::vector<std::string>{want[k]}) << formats[k].first;
}

TEST(XlsxWorkbooks, EscapedCharactersInTextsAreDecoded) {
  // _xHHHH_ holds a UTF-16 unit XML cannot carry, _x005F_ the underscore
  // that would start one. LibreOffice reads the texts on the right in shared
  // and inline strings (openpyxl 3.0 keeps them escaped); a formula's cached
  // text is escaped alike (LibreOffice shows its recalculated value).
  const fs::path dir = NewDir("xlsx-escapes");
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"a_x000D_b", "a\rb"},
      {"_x005F_x000D_", "_x000D_"},
      {"tab_x0009_end_x000a_", "tab\tend\n"},
      {"_x005f_ _x005F_x005F_", "_ _x005F_"},
  };
  std::vector<std::string> items;
  std::string rows;
  int row = 0;
  for (const auto& t : texts) {
    items.push_back("<t>" + t.first + "</t>");
    ++row;
    rows += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\" t=\"s\"><v>" +
            std::to_string(row - 1) + "</v></c><c r=\"B" + std::to_string(row) + "\" t=\"inlineStr\"><is><r><t>" +
            t.first + "</t></r></is></c><c r=\"C" + std::to_string(row) + "\" t=\"str\"><f>\"x\"</f><v>" + t.first +
            "</v></c></row>";
  }
  WriteZip(dir / "escapes.xlsx", Package(Workbook(""), Worksheet(rows), "", SharedStrings(items)));
  const TSheetTexts got = SheetTexts(dir / "escapes.xlsx");
  ASSERT_EQ(got.size(), texts.size());
  for (size_t k = 0; k < texts.size(); ++k) {
    // Characters outside GBK come out as "?", as every text of the conversion.
    const std::string want = GbkToUtf8(Utf8ToGbk(texts[k].second));
    EXPECT_EQ(got[k], (std::vector<std::string>{want, want, want})) << texts[k].first;
  }
}

TEST(XlsxWorkbooks, RowsAndCellsInAnyOrder) {
  // A sheet need not list its rows and cells in order; each cell lands at
  // its reference. LibreOffice reads the table on the right.
  const fs::path dir = NewDir("xlsx-order");
  const std::string rows =
      "<row r=\"3\"><c r=\"B3\"><v>32</v></c><c r=\"A3\"><v>31</v></c></row>"
      "<row r=\"1\"><c r=\"C1\"><v>13</v></c><c r=\"A1\"><v>11</v></c></row>"
      "<row r=\"2\"><c r=\"B2\"><v>22</v></c></row>";
  WriteZip(dir / "order.xlsx", Package(Workbook(""), Worksheet(rows), "", ""));
  EXPECT_EQ(SheetTexts(dir / "order.xlsx"), (TSheetTexts{{"11", "", "13"}, {"", "22", ""}, {"31", "32", ""}}));
}

// ---------------------------------------------------------------- .xls records

void U16(std::string& b, unsigned v) { b += static_cast<char>(v & 0xFF), b += static_cast<char>((v >> 8) & 0xFF); }
void U32(std::string& b, uint32_t v) { U16(b, v & 0xFFFF), U16(b, v >> 16); }
void F64(std::string& b, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  U32(b, static_cast<uint32_t>(bits)), U32(b, static_cast<uint32_t>(bits >> 32));
}
std::string Rec(unsigned type, const std::string& data) {
  std::string r;
  U16(r, type), U16(r, static_cast<unsigned>(data.size()));
  return r + data;
}

std::u16string Utf16(const std::string& utf8) {
  glong n = 0;
  gunichar2* u = g_utf8_to_utf16(utf8.c_str(), -1, nullptr, &n, nullptr);
  std::u16string s(reinterpret_cast<char16_t*>(u), static_cast<size_t>(n));
  g_free(u);
  return s;
}

// BIFF8 characters: 8-bit when every one fits, else 16-bit; the flags byte first.
std::string Chars(const std::u16string& s, bool wide) {
  std::string b(1, wide ? '\1' : '\0');
  for (const char16_t c : s) wide ? U16(b, c) : void(b += static_cast<char>(c));
  return b;
}
bool NeedsWide(const std::u16string& s) {
  for (const char16_t c : s)
    if (c > 0xFF) return true;
  return false;
}
std::string Str16(const std::string& utf8) {  // a 16-bit counted string
  const std::u16string s = Utf16(utf8);
  std::string b;
  U16(b, static_cast<unsigned>(s.size()));
  return b + Chars(s, NeedsWide(s));
}
std::string Str8(const std::string& utf8) {  // an 8-bit counted string
  const std::u16string s = Utf16(utf8);
  return std::string(1, static_cast<char>(s.size())) + Chars(s, NeedsWide(s));
}
std::string Cell(unsigned row, unsigned col, unsigned xf) {
  std::string b;
  U16(b, row), U16(b, col), U16(b, xf);
  return b;
}

std::string Bof8(unsigned kind) {
  std::string b;
  U16(b, 0x0600), U16(b, kind), U16(b, 0x0DBB), U16(b, 0x07CC), U32(b, 0), U32(b, 6);
  return Rec(0x0809, b);
}

// A BIFF8 workbook stream: the globals (after BOF and the optional FILEPASS:
// globals), one worksheet "S" holding the records of cells.
std::string Biff8(const std::string& filePass, const std::string& globals, const std::string& cells) {
  std::string g = Bof8(0x0005) + filePass + Rec(0x0042, std::string("\xB0\x04", 2)) + globals;
  std::string sheetRec;
  U32(sheetRec, 0);
  sheetRec += std::string(2, '\0') + Str8("S");
  const size_t offsetAt = g.size() + 4;
  g += Rec(0x0085, sheetRec) + Rec(0x000A, "");
  const uint32_t at = static_cast<uint32_t>(g.size());
  for (int k = 0; k < 4; ++k) g[offsetAt + k] = static_cast<char>(at >> (8 * k));
  std::string dims;
  U32(dims, 0), U32(dims, 8), U16(dims, 0), U16(dims, 8), U16(dims, 0);
  return g + Bof8(0x0010) + Rec(0x0200, dims) + cells + Rec(0x000A, "");
}

std::string Label(unsigned row, unsigned col, const std::string& utf8) { return Rec(0x0204, Cell(row, col, 0) + Str16(utf8)); }
std::string Number(unsigned row, unsigned col, double d) {
  std::string b = Cell(row, col, 0);
  F64(b, d);
  return Rec(0x0203, b);
}

// A FORMULA with a text result: its tokens, then what follows it.
std::string TextFormula(unsigned row, unsigned col, const std::string& tokens, unsigned flags) {
  std::string b = Cell(row, col, 0) + std::string("\0\0\0\0\0\0\xFF\xFF", 8);
  U16(b, flags), U32(b, 0), U16(b, static_cast<unsigned>(tokens.size()));
  return Rec(0x0006, b + tokens);
}
std::string PtgExp(unsigned row, unsigned col) {
  std::string t(1, '\x01');
  U16(t, row), U16(t, col);
  return t;
}
std::string PtgStr(const std::string& utf8) { return "\x17" + Str8(utf8); }
std::string RefU(unsigned r1, unsigned r2, unsigned c1, unsigned c2) {
  std::string b;
  U16(b, r1), U16(b, r2);
  return b + static_cast<char>(c1) + static_cast<char>(c2);
}
std::string String(const std::string& utf8) { return Rec(0x0207, Str16(utf8)); }

TEST(XlsWorkbooks, TextResultsOfSharedAndArrayFormulasAndLongOnes) {
  // xlrd reads the same texts (its cell values for the formulas' cached
  // results); LibreOffice shows them as well.
  const fs::path dir = NewDir("xls-formulas");
  const std::string shared = "共享的文本";
  std::string longWide, longNarrow;
  for (int k = 0; k < 150; ++k) longWide += "长a", longNarrow += "xy";
  // REPT("长a",150) and REPT("xy",150): their 300 characters break into a
  // CONTINUE record (a new flags byte there: 16-bit, then 8-bit characters).
  const std::string reptWide = PtgStr("长a") + std::string("\x1E\x96\x00\x41\x1E\x00", 6);
  const std::string reptNarrow = PtgStr("xy") + std::string("\x1E\x96\x00\x41\x1E\x00", 6);
  auto continued = [](const std::string& utf8, size_t first, bool wideFirst, bool wideRest) {
    const std::u16string s = Utf16(utf8);
    std::string head;
    U16(head, static_cast<unsigned>(s.size()));
    return Rec(0x0207, head + Chars(s.substr(0, first), wideFirst)) + Rec(0x003C, Chars(s.substr(first), wideRest));
  };
  std::string shrfmla = RefU(1, 2, 0, 0) + std::string("\0\x02", 2);
  U16(shrfmla, static_cast<unsigned>(PtgStr(shared).size()));
  shrfmla += PtgStr(shared);
  std::string array = RefU(1, 1, 1, 1);
  U16(array, 0), U32(array, 0), U16(array, static_cast<unsigned>(PtgStr("数组").size()));
  array += PtgStr("数组");
  const std::string cells = Label(0, 0, "shared") + Label(0, 1, "array") + Label(0, 2, "wide") + Label(0, 3, "narrow") +
                            TextFormula(1, 0, PtgExp(1, 0), 0x0008) + Rec(0x04BC, shrfmla) + String(shared) +
                            TextFormula(1, 1, PtgExp(1, 1), 0x0000) + Rec(0x0221, array) + String("数组") +
                            TextFormula(1, 2, reptWide, 0) + continued(longWide, 120, true, true) +
                            TextFormula(1, 3, reptNarrow, 0) + continued(longNarrow, 100, false, false) +
                            TextFormula(2, 0, PtgExp(1, 0), 0x0008) + String(shared) + Number(2, 1, 5);
  WriteCompound(dir / "formulas.xls", "Workbook", Biff8("", "", cells));
  const TSheetTexts want = {
      {"shared", "array", "wide", "narrow"},
      {shared, "数组", longWide, longNarrow},
      {shared, "5", "", ""},
  };
  EXPECT_EQ(SheetTexts(dir / "formulas.xls"), want);
}

TEST(XlsWorkbooks, StreamNamesCompareWithoutCase) {
  // LibreOffice and xlrd open both; the BIFF5 one is the same sheet in
  // Excel 5.0's records.
  const fs::path dir = NewDir("xls-names");
  const std::string cells = Label(0, 0, "name") + Number(0, 1, 2.5);
  std::string bof5;
  U16(bof5, 0x0500), U16(bof5, 0x0005), U16(bof5, 0x0DBB), U16(bof5, 0x07CC);
  std::string sheet5;
  U16(sheet5, 0x0500), U16(sheet5, 0x0010), U16(sheet5, 0x0DBB), U16(sheet5, 0x07CC);
  std::string label5 = Cell(0, 0, 0);
  U16(label5, 4);
  label5 += "name";
  std::string bound5;
  U32(bound5, 0);
  bound5 += std::string("\0\0\x01S", 4);
  std::string book5 = Rec(0x0809, bof5) + Rec(0x0042, std::string("\xE4\x04", 2));
  const size_t offsetAt = book5.size() + 4;
  book5 += Rec(0x0085, bound5) + Rec(0x000A, "");
  const uint32_t at = static_cast<uint32_t>(book5.size());
  for (int k = 0; k < 4; ++k) book5[offsetAt + k] = static_cast<char>(at >> (8 * k));
  book5 += Rec(0x0809, sheet5) + Rec(0x0204, label5) + Number(0, 1, 2.5) + Rec(0x000A, "");
  const struct {
    const char* Stream;
    std::string Bytes;
  } cases[] = {{"WORKBOOK", Biff8("", "", cells)}, {"workbook", Biff8("", "", cells)},
               {"BOOK", book5}, {"book", book5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stream);
    const fs::path file = dir / (std::string(c.Stream) + ".xls");
    WriteCompound(file, c.Stream, c.Bytes);
    EXPECT_EQ(SheetTexts(file), (TSheetTexts{{"name", "2.5"}}));
  }
}

// ---------------------------------------------------------------- encryption

std::string Digest(const EVP_MD* md, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, md, nullptr);
  return std::string(reinterpret_cast<char*>(out), n);
}

std::string Rc4(const std::string& key, size_t n) {  // n bytes of key stream
  unsigned char s[256];
  for (int k = 0; k < 256; ++k) s[k] = static_cast<unsigned char>(k);
  for (int k = 0, j = 0; k < 256; ++k) {
    j = (j + s[k] + static_cast<unsigned char>(key[k % key.size()])) & 0xFF;
    std::swap(s[k], s[j]);
  }
  std::string out;
  for (int i = 0, j = 0; out.size() < n;) {
    i = (i + 1) & 0xFF, j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    out += static_cast<char>(s[(s[i] + s[j]) & 0xFF]);
  }
  return out;
}

std::string Utf16Le(const std::string& ascii) {
  std::string b;
  for (const char c : ascii) b += c, b += '\0';
  return b;
}

// Excel's RC4 encryption of a workbook stream (the 1.1 scheme with MD5
// keys, or RC4 CryptoAPI with SHA-1 keys of keyBits), with the password.
struct TEncryption {
  bool CryptoApi;
  unsigned KeyBits;
  std::string Password;

  std::string salt = std::string("\x3A\x91\x07\xC2\x5E\x11\xF0\x42\x99\x10\xAB\x6D\x05\xE7\x2C\x80", 16);

  std::string Key(uint32_t block) const {
    std::string b;
    U32(b, block);
    if (CryptoApi) {
      const std::string h = Digest(EVP_sha1(), Digest(EVP_sha1(), salt + Utf16Le(Password)) + b);
      return h.substr(0, KeyBits / 8);
    }
    const std::string h0 = Digest(EVP_md5(), Utf16Le(Password));
    std::string buffer;
    for (int k = 0; k < 16; ++k) buffer += h0.substr(0, 5) + salt;
    return Digest(EVP_md5(), Digest(EVP_md5(), buffer).substr(0, 5) + b);
  }

  std::string FilePass() const {
    const std::string verifier = "0123456789ABCDEF";
    const std::string hash = Digest(CryptoApi ? EVP_sha1() : EVP_md5(), verifier);
    const std::string stream = Rc4(Key(0), 16 + hash.size());
    std::string enc = verifier + hash;
    for (size_t k = 0; k < enc.size(); ++k) enc[k] ^= stream[k];
    std::string b;
    U16(b, 1);
    if (!CryptoApi) {
      U16(b, 1), U16(b, 1);
      return Rec(0x002F, b + salt + enc);
    }
    std::string header;
    const std::string csp = Utf16Le("Microsoft Enhanced Cryptographic Provider v1.0") + std::string(2, '\0');
    U32(header, 0x04), U32(header, 0), U32(header, 0x6801), U32(header, 0x8004), U32(header, KeyBits), U32(header, 1),
        U32(header, 0), U32(header, 0);
    header += csp;
    U16(b, 4), U16(b, 2), U32(b, 0x04), U32(b, static_cast<uint32_t>(header.size()));
    b += header;
    U32(b, 16);
    b += salt + enc.substr(0, 16);
    U32(b, 20);
    return Rec(0x002F, b + enc.substr(16));
  }

  // Every record's data at its place in the stream but BOF's, FILEPASS's
  // and the sheet's offset in BOUNDSHEET.
  std::string Encrypt(std::string s) const {
    for (size_t at = 0; at + 4 <= s.size();) {
      const unsigned type = static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
      const size_t n = static_cast<unsigned char>(s[at + 2]) | static_cast<unsigned char>(s[at + 3]) << 8;
      const size_t data = at + 4;
      at = data + n;
      if (type == 0x0809 || type == 0x002F) continue;
      for (size_t k = type == 0x0085 ? 4 : 0; k < n; ++k) {
        const size_t p = data + k;
        s[p] ^= Rc4(Key(static_cast<uint32_t>(p / 1024)), p % 1024 + 1).back();
      }
    }
    return s;
  }
};

TEST(XlsWorkbooks, TheDefaultPasswordOpensAnEncryptedWorkbook) {
  // Protected against changes only, Excel encrypts with "VelvetSweatshop";
  // LibreOffice opens these without asking and shows the cells below (a
  // shared string table, a long text past the first 1024-byte block, a
  // number). One of a password of its own stays closed (LibreOffice asks
  // for it).
  const fs::path dir = NewDir("xls-rc4");
  std::string longText;
  for (int k = 0; k < 700; ++k) longText += static_cast<char>('a' + k % 26);
  std::string sst;
  U32(sst, 3), U32(sst, 3);
  sst += Str16("名称") + Str16(longText) + Str16("第三");
  auto labelSst = [](unsigned row, unsigned col, uint32_t k) {
    std::string b = Cell(row, col, 0);
    U32(b, k);
    return Rec(0x00FD, b);
  };
  const std::string cells = labelSst(0, 0, 0) + labelSst(0, 1, 2) + labelSst(1, 0, 1) + Number(1, 1, 1234.5) +
                            Label(2, 0, "标签") + Number(2, 1, 7);
  const TSheetTexts want = {{"名称", "第三"}, {longText, "1234.5"}, {"标签", "7"}};
  const struct {
    const char* File;
    TEncryption How;
    bool Opens;
    const char* Why;
  } cases[] = {
      {"rc4.xls", {false, 128, "VelvetSweatshop"}, true, "the RC4 scheme of Excel 97 (LibreOffice writes it)"},
      {"cryptoapi-128.xls", {true, 128, "VelvetSweatshop"}, true, "RC4 CryptoAPI, as Excel 2003 and later write"},
      {"rc4-own.xls", {false, 128, "secret"}, false, "a password of its own"},
      {"cryptoapi-own.xls", {true, 128, "secret"}, false, "the same, CryptoAPI"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.File) + ": " + c.Why);
    WriteCompound(dir / c.File, "Workbook", c.How.Encrypt(Biff8(c.How.FilePass(), Rec(0x00FC, sst), cells)));
    if (c.Opens) EXPECT_EQ(SheetTexts(dir / c.File), want);
    else EXPECT_NE(Refusal(dir / c.File).find("工作簿有密码保护"), std::string::npos);
  }
}

// ---------------------------------------------------------------- BIFF5 character sets

TEST(XlsWorkbooks, Biff5TextsInTheCodePageOfTheirFont) {
  // Excel 5.0/95 stores a plain cell's text (LABEL) in the character set of
  // its font: a Chinese font's (GB2312, 134) text is GBK bytes even in a
  // workbook of code page 1252. LibreOffice shows the texts on the right: the
  // LABEL of the Chinese font as GBK, the rich one (RSTRING) and the LABEL
  // of a Western font in the workbook's code page (xlrd reads every one in
  // the code page).
  const fs::path dir = NewDir("xls-charsets");
  auto bof = [](unsigned kind) {
    std::string b;
    U16(b, 0x0500), U16(b, kind), U16(b, 0x0DBB), U16(b, 0x07CC);
    return Rec(0x0809, b);
  };
  auto font = [](unsigned charset, const std::string& name) {
    std::string b;
    U16(b, 200), U16(b, 0), U16(b, 0x7FFF), U16(b, 400), U16(b, 0);
    b += std::string("\0\0", 2) + static_cast<char>(charset) + '\0' + static_cast<char>(name.size()) + name;
    return Rec(0x0031, b);
  };
  auto xf = [](unsigned fontIndex) {
    std::string b;
    U16(b, fontIndex), U16(b, 0), U16(b, 0x0001);
    return Rec(0x00E0, b + std::string(10, '\0'));
  };
  const std::string gbk = Utf8ToGbk("■ 方块");
  auto bytes = [](const std::string& s) {
    std::string b;
    U16(b, static_cast<unsigned>(s.size()));
    return b + s;
  };
  // Fonts 0-3 and 5 (no font 4 is stored): font 5 is Chinese.
  std::string globals = bof(0x0005) + Rec(0x0042, std::string("\xE4\x04", 2));
  for (int k = 0; k < 4; ++k) globals += font(0, "Arial");
  globals += font(134, "SimSun");
  globals += xf(0) + xf(5);
  std::string bound;
  U32(bound, 0);
  bound += std::string("\0\0\x01S", 4);
  const size_t offsetAt = globals.size() + 4;
  globals += Rec(0x0085, bound) + Rec(0x000A, "");
  const uint32_t at = static_cast<uint32_t>(globals.size());
  for (int k = 0; k < 4; ++k) globals[offsetAt + k] = static_cast<char>(at >> (8 * k));
  const std::string rich = Cell(0, 0, 1) + bytes(gbk) + std::string("\x01\x00\x05", 3);  // one run: font 5 from 0
  const std::string cells = Rec(0x00D6, rich) + Rec(0x0204, Cell(1, 0, 1) + bytes(gbk)) +
                            Rec(0x0204, Cell(2, 0, 0) + bytes("caf\xE9"));
  WriteCompound(dir / "charsets.xls", "Book", globals + bof(0x0010) + cells + Rec(0x000A, ""));
  // Characters outside GBK come out as "?", as every text of the conversion.
  auto asGbk = [](const std::string& utf8) { return GbkToUtf8(Utf8ToGbk(utf8)); };
  EXPECT_EQ(SheetTexts(dir / "charsets.xls"), (TSheetTexts{{asGbk("¡ö ·½¿é")}, {"■ 方块"}, {asGbk("café")}}));
}

// ---------------------------------------------------------------- memory

TEST(XlsxWorkbooks, RunningOutOfMemoryIsSaidSo) {
  // The same workbook read whole, and read under an address-space limit it
  // cannot be held in: the refusal names memory, not a damaged sheet.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#else
  const fs::path dir = NewDir("xlsx-memory");
  const fs::path path = dir / "big.xlsx";
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "S");
  std::string text(400, 'x');
  for (int row = 0; row < 150000; ++row) {
    std::snprintf(text.data(), 12, "%011d", row);
    text[11] = 'x';
    worksheet_write_string(ws, static_cast<lxw_row_t>(row), 0, text.c_str(), nullptr);
  }
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  int pipe_[2];
  ASSERT_EQ(pipe(pipe_), 0);
  const pid_t child = fork();
  if (child == 0) {
    // 40 MB more than the process holds now: the 60 MB of texts do not fit.
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (40 << 20);
    const rlimit r = {limit, limit};
    setrlimit(RLIMIT_AS, &r);
    const std::string why = Refusal(path);
    (void)!write(pipe_[1], why.data(), why.size());
    _exit(0);
  }
  close(pipe_[1]);
  std::string why;
  char buf[512];
  for (ssize_t n; (n = read(pipe_[0], buf, sizeof buf)) > 0;) why.append(buf, static_cast<size_t>(n));
  close(pipe_[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(why.find("内存不足"), std::string::npos) << why;
  EXPECT_EQ(why.find("工作表已损坏"), std::string::npos) << why;
  // Without the limit (read after the child, whose heap it does not share).
  {
    const std::unique_ptr<TWorkbookReader> book = OpenWorkbook(Utf8ToGbk(path.string()));
    EXPECT_EQ(book->Sheet().RowCount(), 150000);
    EXPECT_EQ(GbkToUtf8(book->Sheet().CellText(150000, 1)).substr(0, 12), "00000149999x");
  }
#endif
}

}  // namespace
}  // namespace quillo
