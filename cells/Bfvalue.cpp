// The value of a cell in its three forms (InputText as entered, Number or
// Date, DisplayText as shown), display format codes, the formula item list
// ("A=1,B=2,...") and the system values a cell can be bound to.
#include "cells/Base_frame.h"

#include "common/numformat.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

std::string TBase_Frame::FormatByCode(double x, const std::string& format, int dot) {
  static const std::string kMoney = G("￥");
  if (format == ",") return FormatThousands(x, dot);
  if (format == "%") return FormatPercent(x);
  if (format == "&") return FormatDiscount(x);
  if (format == kMoney) return FormatMoney(x, 2);
  return FormatDecimal(x, dot);
}

// ---------------------------------------------------------------- value operations

bool TBase_Frame::SetInputText(const std::string& text) {
  if (text == InputText) return false;
  Modified = true;
  if (Att == attNumber) {
    Number = RoundDecimal(ReadLeadingNumber(text), Dot);
    InputText = text;
    DisplayText = FormatByCode(Number, Format, Dot);
  } else {
    InputText = text;
    DisplayText = text;
  }
  return true;
}

bool TBase_Frame::SetNumber(double value) {
  if (value == Number) return false;
  Modified = true;
  Number = value;
  InputText = FormatDecimal(value, Dot);
  DisplayText = InputText;
  return true;
}

bool TBase_Frame::SetDate(TDateTime date) {
  if (date == Date) return false;
  Modified = true;
  Date = date;
  DisplayText = date == 0 ? std::string() : FormatDateStyle(date, 1);
  return true;
}

std::string TBase_Frame::GetValueText() {
  // A whole number keeps the digits it was entered or loaded with.
  if (Att == attNumber || Att == attAmount) return ExactDecimal(Number, Dot, InputText);
  if (Att == attDate) return FormatDateStyle(Date, 0);
  // Blanks and control characters are trimmed at both ends.
  size_t a = 0, b = InputText.size();
  while (a < b && static_cast<unsigned char>(InputText[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(InputText[b - 1]) <= ' ') --b;
  return InputText.substr(a, b - a);
}

bool TBase_Frame::SetFieldInputText(const std::string&, const std::string&) { return false; }
bool TBase_Frame::SetRowFieldInputText(int, const std::string&, const std::string&) { return false; }

// ---------------------------------------------------------------- formula items

namespace {

// One scan step: the item from pos (1-based) up to the next "," (passed over).
std::string NextItem(const std::string& text, int& pos) {
  const size_t start = static_cast<size_t>(pos - 1);
  if (start >= text.size()) return {};
  const size_t comma = text.find(',', start);
  if (comma == std::string::npos) {
    pos = static_cast<int>(text.size()) + 1;
    return text.substr(start);
  }
  pos = static_cast<int>(comma) + 2;
  return text.substr(start, comma - start);
}

}  // namespace

bool TBase_Frame::HasListItem(const std::string& name, const std::string& list) {
  if (list.empty()) return false;
  ScanText = list;
  ScanPos = 1;
  ScanLength = static_cast<int>(list.size());
  for (;;) {
    const std::string item = NextItem(ScanText, ScanPos);
    if (item.empty()) return false;  // an empty item ends the list
    const size_t eq = item.find('=');
    ScanName = item.substr(0, eq);
    ScanValue = eq == std::string::npos ? std::string() : item.substr(eq + 1);
    if (ScanName == name) return true;
  }
}

std::string TBase_Frame::GetListItem(const std::string& name, const std::string& list) {
  if (!HasListItem(name, list)) return {};
  return ScanValue;
}

bool TBase_Frame::HasFormulaItem(const std::string& name) { return HasListItem(name, Formula); }
std::string TBase_Frame::GetFormulaItem(const std::string& name) { return GetListItem(name, Formula); }

// ---------------------------------------------------------------- system values and checks

void TBase_Frame::SetSystemValue(const std::string& name, const std::string& value) {
  static const std::string kOrganization = G("单位"), kOperator = G("操作员"), kPeriod = G("期间");
  if (!HasFormulaItem("SYS")) return;
  const std::string s = GetFormulaItem("SYS");
  const char* expected = nullptr;
  if (name == kOrganization) expected = "ORIGANIZATION";
  else if (name == kOperator) expected = "OPERATOR";
  else if (name == kPeriod) expected = "PERIOD";
  if (expected && s == expected) DisplayText = value;
}

bool TBase_Frame::IsInvalid() {
  if (!HasFormulaItem("INVALID")) return false;
  const std::string v = GetFormulaItem("INVALID");
  switch (Att) {
    case attText: return v == "NULL" ? InputText.empty() : InputText == v;
    case attNumber:
    case attAmount: return Number == ReadLeadingNumber(v);
    case attDate: return Date == 0;
    default: return false;
  }
}

}  // namespace quillo
