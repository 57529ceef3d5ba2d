// Printing label sheets: label positions across and down the sheet, the
// serial offset of each label, crop marks, a real PDF job, the sheet preview
// and the bitmap export (file and clipboard).
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "platform/ui/clipboard.h"
#include "platform/print/printer.h"
#include "platform/base/stream.h"
#include "printtest.h"

namespace quillo {
namespace {

using namespace printtest;

// The area of the label at (row, col) on a page at dpi: labels row by row,
// margins TagLeft/TagTop, gaps TagColWidth/TagRowHeight between them.
TRect LabelArea(const TBarDesign& d, int row, int col, int dpi) {
  const double l = d.TagLeft + col * (d.TagWidth + d.TagColWidth), t = d.TagTop + row * (d.TagHeight + d.TagRowHeight);
  return {Dev(l, dpi), Dev(t, dpi), Dev(l + d.TagWidth, dpi), Dev(t + d.TagHeight, dpi)};
}

// Each label is a black corner block and a numbered barcode: the block shows
// where the label's corner landed, the barcode which label it is.
TEST(PrintSheets, LabelsAcrossAndDownWithMarginsAndGaps) {
  struct Case {
    TPageBlock block;
    int dpi;
  } cases[] = {
      {{50, 25, 7, 9, 4, 3, 2, 3}, 200},
      {{60, 30, 12.5, 5, 0, 2.5, 3, 2}, 300},
      {{45, 28, 20, 20, 1.5, 0, 1, 3}, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    TSurface s(c.block);
    s.Block(0, 0, 8, 8, clBlack);
    s.Barcode(12, 12, Lot(0));
    TBitmapPrinter printer(c.dpi, c.dpi * 210 * 10 / 254, c.dpi * 297 * 10 / 254);
    TPrinterOverride use(printer);
    s.d.Print(1, false);
    ASSERT_EQ(printer.Pages.size(), 1u);
    const TBitmap& page = printer.Pages[0];
    int k = 0;
    for (int r = 0; r < c.block.Rows; ++r)
      for (int col = 0; col < c.block.Cols; ++col, ++k) {
        SCOPED_TRACE(testing::Message() << "row " << r << " col " << col);
        const TRect a = LabelArea(s.d, r, col, c.dpi);
        EXPECT_TRUE(IsDark(page.Pixel(a.Left, a.Top)));
        EXPECT_TRUE(IsDark(page.Pixel(a.Left + 2, a.Top + 2)));
        EXPECT_FALSE(IsDark(page.Pixel(a.Left - 1, a.Top + 2)));
        EXPECT_FALSE(IsDark(page.Pixel(a.Left + 2, a.Top - 1)));
        EXPECT_EQ(Decode(page, a), Lot(k));
      }
    EXPECT_EQ(s.d.PrintCount, c.block.Rows * c.block.Cols);
  }
}

// Without a bound table every sheet is full; offsets run on across sheets and
// start at 0 again with every job.
TEST(PrintSheets, SeriesNumberPerLabelAcrossSheets) {
  TSurface s({50, 25, 10, 10, 4, 3, 2, 3});
  TBBar* bar = s.Barcode(12, 12, Lot(0));
  constexpr int kDpi = 200;
  TBitmapPrinter printer(kDpi, 1654, 2339);
  TPrinterOverride use(printer);
  for (int job = 0; job < 2; ++job) {
    SCOPED_TRACE(job);
    s.d.Print(2, false);
    ASSERT_EQ(printer.Pages.size(), 2u);
    int k = 0;
    for (int p = 0; p < 2; ++p)
      for (int r = 0; r < 2; ++r)
        for (int col = 0; col < 3; ++col, ++k)
          EXPECT_EQ(Decode(printer.Pages[p], LabelArea(s.d, r, col, kDpi)), Lot(k)) << p << r << col;
    EXPECT_EQ(s.d.PrintCount, 12);
    EXPECT_EQ(bar->SeriesOffset, 11);
    EXPECT_EQ(bar->GetCaption(), Lot(0));  // the stored code stays the first
  }
  // An object marked not to print is left out of every label.
  bar->NoPrint = true;
  s.d.Print(1, false);
  ASSERT_EQ(printer.Pages.size(), 1u);
  EXPECT_EQ(Decode(printer.Pages[0]), "");
}

TEST(PrintSheets, ZeroPagesIsAnEmptyJob) {
  TSurface s({50, 25, 10, 10, 0, 0, 2, 2});
  s.Block(0, 0, 40, 40, clBlack);
  TRecordingPrinter printer;
  TPrinterOverride use(printer);
  s.d.PrintCount = 7;
  s.d.Print(0, true);
  EXPECT_EQ(printer.JobsFinished, 1);
  EXPECT_FALSE(printer.Printing());
  ASSERT_EQ(printer.Pages.size(), 1u);
  EXPECT_TRUE(printer.Pages[0].empty());
  EXPECT_EQ(s.d.PrintCount, 0);
}

// Crop marks: 8 mm lines outside the block of labels, on the lines between
// columns and rows, one more than there are columns and rows.
TEST(PrintSheets, CropMarks) {
  struct Case {
    TPageBlock block;
    int dpiX, dpiY;
  } cases[] = {
      {{50, 25, 15, 12, 4, 3, 2, 3}, 600, 600},
      {{90, 54, 10, 10, 0, 0, 1, 1}, 300, 600},
  };
  for (const Case& c : cases) {
    const TPageBlock& b = c.block;
    TSurface s(b);
    TRecordingPrinter printer(c.dpiX, c.dpiY);
    TPrinterOverride use(printer);
    s.d.Print(1, true);
    ASSERT_EQ(printer.Pages.size(), 1u);
    EXPECT_EQ(s.d.OutputDpiX, c.dpiX);
    EXPECT_EQ(s.d.OutputDpiY, c.dpiY);
    std::vector<TRect> top, bottom, left, right;
    const double blockRight = b.L + b.Cols * (b.W + b.ColGap), blockBottom = b.T + b.Rows * (b.H + b.RowGap);
    for (const auto& op : printer.Pages[0]) {
      ASSERT_EQ(op.Kind, "Line");
      EXPECT_EQ(op.Pen, (TPen{clBlack, 1, TPenStyle::psSolid, TPenMode::pmCopy}));
      const TRect& l = op.Rect;
      if (l.Left == l.Right && l.Bottom == Dev(b.T, c.dpiY)) top.push_back(l);
      if (l.Left == l.Right && l.Top == Dev(blockBottom, c.dpiY)) bottom.push_back(l);
      if (l.Top == l.Bottom && l.Right == Dev(b.L, c.dpiX)) left.push_back(l);
      if (l.Top == l.Bottom && l.Left == Dev(blockRight, c.dpiX)) right.push_back(l);
    }
    EXPECT_EQ(printer.Pages[0].size(), size_t(2 * (b.Cols + 1) + 2 * (b.Rows + 1)));
    ASSERT_EQ(top.size(), size_t(b.Cols + 1));
    ASSERT_EQ(bottom.size(), size_t(b.Cols + 1));
    ASSERT_EQ(left.size(), size_t(b.Rows + 1));
    ASSERT_EQ(right.size(), size_t(b.Rows + 1));
    for (int i = 0; i <= b.Cols; ++i) {
      const int x = Dev(b.L + i * (b.W + b.ColGap), c.dpiX);
      EXPECT_EQ(top[i], (TRect{x, Dev(b.T - 8, c.dpiY), x, Dev(b.T, c.dpiY)}));
      EXPECT_EQ(bottom[i], (TRect{x, Dev(blockBottom, c.dpiY), x, Dev(blockBottom + 8, c.dpiY)}));
    }
    for (int i = 0; i <= b.Rows; ++i) {
      const int y = Dev(b.T + i * (b.H + b.RowGap), c.dpiY);
      EXPECT_EQ(left[i], (TRect{Dev(b.L - 8, c.dpiX), y, Dev(b.L, c.dpiX), y}));
      EXPECT_EQ(right[i], (TRect{Dev(blockRight, c.dpiX), y, Dev(blockRight + 8, c.dpiX), y}));
    }
  }
}

// Rows and columns far beyond the paper: the labels that start on the paper
// are printed (each at most once), the crop marks frame them, the preview's
// sheet ends at the largest paper, and nothing runs rows x cols times.
TEST(PrintSheets, CountsBeyondThePaperStopAtThePaper) {
  constexpr int kMax = 2147483647;
  struct Case {
    TPageBlock block;
    const char* why;
  } cases[] = {
      {{50, 25, 10, 10, 0, 0, kMax, kMax}, "both counts at the int maximum"},
      {{50, 25, 10, 10, 2, 3, kMax, 2}, "rows only"},
      {{50, 25, 10, 10, 2, 3, 3, kMax}, "columns only"},
      {{50, 25, 10, 10, -50, -25, kMax, kMax}, "gaps of minus the label: no pitch"},
      {{50, 25, 10, 10, -80, -40, kMax, kMax}, "labels would go backwards"},
      {{50, 25, 400, 500, 0, 0, kMax, kMax}, "the first label starts beyond the paper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const TPageBlock& b = c.block;
    TSurface s(b);
    s.Block(0, 0, 8, 8, clBlack);
    TRecordingPrinter printer(300, 300, 2480, 3508);  // A4
    TPrinterOverride use(printer);
    // Of a run of labels at pitch apart from first on, those starting on the paper.
    auto onPaper = [](int count, double first, double pitch, double paper) -> int64_t {
      if (pitch <= 0) return 1;
      int64_t n = 1;
      while (n < count && first + n * pitch < paper) ++n;
      return n;
    };
    const int64_t cols = onPaper(b.Cols, b.L, b.W + b.ColGap, printer.PageWidthMM());
    const int64_t rows = onPaper(b.Rows, b.T, b.H + b.RowGap, printer.PageHeightMM());
    EXPECT_EQ(s.d.SheetCols(printer.PageWidthMM()), cols);
    EXPECT_EQ(s.d.SheetRows(printer.PageHeightMM()), rows);
    s.d.Print(2, true);
    EXPECT_EQ(s.d.PrintCount, 2 * rows * cols);
    ASSERT_EQ(printer.Pages.size(), 2u);
    size_t lines = 0;
    for (const auto& op : printer.Pages[0]) lines += op.Kind == "Line";
    EXPECT_EQ(lines, size_t(2 * (cols + 1) + 2 * (rows + 1)));
    // The preview: its sheet ends at the largest paper.
    const int64_t pcols = onPaper(b.Cols, b.L, b.W + b.ColGap, TBarDesign::LargestPaperMM);
    const int64_t prows = onPaper(b.Rows, b.T, b.H + b.RowGap, TBarDesign::LargestPaperMM);
    EXPECT_EQ(s.d.GetPageWidth(), TBarDesign::MMToInt(pcols * b.W + 2 * b.L + (pcols - 1) * b.ColGap));
    EXPECT_EQ(s.d.GetPageHeight(), TBarDesign::MMToInt(prows * b.H + 2 * b.T + (prows - 1) * b.RowGap));
    TBitmap page(std::max(1, s.d.GetPageWidth()), std::max(1, s.d.GetPageHeight()));
    s.d.PreviewPage(&page.Canvas(), true);
    EXPECT_EQ(s.d.PrintCount, prows * pcols);
  }
}

TEST(PrintSheets, WithoutCropMarksTheOutputResolutionStays) {
  TSurface s({50, 25, 15, 12, 4, 3, 2, 3});
  TRecordingPrinter printer(600, 600);
  TPrinterOverride use(printer);
  s.d.Print(1, false);
  EXPECT_TRUE(printer.Pages[0].empty());
  EXPECT_EQ(s.d.OutputDpiX, 96);
}

// A real job through Qt into a PDF file: one page per sheet.
TEST(PrintSheets, SheetsPrintedToPdf) {
  TSurface s({50, 25, 10, 10, 4, 3, 3, 3});
  s.Barcode(12, 12, Lot(0));
  s.Block(0, 0, 30, 8, clRed);
  const std::string path = HomeFile("sheets.pdf");
  TQtPrinter printer;
  printer.SetOutputFileName(path);
  printer.SetPaperSizeMM(210, 297);
  TPrinterOverride use(printer);
  s.d.Print(3, true);
  EXPECT_FALSE(printer.Printing());
  EXPECT_EQ(s.d.PrintCount, 27);
  const std::string pdf = LoadFile(path);
  EXPECT_EQ(PdfPageCount(pdf), 3);
  EXPECT_NE(pdf.find("/Count 3"), std::string::npos);
}

// Rows of a picture with ink (any pixel darker than light grey) within the
// columns [l, r) from row `from` on.
int InkRows(const QImage& page, int l, int r, int from, int to) {
  int rows = 0;
  for (int y = std::max(0, from); y < std::min(to, page.height()); ++y)
    for (int x = std::max(0, l); x < std::min(r, page.width()); ++x)
      if (qGray(page.pixel(x, y)) < 160) {
        ++rows;
        break;
      }
  return rows;
}

// A shelf label's EAN-13, as its file holds it (box 106 x 77 pixels, bars as
// high as the box, the digits below it), at the label's bottom edge or with
// room below: the digits are drawn whole where they fit on the label and
// not at all where the label's edge would cut them, on the design surface
// and on paper at 203 and 600 dpi alike. Poppler judges the paper: the text
// it reads, and the ink between the bars and the label's edge.
TEST(PrintSheets, BarcodeDigitsAreWholeOrAbsentAlikeOnScreenAndPaper) {
  struct Case {
    int lift;  // pixels between the box's bottom and the surface's
    bool fits;
    const char* why;
  } cases[] = {
      {0, false, "the bars end at the surface's bottom: the digits fall past the label's edge"},
      {5, false, "room for the top of the digits only: no cut digits, on paper as on the surface"},
      {20, true, "room below the bars: the digits whole everywhere"},
  };
  const double tagHeight = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TSurface s({60, tagHeight, 10, 10, 0, 0, 1, 1});
    const int top = s.d.PaintBuffer.Height() - 77 - c.lift;
    auto* bar = static_cast<TBBar*>(s.Add(CreateUnit(G("条码"), s.d.BufferCanvas(), 20, top, 126, top + 77)));
    TMemoryStream record("Left=20\r\nTop=" + std::to_string(top) + "\r\nRight=126\r\nBottom=" +
                         std::to_string(top + 77) + "\r\nCodeType=" + G("EAN-13码") +
                         "\r\nCodeString=6901234567892\r\nCodeXi=0.9\r\nCodeColor=0\r\nCodeFontSize=8\r\n"
                         "CodeHeight=77\r\nUnitEnd=End\r\n");
    bar->ReadUnit(&record);
    ASSERT_EQ(bar->Height, 77);
    ASSERT_EQ(bar->Width, 106);
    s.d.PrePaint();
    // The surface: ink below the guard bars (at most 7 pixels below the
    // box), across the symbol's columns.
    const QImage& screen = ImageOf(s.d.PaintBuffer);
    const int screenDigits = InkRows(screen, bar->Left - 12, bar->Right + 2, bar->Bottom + 7, screen.height());
    EXPECT_EQ(screenDigits > 0, c.fits) << screenDigits << " rows of digits on the surface";
    for (int dpi : {203, 600}) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi");
      const std::string path = HomeFile("shelf" + std::to_string(dpi) + ".pdf");
      {
        TQtPrinter printer;
        printer.SetOutputFileName(path);
        printer.SetPaperSizeMM(210, 297);
        printer.SetResolution(dpi);
        TPrinterOverride use(printer);
        s.d.Print(1, false);
      }
      const std::string txt = path + ".txt";
      ASSERT_EQ(std::system(("pdftotext '" + path + "' '" + txt + "'").c_str()), 0);
      std::string words = LoadFile(txt);
      words.erase(std::remove_if(words.begin(), words.end(), [](unsigned char ch) { return ch <= ' '; }), words.end());
      EXPECT_EQ(words, c.fits ? "6901234567892" : "");
      const std::string stem = path + ".page";
      ASSERT_EQ(std::system(("pdftoppm -gray -aa no -aaVector no -r " + std::to_string(dpi) + " -singlefile '" + path +
                             "' '" + stem + "'")
                                .c_str()),
                0);
      QImageReader::setAllocationLimit(1024);
      const QImage page(QString::fromStdString(stem + ".pgm"));
      ASSERT_FALSE(page.isNull());
      // From just below the guard bars (the longest) to the label's edge.
      const double mm = 25.4 / 96;
      const int l = Dev(10 + (bar->Left - 12) * mm, dpi), r = Dev(10 + (bar->Right + 2) * mm, dpi);
      const int from = Dev(10 + bar->Bottom * mm + 0.9 * 1.65, dpi) + 2, edge = Dev(10 + tagHeight, dpi);
      const int rows = InkRows(page, l, r, from, edge);
      if (c.fits)
        EXPECT_GT(rows, Dev(0.5, dpi)) << "the digits below the guard bars";
      else
        EXPECT_EQ(rows, 0) << "no cut digits";
    }
  }
}

// A printer that fails at the second page: the error reaches the caller and
// the printer is left ready for the next job.
class TFailingPrinter : public TRecordingPrinter {
 protected:
  TCanvasTarget* StartPage() override { throw EPrinter("paper jam"); }
};

TEST(PrintSheets, PrinterErrorDropsTheJob) {
  TSurface s({50, 25, 10, 10, 0, 0, 1, 1});
  TFailingPrinter printer;
  TPrinterOverride use(printer);
  EXPECT_THROW(s.d.Print(2, false), EPrinter);
  EXPECT_FALSE(printer.Printing());
  EXPECT_EQ(printer.JobsAborted, 1);
  s.d.Print(1, false);
  EXPECT_EQ(printer.JobsFinished, 1);
}

// The device-mode values reach the printer; zero values change nothing.
TEST(PrintSheets, DeviceModeValues) {
  struct Case {
    int16_t orientation;
    TPrinterOrientation before, after;
  } cases[] = {
      {0, TPrinterOrientation::poLandscape, TPrinterOrientation::poLandscape},
      {1, TPrinterOrientation::poLandscape, TPrinterOrientation::poPortrait},
      {2, TPrinterOrientation::poPortrait, TPrinterOrientation::poLandscape},
  };
  for (const Case& c : cases) {
    TSurface s({50, 25, 10, 10});
    TRecordingPrinter printer;
    printer.SetOrientation(c.before);
    TPrinterOverride use(printer);
    s.d.DevOrientation = c.orientation;
    s.d.SetPrintPage();
    EXPECT_EQ(printer.Orientation(), c.after) << c.orientation;
  }
}

// ---------------------------------------------------------------- the bound table

// One record per label from the current record on; the job stops after the
// label of the last record, which the table stays on.
TEST(PrintRecords, OneRecordPerLabelUntilTheLast) {
  struct Case {
    int records, startAt, pages;
    int labels;  // printed
    int endAt;
  } cases[] = {
      {4, 1, 3, 4, 4},    // the first row and the first place of the second
      {4, 2, 3, 3, 4},
      {20, 3, 2, 12, 15},  // both sheets full
      {1, 1, 2, 1, 1},
  };
  constexpr int kDpi = 150;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.records << " records from " << c.startAt);
    TSurface s({50, 25, 10, 10, 4, 3, 2, 3});
    s.BoundBarcode(12, 12);
    TRowsTable table(c.records);
    table.Bind(s.d);
    table.SetRecNo(c.startAt);
    TBitmapPrinter printer(kDpi, 1240, 1754);
    TPrinterOverride use(printer);
    s.d.Print(c.pages, false);
    ASSERT_EQ(printer.Pages.size(), size_t((c.labels + 5) / 6));
    for (int k = 0; k < 6 * static_cast<int>(printer.Pages.size()); ++k)
      EXPECT_EQ(Decode(printer.Pages[k / 6], LabelArea(s.d, k % 6 / 3, k % 3, kDpi)),
                k < c.labels ? Rec(c.startAt + k) : "")
          << k;
    EXPECT_EQ(s.d.PrintCount, c.labels);
    EXPECT_EQ(table.RecNo(), c.endAt);
  }
}

