// Pages of the views: page counts, drawing a page (cells under a short grid
// page move up), preview into bitmaps, printing at the printer's resolution,
// the printer's paper, and the report's label sheets, whole detail lists and
// bills.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cells/Mgrid.h"
#include "platform/data/dataset.h"
#include "platform/print/printer.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"
#include "views/Customreport.h"
#include "views/Customtable.h"
#include "viewtest.h"

namespace quillo {
namespace {

using testing_views::FindText;
using testing_views::OfKind;
using testing_views::Op;
using testing_views::PrinterScope;
using testing_views::TempDir;
using testing_views::Texts;
using testing_views::Tpl;

void ReadText(TViewBase& view, const std::string& text) {
  TMemoryStream s(text);
  view.Read(&s);
}

// Left edges of the line cells, which tell them apart in the Line ops.
constexpr int kAbove = 61, kBelow = 62, kBeside = 400;

// A grid of 10 rows of 20 px at (50, 50), one 200-px column; a line cell
// above it, one under it and one beside it. Each line cell draws its top
// border only, so its printed y shows in the Line ops.
std::string PageTemplate(const std::string& extraKeys = "") {
  return Tpl()
             .Cell("标签", kAbove, 10, 150, 30, {"TopLineWidth=1"})
             .Grid(50, 50, 250, 250, 20, {{"Width=200", "Att=1", "Alias=QTY", "Field=qty"}})
             .Cell("标签", kBelow, 300, 150, 330, {"TopLineWidth=1"})
             .Cell("标签", kBeside, 300, 450, 330, {"TopLineWidth=1"})
             .Text() +
         extraKeys;
}

// The y of the top border of the line cell whose scaled left edge is x, -1 when not drawn.
int LineY(const std::vector<Op>& ops, int x) {
  for (const Op& op : OfKind(ops, "Line"))
    if (op.Rect.Left == x && op.Rect.Top == op.Rect.Bottom) return op.Rect.Top;
  return -1;
}

int Scaled(int v, int dpi) { return v * dpi / 96; }

// What a shell command writes on its standard output.
std::string RunOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// ---------------------------------------------------------------- table pages

class TablePages : public ::testing::Test {
 protected:
  void Load(TCustomTable& v, const std::string& keys = "") {
    ReadText(v, PageTemplate(keys));
    TMGrid* g = v.MainGrid();
    ASSERT_NE(g, nullptr);
    g->UpdateVisibleRange();
    ASSERT_EQ(g->VisibleRows, 10);
  }
  PrinterScope printer;
};

TEST_F(TablePages, PageCountAndCurrentPageFollowTheGrid) {
  TCustomTable view;
  Load(view);
  TMGrid* grid = view.MainGrid();
  struct Case {
    int used, top;
    int pages, cur;
  };
  for (const Case& c : std::vector<Case>{{23, 0, 3, 1}, {23, 10, 3, 2}, {20, 19, 2, 2}, {1, 0, 1, 1}, {0, 0, 0, 1}}) {
    SCOPED_TRACE(std::to_string(c.used) + " rows from " + std::to_string(c.top));
    grid->UsedRows = c.used;
    grid->TopRow = c.top;
    EXPECT_EQ(view.GetPages(), c.pages);
    EXPECT_EQ(view.PageCount, c.pages);
    view.SetCurPage();
    EXPECT_EQ(view.CurPage, c.cur);
    for (int i = 0; i < view.UnitCount; ++i) {
      EXPECT_EQ(view.Units[i]->PageNumber, c.cur);
      EXPECT_EQ(view.Units[i]->PageCount, c.pages);
    }
    EXPECT_FALSE(view.SetCurPage());  // told already: nothing changed
  }
  view.GotoPage(3);
  EXPECT_EQ(view.CurPage, 3);
  EXPECT_EQ(grid->PageFirstRow, 20);
}

TEST_F(TablePages, NoUsedRowsPrintsAJobWithoutPages) {
  TCustomTable view;
  Load(view);
  view.MainGrid()->UsedRows = 0;
  ASSERT_EQ(view.GetPages(), 0);
  view.Print(1, view.GetPages(), true);
  // The job's one sheet (begun with the job) stays blank.
  EXPECT_EQ(printer.printer.JobsFinished, 1);
  ASSERT_LE(printer.printer.Pages.size(), 1u);
  if (!printer.printer.Pages.empty()) {
    EXPECT_TRUE(printer.printer.Pages[0].empty());
  }
}

// Without a configured printer the pages go into a PDF file: the view asks
// for it as the main window does (no silent ~/Documents/Quillo.pdf); a
// cancelled question prints nothing. pdfinfo counts the pages written.
TEST_F(TablePages, WithoutAPrinterThePdfFileIsAskedFor) {
  TQtPrinter qt;
  if (!qt.PrintsToFile()) GTEST_SKIP() << "a printer is configured here";
  TPrinterOverride use(qt);
  TScopedUiHooks ui;
  const std::string home = std::getenv("HOME"), pdf = home + "/view.pdf";
  std::vector<std::string> answers = {pdf, ""};
  size_t asked = 0;
  UiHooks().FileDialog = [&](TFileDialog& d) {
    const std::string a = answers[asked++];
    d.FileName = Utf8ToGbk(a);
    return !a.empty();
  };
  TCustomTable view;
  Load(view);
  view.MainGrid()->UsedRows = 23;
  view.Print(1, view.GetPages(), true);
  EXPECT_EQ(asked, 1u);
  const std::string info = RunOutput("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
  std::remove(pdf.c_str());
  EXPECT_THROW(view.Print(1, 1, true), EPrintCancelled);
  EXPECT_EQ(asked, 2u);
  EXPECT_FALSE(qt.Printing());
  EXPECT_FALSE(std::ifstream(pdf).good());
  EXPECT_FALSE(std::ifstream(TQtPrinter::DefaultPdfFileName()).good());
}

TEST_F(TablePages, CellsUnderAShortGridPageMoveUp) {
  // 23 rows: the last page holds 3 of the 10 rows, and 7 x 20 px close up.
  struct Case {
    const char* keys;
    int dpi;
    int lastPageShift;  // design pixels
  };
  for (const Case& c : {Case{"BottomAutoUp=True\r\n", 96, 140}, Case{"BottomAutoUp=True\r\n", 300, 140},
                        Case{"BottomAutoUp=False\r\n", 96, 0}}) {
    SCOPED_TRACE(std::string(c.keys) + std::to_string(c.dpi));
    PrinterScope local(c.dpi);
    TCustomTable view;
    Load(view, c.keys);
    TMGrid* grid = view.MainGrid();
    grid->UsedRows = 23;
    view.PreparePreview();
    EXPECT_EQ(grid->AutoEnd, view.GridAutoEnd);
    view.Print(1, view.GetPages(), true);
    const auto& pages = local.printer.Pages;
    ASSERT_EQ(pages.size(), 3u);
    for (int p = 0; p < 3; ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      const int shift = p == 2 ? c.lastPageShift : 0;
      EXPECT_EQ(LineY(pages[p], Scaled(kBelow, c.dpi)), Scaled(300 - shift, c.dpi));
      EXPECT_EQ(LineY(pages[p], Scaled(kBeside, c.dpi)), Scaled(300, c.dpi));
      EXPECT_EQ(LineY(pages[p], Scaled(kAbove, c.dpi)), Scaled(10, c.dpi));
    }
    // The next preview starts from the cells' own places again.
    view.PreparePreview();
    for (int i = 0; i < view.UnitCount; ++i) EXPECT_EQ(view.Units[i]->PrintOffsetY, 0);
  }
}

TEST_F(TablePages, PrintingScalesByTheResolutionWithTruncation) {
  // Every length is scaled by dpi / 96 and truncated.
  struct Case {
    int dpi;
    int x, y;
  };
  for (const Case& c : std::vector<Case>{{96, 37, 101}, {150, 57, 157}, {300, 115, 315}, {600, 231, 631}, {72, 27, 75}}) {
    SCOPED_TRACE(c.dpi);
    PrinterScope local(c.dpi);
    TCustomTable view;
    ReadText(view, Tpl().Cell("标签", 37, 101, 90, 140, {"TopLineWidth=1", "Caption=A"}).Text());
    view.PreparePreview();
    view.Print(1, 1, true);
    ASSERT_EQ(local.printer.Pages.size(), 1u);  // no grid: one page
    EXPECT_EQ(LineY(local.printer.Pages[0], c.x), c.y);
    const Op* text = FindText(local.printer.Pages[0], "A");
    ASSERT_NE(text, nullptr);
    EXPECT_GE(text->Rect.Left, c.x);
    EXPECT_LE(text->Rect.Right, 90 * c.dpi / 96);
  }
}

TEST_F(TablePages, PreviewAndBitmapPrinterShowThePage) {
  const std::string tpl = Tpl().Cell("形状", 10, 20, 60, 40, {"BackgroundStyle=bsSolid", "BackgroundColor=255"}).Text();
  TCustomTable view;
  ReadText(view, tpl);
  view.PreparePreview();
  // A preview draws a page into a bitmap at 96 dpi.
  TBitmap preview(200, 100);
  view.DrawPage(&preview.Canvas(), 96, 96, true);
  EXPECT_EQ(preview.Pixel(30, 30), TColor(255));
  EXPECT_EQ(preview.Pixel(70, 30), clWhite);
  // Colours off: the background prints without its colour.
  TBitmap plain(200, 100);
  plain.Canvas().Brush.Color = clBlack;
  view.DrawPage(&plain.Canvas(), 96, 96, false);
  EXPECT_NE(plain.Pixel(30, 30), TColor(255));
  // At 192 dpi everything doubles.
  TBitmapPrinter bitmaps(192, 400, 200);
  TPrinterOverride scope(bitmaps);
  view.Print(1, 1, true);
  ASSERT_EQ(bitmaps.Pages.size(), 1u);
  EXPECT_EQ(bitmaps.Pages[0].Pixel(25, 45), TColor(255));
  EXPECT_EQ(bitmaps.Pages[0].Pixel(115, 75), TColor(255));
  EXPECT_EQ(bitmaps.Pages[0].Pixel(125, 45), clWhite);
  EXPECT_EQ(bitmaps.Pages[0].Pixel(25, 85), clWhite);
}

TEST_F(TablePages, TemplatePageKeysSetThePrinterPaper) {
  TCustomTable view;
  ReadText(view, Tpl().Text());
  EXPECT_EQ(view.DevicePaper.PaperLength, 0);  // written as they are: 0 in a new view
  EXPECT_EQ(view.DevicePaper.PaperSize, 256);
  ReadText(view, Tpl().Key("PageOrientation", "2").Key("PageLength", "2970").Key("PageWidth", "2100").Text());
  EXPECT_EQ(view.DevicePaper.Fields & 0xF, 0xEu);  // size, length, width; never the orientation bit
  EXPECT_EQ(view.DevicePaper.Orientation, 2);
  EXPECT_EQ(view.DevicePaper.PaperLength, 2970);
  EXPECT_EQ(view.DevicePaper.PaperWidth, 2100);
}

// ---------------------------------------------------------------- report printing

class ReportPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    dbPath = (dir.path / "rows.sqlite").string();
    TDatabase::CreateDatabaseFile(Utf8ToGbk(dbPath));
  }
  // A detail table of n rows (QTY 1..n), open.
  void MakeRows(TTable& t, int n) {
    TDatabase db(Utf8ToGbk(dbPath));
    db.Open();
    db.ExecSQL("DROP TABLE IF EXISTS d");
    db.ExecSQL("CREATE TABLE d (qty INTEGER)");
    for (int i = 1; i <= n; ++i) db.ExecSQL("INSERT INTO d VALUES (" + std::to_string(i) + ")");
    t.DatabaseName = Utf8ToGbk(dbPath);
    t.TableName = "d";
    t.Open();
  }
  PrinterScope printer;
  TempDir dir;
  std::string dbPath;
};

TEST_F(ReportPrint, CentimetresToPixels) {
  struct Case {
    double cm;
    int px;
  };
  for (const Case& c : std::vector<Case>{{1.0, 37}, {2.56, 96}, {0, 0}, {-1.0, -37}, {5.12, 192}, {0.02, 0}, {1e300, 2147483647}})
    EXPECT_EQ(TCustomReport::CMToInt(c.cm), c.px) << c.cm;
}

TEST_F(ReportPrint, LabelSheetsFillRowByRow) {
  TCustomReport view;
  ReadText(view, Tpl()
                     .Key("LayoutCols", "3")
                     .Key("LayoutRows", "2")
                     .Key("LayoutLeft", "1.0")
                     .Key("LayoutTop", "2.56")
                     .Cell("标签", 10, 10, 60, 30, {"Caption=L"})
                     .Cell("形状", 0, 0, 50, 50, {"BackgroundStyle=bsSolid"})  // prints nothing on labels
                     .Text());
  const int w = view.Width(), h = view.Height();
  for (int i = 0; i <= 6; ++i) view.PrintTag(i, 6, true);
  const auto& pages = printer.printer.Pages;
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(printer.printer.JobsFinished, 1);
  const std::vector<std::pair<int, int>> cells = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
  std::vector<Op> texts = OfKind(pages[0], "TextOut");
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_TRUE(OfKind(pages[0], "Rectangle").empty());
  const Op& first = texts[0];
  for (size_t k = 0; k < cells.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(texts[k].Rect.Left - first.Rect.Left, cells[k].first * w);
    EXPECT_EQ(texts[k].Rect.Top - first.Rect.Top, cells[k].second * h);
  }
  // Label 6 starts the second sheet at (0, 0).
  ASSERT_EQ(OfKind(pages[1], "TextOut").size(), 1u);
  EXPECT_EQ(OfKind(pages[1], "TextOut")[0].Rect.Left, first.Rect.Left);
  EXPECT_EQ(OfKind(pages[1], "TextOut")[0].Rect.Top, first.Rect.Top);
  // The margins: 37 px and 96 px before the label's own place.
  TRecordingTarget target;
  TCanvas canvas;
  canvas.Bind(&target);
  view.DrawTagBase(&canvas, 37, 96, 96, 96, true);
  ASSERT_EQ(OfKind(target.Ops, "TextOut").size(), 1u);
  EXPECT_EQ(OfKind(target.Ops, "TextOut")[0].Rect.Left, first.Rect.Left);
  EXPECT_EQ(OfKind(target.Ops, "TextOut")[0].Rect.Top, first.Rect.Top);

  // A run of one label is a job of one page.
  view.PrintTag(0, 0, true);
  EXPECT_EQ(printer.printer.JobsFinished, 2);
  EXPECT_EQ(pages.size(), 1u);
}

TEST_F(ReportPrint, BillPrintsTheTextCellsOnceAtTheOffsetWithoutColours) {
  TCustomReport view;
  ReadText(view, Tpl()
                     .Cell("标签", 10, 10, 60, 30, {"Caption=B", "FontColor=255"})
                     .Cell("形状", 0, 0, 50, 50, {"BackgroundStyle=bsSolid", "TopLineWidth=1"})
                     .Text());
  view.PrintBill(0, 0);
  ASSERT_EQ(printer.printer.Pages.size(), 1u);
  const std::vector<Op> base = OfKind(printer.printer.Pages[0], "TextOut");
  view.PrintBill(15, 25);
  ASSERT_EQ(printer.printer.Pages.size(), 1u);
  const auto& page = printer.printer.Pages[0];
  EXPECT_EQ(Texts(page), std::vector<std::string>{"B"});
  EXPECT_TRUE(OfKind(page, "Line").empty());
  const std::vector<Op> moved = OfKind(page, "TextOut");
  ASSERT_EQ(base.size(), 1u);
  EXPECT_EQ(moved[0].Rect.Left - base[0].Rect.Left, 15);
  EXPECT_EQ(moved[0].Rect.Top - base[0].Rect.Top, 25);
  EXPECT_NE(moved[0].Font.Color, TColor(255));
}

TEST_F(ReportPrint, PaperOfAGivenSize) {
  TCustomReport view;
  view.DevicePaper.Orientation = 2;
  view.DefPaperSize1(96, 192);
  EXPECT_EQ(view.DevicePaper.PaperWidth, 354);
  EXPECT_EQ(view.DevicePaper.PaperLength, 608);
  EXPECT_EQ(view.DevicePaper.PaperSize, 256);
  EXPECT_EQ(view.DevicePaper.Orientation, 2);  // not touched
  view.DefPaperSize(0, 0);
  EXPECT_EQ(view.DevicePaper.PaperWidth, 100);
  EXPECT_EQ(view.DevicePaper.PaperLength, 100);
}

TEST_F(ReportPrint, TheWholeDetailListOnOneSheet) {
  TTable rows;
  MakeRows(rows, 40);
  TCustomReport view;
  ReadText(view, PageTemplate());
  TMGrid* grid = view.MainGrid();
  ASSERT_NE(grid, nullptr);
  grid->UpdateVisibleRange();
  view.DetailSource.DataSet = &rows;
  view.HasDetailData = true;
  EXPECT_EQ(view.Small_UpHeight(), -600);
  EXPECT_EQ(grid->UsedRows, 40);

  view.PrintSmall(true);
  // The sheet is 600 px taller than the view, plus 10 mm.
  EXPECT_EQ(view.DevicePaper.PaperLength, static_cast<int>((view.Height() + 600) / 96.0 * 254) + 100);
  EXPECT_EQ(view.DevicePaper.PaperWidth, static_cast<int>(view.Width() / 96.0 * 254 + 100));
  ASSERT_EQ(printer.printer.Pages.size(), 1u);
  const auto& page = printer.printer.Pages[0];
  EXPECT_EQ(LineY(page, kBelow), 900);  // moved down by the 30 rows the grid did not show
  EXPECT_EQ(LineY(page, kBeside), 300);
  EXPECT_EQ(LineY(page, kAbove), 10);
  const std::vector<std::string> texts = Texts(page);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "40"), texts.end());  // every record is a row

  // PrintB: the same drawing on the paper as it is.
  const TDevicePaper before = view.DevicePaper;
  view.PrintB(true);
  EXPECT_EQ(view.DevicePaper.PaperLength, before.PaperLength);
  ASSERT_EQ(printer.printer.Pages.size(), 1u);
  EXPECT_EQ(LineY(printer.printer.Pages[0], kBelow), 900);
}

