// A printed PDF page against the same page drawn by plain QPainter calls, one
// fillRect per bar and one drawText per text: the printer target draws every
// symbol's bars in one call and reuses a text's shaping, and the page must
// come out the same. poppler judges: pdftoppm rasters at 300 and 600 dpi
// (aliased: identical; anti-aliased: the differing pixels are counted and may
// lie only on the edges of the shapes) and pdftotext still reads the texts.
#include "barcode/Codebase.h"
#include "platform/print/printer.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/qtext.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

using namespace quillo;

namespace {

// Passes every call on to the page's own target and keeps the bars and texts
// it was given, to draw the page again as a reference.
class TTee : public TCanvasTarget {
 public:
  explicit TTee(TCanvasTarget& page) : page_(page) {}
  struct Text {
    TFont Font;
    int X, Y, Ascent;
    std::string Gbk;
  };
  struct Op {
    bool IsText;
    TBrush Brush;  // bars
    TRect Rect;
    Text T;
  };
  std::vector<Op> Ops;
  int Others = 0;  // calls the reference does not draw again

  void FillRect(const TBrush& b, const TRect& r) override {
    page_.FillRect(b, r);
    Ops.push_back({false, b, r, {}});
  }
  void FillRects(const TBrush& b, const std::vector<TRect>& rs) override {
    page_.FillRects(b, rs);
    for (const TRect& r : rs) Ops.push_back({false, b, r, {}});
  }
  void TextOut(const TFont& f, const TBrush& b, int x, int y, const std::string& gbk, const TRect* clip) override {
    page_.TextOut(f, b, x, y, gbk, clip);
    if (clip || b.Style != TBrushStyle::bsClear) ++Others;
    Ops.push_back({true, {}, {}, {f, x, y, page_.Metrics(f).Ascent, gbk}});
  }
  // A text of pieces: the reference draws each piece with its own drawText.
  void TextPieces(const TFont& f, const TBrush& b, int y, const std::vector<TTextPiece>& pieces,
                  const TRect* clip) override {
    page_.TextPieces(f, b, y, pieces, clip);
    if (clip || b.Style != TBrushStyle::bsClear) ++Others;
    ++PieceTexts;
    for (const TTextPiece& p : pieces) Ops.push_back({true, {}, {}, {f, p.X, y, page_.Metrics(f).Ascent, p.Text}});
  }
  int PieceTexts = 0;  // texts of pieces given at once
  void Line(const TPen& p, int x1, int y1, int x2, int y2) override { ++Others, page_.Line(p, x1, y1, x2, y2); }
  void Rectangle(const TPen& p, const TBrush& b, const TRect& r) override { ++Others, page_.Rectangle(p, b, r); }
  void Ellipse(const TPen& p, const TBrush& b, const TRect& r) override { ++Others, page_.Ellipse(p, b, r); }
  void RoundRect(const TPen& p, const TBrush& b, const TRect& r, int rx, int ry) override {
    ++Others, page_.RoundRect(p, b, r, rx, ry);
  }
  void Polygon(const TPen& p, const TBrush& b, const std::vector<TPoint>& pts) override {
    ++Others, page_.Polygon(p, b, pts);
  }
  void Polyline(const TPen& p, const std::vector<TPoint>& pts) override { ++Others, page_.Polyline(p, pts); }
  void StretchDraw(const TRect& d, const TBitmap& b) override { ++Others, page_.StretchDraw(d, b); }
  void SetPixel(int x, int y, TColor c) override { ++Others, page_.SetPixel(x, y, c); }
  int TextWidth(const TFont& f, const std::string& gbk) override { return page_.TextWidth(f, gbk); }
  TTextMetric Metrics(const TFont& f) override { return page_.Metrics(f); }
  TColor Pixel(int x, int y) override { return page_.Pixel(x, y); }
  void SetClip(const TRect* clip) override { page_.SetClip(clip); }
  int Width() const override { return page_.Width(); }
  int Height() const override { return page_.Height(); }

