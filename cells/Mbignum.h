// TMBigNum, kind "大写金额": its Number in the financial capital numerals
// (壹佰贰拾叁元肆角伍分). CapitalText is also used on its own by the report view.
#pragma once

#include "cells/Base_frame.h"

namespace quillo {

class TMBigNum : public TBase_Frame {
 public:
  TMBigNum(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom);

  void Paint() override;
  void PaintPlain() override;
  void Print(TCanvas* canvas, int dpiX, int dpiY, bool colors) override;

  // The amount in capitals: "" for 0; "整" closes an amount without cents;
  // only the 14 places up to the hundreds of billions are written (digits
  // further left are dropped). GBK.
  static std::string CapitalText(double amount);
  // "1".."9" 壹..玖, "-" 负, anything else 零.
  static std::string DigitName(const std::string& ch);
  // DigitName followed by the place name of the position (0 分, 1 角, 3 元,
  // 4 拾 ... 14 仟); "负" alone; "" for position 2 and positions above 14.
  static std::string DigitWithPlace(const std::string& ch, int position);
};

}  // namespace quillo