TEST_F(ReportPrint, PreviewOfTheWholeListInTheView) {
  TTable rows;
  MakeRows(rows, 3);
  TCustomReport view;
  view.SetBounds(0, 0, 502, 402);
  view.ReSize();
  ReadText(view, Tpl()
                     .Grid(50, 50, 250, 250, 20, {{"Width=200", "Att=1", "Field=qty"}})
                     .Cell("形状", 60, 300, 150, 330, {"BackgroundStyle=bsSolid", "BackgroundColor=255"})
                     .Text());
  view.MainGrid()->UpdateVisibleRange();
  view.DetailSource.DataSet = &rows;
  view.HasDetailData = true;
  view.PvwSmall(true);
  // 3 rows shown of 10: the cell below comes up by 140 px.
  EXPECT_EQ(view.PageBitmap.Pixel(100, 170), TColor(255));
  EXPECT_EQ(view.PageBitmap.Pixel(100, 310), clWhite);
  EXPECT_EQ(view.WindowImage().Pixel(101, 171), TColor(255));
}

TEST_F(ReportPrint, WithoutGridOrDetailTheListPrintsTheCellsAlone) {
  TCustomReport view;
  ReadText(view, Tpl().Cell("标签", 10, 10, 60, 30, {"Caption=A"}).Text());
  EXPECT_EQ(view.Small_UpHeight(), 0);
  view.PrintB(true);
  ASSERT_EQ(printer.printer.Pages.size(), 1u);
  EXPECT_TRUE(Texts(printer.printer.Pages[0]).empty());
}

TEST_F(ReportPrint, MinimumFontSizeReachesEveryCell) {
  TCustomReport view;
  ReadText(view, PageTemplate());
  view.SetMinFontSize(5);
  for (int i = 0; i < view.UnitCount; ++i) EXPECT_EQ(view.Units[i]->MinFontSize, 5);
}

TEST_F(ReportPrint, PagesWithoutDataPrintTheTemplate) {
  TCustomReport view;
  ReadText(view, Tpl().Cell("标签", 37, 101, 90, 140, {"TopLineWidth=1"}).Text());
  EXPECT_EQ(view.GetPages(), 1);
  view.PreparePreview();
  view.Print(1, view.GetPages(), true);
  ASSERT_EQ(printer.printer.Pages.size(), 1u);
  EXPECT_EQ(LineY(printer.printer.Pages[0], 37), 101);
}

}  // namespace
}  // namespace quillo
