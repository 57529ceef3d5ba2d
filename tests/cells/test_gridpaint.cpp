// Painting and printing the grid: the design drawing with captions and the
// selected column, the rows on the page bitmap, printed pages with AutoEnd
// and NoPrint, printing a dataset, and the page positions.
#include "cellhelpers.h"
#include "cells/Mgrid.h"
#include "platform/data/dataset.h"

namespace quillo::testing_cells {
namespace {

// Columns of 50 from (10, 20); 8 rows of 25 (200 high).
std::unique_ptr<TMGrid> Grid(TCanvas* canvas, int columns = 3) {
  auto g = std::make_unique<TMGrid>(G("栅格"), canvas, 10, 20, 10 + 50 * columns, 220);
  for (int c = 0; c < columns; ++c) g->Columns[c].Width = 50;
  return g;
}

std::vector<Op> Lines(const std::vector<Op>& ops) {
  std::vector<Op> out;
  for (const Op& op : ops)
    if (op.Kind == "Line") out.push_back(op);
  return out;
}

TEST(GridPaint, DesignDrawing) {
  Recorded rec;
  auto g = Grid(&rec.canvas);
  g->Columns[1].Alias = "QTY";
  g->Columns[1].BkColor = 0x00FFFF;
  g->Columns[2].Att = 1010;
  g->Incline1LineWidth = 1;
  g->Incline2LineWidth = 1;
  g->Paint();
  auto ops = rec.Take();
  // The background of the coloured column over the shown rows.
  ASSERT_EQ(ops[0].Kind, "Rectangle");
  EXPECT_EQ(ops[0].Rect, (TRect{60, 20, 110, 220}));
  EXPECT_EQ(ops[0].Brush.Color, 0x00FFFFu);
  // Captions: [alias] or 第n列, no values.
  EXPECT_EQ(Texts(ops), (std::vector<std::string>{G("第1列"), "[QTY]", G("第3列")}));
  const auto lines = Lines(ops);
  // 50 px of amount column: 7 lines (0 to 48 from its right edge); 7 row lines
  // (y < Bottom); 2 column lines (the last edge is Right); 4 frame lines.
  ASSERT_EQ(lines.size(), 7u + 7u + 2u + 4u);
  EXPECT_EQ(lines[0].Rect, (TRect{160, 20, 160, 220}));
  EXPECT_EQ(lines[7].Rect, (TRect{10, 45, 160, 45}));
  EXPECT_EQ(lines[13].Rect, (TRect{10, 195, 160, 195}));
  EXPECT_EQ(lines[14].Rect, (TRect{60, 20, 60, 220}));
  EXPECT_EQ(lines[15].Rect, (TRect{110, 20, 110, 220}));
  EXPECT_EQ(lines.back().Rect, (TRect{10, 220, 160, 220}));  // bottom of the frame

  // The selected column: its handles and the column inverted.
  g->Selected = 1;
  g->SelCol = 1;
  g->Paint();
  ops = rec.Take();
  ASSERT_GE(ops.size(), 3u);
  const Op& inverted = ops.back();
  EXPECT_EQ(inverted.Kind, "Rectangle");
  EXPECT_EQ(inverted.Pen.Mode, TPenMode::pmNot);
  EXPECT_EQ(inverted.Rect, (TRect{60, 20, 110, 220}));
  EXPECT_EQ(ops[ops.size() - 3].Rect, (TRect{107, 29, 113, 35}));  // width handle at (110, 32)
  EXPECT_EQ(ops[ops.size() - 2].Rect, (TRect{82, 42, 88, 48}));    // row handle at (85, 45)
  g->Inactive = true;
  g->Paint();
  EXPECT_TRUE(rec.Take().empty());
}

TEST(GridPaint, RowsOnThePage) {
  Recorded rec;
  auto g = Grid(&rec.canvas, 4);
  g->Columns[0].Att = 1234;
  g->Columns[1].Att = 1;
  g->Columns[1].Dot = 2;
  g->Columns[1].Format = ",";
  g->Columns[1].FontColor = 0x00AA00;
  g->Columns[2].Att = 1010;
  g->TopRow = 3;
  g->UsedRows = 5;  // rows 3 and 4 are painted
  g->Cells[g->CellIndex(1, 3)].Number = 1234.5;
  g->Cells[g->CellIndex(1, 4)].Number = -2;
  g->Cells[g->CellIndex(2, 3)].Number = 0.5;
  g->Cells[g->CellIndex(3, 4)].DisplayText = "text";
  g->Cells[g->CellIndex(3, 4)].InputText = "ignored";
  g->Inactive = true;  // no effect on the page drawing
  g->PaintPlain();
  EXPECT_EQ(g->VisibleRows, 8);  // computed on first use
  const auto t = rec.Take("TextOut");
  EXPECT_EQ(Texts(t), (std::vector<std::string>{"4", "1,234.50", "0", "5", "0", "5", "2.00", "text"}));
  EXPECT_EQ(t[0].Rect.Top, 20 + (25 - 13) / 2);
  EXPECT_EQ(t[1].Font.Color, 0x00AA00u);
  EXPECT_EQ(t[6].Font.Color, clRed);  // negative: red, without its sign
  EXPECT_EQ(t[5].Rect.Top, 45 + (25 - 13) / 2);
}

TEST(GridPaint, PrintedPages) {
  Recorded rec;
  auto g = Grid(&rec.canvas);
  g->Incline1LineWidth = 1;
  g->Columns[0].BkColor = 0xEEEEEE;
  g->UpdateVisibleRange();
  g->UsedRows = 10;
  for (int r = 0; r < 10; ++r) g->Cells[g->CellIndex(0, r)].DisplayText = "r" + std::to_string(r);
  EXPECT_EQ(g->GetPageCount(), 2);
  g->GotoPage(2);
  EXPECT_EQ(g->PageFirstRow, 8);

  struct Case {
    bool autoEnd;
    int height;  // of background, row lines and frame
    size_t rowLines;
  } cases[] = {{true, 50, 2}, {false, 200, 8}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.autoEnd);
    g->AutoEnd = k.autoEnd;
    g->Print(&rec.canvas, 96, 96, true);
    const auto ops = rec.Take();
    EXPECT_EQ(Texts(ops), (std::vector<std::string>{"r8", "r9"}));
    ASSERT_EQ(ops[0].Kind, "Rectangle");
    EXPECT_EQ(ops[0].Rect.Bottom, 20 + k.height);
    const auto lines = Lines(ops);
    ASSERT_EQ(lines.size(), k.rowLines + 4);
    EXPECT_EQ(lines[k.rowLines - 1].Rect.Top, 20 + k.height);  // row lines reach yEnd
    EXPECT_EQ(lines.back().Rect, (TRect{10, 20 + k.height, 160, 20 + k.height}));
  }
  // Unused heights for the page layout.
  g->AutoEnd = true;
  EXPECT_EQ(g->GetPrintedHeight(), 50);
  EXPECT_EQ(g->GetUnusedPageHeight(), 150);
  EXPECT_EQ(g->GetUnusedHeight(), 200 - 250);
  g->GotoPage(1);
  EXPECT_EQ(g->GetUnusedPageHeight(), 0);
  EXPECT_EQ(g->GetPrintedHeight(), 200);
}

TEST(GridPaint, PageCounts) {
  struct Case {
    int used, visible, pages;
  } cases[] = {{0, 8, 0}, {10, 8, 2}, {8, 8, 1}, {490, 30, 17}, {5, 0, 1}, {5, -1, 1}};
  for (const Case& k : cases) {
    TMGrid g(G("栅格"), nullptr, 0, 0, 100, 100);
    g.UsedRows = k.used;
    g.VisibleRows = k.visible;
    EXPECT_EQ(g.GetPageCount(), k.pages) << k.used << "/" << k.visible;
  }
  TMGrid g(G("栅格"), nullptr, 0, 0, 100, 100);
  g.VisibleRows = 30;
  g.UsedRows = 490;
  g.GotoPage(17);
  EXPECT_EQ(g.PageFirstRow, 480);
  g.GotoPage(18);  // 510 is past the rows: unchanged
  EXPECT_EQ(g.PageFirstRow, 480);
  g.GotoPage(0);
  EXPECT_EQ(g.PageFirstRow, 0);
  g.TopRow = 65;
  EXPECT_EQ(g.GetCurPage(), 3);
  g.VisibleRows = -1;
  EXPECT_EQ(g.GetCurPage(), 1);
  g.GotoPage(3);  // no negative first row
  EXPECT_EQ(g.PageFirstRow, 0);
}

TEST(GridPaint, PrintKindsAndColours) {
  Recorded rec(300);
  auto g = Grid(&rec.canvas, 4);
  g->Columns[0].Att = 1;
  g->Columns[0].Dot = 1;
  g->Columns[1].Att = 1010;
  g->Columns[2].NoPrint = true;
  g->Columns[3].Att = 1234;
  g->UpdateVisibleRange();
  g->UsedRows = 1;
  g->Cells[g->CellIndex(0, 0)].Number = -2.5;
  g->Cells[g->CellIndex(1, 0)].Number = 12.3;
  g->Cells[g->CellIndex(2, 0)].DisplayText = "hidden";
  // With colours: the negative number in red without its sign, amount digits.
  g->Print(&rec.canvas, 300, 300, true);
  auto t = rec.Take("TextOut");
  EXPECT_EQ(Texts(t), (std::vector<std::string>{"2.5", "0", "3", "2", "1", "1"}));
  EXPECT_EQ(t[0].Font.Color, clRed);
  // Without colours: the minus sign, amounts as right-aligned decimals, no colour set.
  rec.canvas.Font.Color = 0x111111;
  g->Print(&rec.canvas, 300, 300, false);
  const auto ops = rec.Take();
  t.clear();
  for (const Op& op : ops)
    if (op.Kind == "TextOut") t.push_back(op);
  EXPECT_EQ(Texts(t), (std::vector<std::string>{"-2.5", "12.30", "1"}));
  EXPECT_EQ(t[0].Font.Color, 0x111111u);
  EXPECT_EQ(t[1].Rect.Right, (110 - 8) * 300 / 96);  // right-aligned inside the indent
  // No amount-column lines without colours: only the frame (4 lines).
  EXPECT_EQ(Lines(ops).size(), 4u);
  // The cell's NoPrint prints the values only.
  g->NoPrint = true;
  g->Print(&rec.canvas, 300, 300, true);
  const auto only = rec.Take();
  for (const Op& op : only) EXPECT_EQ(op.Kind, "TextOut");
  EXPECT_EQ(only.size(), 6u);
}

// A dataset of fixed rows for PrintDataSet.
class TRows : public TDataSet {
 public:
  TRows(std::vector<TFieldDef> defs, std::vector<TRow> rows) : defs_(std::move(defs)), rows_(std::move(rows)) {}
  ~TRows() override { CloseQuietly(); }

