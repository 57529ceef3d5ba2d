// Shared by the printing tests: a design surface with a page block, objects
// placed on it without the change commit, pages read back by ZXing, and the
// pixel rule for millimetres on a device.
#pragma once

#include <gtest/gtest.h>

#include <ZXing/ReadBarcode.h>

#include <QImage>
#include <cstdlib>
#include <string>

#include "label/design/Bardesign.h"
#include "label/Bbar.h"
#include "label/Unitkinds.h"
#include "platform/data/dataset.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/text.h"

namespace quillo::printtest {

// Millimetres to device pixels, truncated (0 only for 0, at least 1 otherwise).
inline int Dev(double mm, int dpi) {
  if (mm == 0) return 0;
  const int v = static_cast<int>(mm * dpi / 25.4);
  return v == 0 ? 1 : v;
}

struct TPageBlock {
  double W, H, L, T, ColGap = 0, RowGap = 0;
  int Rows = 1, Cols = 1;
};

struct TSurface {
  TBarDesign d;

  explicit TSurface(const TPageBlock& p) {
    d.TagWidth = p.W;
    d.TagHeight = p.H;
    d.TagLeft = p.L;
    d.TagTop = p.T;
    d.TagColWidth = p.ColGap;
    d.TagRowHeight = p.RowGap;
    d.TagRows = p.Rows;
    d.TagCols = p.Cols;
    d.JudgeSize();
    d.ReSize();
  }
  TBaseUnit* Add(std::unique_ptr<TBaseUnit> u) {
    d.Units.Put(d.UnitCount, std::move(u));
    return d.Units[d.PlaceNewUnitBase()];
  }
  // A text object without text on a solid background: a plain coloured box.
  TBaseUnit* Block(int l, int t, int r, int b, TColor color) {
    TBaseUnit* u = Add(CreateUnit(G("标签"), d.BufferCanvas(), l, t, r, b));
    u->Caption.clear();
    u->BackgroundColor = color;
    u->BackgroundStyle = bgSolid;
    return u;
  }
  // A Code 39 barcode bound to the column "CODE".
  TBBar* BoundBarcode(int x, int y, TColor color = clBlack) {
    TBBar* u = Barcode(x, y, "R0", color);
    u->blSeries = false;
    u->Field = "CODE";
    return u;
  }
  // A Code 39 barcode with series numbering on, its bars wide enough to be
  // read at screen resolution.
  TBBar* Barcode(int x, int y, const std::string& code, TColor color = clBlack) {
    auto* u = static_cast<TBBar*>(Add(CreateUnit(G("条码"), d.BufferCanvas(), x, y, x + 200, y + 100)));
    u->SelectState = 1;
    EXPECT_TRUE(u->SetCodeType(G("三九码")));
    EXPECT_TRUE(u->SetCaption(code));
    EXPECT_TRUE(u->SetFontColor(color));
    u->Code().SetCodeXi(3);
    u->TBaseUnit::SetBounds(u->Left, u->Top, u->Left + u->SymbolWidthPx(), u->Bottom);  // the box follows
    u->SelectState = 0;
    u->blSeries = true;
    return u;
  }
};

// An open in-memory table of n records with one text column "CODE" ("R1",
// "R2" ...), bound to the surface as the main window binds its query.
class TRowsTable : public TDataSet {
 public:
  explicit TRowsTable(int n) : n_(n) {}
  ~TRowsTable() override { CloseQuietly(); }
  void Bind(TBarDesign& d) {
    Open();
    d.DatabaseName = "db";
    d.TableName = "rows";
    d.Table = this;
  }

 protected:
  TOpenResult InternalOpen() override {
    TOpenResult r;
    r.defs.push_back({"CODE", ftString, 10});
    for (int i = 1; i <= n_; ++i) r.rows.push_back({TDbValue::Text("R" + std::to_string(i))});
    return r;
  }
  TRow InternalPost(const TRow*, const TRow&, const std::vector<bool>&) override { throw EDatabaseError("read only"); }
  void InternalDelete(const TRow&) override { throw EDatabaseError("read only"); }

 private:
  int n_;
};

// What ZXing reads in an area of a picture (the whole picture when the area is
// empty); empty when it reads nothing.
inline std::string Decode(const QImage& image, const TRect& area = {}) {
  QImage part = area.Width() > 0 ? image.copy(area.Left, area.Top, area.Width(), area.Height()) : image;
  const QImage gray = part.convertToFormat(QImage::Format_Grayscale8);
  ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                        static_cast<int>(gray.bytesPerLine()));
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::Code39);
  hints.setTryDownscale(false);  // the Debian 1.4 build aborts in its downscaled retry
  const ZXing::Result r = ZXing::ReadBarcode(view, hints);
  return r.isValid() ? r.text() : std::string();
}
inline std::string Decode(const TBitmap& page, const TRect& area = {}) { return Decode(ImageOf(page), area); }

// The code of record n of a TRowsTable.
inline std::string Rec(int n) { return "R" + std::to_string(n); }

// "L" and a two-digit number: the code text of series member n.
inline std::string Lot(int n) { return "L" + std::string(n < 10 ? "0" : "") + std::to_string(n); }

// A file in the test's private home folder (UTF-8 path).
inline std::string HomeFile(const std::string& name) { return std::string(std::getenv("HOME")) + "/" + name; }

// The page objects of a PDF file (as Qt writes them); -1 when the bytes are
// not a complete PDF file.
inline int PdfPageCount(const std::string& pdf) {
  if (pdf.compare(0, 5, "%PDF-") != 0 || pdf.size() < 16 || pdf.find("%%EOF", pdf.size() - 16) == std::string::npos)
    return -1;
  int pages = 0;
  for (size_t p = pdf.find("/Type /Page"); p != std::string::npos; p = pdf.find("/Type /Page", p + 1))
    if (pdf.compare(p, 12, "/Type /Pages") != 0) ++pages;
  return pages;
}

inline bool IsDark(TColor c) { return ColorR(c) < 128 && ColorG(c) < 128 && ColorB(c) < 128; }

}  // namespace quillo::printtest
