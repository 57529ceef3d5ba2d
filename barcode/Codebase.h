// The symbology interface. Every barcode class derives from TCodeBase: it keeps
// the code text and the message of the last rejected text, the symbol geometry
// in millimetres, the colour and font of the human-readable text, the variant
// and the serial-step settings, and draws the symbol on the attached screen
// canvas (96 dpi), on the current printer, or on any canvas at a given
// resolution. On the screen the bar edges are the millimetre positions
// rounded; on a printer or a given canvas every narrow element (module) is the
// same whole number of dots, so that the symbol scans at any resolution: the
// nearest to its width, or fewer where the bars would then end more than one
// narrow element or 1 mm past the symbol's box (CodeWidth from the drawing
// point), but at least one; EAN and UPC designed within GS1's 80 to 200 % of
// nominal keep their module there wherever a whole number of dots lies in
// it, past the box if need be. A symbology of narrow and wide elements also
// chooses its wide element's dots, within two to three narrow ones, before it
// takes a dot off the narrow one, which it keeps at two dots or more wherever
// its width is 1.5 dots or more. The millimetre geometry stays. Owners hold
// the object through this interface and delete it through it.
#pragma once

#include "platform/draw/canvas.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

class TCodeBase {
 public:
  TCodeBase(double originX, double originY);
  virtual ~TCodeBase();
  TCodeBase(const TCodeBase&) = delete;
  TCodeBase& operator=(const TCodeBase&) = delete;

  // Members in their declared order; owners read and write them directly.
  bool AutoInc = false;      // Print, PrintAt and DrawTo draw the stepped code
  bool HideCaption = false;  // no human-readable text
  int IncStep = 0;           // serial step, used only when greater than 0
  std::string ErrText;       // message of the last rejected text (GBK); blocks drawing
  std::string CodeString;    // code as SetCode stored it (GBK)
  std::string Title;         // kept for the barcode card
  std::string CodeFontName;  // GBK face of the text; "宋体"
  int TitleFontSize = 10;
  int Kind = 0;              // variant of the class
  int CodeFontSize = 9;      // points
  int MaxLength = 32;        // longest code the owner's input accepts
  TColor CodeColor = clBlack;
  double PosX = 0, PosY = 0;    // symbol position (top-left of the bars)
  double DrawY = 0, DrawX = 0;  // drawing point
  double CodeHeight = 30.0;     // data bar height, mm
  double CodeWidth = 0;         // symbol width computed by GetCodeWidth, mm
  double DrawOffset = 0;        // distance of the next module from DrawX while drawing
  double CodeXi = 1.0;          // magnification
  double OriginX = 0, OriginY = 0;
  double FrameWidth = 60.0, FrameHeight = 35.0;  // label frame of the barcode card
  double TitleHeight = 2.0;
  double NoopHeight = 8.0;  // distance of the bars below the origin
  TCanvas* Canvas = nullptr;  // screen canvas (not owned)

  // Device pixels for a length in millimetres: ceil(mm * dpi * (1 / 25.4)).
  static int MmToDevX(double mm, int dpi);
  static int MmToDevY(double mm, int dpi);

  // The 22 operations, in their fixed order.
  virtual void Paint();
  virtual void Print();
  virtual void PaintAt(double x, double y);
  virtual void PrintAt(double x, double y);
  virtual void DrawTo(TCanvas* canvas, int dpiX, int dpiY, double x, double y);
  virtual void CodeResize(bool larger);
  virtual void SetKind(int kind);
  virtual void SetCodeHeight(double height);
  virtual void SetCanvas(TCanvas* canvas, int dpiX, int dpiY);
  virtual std::string GetCheckCode(const std::string& digits);
  virtual bool SetCode(const std::string& code);
  virtual double GetCodeWidth();
  virtual void CalcPosition();
  virtual void PaintTitle(TCanvas* canvas, int dpiX, int dpiY);
  virtual void SetTitleHeight(bool larger);
  virtual void SetNoopHeight(bool larger);
  virtual void SetFrameWidth(bool larger);
  virtual void SetFrameHeight(bool larger);
  virtual void SetCodeColor(TColor color);
  virtual void SetCodeFontName(const std::string& face);
  virtual void SetCodeFontSize(int points);
  virtual void SetCodeXi(double factor);

