// TMGrid: the DATA formulas of the columns (an expression over the row's
// columns, each referenced as ITEM(alias)), the column totals and the two row
// checks made before a bill is saved.
#include "cells/Mgrid.h"

#include "common/numformat.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

bool IsOperator(char c) {
  return c == '+' || c == '-' || c == '*' || c == '/' || c == '(' || c == ')';
}

}  // namespace

// Each operator character is a token of its own; a run of other characters
// (blanks included) is one token. The operators are single bytes below 0x40,
// so they never stand inside a double-byte character.
std::string TMGrid::NextToken() {
  // FormulaPos counts from 1 and stays on an operator that ends a run, so the next call returns
  // that operator. "ITEM(A)*2" gives "ITEM", "(", "A", ")", "*", "2". An empty token comes only at
  // the end of the text, which is what stops the loop in CalcFormula.
  std::string token;
  while (FormulaPos <= FormulaLength) {
    const char c = FormulaText[static_cast<size_t>(FormulaPos - 1)];
    if (IsOperator(c)) {
      if (token.empty()) {
        token.push_back(c);
        ++FormulaPos;
      }
      break;
    }
    token.push_back(c);
    ++FormulaPos;
  }
  return token;
}

std::string TMGrid::ItemValue(int row, const std::string& name) {
  const std::string up = UpperAscii(name);
  const int n = VisibleColumnCount();
  for (int c = 0; c < n; ++c) {
    const GridItemContent& col = Columns[static_cast<size_t>(c)];
    // Only the name is upper-cased, so aliases must be stored in capitals to be found.
    if (col.Alias != up) continue;
    const GridCellContent* cell = CellAt(c, row);
    // The number goes into the formula as text with the column's Dot decimals; an unknown alias
    // gives an empty text.
    return cell ? FormatDecimal(cell->Number, col.Dot) : std::string();
  }
  return {};
}

double TMGrid::CalcFormula(int row, const std::string& expression) {
  // The scan state lives in members shared with NextToken, and Calc is shared too, so one formula
  // must be finished before another is started.
  FormulaText = expression;
  FormulaLength = static_cast<int>(expression.size());
  FormulaPos = 1;
  Calc->Clear();
  for (;;) {
    std::string token = NextToken();
    if (token.empty()) break;
    // The word is matched exactly, in capitals and with no blanks in its run. The value that
    // replaces it goes to Calc as one token, a minus sign included, since it does not pass through
    // NextToken.
    if (token == "ITEM") {
      NextToken();  // "("
      const std::string name = NextToken();
      NextToken();  // ")"
      token = ItemValue(row, name);
    }
    Calc->AddToken(token);
  }
  return Calc->Calc();
}

void TMGrid::SetCellNumber(int column, int row, double v) {
  const GridItemContent* col = ColumnAt(column);
  if (!col || !CellAt(column, row)) return;
  const double w = RoundDecimal(v, col->Dot);
  // Storing through StoreNumber keeps the column total right. It does not call CalcRow, so CalcRow
  // can use this method without recursion.
  StoreNumber(column, row, w, FormatDecimal(w, col->Dot));
}

void TMGrid::CalcRow(int row) {
  if (row < 0 || row >= RowCount) return;
  const int n = VisibleColumnCount();
  // Columns are worked out from left to right and each result is stored at once. A formula
  // therefore sees new results of columns to its left, but the earlier values of formula columns
  // to its right.
  for (int c = 0; c < n; ++c) {
    const GridItemContent& col = Columns[static_cast<size_t>(c)];
    if (!HasListItem("DATA", col.Formula)) continue;
    // HasListItem leaves the text of the item it found in ScanValue; it is copied before another
    // lookup can replace it.
    const std::string expression = ScanValue;
    const double v = RoundDecimal(CalcFormula(row, expression), col.Dot);
    SetCellNumber(c, row, v);
  }
}

double TMGrid::GetFieldTotal(const std::string& field) {
  // Returns the running total kept by the setters for the first visible column of the field,
  // without adding up rows; 0 also stands for no such column.
  const std::string up = UpperAscii(field);
  const int n = VisibleColumnCount();
  for (int c = 0; c < n; ++c)
    if (UpperAscii(Columns[static_cast<size_t>(c)].Field) == up) return Columns[static_cast<size_t>(c)].Total;
  return 0;
}

int TMGrid::GetFieldDot(const std::string& field) {
  const std::string up = UpperAscii(field);
  const int n = VisibleColumnCount();
  for (int c = 0; c < n; ++c)
    if (UpperAscii(Columns[static_cast<size_t>(c)].Field) == up) return Columns[static_cast<size_t>(c)].Dot;
  return 0;
}

bool TMGrid::IsRowInvalid(int row) {
  if (row < 0 || row >= RowCount) return false;
  const int n = VisibleColumnCount();
  for (int c = 0; c < n; ++c) {
    const GridItemContent& col = Columns[static_cast<size_t>(c)];
    if (!HasListItem("INVALID", col.Formula)) continue;
    const std::string v = ScanValue;
    const GridCellContent& cell = *CellAt(c, row);
    bool invalid = false;
    // The INVALID value is the forbidden content. For text, NULL means empty; for numbers it is
    // read as a number, so 0 rejects a zero; for dates the value is not looked at and an unset
    // date (0) is rejected.
    switch (col.Att) {
      case attText: invalid = v == "NULL" ? cell.InputText.empty() : cell.InputText == v; break;
      case attNumber:
      case attAmount: invalid = cell.Number == ReadLeadingNumber(v); break;
      case attDate: invalid = cell.Date == 0; break;
      default: break;
    }
    if (invalid) return true;
  }
  return false;
}

bool TMGrid::IsRowNumZero(int row) {
  if (row < 0 || row >= RowCount) return false;
  const int n = VisibleColumnCount();
  for (int c = 0; c < n; ++c) {
    const GridItemContent& col = Columns[static_cast<size_t>(c)];
    // A column of this field with another type, such as text, is passed over.
    if (UpperAscii(col.Field) == "I_NUM" && (col.Att == attNumber || col.Att == attAmount) &&
        CellAt(c, row)->Number == 0)
      return true;
  }
  return false;
}

}  // namespace quillo
