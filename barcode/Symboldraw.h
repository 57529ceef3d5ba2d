// The drawing layer of the symbologies: puts an encoded symbol (Symbol.h) on
// a canvas at a resolution. On the screen the bar edges are the millimetre
// positions rounded; where the symbol is snapped every narrow element
// (module) is the same whole number of dots, so that the symbol scans at any
// resolution: the nearest to its width, or fewer where the bars would then
// end more than one narrow element or 1 mm past the symbol's box, but at
// least one; EAN and UPC designed within GS1's 80 to 200 % of nominal keep
// their module there wherever a whole number of dots lies in it, past the
// box if need be. A symbology of narrow and wide elements also chooses its
// wide element's dots, within two to three narrow ones, before it takes a
// dot off the narrow one, which it keeps at two dots or more wherever its
// width is 1.5 dots or more. The bars are filled with one call, then the
// human-readable pieces written.
#pragma once

#include "barcode/Symbol.h"
#include "platform/draw/canvas.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillo {

// A symbology's widths in millimetres at its magnification.
struct TSymbolGeometry {
  double Unit = 0;            // narrow element or module; the unit snapped to whole dots (0: none)
  double Wide = 0;            // wide element of a symbology of narrow and wide elements
  double Nominal = 0;         // nominal module with GS1's magnification range (EAN/UPC), 0 none
  double GuardExtension = 0;  // guard bars are this much longer than the data bars
  double TextGap = 0;         // from the bottom of the data bars to the top of the pieces
  double LeadOffset = 0;      // outer pieces stand this far outside the bars
};

// How one symbol is drawn.
struct TSymbolStyle {
  TSymbolGeometry Geometry;
  double X = 0, Y = 0;      // left edge of the first bar and top of the bars, mm
  double Height = 0;        // data bar height, mm
  double BoxWidth = 0;      // the symbol's width in mm, as the symbology computes it
  std::string Face;         // GBK face of the pieces
  int Points = 9;           // their size
  TColor Color = clBlack;   // of bars and pieces
  bool Captions = true;     // whether the pieces are written
  bool Snap = false;        // every narrow element the same whole number of dots
};

class TSymbolDrawer {
 public:
  // Draws the symbol on the canvas at dpiX x dpiY; returns the width drawn,
  // in millimetres (the advancing elements' widths added up).
  double Draw(TCanvas* canvas, int dpiX, int dpiY, const TSymbol& symbol, const TSymbolStyle& style);

 private:
  // Chooses the whole dots per narrow element of a snapped symbol: the
  // nearest, fewer while the bars would end past the box, at least one (at
  // least the fewest within the module range where the symbology holds it);
  // for narrow and wide elements through FitWidths.
  void FitUnit(int dpiX, const TSymbol& symbol, double exactDots);
  // The narrow and wide dots of a snapped symbol of narrow and wide elements
  // whose bars end `narrows` narrow and `wides` wide elements from the
  // drawing point: from the nearest narrow dots down to the least (two from
  // 1.5 dots on), the first with a wide element of two to three narrow ones
  // that ends the bars within `limit`, that wide element as near its own
  // width as fits; where none fits, the least narrow dots and twice them.
  void FitWidths(double exactDots, double ratio, double narrows, double wides, double limit);
  // Fills Steps and Bars from the symbol's elements, in units.
  void Measure(const TSymbol& symbol);
  // Dots from the drawing point to the end of the last bar at `dotsPerUnit`,
  // every element rounded to whole dots when `whole`.
  double BarsEnd(double dotsPerUnit, bool whole) const;
  // The narrow (up to 1.5 units) and the wide elements before the end of the last bar.
  std::pair<double, double> ElementsToBarsEnd() const;

  double ElementMm(const TElement& e, double ratio) const;
  // Device dots of an element of w mm in a snapped symbol.
  int64_t ElementDots(double w) const;
  // Device x of the current offset, and the device width drawn so far.
  int CurrentDevX(int dpiX) const;
  int DrawnDevWidth(int dpiX) const;
  // A bar between device edges; touching bars of one height are one rectangle.
  void AddBar(int left, int right, int top, int bottom);
  // Text rule: clear brush, the face, size and colour.
  void SetTextFont(TCanvas* canvas, int points) const;
  void WriteText(int x, int y, const std::string& text, int points);
  void WriteCaptions(TCanvas* canvas, int dpiX, int dpiY, const TSymbol& symbol);
  // Fills the bars with one brush, then writes the pieces.
  void FinishSymbol(TCanvas* canvas);

  // The unit fit of a measured symbol depends on these alone: a design
  // printed record after record, at a handful of places on the page, finds
  // its fit here instead of working it out again.
  struct TFitKey {
    int DpiX;
    double Unit, Wide, Nominal, Ratio, Limit;
    std::vector<TElement> Elements;
    bool operator==(const TFitKey&) const = default;
  };
  struct TFit {
    TFitKey Key;
    int64_t UnitDots, WideDots;
  };
  static constexpr size_t kFitsKept = 64;
  std::vector<TFit> fits_;
  size_t nextFit_ = 0;  // the entry replaced next once kFitsKept are kept

  struct TPendingText {
    int X, Y, Points;
    std::string Text;
  };
  const TSymbolStyle* style_ = nullptr;
  std::vector<TRect> bars_;
  std::vector<TPendingText> texts_;
  std::vector<int> lefts_;                       // device x of each element's left edge, and of the end
  std::vector<double> steps_;                    // every advance, in units
  std::vector<std::pair<size_t, double>> barSteps_;  // steps before a bar, its width in units
  double offset_ = 0;     // distance of the next element from the drawing point, mm
  double unitMm_ = 0;     // the snapped unit, mm
  int64_t unitDots_ = 0;  // its whole dots; 0 while not snapped
  int64_t wideDots_ = 0;  // a wide element's whole dots; 0: elements are rounded units
  int64_t originDots_ = 0, drawDots_ = 0;  // device x of the drawing point, dots drawn from it
};

// Device pixels for a length in millimetres: ceil(mm * dpi * (1 / 25.4)), saturated.
int MmToDev(double mm, int dpi);

}  // namespace quillo
