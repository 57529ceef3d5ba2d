// The barcode object: the box that follows the symbol (magnification steps
// when it is dragged wider or narrower, bar height from the box height), code
// types replacing the symbology, rejected codes, the record with its keys in
// order, and the printed series read back by ZXing.
#include <gtest/gtest.h>

#include <ZXing/ReadBarcode.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <typeinfo>

#include "label/Bbar.h"
#include "label/Unitkinds.h"
#include "platform/print/printer.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/text.h"

namespace quillo {
namespace {

// Puts barcode objects through placing, dragging, retyping, printing and record reading, and
// checks both the object's box and the symbology behind Code(). The two depend on each other: a
// new code or a drag changes the symbol, and the box then takes its width from the symbol. Drawing
// is checked in two ways, as operations listed by this recorder and as pixels that a barcode
// reader decodes from bitmaps. Edits need SelectState to be set first, while SetCaptionText and
// ReadUnit store values without it.
struct Recorded {
  TRecordingTarget target;
  TCanvas canvas;
  explicit Recorded(int ppi = 96) : canvas(ppi) { canvas.Bind(&target); }
  ~Recorded() { canvas.Unbind(); }
  // Returns the operations of one kind, or the whole list for an empty kind. The list is emptied
  // either way, so operations of other kinds are dropped and cannot be fetched by a second call.
  std::vector<TRecordingTarget::Op> Take(const std::string& kind = "") {
    std::vector<TRecordingTarget::Op> out;
    for (const auto& op : target.Ops)
      if (kind.empty() || op.Kind == kind) out.push_back(op);
    target.Ops.clear();
    return out;
  }
};

// Goes through the factory, as the program does for a new object. The cast relies on this kind
// name producing a TBBar, and release() hands the ownership over to the typed pointer. The canvas
// may be null.
std::unique_ptr<TBBar> Place(TCanvas* canvas, int x, int y, int w = 200, int h = 100) {
  auto u = CreateUnit(G("条码"), canvas, x, y, x + w, y + h);
  return std::unique_ptr<TBBar>(static_cast<TBBar*>(u.release()));
}

// As the label file reader creates objects before reading their records.
std::unique_ptr<TBBar> Fresh() { return Place(nullptr, 10, 10, 50, 50); }

// The object must not be deleted, as WriteUnit then returns false and the check here fails.
std::string Written(TBaseUnit& u) {
  TMemoryStream s;
  EXPECT_TRUE(u.WriteUnit(&s));
  return s.Bytes();
}

// Expects each line, the last one included, to end in CR LF; the 2 added to the end position skips
// that pair.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p < bytes.size()) {
    const size_t e = bytes.find("\r\n", p);
    out.push_back(bytes.substr(p, e - p));
    p = e + 2;
  }
  return out;
}

// The UnitName line serves to choose which object to create, so it is taken off before the object
// reads the rest. A text without that line is passed on unchanged.
void Read(TBaseUnit& u, const std::string& bytes) {
  std::string body = bytes;
  if (body.rfind("UnitName=", 0) == 0) body.erase(0, body.find("\r\n") + 2);
  TMemoryStream s(body);
  u.ReadUnit(&s);
}

// What ZXing reads on a picture; empty when it reads nothing.
std::string Decode(const TBitmap& page) {
  // The view below just points into this image's pixels, so the image has to stay alive until the
  // reading is done. Its rows may be padded, which is why the bytes per line are passed along with
  // the width.
  const QImage gray = ImageOf(page).convertToFormat(QImage::Format_Grayscale8);
  ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                        static_cast<int>(gray.bytesPerLine()));
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
  hints.setTryDownscale(false);  // the Debian 1.4 build aborts in its downscaled retry
  const ZXing::Result r = ZXing::ReadBarcode(view, hints);
  return r.isValid() ? r.text() : std::string();
}

// First column with a dark pixel on row y.
int FirstDark(const TBitmap& page, int y) {
  // Looks at the red part alone, which is enough for black bars on white. The result is -1 when
  // the row has no dark pixel.
  for (int x = 0; x < page.Width(); ++x)
    if (ColorR(page.Pixel(x, y)) < 128) return x;
  return -1;
}