// Crop marks are drawn also on the sheet where the table ran out.
TEST(PrintRecords, CropMarksOnTheLastSheet) {
  TSurface s({50, 25, 10, 10, 4, 3, 2, 3});
  TRowsTable table(2);
  table.Bind(s.d);
  table.First();
  TRecordingPrinter printer;
  TPrinterOverride use(printer);
  s.d.Print(5, true);
  ASSERT_EQ(printer.Pages.size(), 1u);
  EXPECT_EQ(printer.Pages[0].size(), 14u);
}

// A table that is not usable (no names, or closed) is neither read nor moved.
TEST(PrintRecords, UnusableTableIsLeftAlone) {
  for (const int variant : {0, 1, 2}) {
    TSurface s({50, 25, 10, 10, 4, 3, 2, 3});
    TRowsTable table(3);
    table.Bind(s.d);
    table.SetRecNo(2);
    if (variant == 0) s.d.DatabaseName.clear();
    if (variant == 1) s.d.TableName.clear();
    if (variant == 2) table.Close();
    TRecordingPrinter printer;
    TPrinterOverride use(printer);
    s.d.Print(2, false);
    EXPECT_EQ(s.d.PrintCount, 12) << variant;
    if (variant != 2) {
      EXPECT_EQ(table.RecNo(), 2) << variant;
    }
  }
}

