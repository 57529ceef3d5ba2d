// Field values: the conversions between field types and the values SQLite
// holds, the date texts, field definitions and query parameters.
#include "platform/data/fields.h"

#include "platform/data/dataset.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/data/dbengine.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

// ---------------------------------------------------------------- values and texts

bool TDbValue::operator==(const TDbValue& o) const {
  // Values of different kinds are unequal even when the numbers match: integer 1 is not float 1.0.
  // Two nulls are equal here, unlike in SQL.
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::Null: return true;
    case Kind::Integer: return i == o.i;
    // NaN matches NaN, so a value equals itself whatever it holds.
    case Kind::Float: return f == o.f || (std::isnan(f) && std::isnan(o.f));
    default: return s == o.s;
  }
}

bool IsIntegerType(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}

bool IsNumericType(TFieldType t) { return IsIntegerType(t) || t == ftFloat || t == ftCurrency || t == ftBCD; }

// Memo types count as blobs here, yet the setters treat ftMemo and ftFmtMemo as text. IsBinaryType
// takes those two out again, so no type is both text and binary.
bool IsBlobType(TFieldType type) {
  switch (type) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle:
    case ftDBaseOle: case ftTypedBinary:
      return true;
    default:
      return false;
  }
}

namespace {

std::string Two(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// ftUnknown is in the list, so a field without a known type takes what is written as text instead
// of raising TypeError.
bool IsTextType(TFieldType t) {
  return t == ftString || t == ftMemo || t == ftFmtMemo || t == ftFixedChar || t == ftWideString ||
         t == ftUnknown;
}
bool IsFloatType(TFieldType t) { return t == ftFloat || t == ftCurrency || t == ftBCD; }
bool IsDateType(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime; }
bool IsBinaryType(TFieldType t) {
  return t == ftBytes || t == ftVarBytes || (IsBlobType(t) && t != ftMemo && t != ftFmtMemo);
}

// Strips control bytes as well as spaces. The unsigned cast keeps the bytes of Chinese characters,
// which are negative as plain char on many platforms, from being stripped too.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// A whole text that is a decimal integer (optional sign).
bool ParseInt(const std::string& text, int64_t& out) {
  std::string t = Trim(text);
  // std::from_chars accepts a minus sign but no plus sign, so a plus is taken off first.
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty()) return false;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  // Both tests are needed: ec catches numbers beyond 64 bits, and p catches text left over. "12a"
  // returns false with 12 already in out, so out counts only after true.
  return ec == std::errc() && p == t.data() + t.size();
}

// A whole text that is a decimal number (sign, digits, point, exponent).
bool ParseFloat(const std::string& text, double& out) {
  std::string t = Trim(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty() || t == "-") return false;
  // std::from_chars would also accept "inf" and "nan"; letting through just these characters keeps
  // such words out.
  for (char c : t)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == 'e' || c == 'E' ||
          c == '+'))
      return false;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out, std::chars_format::general);
  return ec == std::errc() && p == t.data() + t.size() && std::isfinite(out);
}

int64_t RoundToInt64(double v) {
  if (std::isnan(v)) return 0;
  // The bounds lie just inside the int64 range, about 9.223e18, because the result of std::llround
  // is unspecified outside it. Larger values saturate, NaN gives 0, and halves round away from
  // zero: 2.5 gives 3 and -2.5 gives -3.
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return std::llround(v);
}

// Reads up to `digits` decimal digits at text[i]; at least one.
bool Digits(const std::string& t, size_t& i, int maxDigits, int& out) {
  // Moves i past the digits it takes and leaves further ones for the caller to reject: "123" with
  // a maximum of 2 gives 12 and stops at the 3. The callers ask for at most 4 digits, so out
  // cannot overflow.
  size_t start = i;
  out = 0;
  while (i < t.size() && static_cast<int>(i - start) < maxDigits &&
         std::isdigit(static_cast<unsigned char>(t[i])))
    out = out * 10 + (t[i++] - '0');
  return i > start;
}