TEST(BarcodeObject, NewObjectFromTheTool) {
  Recorded rec;
  auto u = Place(&rec.canvas, 10, 20);  // the tool's 200 x 100 box
  EXPECT_EQ(u->UnitName, G("条码"));
  // Caption holds the name of the kind, while GetCaption gives the code in the symbology.
  EXPECT_EQ(u->Caption, G("条码"));
  EXPECT_EQ(u->GetCaption(), "6901234567892");
  EXPECT_EQ(u->GetCodeType(), G("EAN-13码"));
  EXPECT_EQ(u->GetMaxTextLength(), 13);
  EXPECT_DOUBLE_EQ(u->Code().CodeXi, 0.9);  // one step down: the symbol was far narrower than the box
  // This is 20.565 mm, about 78 px, while the box is 106 - 20 = 86 px high. The bars take the
  // box's height from the first drag on.
  EXPECT_NEAR(u->Code().CodeHeight, 0.9 * 22.85, 1e-9);
  EXPECT_EQ(u->Code().NoopHeight, 0);
  EXPECT_EQ(u->Code().Canvas, &rec.canvas);
  EXPECT_EQ((TRect{u->Left, u->Top, u->Right, u->Bottom}), (TRect{10, 20, 116, 106}));
  EXPECT_EQ(u->Width, u->SymbolWidthPx());
  u->SelectState = 1;
  EXPECT_FALSE(u->GetHideCaption());
}

TEST(BarcodeObject, PixelMillimetreConversions) {
  // Pixels to millimetres and back must give the same number, or a box would creep each time it is
  // converted. Since PxOfMM cuts fractions off, a tiny error downwards would lose a whole pixel.
  for (int px = 0; px <= 4000; ++px) ASSERT_EQ(TBBar::PxOfMM(TBBar::MMOfPx(px)), px);
  EXPECT_EQ(TBBar::PxOfMM(22.85), 86);
  EXPECT_EQ(TBBar::PxOfMM(25.4), 96);
  // 25.4 mm is one inch, 96 px. 25.39 mm is 95.96 px and gives 95, which shows the cut instead of
  // rounding.
  EXPECT_EQ(TBBar::PxOfMM(25.39), 95);
  // Converting a double outside the int range is undefined in C++, so huge values stop at the
  // largest int and NaN becomes 0.
  EXPECT_EQ(TBBar::PxOfMM(1e300), std::numeric_limits<int>::max());
  EXPECT_EQ(TBBar::PxOfMM(NAN), 0);
}

