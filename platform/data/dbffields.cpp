// Field values of dBASE records: the SQL type a field is declared as, a
// field's bytes read as a value and a value written into them. Texts are GBK
// in the file and UTF-8 in the database; numbers are written without the
// locale.
#include "platform/data/dbffields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/data/dbengine.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo::dbffields {

namespace {

// Nine digits is the widest field whose every value fits a 32-bit integer: 999999999 is below
// 2147483647, while ten digits could pass it.
bool IsIntField(const TDbfField& f) {
  return (f.type == 'N' || f.type == 'F') && f.decimals == 0 && f.width <= 9;
}

// Wider whole-number fields, up to the 20 characters of a 64-bit integer.
bool IsBigIntField(const TDbfField& f) {
  return (f.type == 'N' || f.type == 'F') && f.decimals == 0 && f.width >= 10 && f.width <= 20;
}

}  // namespace

// The type letter alone picks the declaration, except for N and F, where width and decimals decide
// too. N of width 9 without decimals gives INTEGER(9), width 12 gives BIGINT(12), and width 10
// with 2 decimals gives FLOAT(10,2). A whole-number field wider than 20 also ends up as FLOAT,
// with 0 decimals.
std::string DeclOf(const TDbfField& f) {
  switch (f.type) {
    case 'C': return "VARCHAR(" + IntToStr(f.width) + ")";
    case 'N': case 'F':
      return IsIntField(f)      ? "INTEGER(" + IntToStr(f.width) + ")"
             : IsBigIntField(f) ? "BIGINT(" + IntToStr(f.width) + ")"
                                : "FLOAT(" + IntToStr(f.width) + "," + IntToStr(f.decimals) + ")";
    case 'D': return "DATE";
    case 'L': return "BOOLEAN";
    case 'M': return "MEMO TEXT";
    case 'B': return "BLOB";
    case 'G': return "DBASEOLE BLOB";
    case 'P': return "GRAPHIC BLOB";
    default: return "BYTES BLOB(" + IntToStr(f.width) + ")";
  }
}

namespace {

// Strips spaces and NUL bytes only. A tab or other control character stays and makes the number
// parsers below reject the text.
std::string TrimBoth(std::string s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\0')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
  return s.substr(b, e - b);
}

// True only if the entire text is one integer within 64 bits; out has no meaning otherwise. "12.0"
// fails because parsing stops at the point, and so does a value out of range.
bool WholeInt(const std::string& t, int64_t& out) {
  std::string s = t;
  // std::from_chars does not accept a leading plus sign, so it is dropped first.
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool WholeNumber(const std::string& t, double& out) {
  std::string s = t;
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  if (s.empty()) return false;
  // std::from_chars would also take words such as "inf" and "nan"; letting through only digits,
  // signs, point and exponent keeps them out.
  for (char c : s)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+'))
      return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

}  // namespace

bool IsMemoField(const TDbfField& f) { return f.type == 'M' || f.type == 'B' || f.type == 'G' || f.type == 'P'; }

namespace {

// The memo block a memo field's bytes name (0: none).
uint64_t MemoBlock(const std::string& raw) {
  // The reference is decimal text, so "        12" and "0000000012" both name block 12. Blank,
  // unreadable and negative references all come back as 0.
  const std::string t = TrimBoth(raw);
  int64_t n = 0;
  return WholeInt(t, n) && n > 0 ? static_cast<uint64_t>(n) : 0;
}

}  // namespace

TDbValue Decode(const TDbfField& f, const std::string& record, const TDbtMemo* memo) {
  // A record too short to hold the whole field reads as null, and the substr below relies on this
  // check.
  if (f.offset + f.width > static_cast<int>(record.size())) return TDbValue();
  const std::string raw = record.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.width));
  switch (f.type) {
    case 'C': {
      // Only the padding at the end is removed; leading spaces belong to the text. A field of
      // nothing but padding is null, so an empty text written by Encode reads back as null.
      std::string s = raw;
      while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
      return s.empty() ? TDbValue() : TDbValue::Text(GbkToUtf8(s));
    }
    case 'N': case 'F': {
      const std::string t = TrimBoth(raw);
      int64_t n;
      double d;
      // A whole number without decimals reads digit for digit (a double
      // would change integers past 2^53).
      if (f.decimals == 0 && WholeInt(t, n)) return TDbValue::Int(n);
      // Reached by fields with decimals, and by whole-number fields whose text is no 64-bit
      // integer, such as "1e3" or 20 digits out of range. Blank or unreadable text fails here too
      // and gives null.
      if (WholeNumber(t, d)) return TDbValue::Real(d);
      return TDbValue();
    }
    case 'D': {
      int y = 0, m = 0, d = 0;
      if (raw.size() != 8) return TDbValue();
      // Blank dates leave here as null, and atoi below sees digits only: "20240315" splits into
      // 2024, 3 and 15.
      for (char c : raw)
        if (!std::isdigit(static_cast<unsigned char>(c))) return TDbValue();
      y = std::atoi(raw.substr(0, 4).c_str());
      m = std::atoi(raw.substr(4, 2).c_str());
      d = std::atoi(raw.substr(6, 2).c_str());
      TDateParts p;
      p.Year = y, p.Month = m, p.Day = d;
      TDateTime t;
      if (!TryEncodeDateTime(p, t)) return TDbValue();
      return TDbValue::Text(IsoDate(t));
    }
    case 'L': {
      // Anything but the eight letters tested, including a blank and the '?' that Encode writes
      // for null, reads as null.
      const char c = raw.empty() ? ' ' : raw[0];
      if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return TDbValue::Int(1);
      if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return TDbValue::Int(0);
      return TDbValue();
    }
    case 'M': case 'B': case 'G': case 'P': {
      const uint64_t block = MemoBlock(raw);
      std::string data;
      // The order matters: memo is dereferenced only once it is known to be present and the field
      // names a block. A failed read gives null, not an error.
      if (!memo || block == 0 || !DbtRead(*memo, block, data)) return TDbValue();
      if (f.type != 'M') return TDbValue::Bytes(data);
      // A text memo that holds no text (a picture) reads as its bytes.
      if (data.find('\0') != std::string::npos) return TDbValue::Bytes(data);
      return TDbValue::Text(GbkToUtf8(data));
    }
    default:
      return TDbValue::Bytes(raw);
  }
}

