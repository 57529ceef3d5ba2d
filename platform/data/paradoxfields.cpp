// Field values of Paradox records: the SQL type a field is declared as,
// pxlib's values read as ours and ours checked and put into a field's stored
// form. Texts are GBK in the file and UTF-8 in the database.
#include "platform/data/paradoxfields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/data/dbengine.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo::paradoxfields {

// Only alpha and unlisted types carry the length: an alpha field of 20 gives VARCHAR(20), and an
// unlisted type is declared as raw bytes, which is also how Convert returns it.
std::string DeclOf(const TPxField& f) {
  switch (f.type) {
    case pxfAlpha: return "VARCHAR(" + IntToStr(f.length) + ")";
    case pxfDate: return "DATE";
    case pxfShort: return "SMALLINT";
    case pxfLong: return "INTEGER";
    case pxfAutoInc: return "AUTOINC";
    case pxfCurrency: return "CURRENCY";
    case pxfNumber: return "FLOAT";
    case pxfLogical: return "BOOLEAN";
    case pxfMemoBLOb: return "MEMO TEXT";
    case pxfBLOb: return "BLOB";
    case pxfFmtMemoBLOb: return "FMTMEMO TEXT";
    case pxfOLE: return "PARADOXOLE BLOB";
    case pxfGraphic: return "GRAPHIC BLOB";
    case pxfTime: return "TIME";
    case pxfTimestamp: return "DATETIME";
    case pxfBCD: return "BCD";
    default: return "BYTES BLOB(" + IntToStr(f.length) + ")";
  }
}

namespace {

// Days counted by pxlib (from 1 January of year 1) as a TDateTime.
bool DateOfDays(long days, TDateTime& out) {
  int y = 0, m = 0, d = 0;
  // PX_SdnToGregorian takes serial day numbers, where 1 January of year 1 is 1721426, so day 1
  // plus 1721425 lands on it. DaysOf subtracts the same constant and the two must stay in step.
  PX_SdnToGregorian(days + 1721425L, &y, &m, &d);
  TDateParts p;
  p.Year = y, p.Month = m, p.Day = d;
  return TryEncodeDateTime(p, out);
}

// Tells which member of pxlib's value union is in use. FreeRecord frees str.val on a true answer,
// so a type that pxlib returns as a number must be listed here, or its number would be freed as a
// pointer.
bool IsStringValued(int type) {
  switch (type) {
    case pxfShort: case pxfLong: case pxfDate: case pxfTime: case pxfLogical: case pxfAutoInc:
    case pxfTimestamp: case pxfNumber: case pxfCurrency:
      return false;
    default:
      return true;
  }
}

}  // namespace

