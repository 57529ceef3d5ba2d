// Cell entry of an object: the typed text, number or date of a report cell,
// page numbers and system values, and the Name=Value lists of its formula.
#include "label/Baseunit.h"

#include "common/numformat.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

// ---------------------------------------------------------------- cell entry

bool TBaseUnit::GetAllowEdit() { return AllowEdit; }
bool TBaseUnit::IsReadOnly() { return !AllowEdit; }
TRect TBaseUnit::GetEditRect() { return {Left, Top, Right, Bottom}; }
int TBaseUnit::GetAtt() { return Att; }
void TBaseUnit::SaveCurrentCell() {}
std::string TBaseUnit::GetInputText() { return InputText; }
double TBaseUnit::GetNumber() { return Number; }
TDateTime TBaseUnit::GetDate() { return Date; }
int TBaseUnit::GetEditWidth() { return EditWidth; }
int TBaseUnit::ReservedValue() { return 0; }

void TBaseUnit::SetDotByAlias(const std::string& alias, int dot) {
  if (Alias == alias) Dot = dot;
}

bool TBaseUnit::SetPageInfo(int page, int count) {
  // The comparison comes before the two assignments, since afterwards the old values are gone; the
  // result tells the caller whether the page numbers differ from before.
  const bool changed = PageNo != page || PageCount != count;
  PageNo = page;
  PageCount = count;
  return changed;
}

bool TBaseUnit::SetInputText(const std::string& text) {
  // Equal text ends here, so a new Dot or Format alone does not rebuild ValueText.
  if (text == InputText) return false;
  Changed = true;
  if (Att == 1) {
    // In a number cell Number gets the rounded value, InputText keeps the text as typed, and
    // ValueText holds the formatted form chosen by Format.
    Number = RoundDecimal(ReadLeadingNumber(text), Dot);
    InputText = text;
    if (Format == ",")
      ValueText = FormatThousands(Number, Dot);
    else if (Format == "%")
      ValueText = FormatPercent(Number);
    else if (Format == G("￥"))
      ValueText = FormatMoney(Number, 2);
    else
      ValueText = FormatDecimal(Number, Dot);
  } else {
    ValueText = text;
    InputText = text;
  }
  return true;
}

bool TBaseUnit::SetNumber(double value) {
  // The value is stored unrounded; Dot only shapes the two texts, and Format is not applied here.
  if (value == Number) return false;
  Changed = true;
  Number = value;
  InputText = FormatDecimal(value, Dot);
  ValueText = InputText;
  return true;
}

bool TBaseUnit::SetDate(TDateTime date) {
  if (date == Date) return false;
  Changed = true;
  Date = date;
  // Date 0 stands for no date and shows as empty text. InputText is left alone.
  ValueText = date == 0 ? std::string() : FormatDateStyle(date, 1);
  return true;
}

// Builds the text anew from Number, Date or InputText according to Att; the ValueText field, with
// its separators or percent form, is not what comes back.
std::string TBaseUnit::GetValueText() {
  if (Att == 1 || Att == 1010) return FormatDecimal(Number, Dot);
  if (Att == 2) return FormatDateStyle(Date, 0);
  return InputText;
}

void TBaseUnit::BeginList(const std::string& list) {
  ListText = list;
  ListPos = 1;
  ListLen = static_cast<int>(list.size());
}

// The comma is consumed but not returned. An empty result means the end of the list or an empty
// item, so the lookups below stop at the gap in "A=1,,B=2" and do not reach B.
std::string TBaseUnit::NextListItem() {
  std::string item;
  while (ListPos <= ListLen) {
    const char c = ListText[ListPos - 1];
    ++ListPos;
    if (c == ',') break;
    item += c;
  }
  return item;
}

// The position is 1-based, or -1 without an equals sign: "SYS=OPERATOR" gives 4, from which
// SplitListItem takes substr(0, 3) as the name and substr(4) as the value.
int TBaseUnit::FindEquals(const std::string& item) const {
  if (item.size() < 2) return -1;
  const size_t p = item.find('=');
  return p == std::string::npos ? -1 : static_cast<int>(p) + 1;
}

void TBaseUnit::SplitListItem(const std::string& item) {
  const int p = FindEquals(item);
  if (p == -1) {
    ItemName = item;
    ItemValue.clear();
  } else {
    ItemName = item.substr(0, p - 1);
    ItemValue = item.substr(p);
  }
}

// Each search restarts the shared list cursor and overwrites ItemName and ItemValue, so searches
// cannot be nested.
bool TBaseUnit::HasListItem(const std::string& name, const std::string& list) {
  if (list.empty()) return false;
  BeginList(list);
  for (;;) {
    const std::string item = NextListItem();
    if (item.empty()) return false;
    SplitListItem(item);
    if (ItemName == name) return true;
  }
}

// A missing name and a name without a value both give empty text; HasListItem tells them apart.
std::string TBaseUnit::GetListItem(const std::string& name, const std::string& list) {
  if (list.empty()) return {};
  BeginList(list);
  for (;;) {
    const std::string item = NextListItem();
    if (item.empty()) return {};
    SplitListItem(item);
    if (ItemName == name) return ItemValue;
  }
}

bool TBaseUnit::HasFormulaItem(const std::string& name) { return HasListItem(name, Formula); }
std::string TBaseUnit::GetFormulaItem(const std::string& name) { return GetListItem(name, Formula); }

void TBaseUnit::SetSystemValue(const std::string& name, const std::string& value) {
  if (!HasFormulaItem("SYS")) return;
  const std::string s = GetFormulaItem("SYS");
  const char* expected = nullptr;
  if (name == G("单位"))
    expected = "ORIGANIZATION";
  else if (name == G("操作员"))
    expected = "OPERATOR";
  else if (name == G("期间"))
    expected = "PERIOD";
  // Only ValueText changes, and only when the formula's SYS item names the same system value; an
  // unknown name leaves expected null and the object untouched.
  if (expected && s == expected) ValueText = value;
}

}  // namespace quillo
