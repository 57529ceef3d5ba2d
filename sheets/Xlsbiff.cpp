// BIFF8 (and BIFF5) records of the workbook stream: every record is a type and a length
// (16 bits each) and its bytes. No length, count or offset in the file is
// trusted: the stream is read up to the file's size, records end at the
// stream's end, fields are read only inside their record (or the CONTINUE
// records that carry it on), string counts stop at the data's end, shared
// string indices are checked, cells lie inside the format's 65536 rows and
// 256 columns, and the worksheet's offset is checked against the stream.
#include "sheets/Xlsbiff.h"

#include <glib.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-input-stdio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "sheets/Sheetcells.h"
#include "sheets/Sheetparts.h"
#include "sheets/Xlsdecrypt.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

constexpr size_t kMaxStream = size_t{256} << 20;  // bytes of the workbook stream read at most
constexpr int kMaxRows = 65536, kMaxCols = 256;    // the format's largest sheet

enum : uint16_t {
  kFormula = 0x0006, kEof = 0x000A, kDateMode = 0x0022, kFilePass = 0x002F, kFont = 0x0031, kContinue = 0x003C,
  kWindow1 = 0x003D, kCodePage = 0x0042, kBoundSheet = 0x0085, kMulRk = 0x00BD, kRString = 0x00D6, kXf = 0x00E0,
  kSst = 0x00FC, kLabelSst = 0x00FD, kNumber = 0x0203, kLabel = 0x0204, kBoolErr = 0x0205,
  kString = 0x0207, kArray = 0x0221, kTable = 0x0236, kRk = 0x027E, kFormat = 0x041E, kShrFmla = 0x04BC,
  kBof = 0x0809,
};

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) { return U16(p) | (static_cast<uint32_t>(U16(p + 2)) << 16); }
double F64(const unsigned char* p) {
  uint64_t bits = 0;
  for (int k = 7; k >= 0; --k) bits = (bits << 8) | p[k];
  double d = 0;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// An RK number: a 30-bit integer or the high 30 bits of a double, maybe /100.
double RkValue(uint32_t rk) {
  double d = 0;
  if (rk & 2) {
    d = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&d, &bits, sizeof d);
  }
  return rk & 1 ? d / 100 : d;
}

struct TRecord {
  uint16_t type = 0;
  const unsigned char* data = nullptr;
  size_t size = 0;
};

// The records from offset at, in order.
class TRecords {
 public:
  TRecords(const std::string& stream, size_t at) : s_(stream), at_(at) {}
  bool Next(TRecord& r) {
    if (at_ > s_.size() || s_.size() - at_ < 4) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(s_.data()) + at_;
    r.type = U16(p);
    r.size = U16(p + 2);
    if (s_.size() - at_ - 4 < r.size) return false;
    r.data = p + 4;
    at_ += 4 + r.size;
    return true;
  }
  // The type of the next record; 0 at the end.
  uint16_t PeekType() const {
    if (at_ > s_.size() || s_.size() - at_ < 4) return 0;
    return U16(reinterpret_cast<const unsigned char*>(s_.data()) + at_);
  }
  size_t At() const { return at_; }

 private:
  const std::string& s_;
  size_t at_;
};

// The bytes of a record and of the CONTINUE records after it, read in order.
// Characters of a string that go on in the next record start it with a new
// flags byte (their width may change there); every other field runs on
// without a break.
class TPieces {
 public:
  void Add(const unsigned char* p, size_t n) { pieces_.push_back({p, n}); }

  bool Byte(unsigned char& b) {
    while (piece_ < pieces_.size() && at_ >= pieces_[piece_].second) ++piece_, at_ = 0;
    if (piece_ >= pieces_.size()) return false;
    b = pieces_[piece_].first[at_++];
    return true;
  }
  bool Skip(uint64_t n) {
    while (n > 0) {
      while (piece_ < pieces_.size() && at_ >= pieces_[piece_].second) ++piece_, at_ = 0;
      if (piece_ >= pieces_.size()) return false;
      const size_t step = static_cast<size_t>(std::min<uint64_t>(n, pieces_[piece_].second - at_));
      at_ += step;
      n -= step;
    }
    return true;
  }