  // The code that Print, PrintAt and DrawTo draw: empty for an empty code,
  // the stepped code while AutoInc is set with a positive IncStep, else
  // CodeString. Never changes the object.
  std::string PrintedCode() const;

 protected:
  // The class's symbol for a non-empty code, drawn after PaintTitle.
  virtual void DrawSymbol(TCanvas* canvas, int dpiX, int dpiY, const std::string& code) = 0;
  // The serial-stepped form of a non-empty CodeString; by default the whole text stepped.
  virtual std::string SteppedCode() const;
  // SetCode's steps: the text as the class stores it (ASCII upper-cased when
  // UpperCaseCode), then its check, which sets ErrText on failure (by default none).
  virtual std::string NormalizeCode(const std::string& code) const;
  virtual bool ValidateCode(const std::string& text);

  // CodeResize's magnification step: larger while CodeXi < Max, smaller while CodeXi > Min.
  struct TXiSteps {
    double Step, Min, Max;
  };
  TXiSteps XiSteps{0.1, 0.4, 2.5};
  bool UpperCaseCode = false;

  // Drawing frame shared by the entry points.
  void PaintFrame();
  void PrintFrame();
  void DrawFrame(TCanvas* canvas, int dpiX, int dpiY);
  void MoveOrigin(double x, double y);

  // ValidateCode's usual rule: an empty text passes as it is; otherwise ErrText
  // is cleared, and the text fails with "条码字符太多" over 32 characters, or
  // with `utf8Error` at the first character that `valid` rejects.
  template <class Valid>
  bool ValidateChars(const std::string& text, Valid valid, const char* utf8Error);
  // Sets ErrText to a message written in UTF-8; returns false.
  bool Reject(const char* utf8Error);
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  // Index of the one-character entry c among the first `count` entries; -1 if none.
  template <class Table>
  static int FindEntry(const Table& entries, int count, char c);
  // Fills the first entries of a table with the one-character texts of `chars`.
  template <class Table>
  static void FillChars(Table& table, std::string_view chars);
  // Caption points for a magnification: 8, plus 8 * mul / div for each unit above `from`.
  static int CaptionPoints(double xi, double from = 0.8, int mul = 5, int div = 6);

  // Narrow element or module width in mm: the unit that DrawTo and Print
  // snap to whole device dots (0: no snapping).
  virtual double BarUnit() const { return 0; }
  // Nominal wide-to-narrow ratio of a symbology whose elements are narrow or
  // wide (0: every element is a whole number of modules).
  virtual double WideRatio() const { return 0; }
  // The nominal module of a symbology with a magnification range (EAN/UPC:
  // GS1's 0.33 mm, 80 to 200 % of it), 0 for none. A symbol drawn within
  // that range is snapped to the nearest whole dots in it, the box giving
  // way where it is narrower; a smaller one, as the other symbologies.
  virtual double NominalModule() const { return 0; }

  // Bar rule: a bar of w x h mm at the current DrawOffset; DrawOffset stays.
  // Bars that touch and have the same height are filled as one rectangle
  // when the symbol is finished.
  void DrawBar(TCanvas* canvas, int dpiX, int dpiY, double w, double h);
  // Moves DrawOffset on by an element of w mm.
  void Advance(double w);
  // Device x of DrawX + DrawOffset, and the device width drawn so far.
  int CurrentDevX(int dpiX) const;
  int DrawnDevWidth(int dpiX) const;
  // One module of `module` mm per pattern character, a bar of `length` mm for each "1".
  void DrawModules(TCanvas* canvas, int dpiX, int dpiY, std::string_view pattern, double module,
                   double length);
  // Bars of CodeHeight, each followed by its space; a "1" flag makes an element
  // wide. A bar without a space flag is followed by a narrow space.
  void DrawWideNarrow(TCanvas* canvas, int dpiX, int dpiY, std::string_view bars,
                      std::string_view spaces, double narrow, double wide);
  // Whether texts are written: not with HideCaption, nor while the symbol is measured.
  bool CaptionShown() const { return !HideCaption && !measure_.On; }
  // Text rule: clear brush, code face, size and colour.
  void SetTextFont(TCanvas* canvas, int points);
  // Writes with the text rule at a top-left device point, unless HideCaption;
  // the texts of a symbol are written after its bars.
  void WriteText(TCanvas* canvas, int x, int y, const std::string& text, int points);
  // Writes text centred under the drawn bars (or from their left edge when it is wider).
  void WriteCentredText(TCanvas* canvas, int dpiX, int dpiY, const std::string& text, double textGap);