// Drags through the mouse: the width snaps to the symbol, stepping the
// magnification only beyond 10 pixels; every drag sets the bar height.
TEST(BarcodeObject, BoxRuleOnDrags) {
  struct Case {
    const char* name;
    int part;  // 0 right handle, 1 bottom handle, 8 body
    int dx, dy;
    int steps;  // magnification steps expected
  } cases[] = {
      {"11 px wider", 0, 11, 0, 1},   {"10 px wider", 0, 10, 0, 0},   {"10 px narrower", 0, -10, 0, 0},
      {"11 px narrower", 0, -11, 0, -1}, {"much wider", 0, 80, 0, 1}, {"taller", 1, 0, 30, 0},
      {"shorter than 6.4 mm", 1, 0, -70, 0}, {"a plain move", 8, 25, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The object keeps a pointer to this canvas, so the recorder is declared first and is
    // destroyed after it.
    Recorded rec;
    auto u = Place(&rec.canvas, 40, 30);
    u->SelectState = 1;
    const double xi = u->Code().CodeXi;
    const int width = u->Width, height = u->Height, left = u->Left, top = u->Top;
    // The body is grabbed 20 px inside the corner, well away from the handles, which reach 3 px.
    const TPoint grab = c.part == 0 ? u->HandlePoints[0] : c.part == 1 ? u->HandlePoints[1]
                                                                         : TPoint{left + 20, top + 20};
    ASSERT_TRUE(u->HitHandle(grab.X, grab.Y));
    // Confirms that the intended part was hit; otherwise the case would pass or fail for a
    // different drag.
    ASSERT_EQ(u->DragPart, c.part);
    ASSERT_TRUE(u->MouseDown(grab.X, grab.Y));
    u->MouseMove(grab.X + c.dx, grab.Y + c.dy);
    ASSERT_TRUE(u->MouseUp());
    // One drag gives at most one step of 0.1, however far it goes: 80 px wider ends at 1.0 from
    // 0.9, the same as 11 px.
    EXPECT_NEAR(u->Code().CodeXi, xi + 0.1 * c.steps, 1e-9);
    EXPECT_EQ(u->Width, u->SymbolWidthPx());
    // Within the 10 px the dragged width is thrown away and the box springs back to the symbol.
    if (c.steps == 0) {
      EXPECT_EQ(u->Width, width);
    }
    // The right and bottom handles leave the top-left corner in place; a drag of the body alone
    // shifts it.
    EXPECT_EQ(u->Left, c.part == 8 ? left + c.dx : left);
    EXPECT_EQ(u->Top, c.part == 8 ? top + c.dy : top);
    EXPECT_EQ(u->Height, c.part == 1 ? height + c.dy : height);
    // The bars follow the box height but do not go below 6.4 mm. Pulled up by 70 px, the box is 86
    // - 70 = 16 px high, about 4.2 mm, so the bars stay at 6.4 while the box keeps its 16 px.
    EXPECT_NEAR(u->Code().CodeHeight, std::max(6.4, u->Height * 25.4 / 96), 1e-9);
  }
}

// A bound object takes each record's code and fits its box; a symbol more
// than 10 pixels wider or narrower than the box steps the magnification once.
TEST(BarcodeObject, BoundCodesFitTheirSymbols) {
  Recorded rec;
  auto u = Place(&rec.canvas, 10, 10);
  u->SelectState = 1;
  ASSERT_TRUE(u->SetCodeType(G("EAN-128码")));
  u->Field = "CODE";
  // With a field bound, typing is refused and GetCaption shows the field's name; the record's code
  // arrives by SetCaptionText.
  EXPECT_FALSE(u->SetCaption("A1"));
  EXPECT_EQ(u->GetCaption(), "CODE");
  // The codes go from short to long and back, so the symbol outgrows the box and later falls well
  // short of it. The last one, with a tab, comes in whether the symbology accepts it or not.
  const std::vector<std::string> codes = {"A", "ABCDEFGHIJKL", "ABCDEFGHIJKM", "AB", "A",
                                          "A" + std::string(20, 'x') + "\t"};
  int up = 0, down = 0;
  for (const std::string& code : codes) {
    SCOPED_TRACE(code);
    // The symbol at the current magnification, drawn by a symbology of our own.
    auto probe = CreateCodeByName(G("EAN-128码"));
    // The probe needs the object's magnification before the code is set, as its width is what the
    // object compares with its old box.
    probe->SetCodeXi(u->Code().CodeXi);
    const bool accepted = probe->SetCode(code);
    const int before = u->Width, symbol = TBBar::PxOfMM(probe->GetCodeWidth());
    const double xi = u->Code().CodeXi;
    u->SetCaptionText(code);
    EXPECT_EQ(u->Code().CodeString, code);
    EXPECT_EQ(u->Width, u->SymbolWidthPx());
    if (!accepted) continue;  // a rejected text is stored; the box follows whatever width it has
    // Gives 1, 0 or -1. With a box of 106 px, a symbol of 117 gives 1, symbols from 96 to 116 give
    // 0, and one of 95 gives -1.
    const int steps = (symbol > before + 10) - (symbol < before - 10);
    EXPECT_NEAR(u->Code().CodeXi, xi + 0.1 * steps, 1e-9);
    EXPECT_EQ(u->Height, TBBar::PxOfMM(probe->CodeHeight));
    up += steps > 0;
    down += steps < 0;
  }
  // Makes sure the codes did cause steps in both directions; without this the loop could pass with
  // 0 steps throughout.
  EXPECT_GT(up, 0);
  EXPECT_GT(down, 0);
}

TEST(BarcodeObject, CodeTypeChangeReplacesTheSymbology) {
  struct Case {
    const char* type;
    const char* code;  // a code the type accepts
  } cases[] = {
      {"EAN-13码", "400638133393"}, {"EAN-8码", "1234567"},    {"UPC-A码", "03600029145"},
      {"UPC-C码", "0123456"},      {"工业二五码", "1234"},     {"交叉二五码", "123456"},
      {"EAN-128码", "Lot 7"},      {"EAN-128码(纯数字)", "1234"}, {"三九码", "ABC-1"},
      {"九三码", "TEST93"},        {"库德巴码", "A123B"},
  };
  // A type added to the table needs a case here too, or this stops the test.
  ASSERT_EQ(std::size(cases), CodeTypes().size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Recorded rec;
    auto u = Place(&rec.canvas, 10, 10);
    // Without a selection the call is refused and the EAN-13 symbology stays.
    EXPECT_FALSE(u->SetCodeType(G(c.type)));  // not selected
    u->SelectState = 1;
    ASSERT_TRUE(u->SetFontColor(clRed));
    ASSERT_TRUE(u->SetFontName(G("黑体")));
    ASSERT_TRUE(u->SetFontSize(G("小四")));
    ASSERT_TRUE(u->SetHideCaption(true));
    // Moves the old symbology away from its starting magnification, so that a value carried over
    // would show in the CodeXi check below.
    u->Code().CodeResize(true);
    const TRect box{u->Left, u->Top, u->Right, u->Bottom};
    // Kept for comparing addresses; it must not be followed once the type has changed, as the old
    // symbology has been replaced.
    const TCodeBase* old = &u->Code();
    ASSERT_TRUE(u->SetCodeType(G(c.type)));
    const auto fresh = CreateCodeByName(G(c.type));
    EXPECT_NE(&u->Code(), old);
    // Through references typeid gives the class of the object itself, not the base class.
    const TCodeBase &now = u->Code(), &made = *fresh;
    EXPECT_EQ(typeid(now), typeid(made));
    EXPECT_EQ(u->GetCodeType(), G(c.type));
    EXPECT_EQ(u->Code().Kind, fresh->Kind);
    EXPECT_EQ(u->GetMaxTextLength(), fresh->MaxLength);
    // Nothing carries over to the new symbology; the object keeps its font.
    EXPECT_EQ(u->Code().CodeString, "");
    EXPECT_EQ(u->Code().CodeXi, fresh->CodeXi);
    // The symbology has its own colour and font, separate from the object's. These return to their
    // defaults, while FontColor and FontSize on the object keep the values set above.
    EXPECT_EQ(u->Code().CodeColor, clBlack);
    EXPECT_EQ(u->Code().CodeFontName, G("宋体"));
    EXPECT_FALSE(u->GetHideCaption());
    EXPECT_EQ(u->Code().NoopHeight, 0);
    EXPECT_EQ(u->Code().Canvas, &rec.canvas);
    EXPECT_EQ(u->FontColor, clRed);
    EXPECT_EQ(u->FontSize, 12);
    // The change of type leaves the box alone. It is fitted when the next code is set.
    EXPECT_EQ((TRect{u->Left, u->Top, u->Right, u->Bottom}), box);
    ASSERT_TRUE(u->SetCaption(c.code));
    EXPECT_EQ(u->Width, u->SymbolWidthPx());
    // A name outside the table empties the code type and keeps symbol and code.
    const TCodeBase* kept = &u->Code();
    const std::string code = u->GetCaption();
    // The return value false does not mean that nothing happened: the type name is emptied, though
    // the symbology goes on working.
    EXPECT_FALSE(u->SetCodeType(G("二维码")));
    EXPECT_EQ(u->GetCodeType(), "");
    EXPECT_EQ(&u->Code(), kept);
    EXPECT_EQ(u->GetCaption(), code);
  }
}

// Font, colour and the hidden text reach the symbology only while selected.
TEST(BarcodeObject, FontColourAndHiddenTextReachTheSymbol) {
  Recorded rec(600);
  // No canvas is needed to place the object, as PrintTo is given its own.
  auto u = Place(nullptr, 10, 10);
  EXPECT_FALSE(u->SetFontColor(clBlue));
  EXPECT_FALSE(u->SetFontName(G("黑体")));
  EXPECT_FALSE(u->SetFontSize("14"));
  EXPECT_FALSE(u->SetHideCaption(true));
  u->SelectState = 1;
  ASSERT_TRUE(u->SetFontColor(clBlue));
  ASSERT_TRUE(u->SetFontName(G("黑体")));
  ASSERT_TRUE(u->SetFontSize("14"));
  u->PrintTo(&rec.canvas, 600, 600, 0, 0);
  const auto texts = rec.Take("TextOut");
  ASSERT_FALSE(texts.empty());
  for (const auto& t : texts) {
    EXPECT_EQ(t.Font.Name, G("黑体"));
    EXPECT_EQ(t.Font.Color, clBlue);
    // The outer digits of EAN-13 are one point smaller.
    EXPECT_TRUE(t.Font.Height == -MulDiv(14, 600, 72) || t.Font.Height == -MulDiv(13, 600, 72));
  }
  // The text drawn last has the full size, so not all of the texts are the smaller ones.
  EXPECT_EQ(texts.back().Font.Height, -MulDiv(14, 600, 72));
  ASSERT_TRUE(u->SetHideCaption(true));
  EXPECT_TRUE(u->GetHideCaption());
  u->PrintTo(&rec.canvas, 600, 600, 0, 0);
  const auto ops = rec.Take();
  EXPECT_TRUE(std::none_of(ops.begin(), ops.end(), [](const auto& op) { return op.Kind == "TextOut"; }));
  // The bars are fills, so their colour is in the brush.
  EXPECT_TRUE(std::all_of(ops.begin(), ops.end(), [](const auto& op) { return op.Brush.Color == clBlue; }));
  u->SelectState = 0;
  // The text is still hidden in the symbology; the getter answers true just while the object is
  // selected.
  EXPECT_FALSE(u->GetHideCaption());
}

TEST(BarcodeObject, RejectedCodeDrawsNothing) {
  Recorded rec;
  auto u = Place(&rec.canvas, 10, 10);
  u->SelectState = 1;
  const TRect box{u->Left, u->Top, u->Right, u->Bottom};
  // A record's (or a bound column's) value is taken as it is, rejected or not.
  u->SetCaptionText("123");
  EXPECT_EQ(u->GetCaption(), "123");
  EXPECT_FALSE(u->Code().ErrText.empty());
  // The object stays where it stood; its box takes the stored code's symbol.
  EXPECT_EQ((TRect{u->Left, u->Top, u->Right, u->Bottom}),
            (TRect{box.Left, box.Top, box.Left + u->SymbolWidthPx(), box.Top + u->BarHeightPx()}));
  u->PrintTo(&rec.canvas, 300, 300, 0, 0);
  // On a device a rejected code leaves the place empty, with no error text printed in the label.
  EXPECT_TRUE(rec.Take().empty());
  u->Paint();
  const auto handles = rec.Take("Rectangle");
  EXPECT_EQ(handles.size(), 8u);  // the handles only, centred on that box's corners and edges
  // Starts from the first handle's centre, 3 px in from its corner, and the loop widens this to
  // the span of all centres. The test for an empty list avoids reading a handle that is not there.
  TRect around{handles.empty() ? 0 : handles[0].Rect.Left + 3, handles.empty() ? 0 : handles[0].Rect.Top + 3, 0, 0};
  around.Right = around.Left;
  around.Bottom = around.Top;
  for (const auto& h : handles) {
    around.Left = std::min(around.Left, h.Rect.Left + 3);
    around.Top = std::min(around.Top, h.Rect.Top + 3);
    around.Right = std::max(around.Right, h.Rect.Right - 3);
    around.Bottom = std::max(around.Bottom, h.Rect.Bottom - 3);
  }
  EXPECT_EQ(around, (TRect{u->Left, u->Top, u->Right, u->Bottom}));
  ASSERT_TRUE(u->SetCaption("400638133393"));
  // Twelve digits are completed with their check digit, here 1: the weighted sum 20 + 3 x 23 = 89
  // needs 1 to reach 90.
  EXPECT_EQ(u->GetCaption(), "4006381333931");
  u->PrintTo(&rec.canvas, 300, 300, 0, 0);
  EXPECT_GT(rec.Take("FillRect").size(), 20u);
  // Deleted: nothing on the screen or a device.
  u->Deleted = true;
  u->Paint();
  u->PrintTo(&rec.canvas, 300, 300, 0, 0);
  EXPECT_TRUE(rec.Take().empty());
}

// SetCaption checks before it stores, unlike SetCaptionText, which takes the value as it is. After
// a refusal the code, box, record and print must equal what they were before.
TEST(BarcodeObject, ATextTheUserTypesThatIsRefusedKeepsTheCode) {
  struct Case {
    const char* type;
    const char* code;  // a valid code the object holds
    const char* refused;
    const char* why;
  } cases[] = {
      {"EAN-8码", "69012341", "ABC123", "letters in an EAN-8"},
      {"EAN-8码", "69012341", "690123", "too short"},
      {"EAN-13码", "4006381333931", "4006381333932", "a wrong check digit"},
      {"三九码", "CODE39", "A~B", "a character outside Code 39"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Recorded rec;
    auto u = Place(&rec.canvas, 10, 10);
    u->SelectState = 1;
    ASSERT_TRUE(u->SetCodeType(G(c.type)));
    ASSERT_TRUE(u->SetCaption(c.code));
    // The written record covers the whole stored state, so comparing it later finds a change in
    // any saved property.
    const std::string record = Written(*u);
    const TRect box{u->Left, u->Top, u->Right, u->Bottom};
    u->PrintTo(&rec.canvas, 300, 300, 0, 0);
    // The number of bars is compared with a second print at the same resolution after the refusal.
    const size_t bars = rec.Take("FillRect").size();
    ASSERT_GT(bars, 10u);

    EXPECT_FALSE(u->SetCaption(c.refused));
    EXPECT_FALSE(u->Refusal.empty());  // the message to show
    EXPECT_EQ(u->GetCaption(), c.code);
    EXPECT_TRUE(u->Code().ErrText.empty());
    EXPECT_EQ((TRect{u->Left, u->Top, u->Right, u->Bottom}), box);
    EXPECT_EQ(Written(*u), record);  // nothing refused reaches the file
    u->PrintTo(&rec.canvas, 300, 300, 0, 0);
    EXPECT_EQ(rec.Take("FillRect").size(), bars);  // the old symbol still prints
    // The next accepted text has to clear the message, or the old refusal would be shown again.
    ASSERT_TRUE(u->SetCaption(c.code));
    EXPECT_TRUE(u->Refusal.empty());
  }
}

// On the screen the symbol stands at the box's corner and reads.
TEST(BarcodePainting, ScreenSymbolStandsInTheBox) {
  TBitmap screen(500, 260);
  // The loop below pulls the right edge out by 11 px each time, just over the 10 px that the box
  // rule tolerates, so the magnification climbs by 0.1 from 0.9 to 2.0. It stops at 1.95 because
  // sums of 0.1 may miss 2.0 by a rounding error. The larger bars are easier for the reader.
  auto u = Place(&screen.Canvas(), 60, 40);
  while (u->Code().CodeXi < 1.95) u->SetBounds(u->Left, u->Top, u->Right + 11, u->Bottom);  // to 2.0
  // Typing needs a selection, which this object does not have, so the code goes in as a record's
  // would.
  u->SetCaptionText("400638133393");
  u->Paint();
  EXPECT_EQ(Decode(screen), "4006381333931");
  // Ten pixels below the top the row crosses the bars, so the first dark pixel is the first bar;
  // one pixel of rounding is allowed.
  EXPECT_NEAR(FirstDark(screen, u->Top + 10), u->Left, 1);
  // Nothing is drawn beyond the box except the outer digit at its left.
  for (int y = 0; y < screen.Height(); ++y) ASSERT_EQ(screen.Pixel(u->Right + 2, y), clWhite) << y;
}

// Printed as a series, label k shows the code advanced by k; the stored code
// stays the first one.
TEST(BarcodePrinting, SeriesStepsThePrintedCode) {
  // For EAN-13 the twelve digits are counted and the check digit is worked out anew: ...789, 790,
  // 791 end in 2, 8 and 5. LOT09 goes to LOT10 with its width kept, and AB99 grows to AB100.
  struct Case {
    const char* type;
    const char* code;
    std::vector<std::string> printed;  // for the sequence numbers 0, 1, 2
  } cases[] = {
      {"EAN-13码", "690123456789", {"6901234567892", "6901234567908", "6901234567915"}},
      {"三九码", "LOT09", {"LOT09", "LOT10", "LOT11"}},
      {"EAN-128码", "AB98", {"AB98", "AB99", "AB100"}},
  };
  constexpr int kDpi = 600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto u = Place(nullptr, 20, 10);
    u->SelectState = 1;
    ASSERT_TRUE(u->SetCodeType(G(c.type)));
    ASSERT_TRUE(u->SetCaption(c.code));
    // Read back from the object, as EAN-13 has added its check digit to the text that was set.
    const std::string stored = u->GetCaption();
    TBitmapPrinter printer(kDpi, 1500, 900);
    for (const bool series : {true, false}) {
      u->blSeries = series;
      for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // The offset is set with the series off as well, to show that it then has no effect and
        // label 2 prints the first code.
        u->SeriesOffset = k;
        printer.BeginDoc();
        u->PrintTo(&printer.Canvas(), kDpi, kDpi, 5, 4);
        printer.EndDoc();
        // One page per pass shows that BeginDoc drops the pages of the previous document.
        ASSERT_EQ(printer.Pages.size(), 1u);
        EXPECT_EQ(Decode(printer.Pages[0]), series ? c.printed[k] : c.printed[0]);
        // The advanced code must exist for the print alone; if it were stored, the next label
        // would count on from it.
        EXPECT_EQ(u->GetCaption(), stored);
        // Placed by millimetres from the label's corner.
        const int x = TCodeBase::MmToDevX(5 + TBBar::MMOfPx(u->Left), kDpi);
        const int y = TCodeBase::MmToDevY(4 + TBBar::MMOfPx(u->Top), kDpi);
        // The row 20 pixels down crosses the bars and must start at x, while the row 2 pixels
        // above the symbol must be empty.
        EXPECT_NEAR(FirstDark(printer.Pages[0], y + 20), x, 1);
        EXPECT_EQ(FirstDark(printer.Pages[0], y - 2), -1);
      }
    }
  }
}