 private:
  TCanvasTarget& page_;
};

// The page: every code type with its digits, twice (a text drawn again reuses
// its shaping), and texts in the fonts labels use.
void DrawPage(TCanvas& c, int dpi) {
  static const char* const kCodes[][2] = {
      {"EAN-13码", "400638133393"}, {"EAN-8码", "1234567"},   {"UPC-A码", "03600029145"},
      {"UPC-C码", "0123456"},       {"EAN-128码", "Lot 7"},   {"EAN-128码(纯数字)", "123456"},
      {"三九码", "QUILLO-39"},      {"九三码", "TEST93"},     {"库德巴码", "A40156B"},
      {"交叉二五码", "123456"},     {"工业二五码", "01234"},
  };
  double y = 8;
  for (const auto& [type, text] : kCodes) {
    for (double x : {10.0, 110.0}) {
      auto code = CreateCodeByName(G(type));
      ASSERT_TRUE(code);
      code->NoopHeight = 0;
      ASSERT_TRUE(code->SetCode(G(text))) << type;
      code->SetCodeHeight(10);
      code->DrawTo(&c, dpi, dpi, x, y);
    }
    y += 16;
  }
  struct Line {
    const char* face;  // UTF-8
    int points;
    TFontStyles style;
    int escapement;
    TColor color;
    const char* text;
  };
  const Line kLines[] = {
      {"宋体", 16, 0, 0, clBlack, "会员 张伟 17"},           // Chinese with Latin: two fonts in one text
      {"宋体", 9, fsBold, 0, clRed, "会员 6900000001"},      // bold the font engine synthesizes
      {"Arial", 12, fsItalic, 0, clBlue, "Quillo 4006381"},  // another face, italic
      {"宋体", 10, fsUnderline, 0, clBlack, "下划线 line"},  // underlined: drawText draws it
      {"宋体", 10, 0, -900, clBlack, "竖排 900"},            // turned to run downwards
      {"宋体", 48, 0, 0, clBlack, "gjpqy|12"},               // large glyphs, descenders
      {"DejaVu Serif", 14, 0, 0, clBlack, "office AVATAR 4006381"},  // ligatures: not composed of characters
  };
  for (int pass = 0; pass < 2; ++pass) {
    int top = TCodeBase::MmToDevY(y + 4, dpi);
    for (const Line& l : kLines) {
      c.Brush.Style = TBrushStyle::bsClear;
      c.Font.Name = G(l.face);
      c.SetFontSize(l.points);
      c.Font.Style = l.style;
      c.Font.Escapement = l.escapement;
      c.Font.Color = l.color;
      const int x = TCodeBase::MmToDevX(pass == 0 ? 10 : 100, dpi);
      c.TextOut(l.escapement ? x + TCodeBase::MmToDevX(80, dpi) : x, top, G(l.text));
      top += c.TextHeight("X") + TCodeBase::MmToDevY(2, dpi);
    }
  }
  c.Font.Escapement = 0;
}

// What a page was given, as the tee kept it.
struct TPrinted {
  std::vector<TTee::Op> Ops;
  int Others = 0, PieceTexts = 0;
};

// One A4 page at dpi drawn by draw through a tee of the printer's page target.
TPrinted PrintPage(const std::string& pdf, int dpi, const std::function<void(TCanvas&)>& draw) {
  TQtPrinter printer;
  printer.SetOutputFileName(pdf);
  printer.SetPaperSizeMM(210, 297);
  printer.SetResolution(dpi);
  TPrinterOverride use(printer);
  printer.BeginDoc();
  TTee tee(*printer.Canvas().Target());
  TCanvas canvas(dpi);
  canvas.Bind(&tee);
  draw(canvas);
  canvas.Unbind();
  printer.EndDoc();
  return {tee.Ops, tee.Others, tee.PieceTexts};
}

void SetUpPdf(QPrinter& p, const std::string& file, int dpi) {
  p.setOutputFormat(QPrinter::PdfFormat);
  p.setOutputFileName(QString::fromStdString(file));
  p.setResolution(dpi);
  p.setFullPage(false);
  p.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  p.setPageSize(QPageSize(QSizeF(210, 297), QPageSize::Millimeter));
}

// The same page by plain QPainter calls: each bar its own fillRect, each text
// its own drawText at its baseline.
void DrawReference(const std::vector<TTee::Op>& ops, const std::string& file, int dpi) {
  QPrinter printer(QPrinter::HighResolution);
  SetUpPdf(printer, file, dpi);
  QPainter p;
  ASSERT_TRUE(p.begin(&printer));
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  for (const TTee::Op& op : ops) {
    if (!op.IsText) {
      const TRect& r = op.Rect;
      p.fillRect(QRect(QPoint(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom)),
                       QPoint(std::max(r.Left, r.Right) - 1, std::max(r.Top, r.Bottom) - 1)),
                 ToQColor(op.Brush.Color));
      continue;
    }
    QTransform turn;
    turn.translate(op.T.X, op.T.Y);
    if (op.T.Font.Escapement) turn.rotate(-op.T.Font.Escapement / 10.0);
    p.setWorldTransform(turn);
    p.setFont(ToQFont(op.T.Font));
    p.setPen(ToQColor(op.T.Font.Color));
    p.drawText(QPointF(0, op.T.Ascent), ToQ(op.T.Gbk));
    p.setWorldTransform(QTransform());
  }
  ASSERT_TRUE(p.end());
}

