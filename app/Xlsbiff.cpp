// BIFF8 records of the workbook stream: every record is a type and a length
// (16 bits each) and its bytes. No length or offset in the file is trusted:
// records end at the stream's end, fields are read only inside their record,
// and the worksheet's offset is checked against the stream.
#include "app/Xlsbiff.h"

#include <glib.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/Sheetcells.h"
#include "platform/text.h"

namespace quillo {

namespace {

constexpr size_t kMaxStream = size_t{256} << 20;  // bytes of the workbook stream read at most
constexpr int kMaxRows = 65536, kMaxCols = 256;    // the format's largest sheet

enum : uint16_t {
  kFormula = 0x0006, kEof = 0x000A, kDateMode = 0x0022, kWindow1 = 0x003D, kBoundSheet = 0x0085,
  kMulRk = 0x00BD, kXf = 0x00E0, kNumber = 0x0203, kBoolErr = 0x0205, kString = 0x0207, kRk = 0x027E,
  kFormat = 0x041E, kBof = 0x0809,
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

 private:
  const std::string& s_;
  size_t at_;
};

// A string of the format at p (count, flags, the optional run and extension
// sizes, then 8- or 16-bit characters) as UTF-8; the characters past the
// record's end are dropped. count16: the count has 16 bits, else 8.
std::string UnicodeString(const unsigned char* p, size_t size, bool count16) {
  const size_t head = count16 ? 3 : 2;
  if (size < head) return "";
  const size_t count = count16 ? U16(p) : p[0];
  const unsigned flags = p[head - 1];
  size_t at = head;
  if (flags & 0x08) at += 2;  // formatting runs
  if (flags & 0x04) at += 4;  // phonetic extension
  if (at > size) return "";
  const bool wide = flags & 0x01;
  std::vector<gunichar2> units;
  for (size_t k = 0; k < count && at + (wide ? 2 : 1) <= size; ++k, at += wide ? 2 : 1)
    units.push_back(wide ? U16(p + at) : p[at]);
  if (units.empty()) return "";
  gchar* utf8 = g_utf16_to_utf8(units.data(), static_cast<glong>(units.size()), nullptr, nullptr, nullptr);
  std::string s = utf8 ? utf8 : "";
  g_free(utf8);
  return s;
}

bool ReadStream(const std::string& utf8Path, std::string& out) {
  static const bool booted = (gsf_init(), true);
  (void)booted;
  GError* err = nullptr;
  GsfInput* in = gsf_input_stdio_new(utf8Path.c_str(), &err);
  if (err) g_error_free(err);
  if (!in) return false;
  err = nullptr;
  GsfInfile* ole = gsf_infile_msole_new(in, &err);
  if (err) g_error_free(err);
  g_object_unref(in);
  if (!ole) return false;
  GsfInput* book = gsf_infile_child_by_name(ole, "Workbook");
  bool ok = book != nullptr;
  guint8 buf[65536];
  while (ok) {
    const gsf_off_t left = gsf_input_remaining(book);
    if (left <= 0) break;
    const size_t n = static_cast<size_t>(std::min<gsf_off_t>(left, sizeof buf));
    ok = out.size() + n <= kMaxStream && gsf_input_read(book, n, buf) != nullptr;
    if (ok) out.append(reinterpret_cast<const char*>(buf), n);
  }
  if (book) g_object_unref(book);
  g_object_unref(ole);
  return ok;
}

}  // namespace

bool ReadBiffCells(const std::string& utf8Path, TBiffCells& out) {
  out = TBiffCells();
  std::string stream;
  if (!ReadStream(utf8Path, stream)) return false;

  // The workbook globals: the first BOF (of BIFF8) up to its EOF.
  TRecords globals(stream, 0);
  TRecord r;
  if (!globals.Next(r) || r.type != kBof || r.size < 4 || U16(r.data) != 0x0600) return false;
  std::map<int, std::string> formats;
  std::vector<int> xfFormats;
  struct TSheet {
    uint32_t offset;
    bool worksheet;
    std::string name;
  };
  std::vector<TSheet> sheets;
  size_t activeTab = 0;
  bool date1904 = false;
  while (globals.Next(r) && r.type != kEof) {
    if (r.type == kFormat && r.size >= 2) formats[U16(r.data)] = UnicodeString(r.data + 2, r.size - 2, true);
    else if (r.type == kXf && r.size >= 4) xfFormats.push_back(U16(r.data + 2));
    else if (r.type == kWindow1 && r.size >= 12) activeTab = U16(r.data + 10);
    else if (r.type == kDateMode && r.size >= 2) date1904 = U16(r.data) == 1;
    else if (r.type == kBoundSheet && r.size >= 8)
      sheets.push_back({U32(r.data), r.data[5] == 0, UnicodeString(r.data + 6, r.size - 6, false)});
  }
  if (activeTab >= sheets.size() || !sheets[activeTab].worksheet) return false;
  out.activeSheet = sheets[activeTab].name;

  std::vector<TDateKind> kinds;
  for (int id : xfFormats) {
    const auto code = formats.find(id);
    kinds.push_back(KindOfFormat(id, code == formats.end() ? std::string() : code->second));
  }
  auto put = [&](unsigned row, unsigned col, std::string text) {
    if (row < kMaxRows && col < kMaxCols) out.cells[{static_cast<int>(row) + 1, static_cast<int>(col) + 1}] = std::move(text);
  };
  auto number = [&](unsigned row, unsigned col, unsigned xf, double d) {
    put(row, col, NumberCellText(d, xf < kinds.size() ? kinds[xf] : TDateKind::None, date1904));
  };

  // The active worksheet's substream; BOF and EOF pairs inside it (charts) are skipped.
  TRecords sheet(stream, sheets[activeTab].offset);
  if (!sheet.Next(r) || r.type != kBof) return true;
  int depth = 1;
  bool pendingString = false;  // a formula's text result follows in a STRING record
  unsigned pendingRow = 0, pendingCol = 0;
  while (depth > 0 && sheet.Next(r)) {
    if (r.type == kBof) ++depth;
    else if (r.type == kEof) --depth;
    if (depth != 1) continue;
    const unsigned char* p = r.data;
    if (r.type == kString && pendingString) {
      put(pendingRow, pendingCol, Utf8ToGbk(UnicodeString(p, r.size, true)));
      pendingString = false;
      continue;
    }
    pendingString = false;
    if (r.type == kNumber && r.size >= 14) {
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
        put(row, col, "");
        pendingString = true, pendingRow = row, pendingCol = col;
      } else {
        // 1: a boolean, 2: an error, 3: an empty text.
        put(row, col, p[6] == 1 ? (p[8] ? "1" : "0") : "");
      }
    }
  }
  return true;
}

}  // namespace quillo