TEST(BarcodeRecord, KeysOfANewObjectInOrder) {
  auto u = Place(nullptr, 10, 20);
  const std::vector<std::string> expected = {
      G("UnitName=条码"),        "Left=10",      "Top=20",          "Right=116",
      "Bottom=106",              "Align=0",      G("Caption=条码"), G("CodeType=EAN-13码"),
      "CodeString=6901234567892", "CodeXi=0.9",  "CodeColor=0",     G("CodeFontName=宋体"),
      "CodeFontSize=8",          "CodeHeight=86"};  // the caption as drawn at 0.9
  // The order of the keys is compared too, as well as the absence of blHideCaption, which is
  // written when the text is hidden.
  EXPECT_EQ(Lines(Written(*u)), expected);
  u->SelectState = 1;
  u->SetHideCaption(true);
  EXPECT_EQ(Lines(Written(*u)).back(), "blHideCaption=True");
  u->Deleted = true;
  TMemoryStream s;
  EXPECT_FALSE(u->WriteUnit(&s));
  // A deleted object must write nothing at all, not even its UnitName line.
  EXPECT_EQ(s.Size(), 0);
}

// Gives the properties values that differ from one another where it can, so that two keys swapped
// in writing or reading show up in the comparison.
void SetEveryBaseProperty(TBaseUnit& u) {
  u.SetBounds(4, 2, 150, 77);
  u.Align = 2;
  u.AllowEdit = u.NoPrint = u.blSeries = u.OrientDown = u.Stretch = true;
  u.EditWidth = 40;
  u.IndentW = 8;
  u.IndentH = 3;
  u.FontStyles = fsBold | fsItalic | fsUnderline;
  int w = 1;
  // The widths become 1 to 6 in this order. The colours and styles below count up in the same way,
  // so the lines can be told apart; the first colour is already one step on, 0x112131.
  for (int* p : {&u.LeftLineWidth, &u.RightLineWidth, &u.TopLineWidth, &u.BottomLineWidth, &u.Incline1LineWidth,
                 &u.Incline2LineWidth})
    *p = w++;
  TColor c = 0x102030;
  for (TColor* p : {&u.LeftLineColor, &u.RightLineColor, &u.TopLineColor, &u.BottomLineColor,
                    &u.Incline1LineColor, &u.Incline2LineColor})
    *p = c += 0x010101;
  int st = 1;
  for (int* p : {&u.LeftLineStyle, &u.RightLineStyle, &u.TopLineStyle, &u.BottomLineStyle, &u.Incline1LineStyle,
                 &u.Incline2LineStyle})
    *p = st++;
  u.BackgroundColor = 0x00FF00;
  u.BackgroundStyle = bgFDiagonal;
  u.GridLineWidth = 2;
  u.GridSpace = 12;
  u.GridColor1 = 1;
  u.GridColor2 = 2;
  u.GridColor3 = 3;
  u.Att = 1;
  u.InputText = "12.5";
  u.Formula = "A=1";
  u.Format = G("千分位[1,234.56]");
  u.Alias = "B1";
  u.Number = 0.25;
  u.Dot = 3;
  u.TabOrder = 4;
}