// The GBK text cut to at most n bytes without splitting a character.
std::string CutGbk(const std::string& s, size_t n) {
  // end moves on only over whole characters that fit. With n = 2, a one-byte letter followed by a
  // two-byte character stops at 1, and Fit then pads the missing byte.
  size_t end = 0;
  ForEachGbkChar(s, [&](size_t i, size_t len) {
    if (i + len <= n && end == i) end = i + len;
  });
  return s.substr(0, end);
}

namespace {

// Pads with spaces to exactly width bytes, in front when right is set: "42" in width 5 becomes "
// 42". Longer text is cut by bytes, which could split a GBK character, so Encode runs CutGbk first
// for character fields.
std::string Fit(const std::string& text, int width, bool right) {
  const size_t w = static_cast<size_t>(width);
  if (text.size() >= w) return text.substr(0, w);
  return right ? std::string(w - text.size(), ' ') + text : text + std::string(w - text.size(), ' ');
}

}  // namespace

void ClearDanglingMemos(const std::vector<TDbfField>& fields, const TDbtMemo* memo, std::string& record) {
  std::string data;
  for (const TDbfField& f : fields) {
    if (!IsMemoField(f) || f.offset + f.width > static_cast<int>(record.size())) continue;
    const auto at = static_cast<size_t>(f.offset), width = static_cast<size_t>(f.width);
    const uint64_t block = MemoBlock(record.substr(at, width));
    // Blanks a reference whose block cannot be read, or any nonzero reference when there is no
    // memo file. The replacement has the same width, so the offsets of the other fields still
    // hold.
    if (block != 0 && (!memo || !DbtRead(*memo, block, data))) record.replace(at, width, width, ' ');
  }
}