  // A string of the format (its character count of 16 or 8 bits, flags, the
  // optional formatting run count and phonetic size, the 8- or 16-bit
  // characters, the runs, the phonetic data) as UTF-8. False when not even
  // its head is there; characters past the data are dropped.
  bool String(bool count16, std::string& utf8) {
    utf8.clear();
    unsigned char lo = 0, hi = 0, flags = 0;
    if (!Byte(lo) || (count16 && !Byte(hi)) || !Byte(flags)) return false;
    const size_t count = static_cast<size_t>(lo | (hi << 8));
    uint64_t runs = 0, extension = 0;
    if (flags & 0x08) runs = Number(2);
    if (flags & 0x04) extension = Number(4);
    bool wide = flags & 0x01;
    std::vector<gunichar2> units;
    for (size_t k = 0; k < count; ++k) {
      if (piece_ < pieces_.size() && at_ >= pieces_[piece_].second) {
        // The characters go on in the next record, after its flags byte.
        ++piece_, at_ = 0;
        unsigned char again = 0;
        if (!Byte(again)) break;
        wide = again & 0x01;
      }
      unsigned char a = 0, b = 0;
      if (!Byte(a) || (wide && !Byte(b))) break;
      units.push_back(static_cast<gunichar2>(a | (b << 8)));
    }
    Skip(4 * runs + extension);
    if (units.empty()) return true;
    gchar* text = g_utf16_to_utf8(units.data(), static_cast<glong>(units.size()), nullptr, nullptr, nullptr);
    utf8 = text ? text : "";
    g_free(text);
    return true;
  }

 private:
  uint64_t Number(int bytes) {
    uint64_t v = 0;
    unsigned char b = 0;
    for (int k = 0; k < bytes && Byte(b); ++k) v |= static_cast<uint64_t>(b) << (8 * k);
    return v;
  }

  std::vector<std::pair<const unsigned char*, size_t>> pieces_;
  size_t piece_ = 0, at_ = 0;
};

// The string of one record's bytes (a field that does not go on in CONTINUE
// records).
std::string RecordString(const unsigned char* p, size_t size, bool count16) {
  TPieces one;
  one.Add(p, size);
  std::string s;
  one.String(count16, s);
  return s;
}

// A BIFF5 string of one record's bytes: its count (16 or 8 bits), then bytes
// in the workbook's code page, as UTF-8; bytes the code page does not read
// are taken as Latin-1.
std::string CodePageString(const unsigned char* p, size_t size, bool count16, unsigned codePage) {
  const size_t head = count16 ? 2 : 1;
  if (size < head) return "";
  const size_t n = std::min<size_t>(count16 ? U16(p) : p[0], size - head);
  const char* bytes = reinterpret_cast<const char*>(p + head);
  const std::string charset = codePage == 0 || codePage == 1200 || codePage == 32769 ? "CP1252"
                              : codePage == 10000                                   ? "MACINTOSH"
                                                                                    : "CP" + std::to_string(codePage);
  gchar* utf8 = g_convert(bytes, static_cast<gssize>(n), "UTF-8", charset.c_str(), nullptr, nullptr, nullptr);
  if (!utf8) utf8 = g_convert(bytes, static_cast<gssize>(n), "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
  std::string s = utf8 ? utf8 : "";
  g_free(utf8);
  return s;
}

// The code page of a font's character set (the FONT record's), 0 for the
// ANSI, default, symbol and OEM sets, which follow the workbook's.
unsigned CharsetCodePage(unsigned charset) {
  switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
  }
}

// The workbook stream ("Workbook" of BIFF8, "Book" of BIFF5, in any case),
// at most as long as the file (a compound file stores its streams
// uncompressed) and kMaxStream.
bool ReadStream(const std::string& utf8Path, std::string& out) {
  InitGsf();
  GError* err = nullptr;
  GsfInput* in = gsf_input_stdio_new(utf8Path.c_str(), &err);
  if (err) g_error_free(err);
  if (!in) return false;
  const gsf_off_t fileSize = gsf_input_size(in);
  err = nullptr;
  GsfInfile* ole = gsf_infile_msole_new(in, &err);
  if (err) g_error_free(err);
  g_object_unref(in);
  if (!ole) return false;
  GsfInput* book = ChildNoCase(ole, "Workbook");
  if (!book) book = ChildNoCase(ole, "Book");
  const size_t limit = static_cast<size_t>(std::clamp<gsf_off_t>(fileSize, 0, static_cast<gsf_off_t>(kMaxStream)));
  const bool ok = book && ReadAll(book, limit, out);
  if (book) g_object_unref(book);
  g_object_unref(ole);
  return ok;
}

}  // namespace