TEST(BarcodeRecord, WriteReadWriteIsIdentical) {
  struct Case {
    const char* type;
    const char* code;
    // The sign gives the direction: 3 is three steps up, -2 two steps down.
    int resize;  // magnification steps after the code
    bool hide;
    std::string field;
  } cases[] = {
      {"EAN-13码", "400638133393", 3, true, ""},
      {"EAN-8码", "1234567", -2, false, "EAN"},
      {"UPC-C码", "0123456", 0, true, ""},
      {"三九码", "ABC-123", 5, true, "CODE"},
      {"EAN-128码", "Lot 7 / 2003", -1, false, ""},
      {"库德巴码", "A40156B", 2, true, ""},
      {"交叉二五码", "1234567", 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Recorded rec;
    auto a = Place(&rec.canvas, 10, 10);
    SetEveryBaseProperty(*a);
    a->SelectState = 1;
    ASSERT_TRUE(a->SetCodeType(G(c.type)));
    ASSERT_TRUE(a->SetCaption(c.code));
    for (int i = 0; i < std::abs(c.resize); ++i) a->Code().CodeResize(c.resize > 0);
    // Sets a height of 80 px from the top edge, which also sets the bars; the last check of the
    // test relies on this number.
    a->SetBounds(a->Left, a->Top, a->Right, a->Top + 80);
    a->SetFontColor(0x3366CC);
    a->SetFontName(G("楷体"));
    a->SetFontSize(G("小五"));
    a->SetHideCaption(c.hide);
    // Comes last because SetCaption above would be refused with a field bound.
    a->Field = c.field;
    const std::string first = Written(*a);

    // Starts from a different box and the default type, so what matches afterwards has come from
    // the record.
    auto b = Fresh();
    Read(*b, first);
    EXPECT_EQ(Written(*b), first);
    // GetHideCaption answers false for an unselected object, so the selection has to come before
    // that check.
    b->SelectState = 1;
    EXPECT_EQ(b->GetCodeType(), G(c.type));
    EXPECT_EQ(b->Code().CodeString, a->Code().CodeString);
    // With a field bound both captions give its name, which is why the CodeString is compared
    // separately.
    EXPECT_EQ(b->GetCaption(), a->GetCaption());
    EXPECT_DOUBLE_EQ(b->Code().CodeXi, a->Code().CodeXi);
    EXPECT_EQ(b->GetHideCaption(), c.hide);
    EXPECT_EQ(b->Code().CodeColor, 0x3366CCu);
    EXPECT_EQ(b->Code().CodeFontName, G("楷体"));
    EXPECT_EQ(b->Code().CodeFontSize, 9);
    EXPECT_EQ((TRect{b->Left, b->Top, b->Right, b->Bottom}), (TRect{a->Left, a->Top, a->Right, a->Bottom}));
    EXPECT_NEAR(b->Code().CodeHeight, TBBar::MMOfPx(80), 1e-9);  // the bars take the box height
  }
}

// Each record is read into a fresh EAN-13 object, so a key that is missing or ignored leaves that
// object's value in place.
TEST(BarcodeRecord, ReadRules) {
  const std::string head = "Left=10\r\nTop=10\r\nRight=140\r\nBottom=96\r\n";
  struct Case {
    const char* name;
    std::string record;
    std::function<void(TBBar&)> check;
  } cases[] = {
      {"no blHideCaption line: the text shows", head + "CodeString=4006381333931\r\n",
       [](TBBar& u) { EXPECT_FALSE(u.Code().HideCaption); }},
      {"blHideCaption=False still hides", head + "blHideCaption=False\r\n",
       [](TBBar& u) { EXPECT_TRUE(u.Code().HideCaption); }},
      {"unknown code type: kept symbology, next keys read",
       head + G("CodeType=二维码\r\nCodeString=4006381333931\r\nCodeFontName=黑体\r\n"),
       [](TBBar& u) {
         // The name is emptied, but the EAN-13 symbology stays and goes on to take the code and
         // the font.
         EXPECT_EQ(u.CodeType, "");
         EXPECT_EQ(u.Code().CodeString, "4006381333931");
         EXPECT_EQ(u.Code().CodeFontName, G("黑体"));
       }},
      {"rejected code keeps the box", head + G("CodeType=EAN-8码\r\nCodeString=123\r\n"),
       [](TBBar& u) {
         EXPECT_EQ(u.Code().CodeString, "123");
         EXPECT_FALSE(u.Code().ErrText.empty());
         // The height comes from the record's edges, 96 - 10 = 86, while the width follows the
         // stored code's symbol.
         EXPECT_EQ(u.Height, 86);
         EXPECT_EQ(u.Width, u.SymbolWidthPx());
       }},
      {"values that are not numbers count 0", head + "FontColor=255\r\nCodeHeight=abc\r\nCodeColor=x\r\n",
       [](TBBar& u) {
         // The height reads as 0 and is then raised to the least bar height, 6.4 mm.
         EXPECT_DOUBLE_EQ(u.Code().CodeHeight, 6.4);
         // The line FontColor=255 does not show in the result: the object ends with colour 0.
         EXPECT_EQ(u.FontColor, 0u);
       }},
      {"magnifications no symbol has are ignored", head + "CodeXi=1e400\r\nCodeXi=-3\r\nCodeXi=1e9\r\n",
       [](TBBar& u) { EXPECT_NEAR(u.Code().CodeXi, 1.1, 1e-9); }},  // as the fresh object had it
      {"cut off after the code type", head + G("CodeType=三九码"),
       [](TBBar& u) {
         // The last line is read even though its CR LF is missing.
         EXPECT_EQ(u.CodeType, G("三九码"));
         EXPECT_EQ(u.Width, u.SymbolWidthPx());
       }},
      {"a box far outside", "Left=-2000000000\r\nTop=-2000000000\r\nRight=2000000000\r\nBottom=2000000000\r\n" +
                                G("CodeType=九三码\r\nCodeString=AB\r\nCodeHeight=2147483647\r\n"),
       [](TBBar& u) {
         // The edges lie 4,000,000,000 px apart, more than a 32-bit int holds, so the size must
         // not be worked out by a plain subtraction of ints.
         EXPECT_EQ(u.Code().CodeString, "AB");
         EXPECT_LE(u.Code().CodeHeight, 100000);  // bars within 100 m
         // At 1200 dpi the coordinates grow by a further 12.5 times, and bars must still be drawn.
         Recorded rec(1200);
         u.PrintTo(&rec.canvas, 1200, 1200, 0, 0);
         EXPECT_FALSE(rec.Take("FillRect").empty());
         // This object was placed without a canvas, so the call just has to return.
         u.Paint();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto u = Fresh();
    Read(*u, c.record);
    c.check(*u);
  }
}

}  // namespace
}  // namespace quillo