// poppler's grey raster of the top of the page (where everything is drawn).
QImage Raster(const std::string& pdf, int dpi, bool antialiased) {
  const std::string stem = pdf + (antialiased ? ".aa" : ".plain");
  const int w = TCodeBase::MmToDevX(210, dpi), h = TCodeBase::MmToDevY(260, dpi);
  const std::string aa = antialiased ? "yes" : "no";
  const std::string cmd = "pdftoppm -gray -aa " + aa + " -aaVector " + aa + " -r " + std::to_string(dpi) +
                          " -x 0 -y 0 -W " + std::to_string(w) + " -H " + std::to_string(h) + " -singlefile '" +
                          pdf + "' '" + stem + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  QImageReader::setAllocationLimit(1024);
  return QImage(QString::fromStdString(stem + ".pgm")).convertToFormat(QImage::Format_Grayscale8);
}

// Pixels whose grey differs; those not next to an edge of the aliased raster
// (a pixel of another grey among its eight neighbours) counted apart.
struct TDiff {
  long Pixels = 0, OffEdge = 0;
};
TDiff Compare(const QImage& a, const QImage& b, const QImage& aliased) {
  TDiff d;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      if (a.constScanLine(y)[x] == b.constScanLine(y)[x]) continue;
      ++d.Pixels;
      bool edge = false;
      const uchar v = aliased.constScanLine(y)[x];
      for (int dy = -1; dy <= 1 && !edge; ++dy)
        for (int dx = -1; dx <= 1 && !edge; ++dx)
          if (aliased.valid(x + dx, y + dy) && aliased.constScanLine(y + dy)[x + dx] != v) edge = true;
      if (!edge) ++d.OffEdge;
    }
  return d;
}

std::string WithoutBlanks(std::string s) {
  s.erase(std::remove_if(s.begin(), s.end(), [](unsigned char c) { return c <= ' '; }), s.end());
  return s;
}