// Encodes v into the field's bytes of record; false with a message when the
// value does not fit the field.
bool Encode(const TDbfField& f, const TDbValue& v, std::string& record, std::string& error, TDbtMemo* memo) {
  // The new bytes are gathered here and put into the record only at the end, so each error return
  // leaves the record as it was.
  std::string bytes;
  using K = TDbValue::Kind;
  switch (f.type) {
    case 'M': case 'B': case 'G': case 'P': {
      // A null needs no memo file: a blank reference reads back as block 0.
      if (v.IsNull()) {
        bytes = std::string(static_cast<size_t>(f.width), ' ');
        break;
      }
      std::string data;
      if (v.kind == K::Integer) data = IntToStr(v.i);
      else if (v.kind == K::Float) data = FormatGeneral(v.f);
      else if (v.kind == K::Text) data = Utf8ToGbk(v.s);
      else data = v.s;
      uint32_t block = 0;
      if (!memo) {
        error = G("没有备注文件");
        return false;
      }
      if (!DbtAppend(*memo, data, block, error)) return false;
      const std::string ref = IntToStr(block);
      // The largest 32-bit block number has ten digits, so only fields narrower than ten can fail
      // here. A cut reference would name a different block.
      if (static_cast<int>(ref.size()) > f.width) {
        error = G("备注文件太大，不能保存");
        return false;
      }
      bytes = Fit(ref, f.width, true);
      break;
    }
    case 'C': {
      std::string s;
      if (v.kind == K::Integer) s = IntToStr(v.i);
      else if (v.kind == K::Float) s = FormatGeneral(v.f);
      else if (v.kind == K::Text) s = Utf8ToGbk(v.s);
      else if (v.kind == K::Blob) s = v.s;
      // Text that is too long is shortened without an error, unlike numbers. A null leaves s empty
      // and fills the field with spaces.
      bytes = Fit(CutGbk(s, static_cast<size_t>(f.width)), f.width, false);
      break;
    }
    case 'N': case 'F': {
      std::string s;
      // Whole numbers skip the conversion to double, which could change values past 2^53.
      if (v.kind == K::Integer && f.decimals == 0) {
        s = IntToStr(v.i);
      } else if (v.kind == K::Integer || v.kind == K::Float) {
        s = FormatFixed(v.kind == K::Integer ? static_cast<double>(v.i) : v.f, f.decimals);
      } else if (v.kind == K::Text) {
        const std::string t = TrimBoth(v.s);
        double d;
        int64_t whole = 0;
        // Digits given as text stay exact as well: "9007199254740993" would end in 2 after passing
        // through a double. Blank text matches neither branch, leaves s empty and is stored as
        // spaces, which Decode reads as null.
        if (!t.empty() && f.decimals == 0 && WholeInt(t, whole)) {
          s = IntToStr(whole);
        } else if (!t.empty()) {
          if (!WholeNumber(t, d)) {
            error = "'" + Utf8ToGbk(t) + "' " + G("不是数值");
            return false;
          }
          s = FormatFixed(d, f.decimals);
        }
      } else if (v.kind == K::Blob) {
        error = G("数值字段不能写入二进制数据");
        return false;
      }
      // A number is refused, never cut: 12345 in a field of width 4 would otherwise be stored as
      // 1234.
      if (static_cast<int>(s.size()) > f.width) {
        error = G("数值超出字段宽度：") + s;
        return false;
      }
      bytes = Fit(s, f.width, true);
      break;
    }
    case 'D': {
      TDateTime t = 0;
      bool have = true;
      // Null and blank text both lead to a blank date. Integers and floats are taken directly as
      // the date-time number.
      if (v.kind == K::Null) have = false;
      else if (v.kind == K::Text) {
        if (TrimBoth(v.s).empty()) have = false;
        else if (!ParseIsoDateTime(v.s, t)) {
          error = "'" + Utf8ToGbk(v.s) + "' " + G("不是日期");
          return false;
        }
      } else if (v.kind == K::Integer) t = static_cast<double>(v.i);
      else if (v.kind == K::Float) t = v.f;
      else {
        error = G("日期字段不能写入二进制数据");
        return false;
      }
      if (!have) {
        bytes = std::string(8, ' ');
        break;
      }
      // Only the date part is kept; a time of day is dropped. 5 March 2024 is written as 20240305,
      // the eight digits Decode expects.
      const TDateParts p = DecodeDateTime(t);
      char b[16];
      std::snprintf(b, sizeof b, "%04d%02d%02d", p.Year, p.Month, p.Day);
      bytes = Fit(b, f.width, false);
      break;
    }
    case 'L': {
      // The '?' stays for null and for blank text, and marks the value as not set.
      char c = '?';
      if (v.kind == K::Integer) c = v.i ? 'T' : 'F';
      else if (v.kind == K::Float) c = v.f != 0 ? 'T' : 'F';
      else if (v.kind == K::Text) {
        // Upper-casing first lets "true", "Yes" and "n" match; other words are an error instead of
        // being taken as false.
        const std::string t = UpperAscii(TrimBoth(v.s));
        if (t == "T" || t == "TRUE" || t == "Y" || t == "YES" || t == "1") c = 'T';
        else if (t == "F" || t == "FALSE" || t == "N" || t == "NO" || t == "0") c = 'F';
        else if (!t.empty()) {
          error = "'" + Utf8ToGbk(v.s) + "' " + G("不是逻辑值");
          return false;
        }
      }
      bytes = Fit(std::string(1, c), f.width, false);
      break;
    }
    default:
      // Decode hands out fields of other types as raw bytes, but here they can only be blanked
      // with a null.
      if (!v.IsNull()) {
        error = G("这种类型的字段不能写入：") + f.name;
        return false;
      }
      bytes = std::string(static_cast<size_t>(f.width), ' ');
  }
  // The record must already reach to the end of the field; unlike Decode, this function does not
  // check that.
  record.replace(static_cast<size_t>(f.offset), static_cast<size_t>(f.width), bytes);
  return true;
}

}  // namespace quillo::dbffields
