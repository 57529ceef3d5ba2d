// Printer object: the PDF output of the Qt printer, the recording and bitmap
// fakes, and the current-printer seam.
#include "platform/print/printer.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <vector>

#include "platform/base/stream.h"
#include "platform/base/text.h"

using namespace quillo;

namespace {

// Page objects of a PDF ("/Type /Page", not "/Type /Pages").
int PdfPageCount(const std::string& pdf) {
  int n = 0;
  const std::string key = "/Type /Page";
  for (size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1)) {
    const size_t next = at + key.size();
    if (next >= pdf.size() || pdf[next] != 's') ++n;
  }
  return n;
}

std::string Home() { return std::getenv("HOME"); }

}  // namespace

TEST(Printer, QtPrinterWritesAPdfFileWithOnePagePerPage) {
  TQtPrinter p;
  const std::string file = Home() + "/job.pdf";
  p.SetOutputFileName(file);
  p.SetResolution(300);
  p.SetPaperSizeMM(100, 60);
  EXPECT_TRUE(p.PrintsToFile());
  EXPECT_EQ(p.DpiX(), 300);
  EXPECT_EQ(p.DpiY(), 300);
  EXPECT_NEAR(p.PageWidth(), 100 / 25.4 * 300, 4);  // Qt keeps page sizes in whole points
  EXPECT_NEAR(p.PageHeight(), 60 / 25.4 * 300, 4);
  EXPECT_NEAR(p.PageWidthMM(), 100, 0.5);
  p.SetOrientation(TPrinterOrientation::poLandscape);
  EXPECT_NEAR(p.PageWidth(), 60 / 25.4 * 300, 4);
  p.SetOrientation(TPrinterOrientation::poPortrait);
  // The set-up dialog's choice; the printer object follows it.
  TPrinterSetupData chosen = p.SetupSource()->SetupNow();
  chosen.Landscape = true;
  p.SetupSource()->Apply(chosen);
  EXPECT_EQ(p.Orientation(), TPrinterOrientation::poLandscape);
  EXPECT_NEAR(p.PageWidthMM(), 60, 0.5) << "the paper of the label's own kept";
  p.SetOrientation(TPrinterOrientation::poPortrait);
  EXPECT_EQ(p.SetupSource()->SetupNow().Landscape, false);

  p.Title = G("标签");
  p.BeginDoc();
  EXPECT_TRUE(p.Printing());
  EXPECT_THROW(p.BeginDoc(), EPrinter);
  EXPECT_THROW(p.SetOrientation(TPrinterOrientation::poLandscape), EPrinter);
  TCanvas& c = p.Canvas();
  EXPECT_EQ(c.PixelsPerInch(), 300);
  c.SetFontSize(12);
  EXPECT_EQ(c.Font.Height, -50);
  c.Brush.Color = clBlack;
  c.Rectangle(100, 100, 400, 300);
  c.Brush.Style = TBrushStyle::bsClear;
  c.TextOut(100, 400, G("条码 123"));
  EXPECT_GT(c.TextWidth("123"), 0);
  for (int page = 2; page <= 3; ++page) {
    p.NewPage();
    EXPECT_EQ(p.PageNumber(), page);
    c.MoveTo(0, 0);
    c.LineTo(500, 500);
  }
  p.EndDoc();
  EXPECT_FALSE(p.Printing());
  EXPECT_THROW(p.NewPage(), EPrinter);
  EXPECT_THROW(p.EndDoc(), EPrinter);

  const std::string pdf = LoadFile(file);
  ASSERT_GE(pdf.size(), 5u);
  EXPECT_EQ(pdf.substr(0, 4), "%PDF");
  EXPECT_EQ(PdfPageCount(pdf), 3);
  EXPECT_NE(pdf.find("/FontFile"), std::string::npos);  // the text went in as text
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);

  // An empty job still opens and closes a document of one blank page.
  const std::string empty = Home() + "/empty.pdf";
  p.SetOutputFileName(empty);
  p.BeginDoc();
  p.EndDoc();
  EXPECT_EQ(PdfPageCount(LoadFile(empty)), 1);

  // A file that cannot be written fails at the start of the job.
  p.SetOutputFileName(Home() + "/no-such-folder/x.pdf");
  EXPECT_THROW(p.BeginDoc(), EPrinter);
  EXPECT_FALSE(p.Printing());
}