// Reads hours and minutes, then optional seconds and fraction, moving i along. Ranges are not
// checked here, so "25:70" passes; ParseIsoDateTime checks that nothing is left over and hands the
// parts to TryEncodeDateTime.
bool ParseClock(const std::string& t, size_t& i, TDateParts& p) {
  if (!Digits(t, i, 2, p.Hour) || i >= t.size() || t[i] != ':') return false;
  ++i;
  if (!Digits(t, i, 2, p.Minute)) return false;
  if (i < t.size() && t[i] == ':') {
    ++i;
    if (!Digits(t, i, 2, p.Second)) return false;
    if (i < t.size() && t[i] == '.') {
      ++i;
      size_t s = i;
      int ms = 0;
      if (!Digits(t, i, 3, ms)) return false;
      // Scales a short fraction to thousandths: ".5" reads as 5 and becomes 500. Digits after the
      // third are skipped, not rounded, so ".1239" gives 123.
      for (size_t k = i - s; k < 3; ++k) ms *= 10;
      p.MilliSecond = ms;
      while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    }
  }
  return true;
}

}  // namespace

// The form for display, with month and day unpadded, as in 2024-3-5. Values are stored in the
// padded form of IsoDate.
std::string DateToStr(TDateTime t) {
  const TDateParts p = DecodeDateTime(t);
  return IntToStr(p.Year) + "-" + IntToStr(p.Month) + "-" + IntToStr(p.Day);
}

std::string TimeToStr(TDateTime t) {
  const TDateParts p = DecodeDateTime(t);
  return IntToStr(p.Hour) + ":" + Two(p.Minute) + ":" + Two(p.Second);
}

std::string DateTimeToStr(TDateTime t) {
  const TDateParts p = DecodeDateTime(t);
  std::string s = DateToStr(t);
  // A time of exactly midnight is left out. Milliseconds alone bring the time in, though TimeToStr
  // does not print them.
  if (p.Hour || p.Minute || p.Second || p.MilliSecond) s += " " + TimeToStr(t);
  return s;
}

std::string IsoDate(TDateTime t) {
  const TDateParts p = DecodeDateTime(t);
  char b[32];
  // The padding makes stored dates with four-digit years sort by date when compared as text:
  // 2024-03-05 comes before 2024-10-01, which 2024-3-5 would not.
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
  return b;
}

std::string IsoTime(TDateTime t) {
  const TDateParts p = DecodeDateTime(t);
  char b[32];
  // The fraction is written only when there is one, so whole seconds keep the short form, and
  // ParseClock reads both forms back.
  if (p.MilliSecond)
    std::snprintf(b, sizeof b, "%02d:%02d:%02d.%03d", p.Hour, p.Minute, p.Second, p.MilliSecond);
  else
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", p.Hour, p.Minute, p.Second);
  return b;
}

std::string IsoDateTime(TDateTime t) { return IsoDate(t) + " " + IsoTime(t); }

bool ParseIsoDateTime(const std::string& text, TDateTime& out) {
  const std::string t = Trim(text);
  TDateParts p;
  size_t i = 0;
  // A time alone: "H:MM[:SS[.fff]]".
  const size_t colon = t.find(':');
  const size_t dash = t.find_first_of("-/");
  // A colon before any date separator means a time alone, as in "12:30". In "2024-3-5 12:30" the
  // dash comes first, so the date is read. For a time alone the date parts keep their initial
  // values.
  if (colon != std::string::npos && (dash == std::string::npos || dash > colon)) {
    if (!ParseClock(t, i, p) || i != t.size()) return false;
    return TryEncodeDateTime(p, out);
  }
  if (!Digits(t, i, 4, p.Year) || i >= t.size() || (t[i] != '-' && t[i] != '/')) return false;
  // The second separator must equal the first: "2024/3/5" is read, "2024-3/5" is refused.
  const char sep = t[i++];
  if (!Digits(t, i, 2, p.Month) || i >= t.size() || t[i] != sep) return false;
  ++i;
  if (!Digits(t, i, 2, p.Day)) return false;
  if (i < t.size()) {
    // Text after the day must start with a space or T and hold a full clock. Trim has already
    // removed trailing blanks, so "2024-3-5 " still counts as a date alone.
    if (t[i] != ' ' && t[i] != 'T') return false;
    while (i < t.size() && (t[i] == ' ' || t[i] == 'T')) ++i;
    if (!ParseClock(t, i, p) || i != t.size()) return false;
  }
  return TryEncodeDateTime(p, out);
}

// ---------------------------------------------------------------- field definitions

void TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
  TFieldDef d;
  d.Name = name;
  d.DataType = type;
  d.Size = size;
  d.Required = required;
  items_.push_back(d);
}