TBiffResult ReadBiffSheet(const std::string& utf8Path, TCellGrid& cells, std::string& sheetName) {
  cells = TCellGrid();
  sheetName.clear();
  std::string stream;
  if (!ReadStream(utf8Path, stream)) return TBiffResult::NotWorkbook;

  // The workbook globals: the first BOF (of BIFF8) up to its EOF.
  TRecords globals(stream, 0);
  TRecord r;
  if (!globals.Next(r) || r.type != kBof || r.size < 4 || (U16(r.data) != 0x0600 && U16(r.data) != 0x0500))
    return TBiffResult::NotWorkbook;
  // BIFF5 strings are bytes in the workbook's code page, BIFF8 ones Unicode.
  const bool biff8 = U16(r.data) == 0x0600;
  unsigned codePage = 1252;
  auto string = [&](const unsigned char* p, size_t size, bool count16) {
    return biff8 ? RecordString(p, size, count16) : CodePageString(p, size, count16, codePage);
  };
  std::map<int, std::string> formats;
  std::vector<int> xfFormats, xfFonts;
  std::vector<unsigned> fontCharsets;
  struct TSheet {
    uint32_t offset;
    bool worksheet;
    std::string name;
  };
  std::vector<TSheet> sheets;
  size_t activeTab = 0;
  bool date1904 = false, sawEof = false;
  TPieces sst;
  uint16_t last = 0;  // the type of the record before, for CONTINUE
  while (globals.Next(r)) {
    if (r.type == kEof) {
      sawEof = true;
      break;
    }
    if (r.type == kFilePass) {
      // Protected against changes only (Excel's default password) is read;
      // a password of its own keeps the workbook closed.
      if (!biff8 || !DecryptWorkbookStream(stream, globals.At() - r.size - 4)) return TBiffResult::Protected;
      continue;
    }
    if (r.type == kContinue) {
      if (last == kSst) sst.Add(r.data, r.size);
      continue;  // last stays: SST, CONTINUE, CONTINUE ...
    }
    last = r.type;
    if (r.type == kCodePage && r.size >= 2) codePage = U16(r.data);
    else if (r.type == kFormat && r.size >= 2) formats[U16(r.data)] = string(r.data + 2, r.size - 2, biff8);
    else if (r.type == kXf && r.size >= 4) xfFormats.push_back(U16(r.data + 2)), xfFonts.push_back(U16(r.data));
    else if (r.type == kFont && r.size >= 13) fontCharsets.push_back(r.data[12]);
    else if (r.type == kWindow1 && r.size >= 12) activeTab = U16(r.data + 10);
    else if (r.type == kDateMode && r.size >= 2) date1904 = U16(r.data) == 1;
    else if (r.type == kBoundSheet && r.size >= 8)
      sheets.push_back({U32(r.data), r.data[5] == 0, string(r.data + 6, r.size - 6, false)});
    else if (r.type == kSst) sst.Add(r.data, r.size);
  }
  if (!sawEof) return TBiffResult::NotWorkbook;
  if (activeTab >= sheets.size() || !sheets[activeTab].worksheet) {
    activeTab = 0;
    while (activeTab < sheets.size() && !sheets[activeTab].worksheet) ++activeTab;
    if (activeTab == sheets.size()) return TBiffResult::NoWorksheet;
  }
  sheetName = sheets[activeTab].name;

  // The shared strings: their total and distinct counts, then the strings.
  std::vector<std::string> shared;
  std::string text;
  if (sst.Skip(8))
    while (sst.String(true, text)) shared.push_back(text);

  std::vector<TDateKind> kinds;
  for (int id : xfFormats) {
    const auto code = formats.find(id);
    kinds.push_back(KindOfFormat(id, code == formats.end() ? std::string() : code->second));
  }
  // Cells outside the format's largest sheet are damage and left out.
  auto put = [&](unsigned row, unsigned col, std::string gbk) {
    if (row < kMaxRows && col < kMaxCols) cells.Put(static_cast<int>(row) + 1, static_cast<int>(col) + 1, std::move(gbk));
  };
  auto number = [&](unsigned row, unsigned col, unsigned xf, double d) {
    put(row, col, NumberCellText(d, xf < kinds.size() ? kinds[xf] : TDateKind::None, date1904));
  };
  // A BIFF5 LABEL's bytes are in the code page of its font's character set
  // (a Chinese font's text is GBK in a workbook of Western code page), or
  // else the workbook's, as LibreOffice reads them; RSTRING's follow the
  // workbook's. Font 4 is never stored: index 5 is the fifth font.
  auto cellString = [&](uint16_t type, unsigned xf, const unsigned char* p, size_t size) {
    if (biff8) return RecordString(p, size, true);
    if (type != kLabel) return CodePageString(p, size, true, codePage);
    unsigned font = xf < xfFonts.size() ? static_cast<unsigned>(xfFonts[xf]) : 0;
    if (font >= 4) --font;
    const unsigned own = font < fontCharsets.size() ? CharsetCodePage(fontCharsets[font]) : 0;
    return CodePageString(p, size, true, own ? own : codePage);
  };

  // The active worksheet's substream; BOF and EOF pairs inside it (charts) are skipped.
  TRecords sheet(stream, sheets[activeTab].offset);
  if (!sheet.Next(r) || r.type != kBof) return TBiffResult::NoWorksheet;
  int depth = 1;
  bool pendingString = false;  // a formula's text result follows in a STRING record
  unsigned pendingRow = 0, pendingCol = 0;
  while (depth > 0 && sheet.Next(r)) {
    if (r.type == kBof) ++depth;
    else if (r.type == kEof) --depth;
    if (depth != 1) continue;
    const unsigned char* p = r.data;
    if (r.type == kString && pendingString) {
      // The text may go on in CONTINUE records.
      TPieces text;
      text.Add(p, r.size);
      while (sheet.PeekType() == kContinue && sheet.Next(r)) text.Add(r.data, r.size);
      std::string utf8;
      if (biff8) text.String(true, utf8);
      else utf8 = CodePageString(p, r.size, true, codePage);
      put(pendingRow, pendingCol, Utf8ToGbk(utf8));
      pendingString = false;
      continue;
    }
    // A shared or array formula's own record comes between its first cell's
    // FORMULA and the STRING holding that cell's text.
    if (r.type == kShrFmla || r.type == kArray || r.type == kTable) continue;
    pendingString = false;
    if (r.type == kLabelSst && r.size >= 10) {
      const uint32_t k = U32(p + 6);
      if (k < shared.size()) put(U16(p), U16(p + 2), Utf8ToGbk(shared[k]));
    } else if ((r.type == kLabel || r.type == kRString) && r.size >= 6) {
      put(U16(p), U16(p + 2), Utf8ToGbk(cellString(r.type, U16(p + 4), p + 6, r.size - 6)));
    } else if (r.type == kNumber && r.size >= 14) {
      number(U16(p), U16(p + 2), U16(p + 4), F64(p + 6));
    } else if (r.type == kRk && r.size >= 10) {
      number(U16(p), U16(p + 2), U16(p + 4), RkValue(U32(p + 6)));
    } else if (r.type == kMulRk && r.size >= 6) {
      const unsigned row = U16(p), first = U16(p + 2);
      for (size_t k = 0; 4 + k * 6 + 6 <= r.size - 2; ++k)
        number(row, first + static_cast<unsigned>(k), U16(p + 4 + k * 6), RkValue(U32(p + 6 + k * 6)));
    } else if (r.type == kBoolErr && r.size >= 8) {
      put(U16(p), U16(p + 2), p[7] ? std::string() : p[6] ? "1" : "0");
    } else if (r.type == kFormula && r.size >= 14) {
      const unsigned row = U16(p), col = U16(p + 2);
      if (U16(p + 12) != 0xFFFF) {
        number(row, col, U16(p + 4), F64(p + 6));
      } else if (p[6] == 0) {
        pendingString = true, pendingRow = row, pendingCol = col;
      } else if (p[6] == 1) {
        put(row, col, p[8] ? "1" : "0");  // a boolean; 2 an error, 3 an empty text
      }
    }
  }
  return TBiffResult::Ok;
}

}  // namespace quillo