TEST(Printer, RecordingPrinterRecordsPagesThroughTheCurrentPrinterSeam) {
  TRecordingPrinter rec(300, 300, 1000, 1400);
  {
    TPrinterOverride use(rec);
    ASSERT_EQ(Printer(), &rec);
    TPrinter& p = *Printer();
    p.Canvas().Rectangle(0, 0, 5, 5);  // outside a job: ignored
    p.Title = "job1";
    p.BeginDoc();
    p.Canvas().SetFontSize(10);
    p.Canvas().Rectangle(10, 20, 30, 40);
    EXPECT_EQ(rec.CurrentPage().Ops.size(), 1u);
    p.NewPage();
    p.Canvas().TextOut(5, 6, "A1");
    p.EndDoc();
  }
  EXPECT_NE(Printer(), &rec);
  ASSERT_EQ(rec.Pages.size(), 2u);
  ASSERT_EQ(rec.Pages[0].size(), 1u);
  EXPECT_EQ(rec.Pages[0][0].Kind, "Rectangle");
  EXPECT_EQ(rec.Pages[0][0].Rect, (TRect{10, 20, 30, 40}));
  ASSERT_EQ(rec.Pages[1].size(), 1u);
  EXPECT_EQ(rec.Pages[1][0].Text, "A1");
  EXPECT_EQ(rec.Pages[1][0].Font.Height, -42);  // 10 points at 300 dpi
  EXPECT_EQ(rec.JobsFinished, 1);
  EXPECT_EQ(rec.JobTitles, std::vector<std::string>{"job1"});

  // An aborted job leaves no pages.
  rec.BeginDoc();
  rec.Canvas().LineTo(3, 3);
  rec.Abort();
  EXPECT_TRUE(rec.Aborted());
  EXPECT_FALSE(rec.Printing());
  EXPECT_TRUE(rec.Pages.empty());
  EXPECT_EQ(rec.JobsAborted, 1);
  rec.Abort();  // outside a job: nothing
  EXPECT_EQ(rec.JobsAborted, 1);

  rec.SetOrientation(TPrinterOrientation::poLandscape);
  EXPECT_EQ(rec.PageWidth(), 1400);
  EXPECT_EQ(rec.PageHeight(), 1000);
  EXPECT_NEAR(rec.PageHeightMM(), 1000 * 25.4 / 300, 1e-9);
}

TEST(Printer, BitmapPrinterRendersEachPage) {
  TBitmapPrinter bp(100, 200, 100);
  bp.BeginDoc();
  bp.Canvas().Brush.Color = clRed;
  bp.Canvas().FillRect({10, 10, 20, 20});
  bp.NewPage();
  bp.Canvas().Pen.Color = clBlue;
  bp.Canvas().MoveTo(0, 50);
  bp.Canvas().LineTo(200, 50);
  bp.EndDoc();
  ASSERT_EQ(bp.Pages.size(), 2u);
  EXPECT_EQ(bp.Pages[0].Width(), 200);
  EXPECT_EQ(bp.Pages[0].Pixel(15, 15), clRed);
  EXPECT_EQ(bp.Pages[0].Pixel(20, 20), clWhite);
  EXPECT_EQ(bp.Pages[1].Pixel(150, 50), clBlue);
  EXPECT_EQ(bp.Pages[1].Pixel(15, 15), clWhite);
}

// Without a configured printer a job goes into a PDF file, and nobody named
// one: the job asks for it (as the main window does), each time, and tells
// where it went; a cancelled dialog starts no job; a file named beforehand
// is used without asking.
TEST(Printer, AJobForWantOfAPrinterAsksForItsFile) {
  TQtPrinter p;
  if (!p.PrintsToFile()) GTEST_SKIP() << "a printer is configured here";
  TScopedUiHooks ui;
  std::vector<TFileDialog> shown;
  std::vector<std::string> answers = {Home() + "/first.pdf", "", Home() + "/second"};
  UiHooks().FileDialog = [&](TFileDialog& d) {
    shown.push_back(d);
    const std::string a = answers[shown.size() - 1];
    if (a.empty()) return false;
    d.FileName = Utf8ToGbk(a);
    return true;
  };
  const auto job = [&] {
    p.BeginDoc();
    p.Canvas().TextOut(10, 10, "page");
    p.EndDoc();
  };
  job();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Kind, TFileDialog::Save);
  EXPECT_EQ(shown[0].DefaultExt, "pdf");
  EXPECT_TRUE(shown[0].OverwritePrompt);
  EXPECT_EQ(GbkToUtf8(shown[0].FileName), "Quillo.pdf");
  EXPECT_EQ(PdfPageCount(LoadFile(Home() + "/first.pdf")), 1);
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, G("已打印到文件：") + Utf8ToGbk(Home() + "/first.pdf"));
  // Cancelled: no job, nothing written, the printer free for the next one.
  EXPECT_THROW(p.BeginDoc(), EPrintCancelled);
  EXPECT_FALSE(p.Printing());
  EXPECT_EQ(ui.Messages.size(), 1u);
  // Asked again; the folder chosen last is offered, the extension added.
  job();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(GbkToUtf8(shown[2].InitialDir), Home());
  EXPECT_EQ(PdfPageCount(LoadFile(Home() + "/second.pdf")), 1);
  EXPECT_FALSE(std::filesystem::exists(TQtPrinter::DefaultPdfFileName()));
  // A file named by the program: no question.
  p.SetOutputFileName(Home() + "/named.pdf");
  job();
  EXPECT_EQ(shown.size(), 3u);
  EXPECT_EQ(PdfPageCount(LoadFile(Home() + "/named.pdf")), 1);
  UiHooks().FileDialog = nullptr;
}