TEST(PdfPage, BarsWithTheBrushSetOnceAndReusedShapingPrintTheSamePage) {
  const std::string dir = std::string(std::getenv("HOME")) + "/pdfpage";
  std::filesystem::create_directories(dir);
  for (int dpi : {300, 600}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    const std::string ours = dir + "/ours" + std::to_string(dpi) + ".pdf";
    const std::string reference = dir + "/reference" + std::to_string(dpi) + ".pdf";
    const TPrinted tee = PrintPage(ours, dpi, [&](TCanvas& canvas) { DrawPage(canvas, dpi); });
    EXPECT_EQ(tee.Others, 0);  // bars and plain texts only: the reference draws them all
    EXPECT_GE(tee.PieceTexts, 8);  // the EAN and UPC captions came as texts of pieces
    const std::vector<TTee::Op>& ops = tee.Ops;
    ASSERT_GT(ops.size(), 200u);
    DrawReference(ops, reference, dpi);

    const QImage plainOurs = Raster(ours, dpi, false), plainRef = Raster(reference, dpi, false);
    ASSERT_FALSE(plainOurs.isNull());
    ASSERT_EQ(plainOurs.size(), plainRef.size());
    const TDiff plain = Compare(plainOurs, plainRef, plainRef);
    const QImage aaOurs = Raster(ours, dpi, true), aaRef = Raster(reference, dpi, true);
    ASSERT_EQ(aaOurs.size(), aaRef.size());
    const TDiff aa = Compare(aaOurs, aaRef, plainRef);
    std::cout << dpi << " dpi: " << plain.Pixels << " pixels differ aliased, " << aa.Pixels
              << " anti-aliased (" << aa.OffEdge << " off the edges of the shapes)\n";
    EXPECT_EQ(plain.Pixels, 0);
    EXPECT_EQ(aa.OffEdge, 0);

    // The texts are still text: poppler extracts what it extracts from the
    // reference, every digit and caption.
    const std::string txt = ours + ".txt", refTxt = reference + ".txt";
    ASSERT_EQ(std::system(("pdftotext '" + ours + "' '" + txt + "'").c_str()), 0);
    ASSERT_EQ(std::system(("pdftotext '" + reference + "' '" + refTxt + "'").c_str()), 0);
    EXPECT_EQ(LoadFile(txt), LoadFile(refTxt));
    const std::string words = WithoutBlanks(LoadFile(txt));
    for (const char* text : {"4006381333931", "12345670", "3600029145", "0123456", "Lot7", "QUILLO-39",
                             "TEST93", "A40156B", "会员张伟17", "会员6900000001", "Quillo4006381", "AVATAR4006381"})
      EXPECT_NE(words.find(text), std::string::npos) << text;
  }
}

// The page target goes on from page to page: texts land on the
// page they were drawn on, and a clip does not carry over to the next page.
TEST(PdfPage, TextsStayOnTheirPageAndClipsEndWithIt) {
  const std::string dir = std::string(std::getenv("HOME")) + "/pages";
  std::filesystem::create_directories(dir);
  const std::string pdf = dir + "/pages.pdf";
  TQtPrinter printer;
  printer.SetOutputFileName(pdf);
  printer.SetPaperSizeMM(210, 297);
  printer.SetResolution(300);
  {
    TPrinterOverride use(printer);
    printer.BeginDoc();
    TCanvas& c = printer.Canvas();
    c.Brush.Style = TBrushStyle::bsClear;
    c.Font.Color = clBlack;
    c.SetFontSize(12);
    c.TextOut(300, 300, "FIRST");
    c.SetClipRect({0, 0, 100, 100});
    printer.NewPage();
    c.TextOut(300, 300, "SECOND");
    c.Brush = {clBlack, TBrushStyle::bsSolid};
    c.FillRect({600, 600, 900, 900});  // outside the first page's clip
    printer.EndDoc();
  }
  auto textOf = [&](int page) {
    const std::string txt = dir + "/page" + std::to_string(page) + ".txt";
    const std::string n = std::to_string(page);
    EXPECT_EQ(std::system(("pdftotext -f " + n + " -l " + n + " '" + pdf + "' '" + txt + "'").c_str()), 0);
    return WithoutBlanks(LoadFile(txt));
  };
  EXPECT_EQ(textOf(1), "FIRST");
  EXPECT_EQ(textOf(2), "SECOND");
  const std::string stem = dir + "/second";
  ASSERT_EQ(std::system(("pdftoppm -gray -r 300 -f 2 -l 2 -singlefile '" + pdf + "' '" + stem + "'").c_str()), 0);
  QImageReader::setAllocationLimit(1024);
  const QImage second = QImage(QString::fromStdString(stem + ".pgm")).convertToFormat(QImage::Format_Grayscale8);
  ASSERT_FALSE(second.isNull());
  EXPECT_EQ(second.pixelColor(750, 750).value(), 0);    // the fill
  EXPECT_EQ(second.pixelColor(950, 950).value(), 255);  // beside it
}