// The preview draws the labels the next job puts on its first sheet and
// leaves the table on its record; exports use up one record each.
TEST(PrintRecords, PreviewLeavesTheTableExportsMoveIt) {
  struct Case {
    int records, startAt, labels;
  } cases[] = {{10, 2, 6}, {4, 2, 3}, {4, 4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.records << " records from " << c.startAt);
    TSurface s({50, 25, 7, 9, 4, 3, 2, 3});
    s.BoundBarcode(12, 12);
    TRowsTable table(c.records);
    table.Bind(s.d);
    table.SetRecNo(c.startAt);
    TBitmap page(s.d.GetPageWidth(), s.d.GetPageHeight());
    s.d.PreviewPage(&page.Canvas(), false);
    EXPECT_EQ(table.RecNo(), c.startAt);
    EXPECT_EQ(s.d.PrintCount, c.labels);
    TBitmapPrinter printer(150, 1240, 1754);
    TPrinterOverride use(printer);
    s.d.Print(1, false);
    for (int k = 0; k < 6; ++k) {
      const std::string shown = Decode(page, LabelArea(s.d, k / 3, k % 3, 96));
      EXPECT_EQ(shown, k < c.labels ? Rec(c.startAt + k) : "") << k;
      EXPECT_EQ(Decode(printer.Pages[0], LabelArea(s.d, k / 3, k % 3, 150)), shown) << k;
    }
  }
  // Two exports in a row show consecutive records.
  TSurface s({90, 54, 15, 15});
  s.BoundBarcode(40, 40);
  TRowsTable table(5);
  table.Bind(s.d);
  table.SetRecNo(2);
  TMemoryClipboard board;
  s.d.ClipboardObject = &board;
  s.d.SavePicture(150, Utf8ToGbk(HomeFile("r.bmp")));
  EXPECT_EQ(Decode(QImage(QString::fromStdString(HomeFile("r.bmp")))), Rec(2));
  s.d.SavePictureToClip(150);
  TBitmap clip;
  ASSERT_TRUE(board.GetBitmap(clip));
  EXPECT_EQ(Decode(clip), Rec(3));
  EXPECT_EQ(table.RecNo(), 4);
}

