// TMMemo, kind "备注": a longer text wrapped into lines inside the indents,
// left-aligned from the top, in the cell font without shrinking.
#pragma once

#include "cells/Base_frame.h"

namespace quillo {

class TMMemo : public TBase_Frame {
 public:
  TMMemo(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom);

  void Paint() override;
  void PaintPlain() override;
  void Print(TCanvas* canvas, int dpiX, int dpiY, bool colors) override;

 private:
  static void Paragraph(TCanvas* canvas, TRect box, const std::string& text);
};

}  // namespace quillo
