/*
 * Builds an EAN-128 symbol as a run of bar and space widths, with the data placed between FNC1 and
 * a modulo-103 check character. A character or digit pair is first turned into a value, and that
 * value is the index into Patterns. Kind decides how text becomes values, so the width, check and
 * drawing code have to split the text the same way. EncodeSymbol asks CheckValue for the check
 * character and passes it the unpadded text, since both pad odd digit counts themselves.
 */
#include "barcode/Code128.h"

#include <algorithm>

namespace quillo {

namespace {

// Code 128 symbol characters of values 0 to 102: widths of bar, space, bar,
// space, bar, space in modules.
const char* const kPatterns[103] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131"};

// The digits of an odd count get a "0" in front so that they form pairs.
std::string EvenDigits(const std::string& digits) {
  // "123" becomes "0123" and is drawn as the pairs 01 and 23.
  return digits.size() % 2 ? "0" + digits : digits;
}

// Needs i + 1 to be a valid index. A non-digit counts as 0, which keeps the result within 0 to 99
// and so inside Patterns: "4A" gives 40.
int PairValue(const std::string& digits, size_t i) {
  auto d = [&](size_t k) {
    const char c = digits[k];
    return c >= '0' && c <= '9' ? c - '0' : 0;
  };
  return d(i) * 10 + d(i + 1);
}

}  // namespace

TCode128::TCode128(double originX, double originY) : TCodeBase(originX, originY) {
  // The order matters, because a character's position is its code set B value: space is 0, "A" is
  // 33 and "~" is 94.
  for (int c = 32; c <= 126; ++c) Chars.emplace_back(1, static_cast<char>(c));
  Patterns.assign(std::begin(kPatterns), std::end(kPatterns));
  CodeHeight = 15.0;
  XiSteps = {0.1, 0.4, 2.5};
}

int TCode128::CharValue(char c) const {
  // The smaller of the two counts keeps the search inside Chars when CharCount is set higher than
  // its size.
  return FindEntry(Chars, std::min(static_cast<int>(CharCount), static_cast<int>(Chars.size())), c);
}

bool TCode128::ValidateCode(const std::string& text) {
  ErrText.clear();
  if (Kind == 1) return ValidateChars(text, IsDigit, "条码中含有非数字字符");
  return ValidateChars(text, [this](char c) { return CharValue(c) >= 0; }, "条码中含有非法字符");
}

double TCode128::GetCodeWidth() {
  const size_t n = CodeString.size();
  const size_t symbols = Kind == 0 ? n : (n + 1) / 2;
  // The 46 modules are start, FNC1 and check at 11 each plus the 13 of the stop pattern. In Kind 1
  // "1234" makes two symbols, so 46 + 22 = 68 modules; rounding up above matches the padding in
  // EvenDigits.
  CodeWidth = (46 + 11 * static_cast<double>(symbols)) * ModuleWidth;
  return CodeWidth;
}

void TCode128::SetCodeXi(double x) {
  CodeXi = x;
  ModuleWidth = 0.45 * x;
  TextGap = 0.45 * x;
  CodeFontSize = CaptionPoints(x);
}

int TCode128::CheckValue(const std::string& text) const {
  long sum;
  if (Kind == 0) {
    sum = 206;  // start B (104) + FNC1 (102) at weight 1
    // Weight 1 is used up by FNC1, so data starts at weight 2. For "A" the sum is 206 + 33 * 2 =
    // 272, and the check value is 66.
    for (size_t i = 0; i < text.size(); ++i)
      sum += static_cast<long>(std::max(0, CharValue(text[i]))) * static_cast<long>(i + 2);
  } else {
    sum = 207;  // start C (105) + FNC1 (102) at weight 1
    const std::string digits = EvenDigits(text);
    // "1234" gives 207 + 12 * 2 + 34 * 3 = 333, and the check value is 24.
    for (size_t k = 0; k + 1 < digits.size(); k += 2)
      sum += static_cast<long>(PairValue(digits, k)) * static_cast<long>(k / 2 + 2);
  }
  return static_cast<int>(sum % 103);
}

void TCode128::EncodeSymbol(const std::string& code, TSymbol& s) const {
  s.AddWidths(Kind == 0 ? StartB : StartC);
  s.AddWidths(FNC1Pattern);
  if (Kind == 0) {
    // The same fallback to value 0 is used in CheckValue, so the check character agrees with what
    // is drawn.
    for (char c : code) s.AddWidths(Patterns[std::max(0, CharValue(c))]);
  } else {
    const std::string digits = EvenDigits(code);
    for (size_t k = 0; k + 1 < digits.size(); k += 2) s.AddWidths(Patterns[PairValue(digits, k)]);
  }
  const int check = CheckValue(code);
  s.AddWidths(Patterns[check]);
  s.CheckValues = {check};
  s.AddWidths(StopPattern);
  // The caption shows the text as given, without the padding zero.
  s.AddCaption(code, TCaptionPlace::Centred);
}

TSymbolGeometry TCode128::Geometry() const { return {ModuleWidth, 0, 0, 0, TextGap, 0}; }

}  // namespace quillo