// The operators of a PDF's pages, read back by qpdf with the streams
// uncompressed and left as written: how many of each a page holds.
std::map<std::string, int> PageOperators(const std::string& pdf) {
  std::map<std::string, int> count;
  const std::string qdf = pdf + ".qdf";
  if (std::system(("qpdf --qdf --normalize-content=n --object-streams=disable '" + pdf + "' '" + qdf + "'").c_str()) !=
      0)
    return count;
  const std::string text = LoadFile(qdf);
  for (size_t at = text.find("%% Contents for page "); at != std::string::npos;
       at = text.find("%% Contents for page ", at + 1)) {
    const size_t begin = text.find("stream\n", at);
    const size_t end = begin == std::string::npos ? begin : text.find("\nendstream", begin);
    if (end == std::string::npos) break;
    std::istringstream tokens(text.substr(begin + 7, end - begin - 7));
    for (std::string t; tokens >> t;)
      if (std::isalpha(static_cast<unsigned char>(t[0])) || t == "'" || t == "\"") ++count[t];
  }
  return count;
}

// What a page of symbols costs in PDF operators: a caption is one text
// object, and a symbol sets the page's graphics state only for its texts
// (at most a matrix that places each) and once for its bars; a label's clip that
// cuts nothing is not written.
TEST(PdfPage, ASymbolsCaptionIsOneTextAndItsBarsShareTheirState) {
  const std::string dir = std::string(std::getenv("HOME")) + "/operators";
  std::filesystem::create_directories(dir);
  struct Row {
    const char* type;
    const char* code;
    int texts;  // text objects a symbol's caption makes
    const char* why;
  } rows[] = {
      {"EAN-13码", "690123456789", 1, "the leading digit and both groups: one text"},
      {"EAN-8码", "1234567", 1, "two groups"},
      {"UPC-A码", "03600029145", 3, "the outer digits one point smaller: three texts"},
      {"EAN-128码", "Lot 7", 1, "a centred line"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    for (int dpi : {203, 600}) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi");
      const std::string pdf = dir + "/" + std::to_string(dpi) + r.code + ".pdf";
      constexpr int kSymbols = 10;
      PrintPage(pdf, dpi, [&](TCanvas& c) {
        for (int k = 0; k < kSymbols; ++k) {
          auto code = CreateCodeByName(G(r.type));
          ASSERT_TRUE(code);
          code->NoopHeight = 0;
          ASSERT_TRUE(code->SetCode(r.code));
          // Each on a label of its own, clipped to it as labels are printed.
          const double x = 20 + (k % 2) * 90, y = 20 + (k / 2) * 50;
          c.SetClipRect({TCodeBase::MmToDevX(x - 10, dpi), TCodeBase::MmToDevY(y - 5, dpi),
                         TCodeBase::MmToDevX(x + 80, dpi), TCodeBase::MmToDevY(y + 40, dpi)});
          code->DrawTo(&c, dpi, dpi, x, y);
          c.ClearClip();
        }
      });
      std::map<std::string, int> ops = PageOperators(pdf);
      ASSERT_FALSE(ops.empty());
      EXPECT_EQ(ops["BT"], kSymbols * r.texts);
      // A text is set in a state of its own (q ... Q), at most with a matrix; no
      // state for a bar, a digit or a group of digits.
      EXPECT_LE(ops["q"], kSymbols * (2 * r.texts + 1) + 4) << ops["q"];
      EXPECT_LE(ops["cm"], kSymbols * r.texts + 2) << ops["cm"];
      EXPECT_LE(ops["gs"], kSymbols * (r.texts + 1) + 2) << ops["gs"];
      // Each bar a rectangle filled on its own, in the state set once for
      // the symbol: rasterisers fit a rectangle to whole dots only when it is
      // a path by itself (poppler, as Acrobat, widens every bar of a shared
      // path by a dot).
      EXPECT_GT(ops["re"], 10 * kSymbols);
      EXPECT_EQ(ops["f"], ops["re"]);
      // Nothing reaches past a label's clip: no clip is written.
      EXPECT_EQ(ops["W"] + ops["W*"], 0);
    }
  }
}

