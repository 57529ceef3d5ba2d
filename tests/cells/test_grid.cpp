// The grid cell: geometry, column setters of the designer, the current cell
// and its hit tests, the values of the remembered cell and of rows by field
// and alias, the moves between cells, and column resizing with the mouse.
#include "cellhelpers.h"
#include "cells/Mgrid.h"
#include "common/numformat.h"
#include "platform/ui/ui.h"

namespace quillo::testing_cells {
namespace {

// A grid of 4 columns of 50 (200 wide) and 4 rows of 25 at (10, 20).
std::unique_ptr<TMGrid> SmallGrid(TCanvas* canvas = nullptr) {
  auto g = std::make_unique<TMGrid>(G("栅格"), canvas, 10, 20, 210, 120);
  for (int c = 0; c < 4; ++c) g->Columns[c].Width = 50;
  g->UpdateVisibleRange();
  return g;
}

TEST(Grid, Geometry) {
  TMGrid g(G("栅格"), nullptr, 10, 20, 250, 130);
  EXPECT_EQ(g.GetFitColumnCount(), 3);  // 3 x 80 = 240 fits exactly
  EXPECT_EQ(g.GetShownWidth(), 240);
  EXPECT_EQ(g.GetFitRowCount(), 4);     // 110 div 25
  EXPECT_EQ(g.GetShownHeight(), 100);
  EXPECT_EQ(g.ColLeft(0), 10);
  EXPECT_EQ(g.ColLeft(2), 170);
  EXPECT_EQ(g.ColRight(2), 250);
  EXPECT_EQ(g.ColLeft(999), 10 + 49 * 80);  // taken as the last column
  EXPECT_EQ(g.RowTop(1), 45);
  EXPECT_EQ(g.RowBottom(1), 70);
  EXPECT_EQ(g.CellIndex(3, 2), 103);
  EXPECT_EQ(g.VisibleCols, -1);
  g.UpdateVisibleRange();
  EXPECT_EQ(g.VisibleCols, 3);
  EXPECT_EQ(g.VisibleRows, 4);
  g.SetBounds(10, 20, 100, 30);  // later changes wait for the next update
  EXPECT_EQ(g.VisibleCols, 3);
  EXPECT_EQ(g.GetFitColumnCount(), 1);
  EXPECT_EQ(g.GetFitRowCount(), 0);
  g.RowHeight = 0;  // no rows, no division
  g.SetBounds(10, 20, 100, 300);
  EXPECT_EQ(g.GetFitRowCount(), 0);
  g.SetBounds(10, 300, 100, 20);  // inside out
  g.RowHeight = 25;
  EXPECT_EQ(g.GetFitRowCount(), 0);
  // The grid's frame and captions.
  TMGrid h(G("栅格"), nullptr, 0, 0, 10, 10);
  EXPECT_EQ(h.Caption, G("表"));
  EXPECT_EQ(h.LeftLineWidth + h.TopLineWidth + h.RightLineWidth + h.BottomLineWidth, 4);
  EXPECT_EQ(h.Incline1LineWidth + h.Incline2LineWidth, 0);
  EXPECT_EQ(h.Cells.size(), 25000u);
  EXPECT_EQ(h.Columns.size(), 50u);
}

TEST(Grid, ColumnFormats) {
  struct Case {
    std::string format;
    int dot;
    double v;
    std::string text;
  } cases[] = {
      {",", 2, 1234.5, "1,234.50"}, {"%", 2, 0.2, "20%"}, {"&", 0, 0.2, "8" + G("折")},
      {G("￥"), 0, 1234.5, G("￥") + "1,234.50"}, {"", 1, 2.25, "2.3"}, {"", 2, 0, ""},
  };
  TMGrid g(G("栅格"), nullptr, 0, 0, 100, 100);
  for (const Case& k : cases) {
    g.Columns[0].Format = k.format;
    g.Columns[0].Dot = k.dot;
    EXPECT_EQ(g.FormatColumnNumber(k.v, 0), k.text);
  }
}

TEST(Grid, DesignerColumnSetters) {
  auto g = SmallGrid();
  // Not selected: nothing changes; the operations with a base form act on the whole cell.
  EXPECT_FALSE(g->SetFontName("X"));
  EXPECT_FALSE(g->SetAtt(1));
  EXPECT_EQ(g->GetFormat(), "");
  EXPECT_FALSE(g->WidenByOne());
  EXPECT_EQ(g->Columns[0].FontName, G("宋体"));

  g->Selected = 1;
  g->SelCol = 1;
  struct Case {
    const char* name;
    std::function<bool(TMGrid&)> set;
    bool answer;
    std::function<bool(const TMGrid&)> check;
  } cases[] = {
      {"font name", [](TMGrid& x) { return x.SetFontName(G("黑体")); }, true,
       [](const TMGrid& x) { return x.Columns[1].FontName == G("黑体") && x.FontName == G("黑体"); }},
      {"font size by name", [](TMGrid& x) { return x.SetFontSize(G("小四")); }, true,
       [](const TMGrid& x) { return x.Columns[1].FontSize == 12 && x.FontSize == 12; }},
      {"font size at least 5", [](TMGrid& x) { return x.SetFontSize("3"); }, true,
       [](const TMGrid& x) { return x.Columns[1].FontSize == 5; }},
      {"styles", [](TMGrid& x) { return x.SetFontStyles(fsBold); }, true,
       [](const TMGrid& x) { return x.Columns[1].FontStyles == fsBold && x.FontStyles == fsBold; }},
      {"align", [](TMGrid& x) { return x.SetAlign(2); }, true,
       [](const TMGrid& x) { return x.Columns[1].Align == 2 && x.Align == 2; }},
      {"font colour", [](TMGrid& x) { return x.SetFontColor(0xFF); }, true,
       [](const TMGrid& x) { return x.Columns[1].FontColor == 0xFF && x.FontColor == 0xFF; }},
      {"background: the column only", [](TMGrid& x) { return x.SetBackgroundColor(0xFF00); }, true,
       [](const TMGrid& x) {
         return x.Columns[1].BkColor == 0xFF00 && x.BackgroundStyle == TBrushStyle::bsClear;
       }},
      {"no print", [](TMGrid& x) { return x.SetNoPrint(true); }, true,
       [](const TMGrid& x) { return x.Columns[1].NoPrint && !x.NoPrint; }},
      {"format", [](TMGrid& x) { return x.SetFormat(","); }, true,
       [](const TMGrid& x) { return x.Columns[1].Format == ","; }},
      {"allow edit answers false", [](TMGrid& x) { return x.SetAllowEdit(false); }, false,
       [](const TMGrid& x) { return !x.Columns[1].AllowEdit; }},
      {"alias as given", [](TMGrid& x) { return x.SetAlias("qty"); }, true,
       [](const TMGrid& x) { return x.Columns[1].Alias == "qty"; }},
      {"att", [](TMGrid& x) { return x.SetAtt(1010); }, true, [](const TMGrid& x) { return x.Columns[1].Att == 1010; }},
      {"edit width", [](TMGrid& x) { return x.SetEditWidth(6); }, true,
       [](const TMGrid& x) { return x.Columns[1].EditWidth == 6; }},
      {"formula answers false", [](TMGrid& x) { return x.SetFormula("DATA=1"); }, false,
       [](const TMGrid& x) { return x.Columns[1].Formula == "DATA=1"; }},
      {"widen", [](TMGrid& x) { return x.WidenByOne(); }, true,
       [](const TMGrid& x) { return x.Columns[1].Width == 51 && x.Width == 200; }},
      {"heighten", [](TMGrid& x) { return x.HeightenByOne(); }, true, [](const TMGrid& x) { return x.RowHeight == 26; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.set(*g), k.answer);
    EXPECT_TRUE(k.check(*g));
  }
  EXPECT_EQ(g->GetFormat(), ",");
  EXPECT_EQ(g->GetAlias(), "qty");
  EXPECT_TRUE(g->GetNoPrint());

  // Steps keep 0..6; narrowing and shortening stop at 4.
  for (int i = 0; i < 10; ++i) g->StepDot(1);
  EXPECT_EQ(g->Columns[1].Dot, 6);
  for (int i = 0; i < 10; ++i) g->StepDot(0);
  EXPECT_EQ(g->Columns[1].Dot, 0);
  g->Columns[1].Width = 6;
  for (int i = 0; i < 5; ++i) g->NarrowByOne();
  EXPECT_EQ(g->Columns[1].Width, 4);
  g->RowHeight = 6;
  for (int i = 0; i < 5; ++i) g->ShortenByOne();
  EXPECT_EQ(g->RowHeight, 4);

  // Binding a field unbinds the other fitting columns bound to it.
  g->Columns[2].Field = "I_NUM";
  g->Columns[2].Alias = "N";
  g->Columns[2].Att = 1;
  g->Columns[2].EditWidth = 3;
  g->Columns[3].Field = "I_NUM";
  g->SelCol = 3;
  EXPECT_FALSE(g->SetField("I_NUM"));
  EXPECT_EQ(g->Columns[3].Field, "I_NUM");
  EXPECT_EQ(g->Columns[2].Field, "");
  EXPECT_EQ(g->Columns[2].Alias, "");
  EXPECT_EQ(g->Columns[2].Att, 0);
  EXPECT_FALSE(g->Columns[2].AllowEdit);
  EXPECT_EQ(g->Columns[2].EditWidth, 0);
  g->Columns[0].Field = "";
  g->SelCol = 1;
  g->SetField("");  // an empty field unbinds nobody
  EXPECT_EQ(g->Columns[3].Field, "I_NUM");
  EXPECT_TRUE(g->Columns[0].AllowEdit);

  // A selected column outside the table acts like no column.
  g->SelCol = 50;
  EXPECT_FALSE(g->SetFontName("Y"));
  EXPECT_FALSE(g->SetAtt(3));
}

TEST(Grid, SetDotByAliasVisitsTheFittingColumns) {
  TMGrid g(G("栅格"), nullptr, 0, 0, 100 * 45, 100);
  for (GridItemContent& c : g.Columns) {
    c.Width = 100;
    c.Alias = "PRICE";
  }
  g.Columns[0].Alias = "price";  // written in lower case: never found
  g.SetDotByAlias("Price", 3);
  EXPECT_EQ(g.Columns[0].Dot, 0);
  EXPECT_EQ(g.Columns[1].Dot, 3);
  EXPECT_EQ(g.Columns[39].Dot, 3);
  EXPECT_EQ(g.Columns[40].Dot, 0);  // at most 40 columns
  g.SetBounds(0, 0, 250, 100);
  g.SetDotByAlias("PRICE", 5);
  EXPECT_EQ(g.Columns[1].Dot, 5);
  EXPECT_EQ(g.Columns[2].Dot, 3);  // beyond the width
}

TEST(Grid, HitTestsMakeTheCurrentCell) {
  auto g = SmallGrid();
  // Table view: a row below the data becomes used.
  EXPECT_TRUE(g->HitEditCell(70, 85));  // column 1, row 2
  EXPECT_EQ(g->CurCol, 1);
  EXPECT_EQ(g->CurRow, 2);
  EXPECT_EQ(g->UsedRows, 3);
  EXPECT_EQ(g->GetEditRect(), (TRect{60, 70, 110, 95}));
  EXPECT_TRUE(g->HitEditCell(110, 30));  // on a column border: keeps CurCol
  EXPECT_EQ(g->CurCol, 1);
  EXPECT_EQ(g->CurRow, 0);
  EXPECT_FALSE(g->HitEditCell(110, 45));  // on both borders
  EXPECT_FALSE(g->HitEditCell(5, 30));    // outside
  g->Inactive = true;
  EXPECT_FALSE(g->HitEditCell(70, 85));
  g->Inactive = false;
  // Report view: rows only below UsedRows, never extended.
  g->UsedRows = 1;
  g->CurRow = 0;
  EXPECT_TRUE(g->HitReportCell(170, 85));
  EXPECT_EQ(g->CurCol, 3);
  EXPECT_EQ(g->CurRow, 0);
  EXPECT_EQ(g->UsedRows, 1);
  // A scrolled grid at the last rows takes no row past the table.
  g->TopRow = 498;
  EXPECT_TRUE(g->HitEditCell(70, 110));  // screen row 3 would be row 501
  EXPECT_EQ(g->CurRow, 0);
  EXPECT_LE(g->UsedRows, 500);
}

TEST(Grid, EditorQueriesOfTheCurrentColumn) {
  auto g = SmallGrid();
  g->Columns[2].Att = 1;
  g->Columns[2].Dot = 3;
  g->Columns[2].EditWidth = 9;
  g->Columns[2].AllowEdit = false;
  g->Columns[2].Formula = "BUTTON,ONCELLCHANGE=X";
  g->CurCol = 2;
  EXPECT_TRUE(g->GetAllowEdit());
  EXPECT_TRUE(g->IsReadOnly());
  EXPECT_EQ(g->GetAtt(), 1);
  EXPECT_EQ(g->GetDot(), 3);
  EXPECT_EQ(g->GetEditWidth(), 9);
  EXPECT_TRUE(g->HasFormulaItem("BUTTON"));
  EXPECT_EQ(g->GetFormulaItem("ONCELLCHANGE"), "X");
  EXPECT_EQ(g->GetColumnFormulaItem(2, "ONCELLCHANGE"), "X");
  EXPECT_FALSE(g->HasColumnFormulaItem(-1, "BUTTON"));
  EXPECT_EQ(g->GetColumnFormulaItem(77, "BUTTON"), "");
  g->CurCol = -1;
  EXPECT_TRUE(g->IsReadOnly());
  EXPECT_EQ(g->GetAtt(), 0);
  EXPECT_EQ(g->GetInputText(), "");
  EXPECT_FALSE(g->HasFormulaItem("BUTTON"));
  g->CurCol = 60;
  g->CurRow = -7;
  EXPECT_EQ(g->GetNumber(), 0);
  EXPECT_EQ(g->GetField(60), "");
}

TEST(Grid, ValuesOfTheRememberedCell) {
  auto g = SmallGrid();
  g->Columns[0].Att = 1;
  g->Columns[0].Dot = 2;
  g->Columns[1].Att = 1010;
  g->Columns[2].Att = 2;
  EXPECT_FALSE(g->SetInputText("1"));  // nothing remembered yet
  EXPECT_FALSE(g->SetNumber(1));
  EXPECT_FALSE(g->SetDate(1));

  g->CurCol = 0;
  g->CurRow = 1;
  g->SaveCurrentCell();
  EXPECT_TRUE(g->SetInputText("1.005"));
  const GridCellContent& c = g->Cells[g->CellIndex(0, 1)];
  EXPECT_EQ(c.Number, 1.01);
  EXPECT_EQ(c.InputText, "1.005");
  EXPECT_EQ(c.DisplayText, "1.01");
  EXPECT_EQ(g->Columns[0].Total, 1.01);
  EXPECT_TRUE(g->Modified);
  g->Modified = false;
  EXPECT_FALSE(g->SetInputText("1.005"));
  EXPECT_FALSE(g->Modified);
  EXPECT_TRUE(g->SetInputText("2"));
  EXPECT_DOUBLE_EQ(g->Columns[0].Total, 2);

  // The remembered cell follows the current cell after each set.
  g->CurCol = 1;
  EXPECT_TRUE(g->SetInputText("12.5"));  // still cell (0, 1)
  EXPECT_EQ(g->Cells[g->CellIndex(0, 1)].InputText, "12.5");
  EXPECT_EQ(g->SavedCol, 1);
  EXPECT_TRUE(g->SetInputText("77"));  // amount digits: text only
  EXPECT_EQ(g->Cells[g->CellIndex(1, 1)].Number, 0);
  EXPECT_EQ(g->Cells[g->CellIndex(1, 1)].DisplayText, "77");
  EXPECT_TRUE(g->SetNumber(7.456));  // numbers reach it through SetNumber
  EXPECT_EQ(g->Cells[g->CellIndex(1, 1)].Number, 7);
  EXPECT_EQ(g->Cells[g->CellIndex(1, 1)].InputText, "7");
  EXPECT_DOUBLE_EQ(g->Columns[1].Total, 7);
  EXPECT_FALSE(g->SetNumber(7.2));  // rounds to the same

  g->CurCol = 2;
  g->SaveCurrentCell();
  EXPECT_TRUE(g->SetDate(EncodeDate(2024, 1, 31)));
  EXPECT_EQ(g->Cells[g->CellIndex(2, 1)].DisplayText, "2024-1-31");
  EXPECT_EQ(g->Cells[g->CellIndex(2, 1)].InputText, "2024-1-31");
  EXPECT_FALSE(g->SetDate(EncodeDate(2024, 1, 31)));

  // The current-cell readers.
  g->CurCol = 0;
  EXPECT_EQ(g->GetInputText(), "12.5");
  EXPECT_EQ(g->GetNumber(), 12.5);
  g->CurCol = 2;
  EXPECT_EQ(g->GetDate(), EncodeDate(2024, 1, 31));

  // A remembered cell outside the table changes nothing.
  g->SavedCol = 0;
  g->SavedRow = 600;
  EXPECT_FALSE(g->SetInputText("9"));
  g->SavedCol = 0;
  g->SavedRow = 600;
  EXPECT_FALSE(g->SetNumber(9));
}

TEST(Grid, ValuesByField) {
  auto g = SmallGrid();
  g->Columns[0].Field = "i_name";
  g->Columns[1].Field = "I_NUM";
  g->Columns[1].Att = 1;
  g->Columns[1].Dot = 1;
  g->Columns[30].Field = "I_FAR";  // not fitting
  EXPECT_TRUE(g->SetRowFieldInputText(3, "I_NAME", "x"));
  EXPECT_EQ(g->GetRowFieldText(3, "i_Name"), "x");
  EXPECT_TRUE(g->SetRowFieldInputText(3, "i_num", "2.25"));
  EXPECT_EQ(g->Cells[g->CellIndex(1, 3)].Number, 2.3);
  EXPECT_TRUE(g->SetRowFieldInputText(4, "I_FAR", "far"));  // all 50 columns are searched
  EXPECT_EQ(g->Cells[g->CellIndex(30, 4)].InputText, "far");
  EXPECT_EQ(g->GetRowFieldText(4, "I_FAR"), "");  // the readers search the fitting columns
  EXPECT_FALSE(g->SetRowFieldInputText(-1, "I_NAME", "y"));
  EXPECT_FALSE(g->SetRowFieldInputText(500, "I_NAME", "y"));
  EXPECT_FALSE(g->SetRowFieldInputText(1, "NONE", "y"));
  EXPECT_EQ(g->GetRowFieldText(-1, "I_NAME"), "");
  EXPECT_EQ(g->GetRowFieldText(9999, "I_NAME"), "");

  // The current row: by the remembered cell.
  EXPECT_FALSE(g->SetFieldInputText("I_NAME", "z"));  // no remembered cell
  EXPECT_EQ(g->GetCurrentRowFieldText("i_name"), "");
  g->TopRow = 2;
  g->CurRow = 1;
  g->SaveCurrentCell();
  EXPECT_EQ(g->GetCurrentRowFieldText("i_name"), "x");  // exact comparison
  EXPECT_EQ(g->GetCurrentRowFieldText("I_NAME"), "");
  EXPECT_TRUE(g->SetFieldInputText("I_NAME", "z"));
  EXPECT_EQ(g->Cells[g->CellIndex(0, 3)].InputText, "z");
  g->Columns[1].Field = "NUM";
  g->SetCurrentRowFieldNumber("NUM", 4.44);
  EXPECT_EQ(g->Cells[g->CellIndex(1, 3)].Number, 4.4);
  EXPECT_EQ(g->Cells[g->CellIndex(1, 3)].DisplayText, "4.4");
  EXPECT_DOUBLE_EQ(g->Columns[1].Total, 4.4);

  g->Columns[2].Alias = "code";
  EXPECT_TRUE(g->SetRowFieldInputText(0, "I_NAME", "a"));
  g->Cells[g->CellIndex(2, 0)].InputText = "c0";
  EXPECT_EQ(g->GetRowAliasText(0, "CODE"), "c0");  // both sides upper-cased
}

TEST(Grid, ValuesByAlias) {
  auto g = SmallGrid();
  g->Columns[0].Alias = "QTY";
  g->Columns[0].Att = 1;
  g->Columns[0].Dot = 1;
  g->Columns[1].Alias = "QTY";  // every matching column
  g->Columns[2].Alias = "DAY";
  g->Columns[2].Att = 2;
  g->Columns[3].Alias = "note";  // lower case: never found
  g->SetColText("qty", 2, "3.25");
  EXPECT_EQ(g->Cells[g->CellIndex(0, 2)].Number, 3.3);
  EXPECT_EQ(g->Cells[g->CellIndex(0, 2)].DisplayText, "3.25");
  EXPECT_EQ(g->Cells[g->CellIndex(1, 2)].Number, 0);  // a text column keeps no number
  EXPECT_EQ(g->Cells[g->CellIndex(1, 2)].InputText, "3.25");
  EXPECT_TRUE(g->Modified);
  EXPECT_EQ(g->UsedRows, 3);
  g->Modified = false;
  g->SetColText("note", 1, "x");
  EXPECT_EQ(g->Cells[g->CellIndex(3, 1)].InputText, "");
  g->SetColTextDate("DAY", 6, "2024-2-1", EncodeDate(2024, 2, 1));
  EXPECT_EQ(g->Cells[g->CellIndex(2, 6)].Date, EncodeDate(2024, 2, 1));
  EXPECT_FALSE(g->Modified);
  EXPECT_EQ(g->UsedRows, 7);

  g->SetColNumberIfZero("QTY", 2, 9);  // column 0 holds 3.3: kept; column 1 holds 0: set
  EXPECT_EQ(g->Cells[g->CellIndex(0, 2)].Number, 3.3);
  EXPECT_EQ(g->Cells[g->CellIndex(1, 2)].Number, 9);
  g->SetColNumber("QTY", 2, 9.06);
  EXPECT_EQ(g->Cells[g->CellIndex(0, 2)].Number, 9.1);
  EXPECT_EQ(g->Cells[g->CellIndex(0, 2)].DisplayText, "9.1");
  EXPECT_DOUBLE_EQ(g->Columns[0].Total, 9.1);
  EXPECT_EQ(g->GetColNumber("qty", 2), 9.1);
  EXPECT_EQ(g->GetColText("qty", 2), "9.1");
  EXPECT_EQ(g->GetColText("none", 2), "");
  // Rows outside the table change and read nothing.
  g->SetColText("QTY", 500, "1");
  g->SetColNumber("QTY", -1, 1);
  EXPECT_EQ(g->GetColNumber("QTY", 500), 0);
  EXPECT_EQ(g->UsedRows, 7);
  // Before UpdateVisibleRange the alias operations find no column.
  TMGrid fresh(G("栅格"), nullptr, 0, 0, 200, 100);
  fresh.Columns[0].Alias = "QTY";
  fresh.SetColText("QTY", 0, "5");
  EXPECT_EQ(fresh.Cells[0].InputText, "");
  EXPECT_EQ(fresh.UsedRows, 1);
}

TEST(Grid, Moves) {
  auto g = SmallGrid();  // 4 visible columns, 4 visible rows
  g->MoveUp();
  EXPECT_EQ(g->CurRow, 0);
  EXPECT_EQ(g->TopRow, 0);
  g->MoveLeft();
  EXPECT_EQ(g->CurCol, 0);
  for (int i = 0; i < 6; ++i) g->MoveRight();
  EXPECT_EQ(g->CurCol, 3);
  for (int i = 0; i < 5; ++i) g->MoveDown();
  EXPECT_EQ(g->CurRow, 3);
  EXPECT_EQ(g->TopRow, 2);  // scrolls by one row
  g->MoveUp();
  g->MoveUp();
  g->MoveUp();
  EXPECT_EQ(g->CurRow, 0);
  g->MoveUp();
  EXPECT_EQ(g->TopRow, 1);
  g->TopRow = 496;
  g->CurRow = 3;  // absolute row 499
  g->MoveDown();
  EXPECT_EQ(g->TopRow, 496);
  EXPECT_EQ(g->CurRow, 3);

  // Report view moves only among the used rows and never scrolls.
  g->TopRow = 0;
  g->CurRow = 0;
  g->UsedRows = 2;
  g->MoveDownUsed();
  g->MoveDownUsed();
  EXPECT_EQ(g->CurRow, 1);
  g->ExtendUsedRows();
  EXPECT_EQ(g->UsedRows, 2);
  g->ExtendUsedRowsTo(9);
  EXPECT_EQ(g->UsedRows, 10);
  g->ExtendUsedRowsTo(500);  // no such row
  EXPECT_EQ(g->UsedRows, 10);
}

TEST(Grid, NextEditableCell) {
  auto g = SmallGrid();
  g->Columns[1].AllowEdit = false;
  g->CurCol = 0;
  EXPECT_TRUE(g->NextEditableCell());
  EXPECT_EQ(g->CurCol, 2);  // skips the read-only column
  EXPECT_TRUE(g->NextEditableCell());
  EXPECT_TRUE(g->NextEditableCell());  // wraps to column 0 of the next row
  EXPECT_EQ(g->CurCol, 0);
  EXPECT_EQ(g->CurRow, 1);
  g->CurRow = 3;
  g->CurCol = 3;
  EXPECT_TRUE(g->NextEditableCell());  // below the visible rows: scrolls
  EXPECT_EQ(g->CurRow, 3);
  EXPECT_EQ(g->TopRow, 1);
  // At the last row the answer is false and the current cell stays inside the grid.
  g->TopRow = 496;
  g->CurRow = 3;
  g->CurCol = 3;
  EXPECT_FALSE(g->NextEditableCell());
  EXPECT_LE(g->TopRow + g->CurRow, 499);
  EXPECT_LT(g->CurRow, 4);
  // No editable column at all: false, no endless loop.
  for (GridItemContent& c : g->Columns) c.AllowEdit = false;
  g->TopRow = 0;
  g->CurRow = 0;
  EXPECT_FALSE(g->NextEditableCell());
  EXPECT_LE(g->TopRow + g->CurRow, 499);
  // A grid where no column fits.
  TMGrid none(G("栅格"), nullptr, 0, 0, 10, 100);
  none.UpdateVisibleRange();
  EXPECT_FALSE(none.NextEditableCell());
  for (int i = 0; i < 10; ++i) none.NextCellOnPage();
  EXPECT_LT(none.CurRow, none.VisibleRows);
}

TEST(Grid, NextCellOnPage) {
  auto g = SmallGrid();
  g->Columns[2].AllowEdit = false;  // not consulted
  g->CurCol = 1;
  EXPECT_TRUE(g->NextCellOnPage());
  EXPECT_EQ(g->CurCol, 2);
  g->CurCol = 3;
  EXPECT_TRUE(g->NextCellOnPage());
  EXPECT_EQ(g->CurCol, 0);
  EXPECT_EQ(g->CurRow, 1);
  g->CurRow = 3;
  g->CurCol = 3;
  EXPECT_FALSE(g->NextCellOnPage());  // never scrolls
  EXPECT_EQ(g->TopRow, 0);
  EXPECT_EQ(g->CurRow, 3);
}

TEST(Grid, ClearCells) {
  auto g = SmallGrid();
  g->Cells[g->CellIndex(1, 2)] = {"a", "b", 3, 4};
  g->Columns[1].Total = 3;
  g->UsedRows = 5;
  g->TopRow = 2;
  g->CurCol = 1;
  g->CurRow = 1;
  g->PageFirstRow = 4;
  g->SavedCol = 1;
  g->SavedRow = 2;
  g->Columns[1].Alias = "KEEP";
  g->ClearCells();
  EXPECT_EQ(g->Cells[g->CellIndex(1, 2)].InputText, "");
  EXPECT_EQ(g->Cells[g->CellIndex(1, 2)].Number, 0);
  EXPECT_EQ(g->Columns[1].Total, 0);
  EXPECT_EQ(g->UsedRows + g->TopRow + g->CurCol + g->CurRow, 0);
  EXPECT_EQ(g->PageFirstRow, 4);
  EXPECT_EQ(g->SavedCol, 1);
  EXPECT_EQ(g->SavedRow, 2);
  EXPECT_EQ(g->Columns[1].Alias, "KEEP");
}

TEST(Grid, ColumnResizingWithTheMouse) {
  Recorded rec;
  auto g = SmallGrid(&rec.canvas);
  g->Selected = 1;
  g->Columns[2].FontName = G("楷体");
  g->Columns[2].FontSize = 14;
  g->Columns[2].Align = 0;
  // A press in the first row selects the column and copies its font.
  EXPECT_TRUE(g->MouseDown(130, 30));
  EXPECT_EQ(g->SelCol, 2);
  EXPECT_EQ(g->FontName, G("楷体"));
  EXPECT_EQ(g->FontSize, 14);
  EXPECT_EQ(g->Align, 0);
  g->MouseUp(130, 30);  // the base drag of the cell (a move by hit code) ends
  rec.Take();
  SetScreenCursor(crDefault);

  // Over the width handle (right edge of column 2, middle of the first row).
  EXPECT_TRUE(g->MouseMove(160, 32));
  EXPECT_EQ(g->DragKind, 0);
  EXPECT_EQ(ScreenCursor(), crSizeWE);
  EXPECT_TRUE(g->MouseDown(160, 32));
  EXPECT_TRUE(g->Resizing);
  auto guide = rec.Take("Line");
  ASSERT_EQ(guide.size(), 1u);
  EXPECT_EQ(guide[0].Rect, (TRect{160, 20, 160, 120}));
  EXPECT_EQ(guide[0].Pen.Mode, TPenMode::pmNotXor);
  EXPECT_EQ(guide[0].Pen.Style, TPenStyle::psDot);
  EXPECT_TRUE(g->MouseMove(175, 60));  // erased and drawn again
  guide = rec.Take("Line");
  ASSERT_EQ(guide.size(), 2u);
  EXPECT_EQ(guide[1].Rect, (TRect{175, 20, 175, 120}));
  EXPECT_TRUE(g->MouseUp(175, 60));
  EXPECT_FALSE(g->Resizing);
  EXPECT_EQ(g->Columns[2].Width, 65);
  EXPECT_EQ(rec.Take("Line").size(), 1u);  // the guide erased

  // Over the row-height handle (middle of the column's width, bottom of the first row).
  g->Columns[2].Width = 50;
  EXPECT_TRUE(g->MouseMove(135, 45));
  EXPECT_EQ(g->DragKind, 1);
  EXPECT_EQ(ScreenCursor(), crSizeNS);
  g->MouseDown(135, 45);
  g->MouseUp(135, 22);  // above Top + 4: the lowest row height
  EXPECT_EQ(g->RowHeight, 4);
  // A width released 2 pixels right of the column's left edge gives 4.
  g->MouseMove(160, 22);
  EXPECT_EQ(g->DragKind, 0);
  g->MouseDown(160, 22);
  g->MouseUp(112, 22);
  EXPECT_EQ(g->Columns[2].Width, 4);
  SetScreenCursor(crDefault);

  // Elsewhere the base drag answers; inactive grids do nothing.
  EXPECT_FALSE(g->MouseMove(500, 500));
  EXPECT_EQ(g->DragKind, -1);
  g->Inactive = true;
  EXPECT_FALSE(g->MouseDown(130, 30));
  EXPECT_FALSE(g->MouseUp(130, 30));
  EXPECT_FALSE(g->MouseMove(135, 24));
}

}  // namespace
}  // namespace quillo::testing_cells
