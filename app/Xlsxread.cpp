// .xlsx workbooks for the spreadsheet conversion: the zip archive through
// libgsf, its parts (workbook, relationships, shared strings, styles, the
// worksheet) through libxml2. Sizes and counts in the file are not trusted:
// parts are read up to a bound, cell references are checked against the
// largest sheet the format allows, and indices into the shared strings and
// styles are checked before use.
#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/Sheetcells.h"
#include "app/Xlsconvert.h"
#include "platform/data/dataset.h"
#include "platform/base/datetime.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

constexpr size_t kMaxPart = size_t{256} << 20;  // bytes of one part read at most
constexpr size_t kMaxRatio = 1032;               // deflate's largest expansion
constexpr int kMaxRows = 1048576, kMaxCols = 16384;  // the format's largest sheet

// ---------------------------------------------------------------- the zip archive

struct TZip {
  GsfInfile* zip = nullptr;
  size_t limit = 0;  // bytes of one member read at most
  explicit TZip(const std::string& utf8Path) {
    static const bool booted = (gsf_init(), true);
    (void)booted;
    GError* err = nullptr;
    GsfInput* in = gsf_input_stdio_new(utf8Path.c_str(), &err);
    if (err) g_error_free(err);
    if (!in) return;
    // Deflate makes at most 1032 bytes of one: no member inflates past that
    // many times the whole file.
    const gsf_off_t size = gsf_input_size(in);
    limit = static_cast<size_t>(std::clamp<gsf_off_t>(size, 0, static_cast<gsf_off_t>(kMaxPart / kMaxRatio)) * kMaxRatio);
    err = nullptr;
    zip = gsf_infile_zip_new(in, &err);
    if (err) g_error_free(err);
    g_object_unref(in);
  }
  ~TZip() {
    if (zip) g_object_unref(zip);
  }
  TZip(const TZip&) = delete;
  TZip& operator=(const TZip&) = delete;

  // A member by its path ("xl/workbook.xml"); false when missing, damaged or
  // larger than its compressed bytes can make (its stated size is not trusted).
  bool Read(const std::string& path, std::string& out) const {
    out.clear();
    if (!zip) return false;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
      const size_t slash = path.find('/', start);
      const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (!part.empty()) parts.push_back(part);
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    std::vector<const char*> names;
    for (const std::string& p : parts) names.push_back(p.c_str());
    names.push_back(nullptr);
    GsfInput* m = gsf_infile_child_by_aname(zip, names.data());
    if (!m) return false;
    bool ok = gsf_input_size(m) <= static_cast<gsf_off_t>(limit);
    guint8 buf[65536];
    while (ok) {
      const gsf_off_t left = gsf_input_remaining(m);
      if (left <= 0) break;
      const size_t n = static_cast<size_t>(std::min<gsf_off_t>(left, sizeof buf));
      if (out.size() + n > limit || !gsf_input_read(m, n, buf)) {
        ok = false;
        break;
      }
      out.append(reinterpret_cast<const char*>(buf), n);
    }
    g_object_unref(m);
    return ok;
  }
};

// ---------------------------------------------------------------- XML helpers

struct TXml {
  xmlDoc* doc = nullptr;
  explicit TXml(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return;
    // No network, no entity expansion into the tree, libxml2's own size limits.
    doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "part.xml", nullptr,
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  }
  ~TXml() {
    if (doc) xmlFreeDoc(doc);
  }
  TXml(const TXml&) = delete;
  TXml& operator=(const TXml&) = delete;
  xmlNode* Root() const { return doc ? xmlDocGetRootElement(doc) : nullptr; }
};

bool Is(const xmlNode* n, const char* name) {
  return n && n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0;
}

// An attribute by its local name, whatever its namespace ("" when missing).
std::string Attr(const xmlNode* n, const char* name, bool namespaced = false) {
  for (const xmlAttr* a = n ? n->properties : nullptr; a; a = a->next) {
    if (xmlStrcmp(a->name, BAD_CAST name) != 0) continue;
    if (namespaced != (a->ns != nullptr)) continue;
    xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
  }
  return "";
}

