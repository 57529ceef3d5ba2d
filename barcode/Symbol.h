// An encoded symbol: what a code is made of, independent of any device. The
// elements (bars and spaces, left to right) with their widths in narrow
// elements or modules, the check characters the symbol carries and the
// human-readable pieces with where each stands. The symbologies produce it
// (TCodeBase::Encode); the drawing layer (Symboldraw.h) puts it on a canvas.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

struct TElement {
  // Width in narrow elements (modules): a whole number of modules, or for a
  // symbology of narrow and wide elements 1 or its wide ratio.
  double Units = 1;
  bool Bar = false;       // a bar; else a space
  bool Guard = false;     // a guard bar, drawn longer than the data bars (EAN, UPC)
  bool Advances = true;   // false: a bar where the next element would start, outside the width
  bool operator==(const TElement&) const = default;
};

// Where a human-readable piece stands.
enum class TCaptionPlace {
  Under,    // under the element `At`, from its left edge
  Lead,     // left of the bars, by the symbology's lead offset
  Trail,    // right of the bars, ending the lead offset past them
  Centred,  // centred under the bars drawn (from their left edge when wider)
};

struct TCaption {
  std::string Text;  // GBK
  TCaptionPlace Place = TCaptionPlace::Centred;
  size_t At = 0;       // Under: index of the element the piece starts at
  // One point smaller, its bottom on that of the other pieces (UPC's outer digits).
  bool Outer = false;
  bool operator==(const TCaption&) const = default;
};

struct TSymbol {
  std::vector<TElement> Elements;
  std::vector<TCaption> Captions;  // in the order they are written
  // Check characters in the symbol: their values (Code 128: the modulo-103
  // value; Code 93: C then K; EAN/UPC: the check digit) and, where they have
  // one, their text.
  std::vector<int> CheckValues;
  std::string CheckText;
  double WideRatio = 0;  // wide-to-narrow ratio of narrow and wide elements; 0: modules

  // Empty, keeping the storage.
  void Clear();
  // Builders used by the encoders.
  void Add(double units, bool bar, bool guard = false) { Elements.push_back({units, bar, guard, true}); }
  // One module per character of `pattern`, a bar for each "1".
  void AddModules(std::string_view pattern, bool guard = false);
  // Alternating bar and space widths in modules, a bar first ("211214").
  void AddWidths(std::string_view widths);
  // Bars, each followed by its space; a "1" flag makes the element wide (of
  // WideRatio units, set before). A bar without a space flag is followed by
  // a narrow space.
  void AddWideNarrow(std::string_view bars, std::string_view spaces);
  void AddCaption(std::string text, TCaptionPlace place, bool outer = false);

  // The elements one character a module, "1" bar, "0" space (a symbology of
  // modules only); a bar that does not advance stands last, where it is drawn.
  std::string Modules() const;
  // Element widths in units, touching elements of one kind (bar or space)
  // joined, from the first bar to the last.
  std::vector<double> Runs() const;
};

}  // namespace quillo