// ---------------------------------------------------------------- preview

TEST(PrintPreview, PageSizeInScreenPixels) {
  struct Case {
    TPageBlock block;
    int width, height;
  } cases[] = {
      {{90, 54, 15, 15, 0, 0, 1, 1}, 453, 317},    // 120 mm x 84 mm
      {{50, 25, 7, 9, 4, 3, 2, 3}, 650, 268},      // 172 mm x 71 mm
      {{30, 20, 0, 0, 2.5, 2.5, 4, 5}, 604, 330},  // 160 mm x 87.5 mm
  };
  for (const Case& c : cases) {
    TSurface s(c.block);
    EXPECT_EQ(s.d.GetPageWidth(), c.width);
    EXPECT_EQ(s.d.GetPageHeight(), c.height);
  }
}

// The preview shows what the next job puts on its first sheet, with grey
// frames when asked, and starts its numbering at 0.
TEST(PrintPreview, SheetAtScreenResolution) {
  TSurface s({50, 25, 7, 9, 4, 3, 2, 3});
  s.Barcode(12, 12, Lot(0));
  for (const bool frames : {true, false}) {
    SCOPED_TRACE(frames);
    s.d.PrintCount = 5;
    TBitmap page(s.d.GetPageWidth(), s.d.GetPageHeight());
    s.d.PreviewPage(&page.Canvas(), frames);
    EXPECT_EQ(s.d.PrintCount, 6);
    EXPECT_EQ(s.d.OutputDpiX, 96);
    int k = 0;
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c, ++k) {
        const TRect a = LabelArea(s.d, r, c, 96);
        EXPECT_EQ(Decode(page, a), Lot(k));
        const TColor edge = page.Pixel(TBarDesign::MMToInt(7 + c * 54), a.Top + 5);
        EXPECT_EQ(edge, frames ? RGBColor(128, 128, 128) : clWhite);
      }
  }
  TBitmapPrinter printer(200, 1654, 2339);
  TPrinterOverride use(printer);
  s.d.Print(1, false);
  int k = 0;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Decode(printer.Pages[0], LabelArea(s.d, r, c, 200)), Lot(k++));
}