// The one-bit page: the same dots as Qt's ThresholdDither conversion for
// every page, colour and edge, the ink box exactly the pages' non-white dots,
// and a page whose dots were taken white again.
TEST(Printer, OneBitDotsAreQtsThresholdDots) {
  struct Case {
    const char* Why;
    int W, H;
    std::function<void(QImage&)> Draw;
    QRect Ink;  // expected box; null: not checked
  };
  auto painted = [](std::function<void(QPainter&)> f) {
    return [f](QImage& img) {
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing);
      f(p);
    };
  };
  const std::vector<Case> cases = {
      {"a white page", 812, 1218, [](QImage&) {}, QRect()},
      {"one black dot at the last column of a width that is no multiple of 8", 813, 20,
       [](QImage& img) { img.setPixel(812, 7, qRgb(0, 0, 0)); }, QRect(812, 7, 1, 1)},
      {"every grey and colour next to the threshold", 256, 7,
       [](QImage& img) {
         for (int x = 0; x < 256; ++x) {
           img.setPixel(x, 0, qRgb(x, x, x));
           img.setPixel(x, 1, qRgb(x, 255, 0));
           img.setPixel(x, 2, qRgb(0, x, 255));
           img.setPixel(x, 3, qRgb(255, 0, x));
           img.setPixel(x, 4, qRgb(x, 128, 127));
           img.setPixel(x, 5, qRgb(127, x, 129));
           img.setPixel(x, 6, qRgb(130, 126, x));
         }
       },
       QRect()},
      {"antialiased text, shapes and a frame", 812, 1218, painted([](QPainter& p) {
         p.setPen(QPen(Qt::black, 3));
         p.drawRect(12, 12, 788, 1194);
         p.setFont(QFont("Sans", 40));
         p.drawText(QRect(40, 40, 700, 300), Qt::AlignLeft, "6901234 567892 ABC");
         p.setBrush(QColor(90, 90, 200));
         p.drawEllipse(QPoint(400, 700), 300, 180);
         p.setPen(QPen(QColor(140, 120, 110), 7));
         p.drawLine(30, 1100, 790, 950);
       }),
       QRect()},
      {"noise", 203, 97,
       [](QImage& img) {
         uint32_t seed = 12345;
         for (int y = 0; y < img.height(); ++y)
           for (int x = 0; x < img.width(); ++x) {
             seed = seed * 1103515245u + 12345u;
             img.setPixel(x, y, 0xFF000000u | (seed >> 8));
           }
       },
       QRect()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    QImage page(c.W, c.H, QImage::Format_RGB32);
    page.fill(Qt::white);
    c.Draw(page);
    QRect ink;
    const QImage dots = OneBitDots(page, &ink);
    const QImage qt = page.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither);
    ASSERT_EQ(dots.format(), QImage::Format_Mono);
    ASSERT_EQ(dots.size(), page.size());
    EXPECT_EQ(dots.color(0), qRgb(0, 0, 0)) << "black first: kept one bit deep in the PDF";
    EXPECT_EQ(dots.color(1), qRgb(255, 255, 255));
    int differ = 0;
    QRect nonWhite;
    for (int y = 0; y < c.H; ++y)
      for (int x = 0; x < c.W; ++x) {
        differ += dots.pixel(x, y) != qt.pixel(x, y);
        if (page.pixel(x, y) != 0xFFFFFFFFu) nonWhite |= QRect(x, y, 1, 1);
      }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(ink, nonWhite);
    // Taken out of the page: the same dots, and the page white again.
    QImage taken = page.copy();
    const QImage takenDots = TakeOneBitDots(taken);
    EXPECT_EQ(takenDots, dots);
    QImage white(page.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_EQ(taken, white);
    if (!c.Ink.isNull()) {
      EXPECT_EQ(ink, c.Ink);
    }
  }
}