// Texts on a page are placed on the page itself, not each in a matrix of its
// own: the page must rasterise exactly as with a matrix per text (drawText
// at the text's corner), anti-aliased too, at 300 and 600 dpi. The places
// include ones far from the page's origin and advances of 64ths of a pixel,
// which the page cannot write in full there (those keep their matrix), and
// synthesized bold and italic, which are drawn about the text's origin.
TEST(PdfPage, TextsPlacedOnThePageRasteriseAsWithAMatrixEach) {
  const std::string dir = std::string(std::getenv("HOME")) + "/placed";
  std::filesystem::create_directories(dir);
  struct Line {
    const char* face;  // UTF-8
    int points;
    TFontStyles style;
    double x, y;  // mm
    const char* text;
  } lines[] = {
      {"宋体", 16, 0, 10, 10, "会员 张伟 17"},
      {"宋体", 16, 0, 123.4, 251.7, "会员 王芳 2000"},      // four-digit places
      {"宋体", 11, 0, 187.3, 201.1, "Quillo 1 2 3"},        // advances of odd 64ths
      {"宋体", 7, 0, 55.55, 277.7, "6901234567892"},
      {"宋体", 9, fsBold, 150.2, 150.3, "会员 6900000001"},  // bold the font engine synthesizes
      {"黑体", 22, fsBold, 37.6, 9.4, "工  作  证"},
      {"宋体", 12, fsBold, 102.3, 52.1, "姓  名：张  明"},
      {"Arial", 12, fsItalic, 99.9, 199.9, "Quillo 4006381"},
      {"宋体", 12, fsItalic, 60.3, 180.7, "Quillo Labels"},  // italic the font engine slants
      {"DejaVu Serif", 14, 0, 140.7, 230.9, "office AVATAR"},  // laid out, not composed
  };
  for (int dpi : {300, 600}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    const std::string ours = dir + "/ours" + std::to_string(dpi) + ".pdf";
    const std::string reference = dir + "/reference" + std::to_string(dpi) + ".pdf";
    const TPrinted tee = PrintPage(ours, dpi, [&](TCanvas& c) {
      for (int pass = 0; pass < 2; ++pass)  // the second time from the texts' kept shapings
        for (const Line& l : lines) {
          c.Brush.Style = TBrushStyle::bsClear;
          c.Font.Name = G(l.face);
          c.SetFontSize(l.points);
          c.Font.Style = l.style;
          c.Font.Color = clBlack;
          c.TextOut(TCodeBase::MmToDevX(l.x, dpi) + pass * TCodeBase::MmToDevX(3, dpi),
                    TCodeBase::MmToDevY(l.y, dpi) + pass * TCodeBase::MmToDevY(6, dpi), G(l.text));
        }
    });
    const std::vector<TTee::Op>& ops = tee.Ops;
    DrawReference(ops, reference, dpi);  // each text in a matrix of its own
    // Placed on the page: no matrix but the page's, except for the texts of
    // synthesized styles and the few whose places the page cannot write in
    // full (here at most the two of odd 64ths).
    const int matrices = PageOperators(ours)["cm"];
    const auto styled = std::count_if(ops.begin(), ops.end(), [](const TTee::Op& op) {
      return (op.T.Font.Style & (fsBold | fsItalic)) != 0;
    });
    EXPECT_LE(matrices, 1 + styled + 2) << matrices;
    EXPECT_LT(styled + 2, static_cast<long>(ops.size()));
    for (bool antialiased : {false, true}) {
      const QImage a = Raster(ours, dpi, antialiased), b = Raster(reference, dpi, antialiased);
      ASSERT_FALSE(a.isNull());
      ASSERT_EQ(a.size(), b.size());
      EXPECT_EQ(Compare(a, b, b).Pixels, 0) << (antialiased ? "anti-aliased" : "aliased");
    }
  }
}

