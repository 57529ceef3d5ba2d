// The labels the printing tests print: a page block, a frame 4 screen pixels
// inside the label and a barcode bound to the members' codes, written as a
// label file's text (UTF-8 here, GBK on disk); the members' codes from the
// table's first record on.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/Mform.h"
#include "dots.h"
#include "platform/print/printer.h"

namespace cupstest {

inline std::string LabelFile(double w, double h, double left, double top, int rows, int cols, double rowGap,
                             double colGap, int orient, int frameRight, int frameBottom, int codeLeft, int codeTop,
                             double magnify, const char* kind = "EAN-13码", const char* field = "CODE") {
  std::ostringstream s;
  s << "TagWidth=" << w << "\nTagHeight=" << h << "\nTagLeft=" << left << "\nTagTop=" << top
    << "\nTagRowHeight=" << rowGap << "\nTagColWidth=" << colGap << "\nTagRows=" << rows << "\nTagCols=" << cols
    << "\nPrintOrient=" << orient << "\nDatabaseName=data\nTableName=members.dbf\n";
  s << "UnitName=形状\nLeft=4\nTop=4\nRight=" << frameRight << "\nBottom=" << frameBottom
    << "\nAlign=0\nCaption=\nShape=3\nLineColor=0\nLineWidth=1\nLineStyle=psSolid\nUnitEnd=End\n";
  s << "UnitName=条码\nLeft=" << codeLeft << "\nTop=" << codeTop << "\nRight=" << codeLeft + 130
    << "\nBottom=" << codeTop + 60
    << "\nAlign=0\nCaption=条码\nField=" << field << "\nCodeType=" << kind << "\nCodeString=6901234567892\nCodeXi="
    << magnify << "\n"
       "CodeColor=0\nCodeFontName=宋体\nCodeFontSize=10\nCodeHeight=50\nUnitEnd=End\n";
  return s.str();
}

// Millimetres in the design surface's screen pixels.
inline int Px96(double mm) { return static_cast<int>(mm * 96 / 25.4); }

// The codes of the members' records from the first on.
inline std::vector<std::string> Codes(quillo::TForm1& f, int n) {
  std::vector<std::string> codes;
  quillo::TDataSet* t = f.Paper->Table;
  const int at = t->RecNo();
  t->First();
  for (int i = 0; i < n && !t->Eof(); ++i, t->Next()) codes.push_back(t->FieldByName("CODE")->AsString());
  t->SetRecNo(at);
  return codes;
}

// Where the program puts the label of the table's first record: its ink
// drawn at dpi on a perfect page of the printable area (width x height
// dots). The table stays where it was.
inline TBox IdealInk(quillo::TForm1& f, int dpi, int width, int height) {
  quillo::TBitmapPrinter ideal(dpi, width, height);
  quillo::TPrinterOverride use(ideal);
  quillo::TDataSet* t = f.Paper->Table;
  const int at = t->RecNo();
  t->First();
  f.Paper->Print(1, false);
  t->SetRecNo(at);
  if (ideal.Pages.size() != 1) return TBox{};
  const TDots d = DotsOf(ideal.Pages[0]);
  return InkBox(d, {0, 0, d.W - 1, d.H - 1});
}

// Labels checked against where the program puts them: the ink a printer got
// (its printable corner at ox, oy dots) within 0.5 mm of the ideal ink, and
// as large; the largest offsets kept for the report.
struct TPlacement {
  double WorstX = 0, WorstY = 0;  // mm
  void Check(const TBox& got, int ox, int oy, const TBox& want, double dotMm) {
    const double dx = (got.L - ox - want.L) * dotMm, dy = (got.T - oy - want.T) * dotMm;
    WorstX = std::abs(dx) > std::abs(WorstX) ? dx : WorstX;
    WorstY = std::abs(dy) > std::abs(WorstY) ? dy : WorstY;
    EXPECT_NEAR(dx, 0, 0.5);
    EXPECT_NEAR(dy, 0, 0.5);
    EXPECT_NEAR((got.R - got.L) * dotMm, (want.R - want.L) * dotMm, 0.5) << "nothing cut";
    EXPECT_NEAR((got.B - got.T) * dotMm, (want.B - want.T) * dotMm, 0.5) << "nothing cut";
  }
};

}  // namespace cupstest