// An object reaching past the label's bottom and right edges: the surface
// hides what lies outside the label, so no output draws it into the labels
// beside and below (2 x 2 labels without gaps, one record each).
TEST(PrintClip, EachLabelShowsOnlyWhatLiesOnIt) {
  TSurface s({40, 30, 10, 10, 0, 0, 2, 2});
  const int w = s.d.Width(), h = s.d.Height();
  s.Block(w / 2, h / 2, w + 60, h + 60, clBlue);  // the lower right quarter and far beyond
  auto blues = [](const TBitmap& page, const TRect& a) {
    int n = 0;
    for (int y = std::max(0, a.Top); y < std::min(page.Height(), a.Bottom); ++y)
      for (int x = std::max(0, a.Left); x < std::min(page.Width(), a.Right); ++x) n += page.Pixel(x, y) == clBlue;
    return n;
  };
  struct Case {
    const char* why;
    int dpi;
    std::function<TBitmap()> sheet;
  } cases[] = {
      {"printed at 300 dpi", 300,
       [&] {
         TBitmapPrinter printer(300, 1200, 1200);
         TPrinterOverride use(printer);
         s.d.Print(1, false);
         return printer.Pages.at(0);
       }},
      {"printed at 203 dpi", 203,
       [&] {
         TBitmapPrinter printer(203, 900, 900);
         TPrinterOverride use(printer);
         s.d.Print(1, true);
         return printer.Pages.at(0);
       }},
      {"the preview", 96,
       [&] {
         TBitmap page(s.d.GetPageWidth(), s.d.GetPageHeight());
         s.d.PreviewPage(&page.Canvas(), false);
         return page;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const TBitmap page = c.sheet();
    for (auto [r, col] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 1}}) {
      SCOPED_TRACE(testing::Message() << "label " << r << "," << col);
      const TRect a = LabelArea(s.d, r, col, c.dpi);
      // Each label's own quarter is blue up to the label's edges...
      EXPECT_EQ(page.Pixel(a.Right - 1, a.Bottom - 1), clBlue);
      // ... and its left and upper halves, where the labels before it would
      // have reached, stay free.
      const int midX = a.Left + (a.Right - a.Left) / 2 - 2, midY = a.Top + (a.Bottom - a.Top) / 2 - 2;
      EXPECT_EQ(blues(page, {a.Left, a.Top, midX, a.Bottom}), 0);
      EXPECT_EQ(blues(page, {a.Left, a.Top, a.Right, midY}), 0);
    }
    // Beyond the labels: nothing.
    const TRect last = LabelArea(s.d, 1, 1, c.dpi);
    EXPECT_EQ(blues(page, {last.Right, 0, page.Width(), page.Height()}), 0);
    EXPECT_EQ(blues(page, {0, last.Bottom, page.Width(), page.Height()}), 0);
  }
}

