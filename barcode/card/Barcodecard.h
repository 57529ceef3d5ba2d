// The barcode card: a custom control that shows and prints one barcode symbol
// and sheets of labels carrying it. It owns one symbology object and offers
// two views: the label frame (the control is one label frame large and shows
// the symbol at 96 dpi) and the page view (a whole sheet at a chosen scale
// with its printable area and, in grid mode, the numbered grid of label
// cells). It prints one label at the margins, every cell of a sheet, or one
// cell at a time in sequence on the current printer; the host starts and ends
// the print job and its pages.
// Built on TCustomControl, so this header and the card's code include no Qt
// header.
#pragma once

#include <memory>
#include <string>

#include "barcode/Codebase.h"
#include "platform/ui/control.h"

namespace quillo {

class TBarCodeCard : public TCustomControl {
 public:
  // 100 x 70 pixels, label frame view, a Code 39 symbology with origin (0, 0)
  // attached to the control's canvas at 96 dpi.
  explicit TBarCodeCard(TCustomControl* owner = nullptr);
  ~TBarCodeCard() override;

  // Members in their declared order; lengths in millimetres.
  double PaperWidth = 203;
  double PaperHeight = 286;
  double BJLeft = 15;    // left margin: printable area and first cell
  double BJRight = 15;
  double BJTop = 15;     // top margin: printable area and first cell
  double BJBottom = 15;
  double Xi = 0.5;       // page view scale, mm per screen pixel
  bool Status = false;   // page view (true) or label frame (false)
  bool TagMode = false;  // grid mode: a sheet of label cells
  int CurCol = 0;        // cell of the next label PrintCurTag1 prints
  int CurRow = 0;
  int Cols = 0;          // cells across and down, fixed by PtReset
  int Rows = 0;
  std::unique_ptr<TCodeBase> CodeObject;  // the symbology; owned

  // Painting: Clear, then the page view or the symbol.
  void Paint() override;
  // White client area with a black one-pixel border; the brush is left clear.
  void Clear();
  void PageSetPaint();
  void DrawPrintArea();
  void DrawSplitWidth();
  void DrawSplitHeight();
  void PaintSerialNo();

  // Symbology and label frame. Texts are GBK.
  // A new symbology for one of the eleven code-type names; other names change
  // nothing. Neither repaints nor resizes.
  void SetCodeType(const std::string& name);
  // The symbology's SetCode; accepted: the control takes the label frame's
  // size and repaints; rejected: ErrText in a message box "错误提示".
  void SetCode(const std::string& code);
  void SetTitle(const std::string& title);
  void CodeResize(bool larger);
  void SetTitleHeight(bool larger);
  void SetNoopHeight(bool larger);
  // 0.2 mm steps of the frame (at least 0.2 mm), or a value stored as given;
  // the control follows the frame's size.
  void SetFrameWidth(bool larger);
  void SetFrameHeight(bool larger);
  void SetFrameWidth(double mm);
  void SetFrameHeight(double mm);
  // One point up, or down while above 4.
  void SetFont(bool larger);
  void SetTitleFont(bool larger);
  // Bar height 0.1 mm up or down (the symbology keeps its lower bound).
  void SetCodeHeight(bool larger);

  // Page view and margins.
  void SetStatus(bool status);
  // The paper becomes the current printer's printable area, then CalcPageArea.
  void GetPaperArea();
  // The control takes the page size at the current scale.
  void CalcPageArea();
  // Screen pixels of a length in the page view: ceil(mm / Xi).
  int XiSz(double mm) const;
  // One 0.1 step of the scale, finer (smaller) or coarser, kept inside (0.1, 4.0).
  void SetXi(bool finer);
  // Margins inside (0, paper size); others are ignored.
  void SetBJLeft(double mm);
  void SetBJRight(double mm);
  void SetBJTop(double mm);
  void SetBJBottom(double mm);
  void SetTag(bool tagMode);
  // Cells across and down (1 each when grid mode is off), and per sheet.
  int GetSplitWidthCount() const;
  int GetSplitHeightCount() const;
  int GetTagCount() const;

  // Printing on the current printer's canvas at its resolution.
  // Grid mode: every cell; otherwise one label at the margins. The symbology
  // then returns to origin (0, 0).
  void Print();
  // The same with a new code (grid mode: the next cell in sequence); a
  // rejected code prints nothing and shows no message.
  void Print(const std::string& code);
  void PrintTag1();
  void PrintTag1(const std::string& code);
  // The label at (CurCol, CurRow), then the next cell row by row.
  void PrintCurTag1();
  // Starts a new sheet of sequential labels.
  void PtReset();

 private:
  void SetMargin(double& margin, double mm, double extent);
  // Paints the window image again and shows it.
  void Repaint();
  void AttachCode();
  void FitToFrame();
  // PrintAt of the symbol on the current printer.
  void PrintCodeAt(double x, double y);
  void PrintAtCell(int col, int row);
};

}  // namespace quillo
