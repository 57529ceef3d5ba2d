// Host operations of the report view: values by alias, and the detail
// dataset's fields through the main grid.
#include "views/Customreport.h"

#include "cells/Mbignum.h"
#include "cells/Mgrid.h"
#include "common/numformat.h"
#include "platform/base/text.h"

namespace quillo {

// The alias is upper-cased before comparing, so callers may pass it in either letter case while
// the stored aliases are expected in capitals. The loop has no early exit: units sharing an alias
// are all set, and an unknown alias changes nothing.
void TCustomReport::SetAliasText(const std::string& alias, const std::string& text) {
  const std::string up = UpperAscii(alias);
  for (int i = 0; i < UnitCount; ++i)
    if (Units[i]->Alias == up) Units[i]->DisplayText = text;
}

void TCustomReport::SetAliasNum(const std::string& alias, double number) {
  const std::string up = UpperAscii(alias);
  for (int i = 0; i < UnitCount; ++i) {
    if (Units[i]->Alias != up) continue;
    Units[i]->Number = number;
    // Number keeps the unrounded value; only the text follows the unit's own Dot, so two units
    // sharing an alias can show different decimals.
    Units[i]->DisplayText = FormatDecimal(number, Units[i]->Dot);
  }
}

void TCustomReport::SetAliasBigMoney(const std::string& alias, double amount) {
  // Any matching cell shows the capitals, whatever its kind.
  const std::string text = TMBigNum::CapitalText(amount);
  const std::string up = UpperAscii(alias);
  for (int i = 0; i < UnitCount; ++i) {
    if (Units[i]->Alias != up) continue;
    Units[i]->Number = amount;
    Units[i]->DisplayText = text;
  }
}

void TCustomReport::GridSetFieldValue(const std::string& field, const std::string& value) {
  TMGrid* grid = MainGrid();
  if (!grid) return;
  // The grid takes the text first. When it reports false, the dataset is left as it was, so a
  // value the grid did not accept never gets there.
  if (grid->SetFieldInputText(field, value) && HasDetailData && DetailData())
    SetDataSetString(DetailData(), field, value);
}

void TCustomReport::GridSetFieldValue(int row, const std::string& field, const std::string& value) {
  TMGrid* grid = MainGrid();
  if (!grid) return;
  if (grid->SetRowFieldInputText(row, field, value) && HasDetailData && DetailData())
    SetDataSetString(DetailData(), field, value);
}

std::string TCustomReport::GridGetFieldString(const std::string& field) {
  if (!HasDetailData || !DetailData()) return {};
  return GetFieldString(DetailData(), field);
}

// A result of 0 can also mean that there is no detail dataset.
double TCustomReport::GridGetFieldNumber(const std::string& field) {
  if (!HasDetailData || !DetailData()) return 0;
  return GetFieldNumber(DetailData(), field);
}

std::string TCustomReport::GetFieldName(int index, int column) {
  // Only the unit index is checked here; column goes to GetField as given.
  if (index < 0 || index >= UnitCount) return {};
  return Units[index]->GetField(column);
}

}  // namespace quillo