 protected:
  TOpenResult InternalOpen() override { return {defs_, rows_, false, false, {}}; }
  TRow InternalPost(const TRow*, const TRow& now, const std::vector<bool>&) override { return now; }
  void InternalDelete(const TRow&) override {}

 private:
  std::vector<TFieldDef> defs_;
  std::vector<TRow> rows_;
};

TEST(GridPaint, PrintDataSet) {
  Recorded rec;
  auto g = Grid(&rec.canvas, 5);
  g->Columns[0].Att = 1;
  g->Columns[0].Dot = 1;
  g->Columns[0].Field = "i_price";
  g->Columns[1].Att = 9876;
  g->Columns[1].Align = 0;
  g->Columns[2].Att = 1;
  g->Columns[2].Dot = 1;
  g->Columns[2].Field = "I_PRICE";
  g->Columns[3].Field = "i_qty";  // an integer field read as text: ""
  g->Columns[4].Att = 1234;
  g->UsedRows = 3;
  TRows data({{"i_price", ftFloat}, {"i_barcode", ftString}, {"i_name", ftString}, {"i_qty", ftInteger}},
             {{TDbValue::Real(1.5), TDbValue::Text("690123"), TDbValue::Text("pen"), TDbValue::Int(3)},
              {TDbValue::Real(-2), TDbValue::Text("690456"), TDbValue::Text("ink"), TDbValue::Int(4)},
              {TDbValue::Real(0), TDbValue::Text("690789"), TDbValue::Text("pad"), TDbValue::Int(5)},
              {TDbValue::Real(7), TDbValue::Text("690000"), TDbValue::Text("cup"), TDbValue::Int(6)}});
  data.Open();
  data.Last();
  g->PrintDataSet(&data, &rec.canvas, 96, 96, true);
  const auto ops = rec.Take();
  std::vector<Op> t;
  for (const Op& op : ops)
    if (op.Kind == "TextOut") t.push_back(op);
  // Four records, whatever UsedRows says; the dataset is walked from its first record.
  EXPECT_EQ(Texts(t), (std::vector<std::string>{
                          "1.5", G("商品号 ") + "690123", "pen", "1.5", "1",  //
                          "2.0", G("商品号 ") + "690456", "ink", "2.0", "2",  //
                          G("商品号 ") + "690789", "pad", "3",                //
                          "7.0", G("商品号 ") + "690000", "cup", "7.0", "4"}));
  // Left of the two-line column: the whole box; right of it: the lower half.
  EXPECT_EQ(t[0].Rect.Top, 20 + (25 - 13) / 2);
  EXPECT_EQ(t[1].Rect.Top, 20);  // the upper half (12 px) is lower than the text: at its top
  EXPECT_EQ(t[2].Rect.Top, 32);  // the lower half, 13 px
  EXPECT_EQ(t[3].Rect.Top, 32);
  EXPECT_EQ(t[4].Rect.Top, 20 + (25 - 13) / 2);  // the row number uses the whole box
  EXPECT_EQ(t[5].Font.Color, clRed);
  // Background, lines and frame span UsedRows rows, not the records.
  const auto lines = Lines(ops);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines.back().Rect, (TRect{10, 95, 260, 95}));
  EXPECT_EQ(g->GetUnusedHeight(), 200 - 75);
  // No dataset: the grid parts alone.
  g->PrintDataSet(nullptr, &rec.canvas, 96, 96, true);
  EXPECT_TRUE(Texts(rec.Take()).empty());
}

TEST(GridPaint, HostileFieldsNeverReachOutside) {
  Recorded rec;
  auto g = Grid(&rec.canvas);
  g->UpdateVisibleRange();
  g->UsedRows = 100000;  // more than the table holds
  g->TopRow = 495;
  g->PageFirstRow = -3;
  g->VisibleRows = 100000;
  g->RowHeight = 1;
  g->Columns[0].FontSize = 1 << 30;
  g->PaintPlain();
  g->Print(&rec.canvas, 96, 96, true);
  g->RowHeight = -5;
  g->PaintPlain();
  g->Print(&rec.canvas, 96, 96, false);
  g->CurCol = -4;
  g->CurRow = 1 << 30;
  EXPECT_EQ(g->GetInputText(), "");
  EXPECT_EQ(g->GetEditWidth(), 0);
  g->MoveDown();
  g->NextEditableCell();
  SUCCEED();
}

}  // namespace
}  // namespace quillo::testing_cells