 private:
  // Title, then the symbol of a non-empty code, from DrawOffset 0. `snap`:
  // every narrow element (module) is the same whole number of device dots.
  void DrawCode(TCanvas* canvas, int dpiX, int dpiY, const std::string& code, bool snap);
  // Chooses the whole dots per narrow element of a snapped symbol: the
  // nearest, fewer while the bars would end past the box, at least one (at
  // least the fewest within the module range where the symbology holds it);
  // for narrow and wide elements through FitWidths.
  void FitUnit(TCanvas* canvas, int dpiX, int dpiY, const std::string& code, double exactDots);
  // The narrow and wide dots of a snapped symbol of narrow and wide elements
  // whose bars end `narrows` narrow and `wides` wide elements from DrawX:
  // from the nearest narrow dots down to the least (two from 1.5 dots on),
  // the first with a wide element of two to three narrow ones that ends the
  // bars within `limit`, that wide element as near its own width as fits;
  // where none fits, the least narrow dots and twice them.
  void FitWidths(double exactDots, double ratio, double narrows, double wides, double limit);
  // Device dots from DrawX to the end of an element of w mm at DrawOffset.
  int64_t DotsAfter(double w) const;

  // FitUnit runs the symbol's drawing once more to measure it: the elements
  // are counted in narrow elements (units) and nothing is drawn or written.
  struct TMeasure {
    bool On = false;
    std::vector<double> Steps;                     // every advance, in units
    std::vector<std::pair<size_t, double>> Bars;  // steps before a bar, its width in units
    // Dots from DrawX to the end of the last bar at `dotsPerUnit`, every
    // element rounded to whole dots when `whole`.
    double BarsEnd(double dotsPerUnit, bool whole) const;
    // The narrow (up to 1.5 units) and the wide elements before the end of the last bar.
    std::pair<double, double> ElementsToBarsEnd() const;
  };
  // Fills the symbol's bars with one brush, then writes its texts.
  void FinishSymbol(TCanvas* canvas);

  struct TPendingText {
    int X, Y, Points;
    std::string Text;
  };
  std::vector<TRect> bars_;
  std::vector<TPendingText> texts_;
  TMeasure measure_;
  double unitMm_ = 0;     // the snapped unit, mm
  int64_t unitDots_ = 0;  // its whole dots; 0 while not snapped
  int64_t wideDots_ = 0;  // a wide element's whole dots; 0: elements are rounded units
  int64_t originDots_ = 0, drawDots_ = 0;  // device x of DrawX, dots drawn from it
};

template <class Valid>
bool TCodeBase::ValidateChars(const std::string& text, Valid valid, const char* utf8Error) {
  if (text.empty()) return true;
  ErrText.clear();
  if (text.size() > 32) return Reject("条码字符太多");
  for (char c : text)
    if (!valid(c)) return Reject(utf8Error);
  return true;
}

template <class Table>
int TCodeBase::FindEntry(const Table& entries, int count, char c) {
  for (int i = 0; i < count; ++i)
    if (entries[i].size() == 1 && entries[i][0] == c) return i;
  return -1;
}

template <class Table>
void TCodeBase::FillChars(Table& table, std::string_view chars) {
  for (size_t i = 0; i < chars.size(); ++i) table[i] = std::string(1, chars[i]);
}

// The code-type names and the class and variant each selects.
struct TCodeType {
  std::string Name;  // GBK
  int Kind;
};
// The eleven code types in their listed order.
const std::vector<TCodeType>& CodeTypes();
// Creates the class for a code-type name (GBK) with the given origin and
// applies the variant; nullptr for an unknown name.
std::unique_ptr<TCodeBase> CreateCodeByName(const std::string& name, double originX = 0,
                                            double originY = 0);

}  // namespace quillo
