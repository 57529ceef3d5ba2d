/*
 * Turns an amount into capital numerals and draws or prints them in a cell. CapitalText does the
 * conversion: it formats the amount with two decimals and walks the digits from the cents
 * leftwards, putting each new piece in front of the result. Paint, PaintPlain and Print each call
 * it afresh, so a changed Number shows at the next drawing.
 */
#include "cells/Mbignum.h"

#include <cmath>

#include "common/capitals.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

TMBigNum::TMBigNum(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom)
    : TBase_Frame(canvas, left, top, right, bottom) {
  UnitName = kindName;
  Caption = G("大写金额");
  Number = 123.45;
}

std::string TMBigNum::DigitName(const std::string& ch) { return DigitToCapital(ch); }

std::string TMBigNum::DigitWithPlace(const std::string& ch, int position) {
  // Checked before the cast, which would turn -1 into a huge unsigned position.
  if (position < 0) return {};
  return DigitToCapitalWithUnit(ch, static_cast<unsigned>(position));
}

std::string TMBigNum::CapitalText(double amount) {
  // NaN does not compare equal to 0, so it needs the isfinite test, as infinities do.
  if (amount == 0 || !std::isfinite(amount)) return {};
  static const std::string kYuan = G("元"), kLing = G("零"), kWan = G("万"), kYi = G("亿"), kZheng = G("整");
  // "%.2lf" of the stored value, without a nudge.
  const std::string t = FormatFixed(amount, 2);
  std::string r;
  bool f = false, n = false, z = false, w = false, y = false;
  // A written integer place: 元 after the lowest one, 零 after a run of zeros.
  const auto place = [&](const std::string& piece, const std::string& group) {
    // While n is clear no integer digit has been written, so this piece gets 元 and zeros to its
    // right are passed over: 100.00 gives 壹佰元整. Later a pending z puts in a single 零: 1005.00
    // gives 壹仟零伍元整.
    if (!n) {
      r = piece + group + kYuan + r;
      n = true;
    } else if (z) {
      r = piece + group + kLing + r;
    } else {
      r = piece + group + r;
    }
  };
  const size_t len = t.size();
  // Positions count from the right of the text: in "123.45" 0 is the 5, 2 the point and 3 the 3. A
  // minus sign is handled like a nonzero digit.
  for (size_t k = 0; k < len && k < 15; ++k) {
    const int pos = static_cast<int>(k);
    const std::string ch(1, t[len - 1 - k]);
    const bool zero = ch == "0";
    const std::string piece = DigitWithPlace(ch, pos);
    switch (pos) {
      case 0:
        if (!zero) {
          r = piece;
          f = true;
        }
        break;
      case 1:
        // A zero here is spoken only between 元 and a cents digit: 5.05 gives 伍元零伍分, 5.00 no 零.
        if (!zero) r = piece + r;
        else if (f) r = kLing + r;
        break;
      case 2: break;
      case 3:
        if (zero) {
          z = true;
        } else {
          r = piece + r;
          n = true;
        }
        break;
      case 4: case 5: case 6: case 7: case 11:
        if (zero) {
          z = true;
          break;
        }
        place(piece, "");
        if (pos == 7) w = true;
        if (pos == 11) y = true;
        z = false;
        break;
      case 8: case 9: case 10:
        if (zero) {
          z = true;
          break;
        }
        // w tells that 万 is already written. In 120000.00 the 2 at position 7 brought it; in
        // 100000.00 that digit is 0, so the 1 adds it: 壹拾万元整. y does the same for 亿.
        if (w) {
          place(piece, "");
        } else {
          place(piece, kWan);
          w = true;
        }
        z = false;
        break;
      default:  // 12, 13, 14
        if (zero) {
          z = true;
          break;
        }
        if (y) {
          place(piece, "");
        } else {
          place(piece, kYi);
          y = true;
        }
        z = false;
        break;
    }
  }
  // f is set by a nonzero cents digit alone, so 1.50 still ends in 整: 壹元伍角整.
  if (!f) r += kZheng;
  return r;
}

void TMBigNum::Paint() {
  if (Inactive || !Canvas) return;
  PaintBackground();
  ApplyFont(Canvas);
  if (!Alias.empty()) {
    Caption = G("大写金额[") + Alias + "]";
    DrawText(Left, Top, Right, Bottom, Caption, Stretch, Align);
  } else {
    DrawText(Left, Top, Right, Bottom, CapitalText(Number), Stretch, Align);
  }
  PaintHandles();
  PaintLines();
}

void TMBigNum::PaintPlain() {
  if (!Canvas) return;
  PaintBackground();
  ApplyFont(Canvas);
  DrawText(Left, Top, Right, Bottom, CapitalText(Number), Stretch, Align);
  PaintLines();
}

void TMBigNum::Print(TCanvas* canvas, int dpiX, int dpiY, bool colors) {
  if (NoPrint || !canvas) return;
  PrintColors = colors;
  PrintDpiX = dpiX;
  PrintDpiY = dpiY;
  PrintBackground(canvas);
  ApplyFont(canvas, PrintColors);
  // With LASTPAGE in the formula the amount appears on the last page only; background and lines
  // are printed on every page.
  if (!(HasFormulaItem("LASTPAGE") && PageNumber != PageCount))
    PrintText(canvas, Left, Top - PrintOffsetY, Right, Bottom - PrintOffsetY, CapitalText(Number), Stretch, Align);
  PrintLines(canvas);
}

}  // namespace quillo