// Every element below n of the name, in document order (iteratively: deep
// documents do not exhaust the stack).
template <typename F>
void ForEach(xmlNode* n, const char* name, F f) {
  std::vector<xmlNode*> stack;
  if (n) stack.push_back(n);
  while (!stack.empty()) {
    xmlNode* k = stack.back();
    stack.pop_back();
    if (Is(k, name)) {
      f(k);
      continue;
    }
    std::vector<xmlNode*> children;
    for (xmlNode* c = k->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE) children.push_back(c);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

xmlNode* Child(xmlNode* n, const char* name) {
  for (xmlNode* c = n ? n->children : nullptr; c; c = c->next)
    if (Is(c, name)) return c;
  return nullptr;
}

std::string Content(xmlNode* n) {
  if (!n) return "";
  xmlChar* c = xmlNodeGetContent(n);
  std::string s = c ? reinterpret_cast<const char*>(c) : "";
  xmlFree(c);
  return s;
}

// The text of a string item: its <t>, or the <t> of every run.
std::string ItemText(xmlNode* si) {
  std::string s;
  ForEach(si, "t", [&](xmlNode* t) {
    // Phonetic runs (<rPh>) are no part of the text.
    if (!(t->parent && Is(t->parent, "rPh"))) s += Content(t);
  });
  return s;
}

bool ReadInt(const std::string& s, int64_t& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool ReadDouble(const std::string& s, double& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// "B12" -> row 12, column 2; false for anything else or past the format's limits.
bool ReadRef(const std::string& ref, int& row, int& col) {
  size_t i = 0;
  int64_t c = 0;
  while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
    c = c * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
    if (c > kMaxCols) return false;
    ++i;
  }
  int64_t r = 0;
  if (i == 0 || !ReadInt(ref.substr(i), r) || r < 1 || r > kMaxRows) return false;
  row = static_cast<int>(r);
  col = static_cast<int>(c);
  return true;
}

}  // namespace

TXlsxWorkbook::TXlsxWorkbook(const std::string& gbkPath) {
  const TZip zip(GbkToUtf8(gbkPath));
  if (!zip.zip) ThrowSheetError(gbkPath, "不是有效的Excel文件");
  std::string bytes;

  // The sheets in order, the active one, the dates' base year.
  if (!zip.Read("xl/workbook.xml", bytes)) ThrowSheetError(gbkPath, "不是有效的Excel文件");
  const TXml book(bytes);
  if (!book.Root()) ThrowSheetError(gbkPath, "不是有效的Excel文件");
  struct TSheetRef {
    std::string name, rid;
  };
  std::vector<TSheetRef> sheets;
  ForEach(book.Root(), "sheet", [&](xmlNode* s) { sheets.push_back({Attr(s, "name"), Attr(s, "id", true)}); });
  if (sheets.empty()) ThrowSheetError(gbkPath, "没有工作表");
  size_t active = 0;
  ForEach(book.Root(), "workbookView", [&](xmlNode* v) {
    int64_t tab = 0;
    if (ReadInt(Attr(v, "activeTab"), tab) && tab >= 0 && static_cast<uint64_t>(tab) < sheets.size())
      active = static_cast<size_t>(tab);
  });
  bool date1904 = false;
  ForEach(book.Root(), "workbookPr", [&](xmlNode* p) {
    const std::string v = Attr(p, "date1904");
    date1904 = v == "1" || v == "true";
  });

  // The worksheet part of the active sheet through the workbook's relationships.
  std::string target;
  if (zip.Read("xl/_rels/workbook.xml.rels", bytes)) {
    const TXml rels(bytes);
    ForEach(rels.Root(), "Relationship", [&](xmlNode* r) {
      if (Attr(r, "Id") == sheets[active].rid) target = Attr(r, "Target");
    });
  }
  if (target.empty()) target = "worksheets/sheet" + std::to_string(active + 1) + ".xml";
  target = target[0] == '/' ? target.substr(1) : "xl/" + target;
  sheetName_ = Utf8ToGbk(sheets[active].name);

  std::vector<std::string> shared;
  if (zip.Read("xl/sharedStrings.xml", bytes)) {
    const TXml strings(bytes);
    ForEach(strings.Root(), "si", [&](xmlNode* si) { shared.push_back(ItemText(si)); });
  }

  // The date kind of every cell style.
  std::vector<TDateKind> styles;
  if (zip.Read("xl/styles.xml", bytes)) {
    const TXml st(bytes);
    std::map<int64_t, std::string> codes;
    ForEach(st.Root(), "numFmt", [&](xmlNode* f) {
      int64_t id = 0;
      if (ReadInt(Attr(f, "numFmtId"), id)) codes[id] = Attr(f, "formatCode");
    });
    ForEach(st.Root(), "cellXfs", [&](xmlNode* xfs) {
      for (xmlNode* xf = xfs->children; xf; xf = xf->next) {
        if (!Is(xf, "xf")) continue;
        int64_t id = 0;
        ReadInt(Attr(xf, "numFmtId"), id);
        const auto code = codes.find(id);
        styles.push_back(KindOfFormat(static_cast<int>(std::clamp<int64_t>(id, -1, 1000)),
                                      code == codes.end() ? std::string() : code->second));
      }
    });
  }

  if (!zip.Read(target, bytes)) ThrowSheetError(gbkPath, "不能读取工作表");
  const TXml ws(bytes);
  if (!ws.Root()) ThrowSheetError(gbkPath, "工作表已损坏");
  sheet_ = std::make_unique<TCellGrid>();
  int lastRow = 0;
  ForEach(ws.Root(), "row", [&](xmlNode* rowNode) {
    int64_t r = 0;
    const int row = ReadInt(Attr(rowNode, "r"), r) && r >= 1 && r <= kMaxRows ? static_cast<int>(r) : lastRow + 1;
    if (row > kMaxRows) return;
    lastRow = row;
    int lastCol = 0;
    for (xmlNode* c = rowNode->children; c; c = c->next) {
      if (!Is(c, "c")) continue;
      int cellRow = row, col = lastCol + 1;
      const std::string ref = Attr(c, "r");
      if (!ref.empty() && !ReadRef(ref, cellRow, col)) continue;
      if (col > kMaxCols) continue;
      lastCol = col;
      const std::string type = Attr(c, "t");
      const std::string v = Content(Child(c, "v"));
      std::string text;
      if (type == "s") {
        int64_t k = 0;
        if (ReadInt(v, k) && k >= 0 && static_cast<uint64_t>(k) < shared.size()) text = shared[static_cast<size_t>(k)];
      } else if (type == "inlineStr") {
        text = ItemText(Child(c, "is"));
      } else if (type == "str") {
        text = v;
      } else if (type == "b") {
        text = v == "1" || v == "true" ? "1" : "0";
      } else if (type == "e") {
        text.clear();
      } else {
        int64_t s = 0;
        const TDateKind kind = ReadInt(Attr(c, "s"), s) && s >= 0 && static_cast<uint64_t>(s) < styles.size()
                                   ? styles[static_cast<size_t>(s)]
                                   : TDateKind::None;
        double d = 0;
        std::string shown;
        if (type == "d" && IsoCellText(v, kind, shown)) sheet_->Put(cellRow, col, shown);
        else if (type != "d" && ReadDouble(v, d)) sheet_->Put(cellRow, col, NumberCellText(d, kind, date1904));
        else sheet_->Put(cellRow, col, Utf8ToGbk(v));
        continue;
      }
      sheet_->Put(cellRow, col, Utf8ToGbk(text));
    }
  });
}

TXlsxWorkbook::~TXlsxWorkbook() = default;

const TSheetSource& TXlsxWorkbook::Sheet() const {
  static const TCellGrid kNone;
  return sheet_ ? *sheet_ : kNone;
}

void TXlsxWorkbook::Close() { sheet_.reset(); }

std::unique_ptr<TWorkbookReader> OpenWorkbook(const std::string& gbkPath) {
  char head[4] = {};
  std::FILE* f = std::fopen(GbkToUtf8(gbkPath).c_str(), "rb");
  const size_t got = f ? std::fread(head, 1, sizeof head, f) : 0;
  if (f) std::fclose(f);
  if (got == 4 && std::memcmp(head, "PK\x03\x04", 4) == 0) return std::make_unique<TXlsxWorkbook>(gbkPath);
  return std::make_unique<TXlsWorkbook>(gbkPath);
}

}  // namespace quillo
