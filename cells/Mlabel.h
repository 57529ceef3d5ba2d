// TMLabel, kind "标签": a short text across its box. Without an Alias it shows
// its fixed Caption; with one its value (DisplayText, or the number in its
// display format), or the page text of a PAGE formula item; a LASTPAGE item
// prints it on the last page only. The only kind that prints at an offset.
#pragma once

#include "cells/Base_frame.h"

namespace quillo {

class TMLabel : public TBase_Frame {
 public:
  TMLabel(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom);

  void Paint() override;
  void PaintPlain() override;
  void Print(TCanvas* canvas, int dpiX, int dpiY, bool colors) override;
  void PrintAt(TCanvas* canvas, int dx, int dy, int dpiX, int dpiY, bool colors) override;

  // The text of the PAGE item's style for PageNumber of PageCount.
  std::string PageText();

 private:
  // The text shown on the page bitmap (forPrint false) or printed; false when
  // a LASTPAGE label prints nothing on this page. May set the canvas font red.
  bool ChooseText(TCanvas* canvas, bool forPrint, std::string& text);
};

}  // namespace quillo