// ---------------------------------------------------------------- bitmap export

TEST(PrintExport, BmpFileAtTheChosenResolution) {
  TSurface s({90, 54, 15, 15});
  ASSERT_EQ(s.d.Width(), 340);
  ASSERT_EQ(s.d.Height(), 204);
  s.Block(10, 10, 40, 30, clBlue);
  s.Barcode(60, 40, Lot(0));
  struct Case {
    int dpi, width, height;
  } cases[] = {{300, 1062, 637}, {96, 340, 204}, {150, 531, 318}};
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    const std::string name = G("标签") + std::to_string(c.dpi) + ".bmp";
    const std::string utf8 = HomeFile(GbkToUtf8(name));
    s.d.SavePicture(c.dpi, Utf8ToGbk(HomeFile("")) + name);
    const std::string bytes = LoadFile(utf8);
    ASSERT_EQ(bytes.compare(0, 2, "BM"), 0);
    const QImage img(QString::fromStdString(utf8), "BMP");
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), c.width);
    EXPECT_EQ(img.height(), c.height);
    TBitmap back;
    ASSERT_TRUE(back.LoadFromBytes(bytes));
    EXPECT_EQ(back.Width(), c.width);
    // The block in label pixels scaled to the resolution.
    EXPECT_EQ(back.Pixel(25 * c.dpi / 96, 20 * c.dpi / 96), clBlue);
    EXPECT_EQ(back.Pixel(5 * c.dpi / 96, 20 * c.dpi / 96), clWhite);
    EXPECT_EQ(back.Pixel(45 * c.dpi / 96, 20 * c.dpi / 96), clWhite);
    // Each export is one more label of the series.
    EXPECT_EQ(Decode(img), Lot(k++));
  }
  EXPECT_EQ(s.d.PrintCount, 3);
}

