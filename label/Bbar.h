// TBBar, kind "条码": a barcode symbol drawn by one symbology object that the
// barcode object owns (TCodeBase, chosen by the code-type name and replaced
// when the code type changes). The object translates between the designer's
// box in 96-dpi pixels and the symbology's millimetres: its box always takes
// the symbol's width, dragging it more than 10 pixels wider or narrower steps
// the magnification, and a drag sets the bar height from the box height.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "barcode/Codebase.h"
#include "label/Baseunit.h"

namespace quillo {

class TBBar : public TBaseUnit {
 public:
  TBBar(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom);
  ~TBBar() override;

  void Paint() override;
  bool MouseUp() override;
  bool SetFontName(const std::string& name) override;
  bool SetFontSize(const std::string& size) override;
  bool SetFontColor(TColor color) override;
  void SetBounds(int l, int t, int r, int b) override;
  bool SetHideCaption(bool hide) override;
  bool GetHideCaption() override;
  bool WriteUnit(TStream* stream) override;
  void ReadUnit(TStream* stream) override;
  bool ReadProperty(TStream* stream, const std::string& name, const std::string& value) override;
  bool SetCaption(const std::string& text) override;
  void SetCaptionText(const std::string& text) override;
  void PrintTo(TCanvas* canvas, int dpiX, int dpiY, double leftMM, double topMM) override;
  bool SetCodeType(const std::string& name) override;
  int GetMaxTextLength() override;
  std::string GetCaption() override;

  // The symbology's message for the last text SetCaption refused (the code
  // before it stays); empty after an accepted one.
  std::string Refusal;

  // The symbology object; never null.
  TCodeBase& Code() const { return *code_; }

  // Screen pixels to millimetres (px * 25.4 / 96) and back (floor of
  // mm / 25.4 * 96, guarded against landing just below a whole pixel).
  static double MMOfPx(double px);
  static int PxOfMM(double mm);
  // The symbol's width and bar height in screen pixels.
  int SymbolWidthPx() const;
  int BarHeightPx() const;

 private:
  // Code-type change without the selection test: a new symbology of the
  // named class, or CodeType emptied and the old one kept (false).
  bool ChangeCodeType(const std::string& name);
  // The box fitted to the symbol through the box rule.
  void FitBoxToSymbol();

  std::unique_ptr<TCodeBase> code_;
  // The code-type name of the symbology held: what the record writes, so that
  // a name outside the table (CodeType empty) reopens as the symbology kept.
  std::string heldType_;
  // The box height named by the record being read (CodeHeight), if any.
  std::optional<int> readHeight_;
};

}  // namespace quillo