// Number-like types return from the first switch; the others fall through to the shared code that
// copies str.val by its length, and the second switch decides how those bytes read. Values out of
// range come back as NULL, not as an error.
TDbValue Convert(const TPxField& f, const pxval_t* v) {
  if (!v || v->isnull) return TDbValue();
  switch (f.type) {
    case pxfShort: case pxfLong: case pxfAutoInc:
      // A field of zero bytes (Paradox's NULL) comes from pxlib as the
      // smallest value of its width instead.
      if ((f.type == pxfShort && v->value.lval == -32768) || (f.type != pxfShort && v->value.lval == INT32_MIN))
        return TDbValue();
      return TDbValue::Int(v->value.lval);
    case pxfLogical: return TDbValue::Int(v->value.lval != 0);
    case pxfNumber: case pxfCurrency: return TDbValue::Real(v->value.dval);
    case pxfDate: {
      TDateTime t;
      return DateOfDays(v->value.lval, t) ? TDbValue::Text(IsoDate(t)) : TDbValue();
    }
    case pxfTime: {
      const long ms = v->value.lval;
      // A time of day is milliseconds since midnight, and a full day is already out of range.
      // 43200000 becomes 0.5, which is noon.
      if (ms < 0 || ms >= 86400000L) return TDbValue();
      return TDbValue::Text(IsoTime(ms / 86400000.0));
    }
    case pxfTimestamp: {
      const double ms = v->value.dval;
      // The upper bound is about 4.63 million days, so the cast to long below cannot overflow. The
      // isfinite test comes first because NaN would pass both comparisons.
      if (!std::isfinite(ms) || ms < 0 || ms > 4e14) return TDbValue();
      const double days = std::floor(ms / 86400000.0);
      TDateTime t;
      if (!DateOfDays(static_cast<long>(days), t)) return TDbValue();
      // The whole days go through the calendar and the rest is added as a fraction: 129600000 ms
      // is day 1 plus 43200000 ms, or 0.5 of a day.
      return TDbValue::Text(IsoDateTime(t + (ms - days * 86400000.0) / 86400000.0));
    }
    default: break;
  }
  const char* p = v->value.str.val;
  const int n = v->value.str.len;
  if (!p || n < 0) return TDbValue();
  // Copied by length, not up to a zero byte, since blob data may contain zeros.
  std::string bytes(p, static_cast<size_t>(n));
  switch (f.type) {
    case pxfAlpha: {
      // Text ends at the first zero byte; what follows is padding. A field with nothing before it
      // reads as NULL, so an empty string and NULL are the same here.
      const size_t nul = bytes.find('\0');
      if (nul != std::string::npos) bytes.resize(nul);
      return bytes.empty() ? TDbValue() : TDbValue::Text(GbkToUtf8(bytes));
    }
    case pxfMemoBLOb: case pxfFmtMemoBLOb: return TDbValue::Text(GbkToUtf8(bytes));
    case pxfBCD: {
      // pxlib gives the decimal as text: it reads as the number it holds.
      const std::string t = bytes.substr(0, bytes.find('\0'));
      double d = 0;
      const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
      // The whole text must parse as one finite number; anything left over keeps it as text, so
      // the value is not silently cut short.
      if (ec == std::errc() && end == t.data() + t.size() && std::isfinite(d)) return TDbValue::Real(d);
      return t.empty() ? TDbValue() : TDbValue::Text(t);
    }
    default: return TDbValue::Bytes(bytes);
  }
}

// The fields must be the ones the record was read with, in the same order, because vals carries no
// count or types of its own. A null vals or a null entry is skipped, and the text of a value
// marked null is not touched.
void FreeRecord(const std::vector<TPxField>& fields, pxval_t** vals) {
  if (!vals) return;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!vals[i]) continue;
    if (IsStringValued(fields[i].type) && !vals[i]->isnull) std::free(vals[i]->value.str.val);
    std::free(vals[i]);
  }
  std::free(vals);
}

bool IsBlobField(int type) {
  return type == pxfMemoBLOb || type == pxfBLOb || type == pxfFmtMemoBLOb || type == pxfOLE || type == pxfGraphic;
}

bool IsTextBlob(int type) { return type == pxfMemoBLOb || type == pxfFmtMemoBLOb; }

// Fields whose bytes are kept as read (blobs, BCD): an unchanged one is
// written back byte for byte.
bool KeepsBytes(int type) { return IsBlobField(type) || type == pxfBCD; }

bool AnyKeepsBytes(const std::vector<TPxField>& fields) {
  return std::any_of(fields.begin(), fields.end(), [](const TPxField& f) { return KeepsBytes(f.type); });
}