// Exports continue the count of the last job; the screen picture is not
// touched by rendering at other resolutions.
TEST(PrintExport, ExportsContinueTheLastJobAndLeaveTheScreen) {
  TSurface s({90, 54, 15, 15});
  s.Block(10, 10, 40, 30, clRed);
  s.Barcode(60, 40, Lot(0));
  s.d.PrePaint();
  const TBitmap screen = s.d.PaintBuffer;
  TRecordingPrinter printer;
  TPrinterOverride use(printer);
  s.d.Print(2, false);
  EXPECT_EQ(s.d.PrintCount, 2);

  s.d.SavePicture(200, Utf8ToGbk(HomeFile("next.bmp")));
  EXPECT_EQ(Decode(QImage(QString::fromStdString(HomeFile("next.bmp")))), Lot(2));

  TMemoryClipboard board;
  TScopedClipboard scoped(&board);
  s.d.ClipboardObject = &board;
  s.d.SavePictureToClip(300);
  TBitmap clip;
  ASSERT_TRUE(board.GetBitmap(clip));
  EXPECT_EQ(clip.Width(), 1062);
  EXPECT_EQ(clip.Height(), 637);
  EXPECT_EQ(Decode(clip), Lot(3));
  EXPECT_EQ(s.d.PrintCount, 4);

  s.d.PrePaint();
  for (int y = 0; y < screen.Height(); ++y)
    for (int x = 0; x < screen.Width(); ++x) ASSERT_EQ(s.d.PaintBuffer.Pixel(x, y), screen.Pixel(x, y)) << x << "," << y;
}

// Point sizes scale with the export's resolution.
TEST(PrintExport, TextScalesWithTheResolution) {
  TSurface s({90, 54, 15, 15});
  TBaseUnit* text = s.Add(CreateUnit(G("标签"), s.d.BufferCanvas(), 10, 10, 300, 150));
  text->Caption = "HE";
  text->FontSize = 20;
  auto inkHeight = [&](int dpi) {
    s.d.SavePicture(dpi, Utf8ToGbk(HomeFile("text.bmp")));
    TBitmap bmp;
    EXPECT_TRUE(bmp.LoadFromBytes(LoadFile(HomeFile("text.bmp"))));
    int top = -1, bottom = -1;
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x)
        if (IsDark(bmp.Pixel(x, y))) {
          if (top < 0) top = y;
          bottom = y;
          break;
        }
    return bottom - top + 1;
  };
  const int base = inkHeight(96);
  ASSERT_GT(base, 10);
  for (const int dpi : {192, 300}) EXPECT_NEAR(inkHeight(dpi), base * dpi / 96.0, base * dpi / 96.0 * 0.15) << dpi;
}

