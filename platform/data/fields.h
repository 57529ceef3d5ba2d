// Values as the database holds them, field definitions, the fields of an
// open dataset with their conversions between types, and query parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/datetime.h"

namespace quillo {

// Field types, in the usual numbering.
enum TFieldType {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
  ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
  ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
  ftLargeint,
};

// Blob-like types: ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary.
bool IsBlobType(TFieldType type);
// Whole numbers: ftSmallint, ftInteger, ftWord, ftAutoInc, ftLargeint.
bool IsIntegerType(TFieldType type);
// Every type that holds a number: the whole numbers, ftFloat, ftCurrency, ftBCD.
bool IsNumericType(TFieldType type);

class EDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;  // message in GBK
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// A value as the database holds it (texts in UTF-8, blobs as bytes).
struct TDbValue {
  enum class Kind : uint8_t { Null, Integer, Float, Text, Blob };
  Kind kind = Kind::Null;
  int64_t i = 0;
  double f = 0;
  std::string s;

  bool IsNull() const { return kind == Kind::Null; }
  static TDbValue Int(int64_t v) { TDbValue x; x.kind = Kind::Integer; x.i = v; return x; }
  static TDbValue Real(double v) { TDbValue x; x.kind = Kind::Float; x.f = v; return x; }
  static TDbValue Text(std::string utf8) { TDbValue x; x.kind = Kind::Text; x.s = std::move(utf8); return x; }
  static TDbValue Bytes(std::string b) { TDbValue x; x.kind = Kind::Blob; x.s = std::move(b); return x; }
  bool operator==(const TDbValue& o) const;
};

// The system's date and time texts (zh-CN): short date "yyyy-M-d", long time
// "H:mm:ss"; the date-and-time text leaves the time out at midnight.
std::string DateToStr(TDateTime t);
std::string TimeToStr(TDateTime t);
std::string DateTimeToStr(TDateTime t);

// A column definition (the definitions of an open dataset, or the ones a
// TTable creates a table from). Size: characters of a string, bytes of
// ftBytes/ftVarBytes; for ftFloat/ftCurrency/ftBCD of a dBASE table the width,
// with Precision the decimals (0 for the defaults).
struct TFieldDef {
  std::string Name;  // GBK
  TFieldType DataType = ftUnknown;
  int Size = 0;
  int Precision = 0;
  bool Required = false;
};

class TFieldDefs {
 public:
  void Clear() { items_.clear(); }
  void Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
  void Add(const TFieldDef& def) { items_.push_back(def); }
  int Count() const { return static_cast<int>(items_.size()); }
  const TFieldDef& operator[](int i) const { return items_.at(static_cast<size_t>(i)); }
  TFieldDef& operator[](int i) { return items_.at(static_cast<size_t>(i)); }
  // Index of the definition named so (ASCII letters without regard to case), -1 if none.
  int IndexOf(const std::string& name) const;

 private:
  std::vector<TFieldDef> items_;
};

class TDataSet;

// One column of an open dataset, reading and writing the current record.
// Setters need the dataset in edit or insert state.
class TField {
 public:
  std::string FieldName;  // GBK
  TFieldType DataType = ftUnknown;
  int Size = 0;
  int FieldNo = 0;  // 1-based position

  TDataSet* DataSet() const { return dataSet_; }
  bool IsBlob() const { return IsBlobType(DataType); }
  // Bytes of the field's data in a record buffer: a string
  // Size + 1, numbers and dates their binary size, blobs 0.
  int DataSize() const;

  bool IsNull() const;
  // By the field's type: texts as stored (GBK), numbers in their general
  // text, booleans "True"/"False", dates by DateToStr/TimeToStr/DateTimeToStr,
  // blobs their bytes; "" for NULL.
  std::string AsString() const;
  int32_t AsInteger() const;  // saturated; a float rounds
  int64_t AsLargeInt() const;
  double AsFloat() const;
  bool AsBoolean() const;      // NULL is false
  TDateTime AsDateTime() const;  // NULL and an unreadable text are 0
  std::string AsBytes() const;   // blob bytes; texts and numbers as AsString
  const TDbValue& Value() const;

  // Writers convert to the field's type; a text that does not read as the
  // type raises EDatabaseError; "" writes NULL into a field that is no text.
  void SetAsString(const std::string& gbk);
  void SetAsInteger(int64_t value);
  void SetAsFloat(double value);
  void SetAsBoolean(bool value);
  void SetAsDateTime(TDateTime value);
  void SetAsBytes(const std::string& bytes);
  void Clear();  // NULL

 private:
  friend class TDataSet;
  TDataSet* dataSet_ = nullptr;
  int index_ = 0;
};

// ---- query parameters

class TParam {
 public:
  std::string Name;  // without the ":" (GBK); empty for a positional parameter
  bool Bound = false;
  TDbValue Value;

  void SetAsString(const std::string& gbk);
  void SetAsInteger(int64_t value);
  void SetAsFloat(double value);
  void SetAsBoolean(bool value);
  void SetAsDateTime(TDateTime value);  // "YYYY-MM-DD HH:MM:SS"
  void SetAsBytes(const std::string& bytes);
  void Clear();  // NULL, bound
};

// Parameters of a query: named ones (":name", "@name", "$name" in the SQL,
// matched without regard to ASCII case) and positional ones ("?" and "?NNN",
// matched by number: the k-th is Item(k - 1)).
class TParams {
 public:
  TParam& ParamByName(const std::string& name);  // created when missing
  TParam* FindParam(const std::string& name);
  TParam& Item(int index);  // positional; created up to index
  TParam* FindItem(int index);  // nullptr when never created
  int Count() const { return static_cast<int>(named_.size() + positional_.size()); }
  void Clear() { named_.clear(); positional_.clear(); }

 private:
  std::vector<std::unique_ptr<TParam>> named_;
  std::vector<std::unique_ptr<TParam>> positional_;
};

}  // namespace quillo