int TFieldDefs::IndexOf(const std::string& name) const {
  // The first match wins. Add does not look for duplicates, so a later field of the same name can
  // be reached by position only.
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameTextAscii(items_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------- fields

int TField::DataSize() const {
  // Sizes are in bytes, while Size counts characters for strings: an ftWideString of Size 10 needs
  // (10 + 1) * 2 = 22, terminator included. Blob types and ftUnknown give 0.
  switch (DataType) {
    case ftString: case ftFixedChar: return Size + 1;
    case ftWideString: return (Size + 1) * 2;
    case ftSmallint: case ftWord: case ftBoolean: return 2;
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: return 4;
    case ftFloat: case ftCurrency: case ftDateTime: case ftLargeint: return 8;
    case ftBCD: return 34;
    case ftBytes: return Size;
    case ftVarBytes: return Size + 2;
    default: return 0;
  }
}

// A field keeps no value itself. Reads go through the dataset by index, and the setters below end
// in WriteValue with the same index.
const TDbValue& TField::Value() const { return dataSet_->CurrentValue(index_); }

bool TField::IsNull() const { return Value().IsNull(); }

double TField::AsFloat() const {
  // Dates must branch off first: they are stored as text, and "2024-03-05" would otherwise go to
  // ReadLeadingNumber as if it were a number.
  if (IsDateType(DataType)) return AsDateTime();
  const TDbValue& v = Value();
  switch (v.kind) {
    case TDbValue::Kind::Integer: return static_cast<double>(v.i);
    case TDbValue::Kind::Float: return v.f;
    case TDbValue::Kind::Text: return ReadLeadingNumber(v.s);
    default: return 0;
  }
}

int64_t TField::AsLargeInt() const {
  const TDbValue& v = Value();
  // Integers are returned directly because a double holds whole numbers exactly only up to 2^53.
  // Text is tried as an integer first for the same reason; everything else is rounded from
  // AsFloat.
  if (v.kind == TDbValue::Kind::Integer) return v.i;
  if (v.kind == TDbValue::Kind::Text) {
    int64_t n;
    if (ParseInt(v.s, n)) return n;
  }
  return RoundToInt64(AsFloat());
}

int32_t TField::AsInteger() const {
  const int64_t v = AsLargeInt();
  // Values out of range stop at the limits instead of wrapping: 3000000000 gives 2147483647.
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool TField::AsBoolean() const {
  const TDbValue& v = Value();
  switch (v.kind) {
    case TDbValue::Kind::Integer: return v.i != 0;
    case TDbValue::Kind::Float: return v.f != 0;
    case TDbValue::Kind::Text: {
      const std::string t = UpperAscii(Trim(v.s));
      if (t == "T" || t == "TRUE" || t == "Y" || t == "YES") return true;
      double d;
      // Other text counts as true when it is a nonzero number, so "1" is true; "0", "NO" and
      // unreadable words are false.
      return ParseFloat(t, d) && d != 0;
    }
    default: return false;
  }
}

TDateTime TField::AsDateTime() const {
  const TDbValue& v = Value();
  switch (v.kind) {
    case TDbValue::Kind::Integer: return static_cast<double>(v.i);
    // Numbers are taken as TDateTime values as they stand. Null, blobs, unreadable text and
    // non-finite numbers all give 0.
    case TDbValue::Kind::Float: return std::isfinite(v.f) ? v.f : 0;
    case TDbValue::Kind::Text: {
      TDateTime t = 0;
      return ParseIsoDateTime(v.s, t) ? t : 0;
    }
    default: return 0;
  }
}

std::string TField::AsString() const {
  const TDbValue& v = Value();
  if (v.IsNull()) return "";
  // Blob bytes go out unconverted whatever the field type, while stored text is UTF-8 and is
  // turned into GBK below.
  if (v.kind == TDbValue::Kind::Blob) return v.s;
  if (DataType == ftBoolean) return AsBoolean() ? "True" : "False";
  if (IsDateType(DataType)) {
    TDateTime t = 0;
    // Date text that cannot be parsed is shown as stored; AsDateTime would turn it into 0 and show
    // a false date.
    if (v.kind == TDbValue::Kind::Text && !ParseIsoDateTime(v.s, t)) return Utf8ToGbk(v.s);
    t = AsDateTime();
    if (DataType == ftDate) return DateToStr(t);
    if (DataType == ftTime) return TimeToStr(t);
    return DateTimeToStr(t);
  }
  switch (v.kind) {
    case TDbValue::Kind::Integer: return IntToStr(v.i);
    case TDbValue::Kind::Float: return FormatGeneral(v.f);
    default: return Utf8ToGbk(v.s);
  }
}

std::string TField::AsBytes() const {
  const TDbValue& v = Value();
  if (v.kind == TDbValue::Kind::Blob) return v.s;
  return AsString();
}

namespace {
// Because this never returns, the setter lines after a failed parse cannot run with an unset
// number.
[[noreturn]] void ConversionError(const TField& f, const std::string& text) {
  ThrowDb("'" + text + "' " + G("不是字段") + " " + f.FieldName + " " + G("的有效值"));
}
[[noreturn]] void TypeError(const TField& f) {
  ThrowDb(G("字段") + " " + f.FieldName + " " + G("不能接受这种类型的值"));
}
}  // namespace

void TField::SetAsString(const std::string& gbk) {
  if (IsTextType(DataType)) return dataSet_->WriteValue(index_, TDbValue::Text(GbkToUtf8(gbk)));
  if (IsBinaryType(DataType)) return dataSet_->WriteValue(index_, TDbValue::Bytes(gbk));
  // Text and binary fields are handled above so that they keep blanks and empty strings as given.
  // For the other types blank text means null.
  if (Trim(gbk).empty()) return Clear();
  if (IsIntegerType(DataType)) {
    int64_t n;
    // The whole text must be an integer: "12.5" raises an error here, while SetAsFloat would round
    // 12.5 to 13.
    if (!ParseInt(gbk, n)) ConversionError(*this, gbk);
    return dataSet_->WriteValue(index_, TDbValue::Int(n));
  }
  if (IsFloatType(DataType)) {
    double d;
    if (!ParseFloat(gbk, d)) ConversionError(*this, gbk);
    return dataSet_->WriteValue(index_, TDbValue::Real(d));
  }
  if (DataType == ftBoolean) {
    const std::string t = UpperAscii(Trim(gbk));
    if (t == "TRUE" || t == "T" || t == "Y" || t == "YES" || t == "1" || t == G("真") || t == G("是"))
      return SetAsBoolean(true);
    if (t == "FALSE" || t == "F" || t == "N" || t == "NO" || t == "0" || t == G("假") || t == G("否"))
      return SetAsBoolean(false);
    ConversionError(*this, gbk);
  }
  if (IsDateType(DataType)) {
    TDateTime t;
    if (!ParseIsoDateTime(gbk, t)) ConversionError(*this, gbk);
    // Going through SetAsDateTime brings the text to the stored form: "2024/3/5" in an ftDate
    // field is written as 2024-03-05.
    return SetAsDateTime(t);
  }
  TypeError(*this);
}

void TField::SetAsInteger(int64_t value) {
  if (IsTextType(DataType)) return dataSet_->WriteValue(index_, TDbValue::Text(IntToStr(value)));
  if (IsIntegerType(DataType)) return dataSet_->WriteValue(index_, TDbValue::Int(value));
  if (IsFloatType(DataType))
    return dataSet_->WriteValue(index_, TDbValue::Real(static_cast<double>(value)));
  if (DataType == ftBoolean) return SetAsBoolean(value != 0);
  if (IsDateType(DataType)) return SetAsDateTime(static_cast<double>(value));
  TypeError(*this);
}

void TField::SetAsFloat(double value) {
  // Checked before the type is looked at, so NaN and infinity are refused even for text fields.
  if (!std::isfinite(value)) ThrowDb(G("字段") + " " + FieldName + " " + G("不能接受非有限的数值"));
  if (IsTextType(DataType)) return dataSet_->WriteValue(index_, TDbValue::Text(FormatGeneral(value)));
  if (IsIntegerType(DataType)) return dataSet_->WriteValue(index_, TDbValue::Int(RoundToInt64(value)));
  if (IsFloatType(DataType)) return dataSet_->WriteValue(index_, TDbValue::Real(value));
  if (DataType == ftBoolean) return SetAsBoolean(value != 0);
  if (IsDateType(DataType)) return SetAsDateTime(value);
  TypeError(*this);
}

void TField::SetAsBoolean(bool value) {
  if (IsTextType(DataType))
    return dataSet_->WriteValue(index_, TDbValue::Text(value ? "True" : "False"));
  // Booleans are stored as 1 or 0, which AsBoolean reads back. Date and binary fields raise
  // TypeError.
  if (IsIntegerType(DataType) || DataType == ftBoolean)
    return dataSet_->WriteValue(index_, TDbValue::Int(value ? 1 : 0));
  if (IsFloatType(DataType)) return dataSet_->WriteValue(index_, TDbValue::Real(value ? 1 : 0));
  TypeError(*this);
}

void TField::SetAsDateTime(TDateTime value) {
  if (!std::isfinite(value)) ThrowDb(G("字段") + " " + FieldName + " " + G("不能接受非有限的数值"));
  // Each date type stores just its own part, so a time given to an ftDate field is dropped. Text
  // fields get the display form, float fields the raw number, and integer fields raise TypeError.
  switch (DataType) {
    case ftDate: return dataSet_->WriteValue(index_, TDbValue::Text(IsoDate(value)));
    case ftTime: return dataSet_->WriteValue(index_, TDbValue::Text(IsoTime(value)));
    case ftDateTime: return dataSet_->WriteValue(index_, TDbValue::Text(IsoDateTime(value)));
    default: break;
  }
  if (IsTextType(DataType))
    return dataSet_->WriteValue(index_, TDbValue::Text(GbkToUtf8(DateTimeToStr(value))));
  if (IsFloatType(DataType)) return dataSet_->WriteValue(index_, TDbValue::Real(value));
  TypeError(*this);
}

void TField::SetAsBytes(const std::string& bytes) {
  if (IsBinaryType(DataType)) return dataSet_->WriteValue(index_, TDbValue::Bytes(bytes));
  // For other types the bytes are taken as GBK text, so an integer field parses them and may raise
  // a conversion error.
  SetAsString(bytes);
}

void TField::Clear() { dataSet_->WriteValue(index_, TDbValue()); }
// ---------------------------------------------------------------- parameters

void TParam::SetAsString(const std::string& gbk) { Value = TDbValue::Text(GbkToUtf8(gbk)); Bound = true; }
void TParam::SetAsInteger(int64_t value) { Value = TDbValue::Int(value); Bound = true; }
void TParam::SetAsFloat(double value) { Value = TDbValue::Real(value); Bound = true; }
void TParam::SetAsBoolean(bool value) { Value = TDbValue::Int(value ? 1 : 0); Bound = true; }
// A parameter has no field type to choose a shorter form, so the time is written even at midnight:
// 2024-03-05 00:00:00.
void TParam::SetAsDateTime(TDateTime value) { Value = TDbValue::Text(IsoDateTime(value)); Bound = true; }
void TParam::SetAsBytes(const std::string& bytes) { Value = TDbValue::Bytes(bytes); Bound = true; }
// Clear also sets Bound: a parameter set to null on purpose differs from one never given a value.
void TParam::Clear() { Value = TDbValue(); Bound = true; }

TParam* TParams::FindParam(const std::string& name) {
  for (auto& p : named_)
    if (SameTextAscii(p->Name, name)) return p.get();
  return nullptr;
}

TParam& TParams::ParamByName(const std::string& name) {
  if (TParam* p = FindParam(name)) return *p;
  // An unknown name is added instead of raising an error; FindParam is the lookup that adds
  // nothing. Each parameter has its own allocation, so references handed out earlier stay valid
  // when the list grows.
  named_.push_back(std::make_unique<TParam>());
  named_.back()->Name = name;
  return *named_.back();
}

TParam& TParams::Item(int index) {
  // Negative indexes use the first parameter. The list then grows up to index: Item(3) on an empty
  // list creates four, and those not yet set are fresh TParam objects.
  if (index < 0) index = 0;
  while (static_cast<int>(positional_.size()) <= index) positional_.push_back(std::make_unique<TParam>());
  return *positional_[static_cast<size_t>(index)];
}

TParam* TParams::FindItem(int index) {
  // Unlike Item, this never grows the list: an index outside it gives nullptr.
  if (index < 0 || index >= static_cast<int>(positional_.size())) return nullptr;
  return positional_[static_cast<size_t>(index)].get();
}

}  // namespace quillo
