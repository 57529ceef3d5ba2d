// .xlsx workbooks for the spreadsheet conversion: the zip archive through
// libgsf; its parts found through the package's relationships (_rels/.rels
// names the workbook part, the workbook part's own relationships its sheets,
// styles and shared strings); the small parts (workbook, relationships,
// styles) read as trees with libxml2, the shared strings and the worksheet
// as streams, keeping only the cells' texts, so that memory follows the
// cells and not the XML. Sizes and counts in the file are not trusted:
// parts are read up to a bound, cell references are checked against the
// largest sheet the format allows, and indices into the shared strings and
// styles are checked before use.
#include <glib.h>
#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "sheets/Sheetcells.h"
#include "platform/base/regularfile.h"
#include "sheets/Sheetparts.h"
#include "sheets/Xlsconvert.h"
#include "platform/data/dataset.h"
#include "platform/base/datetime.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

constexpr size_t kMaxPart = size_t{256} << 20;  // bytes of one small part read at most
constexpr size_t kMaxRatio = 1032;               // deflate's largest expansion
constexpr int kMaxRows = 1048576, kMaxCols = 16384;  // the format's largest sheet

// A part that cannot be read whole for want of memory.
struct TNoMemory {};

// ---------------------------------------------------------------- the zip archive

struct TZip {
  GsfInfile* zip = nullptr;
  size_t limit = 0;  // bytes of one member read at most
  explicit TZip(const std::string& utf8Path) {
    InitGsf();
    GError* err = nullptr;
    GsfInput* in = gsf_input_stdio_new(utf8Path.c_str(), &err);
    if (err) g_error_free(err);
    if (!in) return;
    // Deflate makes at most 1032 bytes of one: no member inflates past that
    // many times the whole file.
    const gsf_off_t size = gsf_input_size(in);
    limit = static_cast<size_t>(std::max<gsf_off_t>(size, 0)) * kMaxRatio;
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

  // A member by its part name ("xl/workbook.xml", names in any case); null
  // when missing or stating more bytes than its compressed ones can make.
  GsfInput* Open(const std::string& path, size_t bound) const {
    GsfInput* m = path.empty() ? nullptr : MemberByPath(zip, path);
    if (m && gsf_input_size(m) > static_cast<gsf_off_t>(std::min(limit, bound))) {
      g_object_unref(m);
      return nullptr;
    }
    return m;
  }
  // A small part whole; false when missing, damaged or too large.
  bool Read(const std::string& path, std::string& out) const {
    out.clear();
    GsfInput* m = Open(path, kMaxPart);
    const bool ok = m && ReadAll(m, std::min(limit, kMaxPart), out);
    if (m) g_object_unref(m);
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

bool SameNs(const xmlNs* a, const xmlNs* b) {
  const xmlChar* x = a ? a->href : nullptr;
  const xmlChar* y = b ? b->href : nullptr;
  return x == y || (x && y && xmlStrcmp(x, y) == 0);
}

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

// Every element below n of the name in the namespace of the part's root
// element, in document order (iteratively: deep documents do not exhaust
// the stack). Extensions in other namespaces (x14:workbookPr in extLst) are
// passed over.
template <typename F>
void ForEach(xmlNode* n, const char* name, F f) {
  const xmlNs* ns = n ? n->ns : nullptr;
  std::vector<xmlNode*> stack;
  if (n) stack.push_back(n);
  while (!stack.empty()) {
    xmlNode* k = stack.back();
    stack.pop_back();
    if (Is(k, name) && SameNs(k->ns, ns)) {
      f(k);
      continue;
    }
    std::vector<xmlNode*> children;
    for (xmlNode* c = k->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE) children.push_back(c);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

// A part's nodes one by one as libxml2's reader passes them, never the
// whole tree.
class TXmlStream {
 public:
  enum TEnd { Done, Damaged };

  TXmlStream(GsfInput* in, size_t limit) : in_(in), limit_(limit) {
    xmlResetLastError();
    r_ = xmlReaderForIO(&TXmlStream::Feed, nullptr, this, "part.xml", nullptr,
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  }
  ~TXmlStream() {
    if (r_) xmlFreeTextReader(r_);
  }
  TXmlStream(const TXmlStream&) = delete;
  TXmlStream& operator=(const TXmlStream&) = delete;

  // f(type, local name, whether it is in the root's namespace) for every
  // node; Damaged when the part ends in an error. Raises TNoMemory when
  // libxml2 runs out of memory.
  template <typename F>
  TEnd Walk(F f) {
    std::string rootNs;
    bool haveRoot = false;
    for (;;) {
      if (!r_) return Damaged;
      const int got = xmlTextReaderRead(r_);
      if (got == 0) return Done;
      if (got < 0) {
        const xmlError* e = xmlGetLastError();
        if (e && e->code == XML_ERR_NO_MEMORY) throw TNoMemory();
        return Damaged;
      }
      const int type = xmlTextReaderNodeType(r_);
      const xmlChar* uri = xmlTextReaderConstNamespaceUri(r_);
      const std::string ns = uri ? reinterpret_cast<const char*>(uri) : "";
      if (type == XML_READER_TYPE_ELEMENT && !haveRoot) rootNs = ns, haveRoot = true;
      const xmlChar* name = xmlTextReaderConstLocalName(r_);
      f(type, name ? reinterpret_cast<const char*>(name) : "", ns == rootNs);
    }
  }
  bool Empty() const { return xmlTextReaderIsEmptyElement(r_) == 1; }
  std::string Attr(const char* name) const {
    xmlChar* v = xmlTextReaderGetAttribute(r_, BAD_CAST name);
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
  }
  void AppendValue(std::string& to) const {
    if (const xmlChar* v = xmlTextReaderConstValue(r_)) to += reinterpret_cast<const char*>(v);
  }

 private:
  static int Feed(void* self, char* buf, int len) {
    auto* s = static_cast<TXmlStream*>(self);
    const gsf_off_t left = gsf_input_remaining(s->in_);
    if (left <= 0 || len <= 0) return 0;
    const size_t n = static_cast<size_t>(std::min<gsf_off_t>(left, len));
    if (s->fed_ + n > s->limit_ || !gsf_input_read(s->in_, n, reinterpret_cast<guint8*>(buf))) return -1;
    s->fed_ += n;
    return static_cast<int>(n);
  }

  GsfInput* in_;
  size_t limit_, fed_ = 0;
  xmlTextReaderPtr r_ = nullptr;
};

bool IsText(int type) {
  return type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA || type == XML_READER_TYPE_WHITESPACE ||
         type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 unit of an escape "_xHHHH_" at i, or -1.
int EscapeAt(const std::string& s, size_t i) {
  if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
  int u = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    const int d = HexDigit(s[k]);
    if (d < 0) return -1;
    u = u * 16 + d;
  }
  return u;
}

// Texts of the format escape characters XML cannot hold, and the escape's
// own underscore, as "_xHHHH_" (UTF-16 units: a pair of them for a
// character past U+FFFF; "_x005F_" is "_").
std::string Unescape(std::string s) {
  if (s.find("_x") == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    int u = EscapeAt(s, i);
    if (u < 0) {
      out += s[i++];
      continue;
    }
    i += 7;
    gunichar c = static_cast<gunichar>(u);
    if (u >= 0xD800 && u <= 0xDBFF) {
      const int low = EscapeAt(s, i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((static_cast<gunichar>(u) - 0xD800) << 10) + (static_cast<gunichar>(low) - 0xDC00);
        i += 7;
      } else {
        c = 0xFFFD;
      }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c == 0) continue;  // no text holds NUL
    char utf8[8];
    out.append(utf8, static_cast<size_t>(g_unichar_to_utf8(c, utf8)));
  }
  return out;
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

// ---------------------------------------------------------------- package relationships

// The folder of a part name ("xl/" of "xl/workbook.xml", "" at the top).
std::string Folder(const std::string& part) {
  const size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship's target (a relative reference, maybe "%XX"-escaped) as a
// part name, from the folder of its source part; "" when it leaves the package.
std::string ResolveTarget(const std::string& folder, const std::string& target) {
  std::string t;
  for (size_t i = 0; i < target.size(); ++i) {
    if (target[i] == '#') break;
    if (target[i] == '%' && i + 2 < target.size() && HexDigit(target[i + 1]) >= 0 && HexDigit(target[i + 2]) >= 0) {
      t += static_cast<char>(HexDigit(target[i + 1]) * 16 + HexDigit(target[i + 2]));
      i += 2;
    } else {
      t += target[i] == '\\' ? '/' : target[i];
    }
  }
  const std::string path = !t.empty() && t[0] == '/' ? t : folder + t;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return "";
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

struct TRelation {
  std::string id, type, target;  // target: a part name
};

// The relationships of a part ("" for the package itself); false when it
// has no relationships part.
bool ReadRelations(const TZip& zip, const std::string& part, std::vector<TRelation>& out) {
  out.clear();
  const std::string folder = Folder(part);
  std::string bytes;
  if (!zip.Read(folder + "_rels/" + part.substr(folder.size()) + ".rels", bytes)) return false;
  const TXml rels(bytes);
  if (!rels.Root()) return false;
  ForEach(rels.Root(), "Relationship", [&](xmlNode* r) {
    if (Attr(r, "TargetMode") == "External") return;
    out.push_back({Attr(r, "Id"), Attr(r, "Type"), ResolveTarget(folder, Attr(r, "Target"))});
  });
  return true;
}

// The target of the first relationship of a type (its last word:
// "officeDocument", "styles"; transitional and strict types alike).
std::string TargetOfType(const std::vector<TRelation>& rels, const std::string& word) {
  for (const TRelation& r : rels) {
    const std::string& t = r.type;
    if (t.size() > word.size() && t.compare(t.size() - word.size(), word.size(), word) == 0 &&
        t[t.size() - word.size() - 1] == '/')
      return r.target;
  }
  return "";
}

// ---------------------------------------------------------------- the parts

// The shared strings, each kept once in the grid in their order; a damaged
// part keeps those read before the damage.
void ReadSharedStrings(const TZip& zip, const std::string& part, TCellGrid& grid) {
  GsfInput* m = zip.Open(part, SIZE_MAX);
  if (!m) return;
  struct TUnref {
    GsfInput* m;
    ~TUnref() { g_object_unref(m); }
  } unref{m};
  TXmlStream x(m, zip.limit);
  std::string text;
  int inItem = 0, phonetic = 0;
  bool inText = false;
  x.Walk([&](int type, const char* name, bool main) {
    if (type == XML_READER_TYPE_ELEMENT && main) {
      const bool empty = x.Empty();
      if (std::strcmp(name, "si") == 0) {
        text.clear();
        if (empty) grid.Keep("");
        else inItem = 1;
      } else if (std::strcmp(name, "rPh") == 0 && !empty) {
        ++phonetic;  // phonetic runs are no part of the text
      } else if (std::strcmp(name, "t") == 0 && inItem && !phonetic && !empty) {
        inText = true;
      }
    } else if (type == XML_READER_TYPE_END_ELEMENT && main) {
      if (std::strcmp(name, "t") == 0) inText = false;
      else if (std::strcmp(name, "rPh") == 0 && phonetic > 0) --phonetic;
      else if (std::strcmp(name, "si") == 0 && inItem) grid.Keep(Utf8ToGbk(Unescape(text))), inItem = 0;
    } else if (inText && IsText(type)) {
      x.AppendValue(text);
    }
  });
}

// The cells of a worksheet part into the grid; false when the part is damaged.
bool ReadWorksheet(GsfInput* m, size_t limit, const std::vector<TDateKind>& styles, bool date1904,
                   TCellGrid& grid) {
  TXmlStream x(m, limit);
  int row = 0, lastRow = 0, lastCol = 0;
  bool inCell = false, inInline = false;
  int phonetic = 0;
  std::string* collect = nullptr;  // the value or the inline text being read
  std::string ref, cellType, style, value, inline_;

  auto emit = [&] {
    int cellRow = row, col = lastCol + 1;
    if (!ref.empty() && !ReadRef(ref, cellRow, col)) return;
    if (col > kMaxCols || cellRow < 1) return;
    lastCol = col;
    const std::string& v = value;
    if (cellType == "s") {
      int64_t k = 0;
      if (ReadInt(v, k) && k >= 0 && static_cast<uint64_t>(k) < grid.KeptCount())
        grid.PutKept(cellRow, col, static_cast<size_t>(k));
    } else if (cellType == "inlineStr") {
      grid.Put(cellRow, col, Utf8ToGbk(Unescape(inline_)));
    } else if (cellType == "str") {
      grid.Put(cellRow, col, Utf8ToGbk(Unescape(v)));
    } else if (cellType == "b") {
      grid.Put(cellRow, col, v == "1" || v == "true" ? "1" : "0");
    } else if (cellType != "e") {
      int64_t s = 0;
      const TDateKind kind = ReadInt(style, s) && s >= 0 && static_cast<uint64_t>(s) < styles.size()
                                 ? styles[static_cast<size_t>(s)]
                                 : TDateKind::None;
      double d = 0;
      std::string shown;
      if (cellType == "d" && IsoCellText(v, kind, shown)) grid.Put(cellRow, col, shown);
      else if (cellType != "d" && ReadDouble(v, d)) grid.Put(cellRow, col, NumberCellText(d, kind, date1904));
      else grid.Put(cellRow, col, Utf8ToGbk(v));
    }
  };

  const TXmlStream::TEnd end = x.Walk([&](int type, const char* name, bool main) {
    if (type == XML_READER_TYPE_ELEMENT && main) {
      const bool empty = x.Empty();
      if (std::strcmp(name, "row") == 0) {
        int64_t r = 0;
        row = ReadInt(x.Attr("r"), r) && r >= 1 && r <= kMaxRows ? static_cast<int>(r) : lastRow + 1;
        lastRow = row;
        lastCol = 0;
      } else if (std::strcmp(name, "c") == 0 && row >= 1 && row <= kMaxRows) {
        ref = x.Attr("r");
        cellType = x.Attr("t");
        style = x.Attr("s");
        value.clear();
        inline_.clear();
        inInline = false;
        phonetic = 0;
        collect = nullptr;
        inCell = !empty;
        if (empty) emit();
      } else if (!inCell || empty) {
      } else if (std::strcmp(name, "v") == 0) {
        collect = &value;
      } else if (std::strcmp(name, "is") == 0) {
        inInline = true;
      } else if (std::strcmp(name, "rPh") == 0) {
        ++phonetic;
      } else if (std::strcmp(name, "t") == 0 && inInline && !phonetic) {
        collect = &inline_;
      }
    } else if (type == XML_READER_TYPE_END_ELEMENT && main) {
      if (std::strcmp(name, "v") == 0 || std::strcmp(name, "t") == 0) collect = nullptr;
      else if (std::strcmp(name, "rPh") == 0 && phonetic > 0) --phonetic;
      else if (std::strcmp(name, "is") == 0) inInline = false;
      else if (std::strcmp(name, "c") == 0 && inCell) emit(), inCell = false, collect = nullptr;
    } else if (collect && IsText(type)) {
      x.AppendValue(*collect);
    }
  });
  return end == TXmlStream::Done;
}

}  // namespace

TXlsxWorkbook::TXlsxWorkbook(const std::string& gbkPath) {
  try {
    Load(gbkPath);
  } catch (const std::bad_alloc&) {
    sheet_.reset();
    ThrowSheetError(gbkPath, "内存不足");
  } catch (const TNoMemory&) {
    sheet_.reset();
    ThrowSheetError(gbkPath, "内存不足");
  }
}

void TXlsxWorkbook::Load(const std::string& gbkPath) {
  const TZip zip(GbkToUtf8(gbkPath));
  if (!zip.zip) ThrowSheetError(gbkPath, "不是有效的Excel文件");
  std::string bytes;

  // The workbook part: the package's main document.
  std::vector<TRelation> rels;
  std::string workbook = ReadRelations(zip, "", rels) ? TargetOfType(rels, "officeDocument") : "";
  if (workbook.empty()) workbook = "xl/workbook.xml";

  // The sheets in order, the active one, the dates' base year.
  if (!zip.Read(workbook, bytes)) ThrowSheetError(gbkPath, "不是有效的Excel文件");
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
  sheetName_ = Utf8ToGbk(Unescape(sheets[active].name));

  // The active sheet's, the styles' and the shared strings' parts through
  // the workbook's relationships; a workbook without them has them under
  // their usual names.
  const std::string folder = Folder(workbook);
  std::string target, stylesPart, stringsPart;
  if (ReadRelations(zip, workbook, rels)) {
    for (const TRelation& r : rels)
      if (r.id == sheets[active].rid) target = r.target;
    stylesPart = TargetOfType(rels, "styles");
    stringsPart = TargetOfType(rels, "sharedStrings");
  } else {
    stylesPart = folder + "styles.xml";
    stringsPart = folder + "sharedStrings.xml";
  }
  if (target.empty()) target = folder + "worksheets/sheet" + std::to_string(active + 1) + ".xml";

  // The date kind of every cell style.
  std::vector<TDateKind> styles;
  if (zip.Read(stylesPart, bytes)) {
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
  bytes = std::string();

  auto grid = std::make_unique<TCellGrid>();
  ReadSharedStrings(zip, stringsPart, *grid);
  GsfInput* ws = zip.Open(target, SIZE_MAX);
  if (!ws) ThrowSheetError(gbkPath, "不能读取工作表");
  struct TUnref {
    GsfInput* m;
    ~TUnref() { g_object_unref(m); }
  } unref{ws};
  if (!ReadWorksheet(ws, zip.limit, styles, date1904, *grid)) ThrowSheetError(gbkPath, "工作表已损坏");
  sheet_ = std::move(grid);
}

TXlsxWorkbook::~TXlsxWorkbook() = default;

const TSheetSource& TXlsxWorkbook::Sheet() const {
  static const TCellGrid kNone;
  return sheet_ ? *sheet_ : kNone;
}

void TXlsxWorkbook::Close() { sheet_.reset(); }

std::unique_ptr<TWorkbookReader> OpenWorkbook(const std::string& gbkPath) {
  char head[4] = {};
  std::FILE* f = OpenRegularFile(GbkToUtf8(gbkPath));  // not a FIFO or device, never waited on
  const size_t got = f ? std::fread(head, 1, sizeof head, f) : 0;
  if (f) std::fclose(f);
  if (got == 4 && std::memcmp(head, "PK\x03\x04", 4) == 0) return std::make_unique<TXlsxWorkbook>(gbkPath);
  return std::make_unique<TXlsWorkbook>(gbkPath);
}

}  // namespace quillo