// A page of cards (a name above an EAN-13 with its digits, each card clipped
// to its label): the texts wait while the bars are drawn, so the page sets
// the state of bars and of texts once each rather than for every card; a
// text drawn across a card's bars still comes after them. The page must
// rasterise as the cards drawn in their order, anti-aliased too.
TEST(PdfPage, APageOfCardsSwitchesBetweenBarsAndTextsOnce) {
  const std::string dir = std::string(std::getenv("HOME")) + "/cards";
  std::filesystem::create_directories(dir);
  // The sanitizer build compares the pages at 300 dpi only: a 600 dpi page's
  // rasters take it most of the program's time, and both draw alike.
#ifdef QUILLO_SANITIZED
  const std::vector<int> resolutions = {300};
#else
  const std::vector<int> resolutions = {300, 600};
#endif
  for (const bool across : {false, true}) {
    SCOPED_TRACE(across ? "a text across every third card's bars" : "names and digits clear of the bars");
    for (int dpi : resolutions) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi");
      const std::string tag = std::to_string(dpi) + (across ? "across" : "");
      const std::string ours = dir + "/ours" + tag + ".pdf", reference = dir + "/reference" + tag + ".pdf";
      const TPrinted tee = PrintPage(ours, dpi, [&](TCanvas& c) {
        for (int k = 0; k < 10; ++k) {
          const double x = 15 + (k % 2) * 90, y = 13.5 + (k / 2) * 54;
          c.SetClipRect({TCodeBase::MmToDevX(x, dpi), TCodeBase::MmToDevY(y, dpi), TCodeBase::MmToDevX(x + 90, dpi),
                         TCodeBase::MmToDevY(y + 54, dpi)});
          c.Brush.Style = TBrushStyle::bsClear;
          c.Font.Name = G("宋体");
          c.Font.Style = 0;
          c.SetFontSize(16);
          c.Font.Color = clBlack;
          c.TextOut(TCodeBase::MmToDevX(x + 5, dpi), TCodeBase::MmToDevY(y + 5, dpi),
                    G("会员 张伟 ") + std::to_string(k + 1));
          auto code = CreateCodeByName(G("EAN-13码"));
          ASSERT_TRUE(code);
          code->NoopHeight = 0;
          ASSERT_TRUE(code->SetCode("69000000000" + std::to_string(k)));
          code->DrawTo(&c, dpi, dpi, x + 5, y + 21);
          if (across && k % 3 == 0) {
            c.Font.Color = clRed;
            c.TextOut(TCodeBase::MmToDevX(x + 10, dpi), TCodeBase::MmToDevY(y + 25, dpi), "SAMPLE");
          }
          c.ClearClip();
        }
      });
      EXPECT_EQ(tee.Others, 0);
      DrawReference(tee.Ops, reference, dpi);
      std::map<std::string, int> ops = PageOperators(ours);
      EXPECT_EQ(ops["BT"], across ? 24 : 20);
      EXPECT_EQ(ops["f"], ops["re"]);
      // The pen (the texts' state) is set where the page starts and once
      // after the bars, and again after each set of bars a text comes across.
      EXPECT_LE(ops["SCN"], across ? 2 + 2 * 4 : 2) << ops["SCN"];
      for (bool antialiased : {false, true}) {
        const QImage a = Raster(ours, dpi, antialiased), b = Raster(reference, dpi, antialiased);
        ASSERT_FALSE(a.isNull());
        ASSERT_EQ(a.size(), b.size());
        const TDiff d = Compare(a, b, Raster(reference, dpi, false));
        EXPECT_EQ(antialiased ? d.OffEdge : d.Pixels, 0) << (antialiased ? "anti-aliased" : "aliased");
      }
    }
  }
}

}  // namespace