// Bold text stays bold at every export resolution, and the BMP header names
// the resolution it was rendered at.
TEST(PrintExport, BoldAndTheResolutionReachTheBmp) {
  TSurface s({90, 54, 15, 15});
  TBaseUnit* text = s.Add(CreateUnit(G("标签"), s.d.BufferCanvas(), 10, 10, 330, 190));
  text->Caption = G("粗体 Bold 字");
  text->FontSize = 16;
  struct Exported {
    int64_t ink;
    uint32_t ppmX, ppmY;
  };
  auto exportAt = [&](int dpi, TFontStyles style) {
    text->FontStyles = style;
    s.d.SavePicture(dpi, Utf8ToGbk(HomeFile("bold.bmp")));
    const std::string bytes = LoadFile(HomeFile("bold.bmp"));
    TBitmap bmp;
    EXPECT_TRUE(bmp.LoadFromBytes(bytes));
    Exported e{0, 0, 0};
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x) e.ink += IsDark(bmp.Pixel(x, y));
    auto le32 = [&](size_t at) {
      uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
      return v;
    };
    e.ppmX = le32(38);
    e.ppmY = le32(42);
    return e;
  };
  for (const int dpi : {96, 300, 600}) {
    SCOPED_TRACE(dpi);
    const Exported plain = exportAt(dpi, 0), bold = exportAt(dpi, fsBold);
    ASSERT_GT(plain.ink, 0);
    EXPECT_GT(bold.ink, plain.ink * 1.15) << "bold is as thin as plain text";
    // Pixels per metre: dpi / 0.0254, rounded.
    const uint32_t ppm = static_cast<uint32_t>(std::lround(dpi / 0.0254));
    EXPECT_EQ(bold.ppmX, ppm);
    EXPECT_EQ(bold.ppmY, ppm);
    // Qt's own reader takes the same resolution from the file.
    const QImage img(QString::fromStdString(HomeFile("bold.bmp")), "BMP");
    EXPECT_EQ(img.dotsPerMeterX(), static_cast<int>(ppm));
  }
}

// A bitmap past the picture bound (64 M pixels) is refused before it is made:
// nothing written, the clipboard as it was, no record or serial number used.
TEST(PrintExport, BitmapsPastThePictureBoundAreRefused) {
  struct Case {
    const char* Why;
    double WidthMM, HeightMM;
    int Dpi;
    bool Refused;
  } cases[] = {
      {"an 1100 mm label at 300 dpi (491 MB as a BMP)", 1100, 800, 300, true},
      {"a label as large as the page values allow, at 600 dpi", 1e300, 1e300, 600, true},
#ifdef QUILLO_SANITIZED
      // A picture of 35 M pixels takes the sanitizer build most of the program's time.
      {"A4 at 300 dpi (8.7 M pixels)", 210, 297, 300, false},
#else
      {"A4 at 600 dpi (35 M pixels)", 210, 297, 600, false},
#endif
      {"a long strip at 96 dpi", 5000, 20, 96, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    TSurface s({c.WidthMM, c.HeightMM, 0, 0});
    s.Block(0, 0, 8, 8, clBlack);
    const std::string path = HomeFile("big.bmp");
    std::filesystem::remove(path);
    TMemoryClipboard board;
    board.SetAsText("before");
    s.d.ClipboardObject = &board;
    const int64_t w = s.d.PictureWidthAt(c.Dpi), h = s.d.PictureHeightAt(c.Dpi);
    if (!c.Refused) {
      s.d.SavePicture(c.Dpi, Utf8ToGbk(path));
      const QImage img(QString::fromStdString(path), "BMP");
      EXPECT_EQ(img.width(), w);
      EXPECT_EQ(img.height(), h);
      continue;
    }
    for (const bool toClipboard : {false, true}) {
      try {
        if (toClipboard)
          s.d.SavePictureToClip(c.Dpi);
        else
          s.d.SavePicture(c.Dpi, Utf8ToGbk(path));
        ADD_FAILURE() << "exported";
      } catch (const EBitmapTooLarge& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind(G("位图太大"), 0), 0u) << GbkToUtf8(message);
        EXPECT_NE(message.find(std::to_string(w) + " x " + std::to_string(h)), std::string::npos) << GbkToUtf8(message);
      }
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(board.AsText(), "before");
    EXPECT_EQ(s.d.PrintCount, 0);
  }
}

TEST(PrintExport, UnwritableFileRaises) {
  TSurface s({90, 54, 15, 15});
  const std::string dir = HomeFile("no-such-folder");
  EXPECT_THROW(s.d.SavePicture(96, Utf8ToGbk(dir + "/x.bmp")), TStreamError);
  EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
}  // namespace quillo
