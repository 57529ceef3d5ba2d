// Column formulas of the grid (DATA items over ITEM(alias) references),
// rounding and storing of results, column totals and the row checks.
#include "cellhelpers.h"
#include "cells/Mgrid.h"

namespace quillo::testing_cells {
namespace {

// Columns 数量 (Dot 0), 单价 (Dot 2) and 金额 (Dot 2, DATA), all numbers.
std::unique_ptr<TMGrid> PriceGrid(const std::string& formula) {
  auto g = std::make_unique<TMGrid>(G("栅格"), nullptr, 0, 0, 400, 200);
  const char* aliases[] = {"数量", "单价", "金额"};
  for (int c = 0; c < 3; ++c) {
    g->Columns[c].Alias = G(aliases[c]);
    g->Columns[c].Att = 1;
    g->Columns[c].Dot = c == 0 ? 0 : 2;
  }
  g->Columns[2].Formula = formula;
  g->UpdateVisibleRange();
  return g;
}

void Enter(TMGrid& g, int col, int screenRow, const std::string& text) {
  g.CurCol = col;
  g.CurRow = screenRow;
  g.SaveCurrentCell();
  g.SetInputText(text);
}

TEST(GridFormulas, AmountFromQuantityAndPrice) {
  auto g = PriceGrid(G("DATA=ITEM(数量)*ITEM(单价)"));
  Enter(*g, 0, 0, "3");
  Enter(*g, 1, 0, "2.5");
  const GridCellContent& amount = g->Cells[g->CellIndex(2, 0)];
  EXPECT_EQ(amount.Number, 7.5);
  EXPECT_EQ(amount.InputText, "7.50");
  EXPECT_EQ(amount.DisplayText, "7.50");
  EXPECT_EQ(g->Columns[2].Total, 7.5);
  Enter(*g, 0, 1, "2");
  Enter(*g, 1, 1, "1.255");  // stored 1.26 (Dot 2), the amount 2.52
  EXPECT_EQ(g->Cells[g->CellIndex(2, 1)].Number, 2.52);
  EXPECT_DOUBLE_EQ(g->Columns[2].Total, 10.02);
  Enter(*g, 0, 1, "0");  // a result of 0: Number 0, empty texts
  EXPECT_EQ(g->Cells[g->CellIndex(2, 1)].Number, 0);
  EXPECT_EQ(g->Cells[g->CellIndex(2, 1)].InputText, "");
  EXPECT_DOUBLE_EQ(g->Columns[2].Total, 7.5);
  EXPECT_DOUBLE_EQ(g->Columns[0].Total, 3);
}

TEST(GridFormulas, ExpressionsOverTheRow) {
  struct Case {
    std::string formula;
    double qty, price;
    double expected;
  } cases[] = {
      {G("DATA=ITEM(数量)*ITEM(单价)"), 3, 2.5, 7.5},
      {G("DATA=(ITEM(数量)+1)*ITEM(单价)-0.5"), 3, 2, 7.5},
      {G("DATA=ITEM(数量)/ITEM(单价)"), 1, 3, 0.33},     // rounded to the column's decimals
      {G("DATA=ITEM(数量)/ITEM(单价)"), 5, 0, 5},        // division by 0: what the evaluator makes of it
      {G("DATA=SQRT(ITEM(数量))"), 16, 0, 4},
      {G("DATA=ITEM(数量)-ITEM(单价)"), 1, 3, -2},       // a negative reference stays one token
      {G("DATA=ITEM(数量)-ITEM(单价)*2"), -1, 3, -7},
      {G("DATA=ITEM(未知)+5"), 1, 1, 5},                 // an unknown alias counts as 0
      {G("DATA=ITEM (数量)*ITEM(单价)"), 3, 2.5, 0},     // "ITEM " is no reference: 0 ( 数量 ) * 2.5
      {G("DATA=ITEM(数量) * ITEM(单价)"), 3, 2.5, 3},    // " " runs are tokens of their own
      {"DATA=(1+2", 3, 2.5, 0},
      {"DATA=", 3, 2.5, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(GbkToUtf8(k.formula));
    auto g = PriceGrid(k.formula);
    g->SetColNumber(G("数量"), 0, k.qty);
    g->SetColNumber(G("单价"), 0, k.price);
    EXPECT_DOUBLE_EQ(g->Cells[g->CellIndex(2, 0)].Number, k.expected);
  }
}

TEST(GridFormulas, OrderOfComputationAndWhoRecomputes) {
  // A DATA column left of the columns it uses sees their old values.
  auto g = std::make_unique<TMGrid>(G("栅格"), nullptr, 0, 0, 400, 200);
  for (int c = 0; c < 3; ++c) g->Columns[c].Att = 1;
  g->Columns[0].Formula = "DATA=ITEM(B)*10";
  g->Columns[1].Alias = "B";
  g->Columns[2].Formula = "DATA=ITEM(B)+1";
  g->UpdateVisibleRange();
  g->Cells[g->CellIndex(1, 0)].Number = 2;  // set behind the grid's back
  g->CalcRow(0);
  EXPECT_EQ(g->Cells[g->CellIndex(0, 0)].Number, 20);
  EXPECT_EQ(g->Cells[g->CellIndex(2, 0)].Number, 3);

  // SetNumber recomputes even when the number is unchanged; SetColText and SetDate do not.
  g->Cells[g->CellIndex(1, 0)].Number = 5;
  g->CurCol = 1;
  g->CurRow = 0;
  g->SaveCurrentCell();
  g->Cells[g->CellIndex(1, 0)].Number = 0;
  EXPECT_FALSE(g->SetNumber(0));
  EXPECT_EQ(g->Cells[g->CellIndex(0, 0)].Number, 0);
  g->SetColText("B", 0, "4");
  EXPECT_EQ(g->Cells[g->CellIndex(1, 0)].Number, 4);
  EXPECT_EQ(g->Cells[g->CellIndex(0, 0)].Number, 0);
  g->SaveCurrentCell();
  g->SetDate(1);
  EXPECT_EQ(g->Cells[g->CellIndex(0, 0)].Number, 0);
  g->SetColNumber("B", 0, 4);
  EXPECT_EQ(g->Cells[g->CellIndex(0, 0)].Number, 40);
  EXPECT_EQ(g->Cells[g->CellIndex(2, 0)].Number, 5);

  // Columns beyond the visible ones are never computed; rows without DATA change nothing.
  g->Columns[10].Formula = "DATA=7";
  g->CalcRow(0);
  EXPECT_EQ(g->Cells[g->CellIndex(10, 0)].Number, 0);
  auto plain = std::make_unique<TMGrid>(G("栅格"), nullptr, 0, 0, 400, 200);
  plain->UpdateVisibleRange();
  plain->Cells[plain->CellIndex(0, 3)] = {"a", "b", 1, 2};
  plain->CalcRow(3);
  EXPECT_EQ(plain->Cells[plain->CellIndex(0, 3)].InputText, "a");
  plain->CalcRow(-1);
  plain->CalcRow(500);
  EXPECT_EQ(plain->CalcFormula(0, "2+3*4"), 14);
}

TEST(GridFormulas, SetCellNumberKeepsTheTotal) {
  auto g = PriceGrid("");
  g->SetCellNumber(1, 0, 1.005);
  g->SetCellNumber(1, 1, 2);
  g->SetCellNumber(1, 0, 3);
  EXPECT_EQ(g->Cells[g->CellIndex(1, 0)].InputText, "3.00");
  EXPECT_DOUBLE_EQ(g->Columns[1].Total, 5);
  EXPECT_FALSE(g->Modified);
  g->SetCellNumber(1, 500, 9);  // no such row
  g->SetCellNumber(50, 0, 9);
  EXPECT_DOUBLE_EQ(g->Columns[1].Total, 5);
}

TEST(GridFormulas, FieldTotalsAndDecimals) {
  auto g = PriceGrid("");
  g->Columns[1].Field = "i_price";  // lower case: both sides are upper-cased
  g->Columns[1].Total = 12.5;
  g->Columns[1].Dot = 3;
  g->Columns[30].Field = "I_FAR";
  g->Columns[30].Total = 1;
  EXPECT_EQ(g->GetFieldTotal("I_PRICE"), 12.5);
  EXPECT_EQ(g->GetFieldDot("I_Price"), 3);
  EXPECT_EQ(g->GetFieldTotal("I_FAR"), 0);  // not visible
  EXPECT_EQ(g->GetFieldDot("NONE"), 0);
}

TEST(GridFormulas, RowChecks) {
  auto g = std::make_unique<TMGrid>(G("栅格"), nullptr, 0, 0, 400, 200);
  g->Columns[0].Formula = "INVALID=NULL";
  g->Columns[1].Att = 1;
  g->Columns[1].Field = "i_num";
  g->Columns[2].Att = 2;
  g->UpdateVisibleRange();
  EXPECT_TRUE(g->IsRowInvalid(0));  // the text cell is empty
  g->Cells[g->CellIndex(0, 0)].InputText = "x";
  EXPECT_FALSE(g->IsRowInvalid(0));
  g->Columns[2].Formula = "INVALID=ignored";
  EXPECT_TRUE(g->IsRowInvalid(0));  // a date of 0
  g->Cells[g->CellIndex(2, 0)].Date = 10;
  EXPECT_FALSE(g->IsRowInvalid(0));
  g->Columns[1].Formula = "INVALID=5";
  g->Cells[g->CellIndex(1, 0)].Number = 5;
  EXPECT_TRUE(g->IsRowInvalid(0));
  g->Columns[3].Att = 8;
  g->Columns[3].Formula = "INVALID=NULL";
  g->Cells[g->CellIndex(1, 0)].Number = 6;
  EXPECT_FALSE(g->IsRowInvalid(0));  // other kinds are never invalid
  g->Columns[0].Formula = "INVALID=abc";
  g->Cells[g->CellIndex(0, 0)].InputText = "abc";
  EXPECT_TRUE(g->IsRowInvalid(0));
  EXPECT_FALSE(g->IsRowInvalid(-1));
  EXPECT_FALSE(g->IsRowInvalid(500));

  EXPECT_TRUE(g->IsRowNumZero(1));
  g->Cells[g->CellIndex(1, 1)].Number = 2;
  EXPECT_FALSE(g->IsRowNumZero(1));
  g->Columns[1].Att = 0;
  EXPECT_FALSE(g->IsRowNumZero(0));
  g->Columns[1].Att = 1010;
  EXPECT_TRUE(g->IsRowNumZero(2));
  auto none = std::make_unique<TMGrid>(G("栅格"), nullptr, 0, 0, 400, 200);
  none->UpdateVisibleRange();
  EXPECT_FALSE(none->IsRowNumZero(0));
}

}  // namespace
}  // namespace quillo::testing_cells