// A value into a field's stored form; false with a message when it does not fit.
bool Store(const TPxField& f, const TDbValue& v, TDbValue& out, std::string& error) {
  using K = TDbValue::Kind;
  // Cleared first, so every failure and every early return leaves NULL in out.
  out = TDbValue();
  // NULL is accepted for every type, even those the switch below refuses to write. Empty text
  // counts as NULL too; for alpha the same result comes from its own case.
  if (v.IsNull() || (v.kind == K::Text && v.s.empty() && f.type != pxfAlpha)) return true;
  // Reads an integer, float or text value as a finite double. Text must be a number from end to
  // end, so "12 " and "12a" fail, and so does a value of any other kind.
  auto number = [&](double& d) {
    if (v.kind == K::Integer) d = static_cast<double>(v.i);
    else if (v.kind == K::Float) d = v.f;
    else if (v.kind == K::Text) {
      const auto [p, ec] = std::from_chars(v.s.data(), v.s.data() + v.s.size(), d);
      if (ec != std::errc() || p != v.s.data() + v.s.size()) return false;
    } else return false;
    return std::isfinite(d);
  };
  double d = 0;
  switch (f.type) {
    case pxfAlpha: {
      // The length limit counts GBK bytes, not characters: two Chinese characters take 4 bytes and
      // do not fit a field of length 3.
      const std::string gbk = v.kind == K::Text ? Utf8ToGbk(v.s)
                              : v.kind == K::Integer ? IntToStr(v.i)
                              : v.kind == K::Float ? FormatGeneral(v.f) : v.s;
      if (static_cast<int>(gbk.size()) > f.length) {
        error = G("文字超出字段长度");
        return false;
      }
      // Converted back from GBK, so the caller gets the text that a later read of the stored bytes
      // would give.
      out = gbk.empty() ? TDbValue() : TDbValue::Text(GbkToUtf8(gbk));
      return true;
    }
    case pxfShort: case pxfLong: case pxfAutoInc: {
      // The range is symmetric on purpose: -32768 and -2147483648 are what Convert takes for NULL,
      // so storing them would lose the value. Text such as "12.0" passes as 12, while 1.5 fails
      // the floor test.
      const double limit = f.type == pxfShort ? 32767 : 2147483647;
      if (!number(d) || d != std::floor(d) || d < -limit || d > limit) {
        error = G("不是这个字段能存的整数");
        return false;
      }
      out = TDbValue::Int(static_cast<int64_t>(d));
      return true;
    }
    case pxfNumber: case pxfCurrency:
      if (!number(d)) {
        error = G("不是数值");
        return false;
      }
      out = TDbValue::Real(d);
      return true;
    case pxfBCD: {
      // 32 digits, the field's decimals among them; kept as the value they read as.
      if (!number(d)) {
        error = G("不是数值");
        return false;
      }
      // The sign is dropped and the decimal point subtracted, so only digits count: -123.45 with 2
      // decimals gives "123.45", 6 characters and 5 digits.
      const std::string digits = FormatFixed(std::fabs(d), f.decimals);
      if (f.decimals < 0 || f.decimals > 32 || digits.size() - (f.decimals > 0 ? 1 : 0) > 32) {
        error = G("数值超出字段范围");
        return false;
      }
      // Formatting and parsing again rounds to the field's decimals, so 1.239 with 2 decimals is
      // kept as 1.24.
      double kept = 0;
      const std::string text = FormatFixed(d, f.decimals);
      std::from_chars(text.data(), text.data() + text.size(), kept);
      out = TDbValue::Real(kept);
      return true;
    }
    case pxfLogical:
      if (!number(d)) {
        error = G("不是逻辑值");
        return false;
      }
      // Any nonzero number becomes 1, the same form Convert returns.
      out = TDbValue::Int(d != 0);
      return true;
    case pxfDate: case pxfTime: case pxfTimestamp: {
      TDateTime t = 0;
      // Text is parsed as an ISO date or time, while a number is taken as a TDateTime directly.
      // The field's type then picks which part is kept, so a date field drops the time.
      if (v.kind == K::Text ? !ParseIsoDateTime(v.s, t) : !number(t)) {
        error = G("不是日期或时间");
        return false;
      }
      out = TDbValue::Text(f.type == pxfDate ? IsoDate(t) : f.type == pxfTime ? IsoTime(t) : IsoDateTime(t));
      return true;
    }
    case pxfMemoBLOb: case pxfFmtMemoBLOb: case pxfBLOb: case pxfOLE: case pxfGraphic: {
      std::string bytes = v.kind == K::Text ? Utf8ToGbk(v.s)
                          : v.kind == K::Integer ? IntToStr(v.i)
                          : v.kind == K::Float ? FormatGeneral(v.f) : v.s;
      if (bytes.size() > (size_t{1} << 30)) {
        error = G("数据太长，不能保存");
        return false;
      }
      // A value of another kind can be empty as well; out is still NULL from the top.
      if (bytes.empty()) return true;
      out = IsTextBlob(f.type) ? TDbValue::Text(GbkToUtf8(bytes)) : TDbValue::Bytes(std::move(bytes));
      return true;
    }
    default:
      error = G("这种类型的字段不能写入");
      return false;
  }
}

// Days from 1 January of year 1 (pxlib's count) of a date.
long DaysOf(TDateTime t) {
  // The inverse of DateOfDays: the time of day is ignored, and 1 January of year 1 gives 1.
  const TDateParts p = DecodeDateTime(t);
  return PX_GregorianToSdn(p.Year, p.Month, p.Day) - 1721425L;
}

}  // namespace quillo::paradoxfields
