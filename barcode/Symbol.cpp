/*
 * Collects a symbol's bars, spaces and captions by appending, and reads the elements back as a
 * module string or as joined run widths. Clear zeroes WideRatio too, so the ratio is set after it
 * and before AddWideNarrow.
 */
#include "barcode/Symbol.h"

#include <cmath>

namespace quillo {

void TSymbol::Clear() {
  Elements.clear();
  Captions.clear();
  CheckValues.clear();
  CheckText.clear();
  WideRatio = 0;
}

void TSymbol::AddModules(std::string_view pattern, bool guard) {
  for (char m : pattern) Add(1, m == '1', guard && m == '1');
}

void TSymbol::AddWidths(std::string_view widths) {
  for (size_t i = 0; i < widths.size(); ++i) {
    const int w = widths[i] - '0';
    // Held to 1 to 4 modules: a "0" gives 1, a "7" gives 4.
    Add(w < 1 ? 1 : w > 4 ? 4 : w, i % 2 == 0);
  }
}

void TSymbol::AddWideNarrow(std::string_view bars, std::string_view spaces) {
  for (size_t i = 0; i < bars.size(); ++i) {
    Add(bars[i] == '1' ? WideRatio : 1, true);
    Add(i < spaces.size() && spaces[i] == '1' ? WideRatio : 1, false);
  }
}

void TSymbol::AddCaption(std::string text, TCaptionPlace place, bool outer) {
  // At is the index of the element added next, so an Under piece goes in before its bars.
  Captions.push_back({std::move(text), place, Elements.size(), outer});
}

std::string TSymbol::Modules() const {
  std::string out;
  for (const TElement& e : Elements) out.append(static_cast<size_t>(std::lround(e.Units)), e.Bar ? '1' : '0');
  return out;
}

std::vector<double> TSymbol::Runs() const {
  std::vector<double> runs;
  bool lastBar = false;
  size_t end = 0;  // runs up to the last bar
  for (const TElement& e : Elements) {
    if (runs.empty() && !e.Bar) continue;
    if (!runs.empty() && e.Bar == lastBar)
      runs.back() += e.Units;
    else
      runs.push_back(e.Units);
    lastBar = e.Bar;
    if (e.Bar) end = runs.size();
  }
  // Cuts the space after the last bar: bar 2, space 1, bar 1, space 3 gives 2, 1, 1.
  runs.resize(end);
  return runs;
}

}  // namespace quillo
