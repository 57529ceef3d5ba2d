// The symbology interface. Every barcode class derives from TCodeBase: it keeps
// the code text and the message of the last rejected text, the symbol geometry
// in millimetres, the colour and font of the human-readable text, the variant
// and the serial-step settings. Each class encodes a code (Encode: its
// elements, check characters and human-readable pieces, Symbol.h); the
// drawing layer (Symboldraw.h) draws that on the attached screen canvas (96
// dpi) with the bar edges rounded, or on the print canvas the owner gives or
// any canvas at a given resolution with every narrow element the same whole
// number of dots. The millimetre geometry stays. Owners hold the object
// through this interface and delete it through it.
#pragma once

#include "barcode/Symbol.h"
#include "barcode/Symboldraw.h"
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

  // The symbol of a non-empty code: its elements, check characters and
  // human-readable pieces, as the current variant and widths make it.
  TSymbol Encode(const std::string& code) const;

  // Where Print and PrintAt draw: the print job's canvas at its resolution,
  // given by the owner that runs the job (nothing is printed without one).
  void SetPrintCanvas(TCanvas* canvas, int dpiX, int dpiY);

 protected:
  // Encode's work: the class's symbol of a non-empty code into an empty `s`.
  virtual void EncodeSymbol(const std::string& code, TSymbol& s) const = 0;
  // The class's widths at its magnification, as the drawing layer needs them.
  virtual TSymbolGeometry Geometry() const = 0;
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

  // Nominal wide-to-narrow ratio of a symbology whose elements are narrow or
  // wide (0: every element is a whole number of modules).
  virtual double WideRatio() const { return 0; }

 private:
  // Title, then the symbol of a non-empty code, from DrawOffset 0. `snap`:
  // every narrow element (module) is the same whole number of device dots.
  void DrawCode(TCanvas* canvas, int dpiX, int dpiY, const std::string& code, bool snap);

  TSymbol symbol_;  // the symbol drawn last; its storage serves the next one
  TSymbolDrawer drawer_;
  TCanvas* printCanvas_ = nullptr;  // not owned
  int printDpiX_ = 0, printDpiY_ = 0;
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
