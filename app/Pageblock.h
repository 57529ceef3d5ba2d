// The page block of a label as plain values: label size, sheet margins, gaps
// between labels (millimetres), labels down and across a sheet, and the paper
// orientation (0 portrait, 1 landscape). The design surface holds the same
// members; PageBlockOf and ApplyPageBlock copy between it and this struct.
#pragma once

namespace quillo {

struct TPageBlock {
  double TagWidth = 0;
  double TagHeight = 0;
  double TagLeft = 0;
  double TagTop = 0;
  double TagRowHeight = 0;
  double TagColWidth = 0;
  int TagRows = 1;
  int TagCols = 1;
  int PrintOrient = 0;
  bool operator==(const TPageBlock&) const = default;
};

// Reads the page block members of any holder of them (the design surface).
template <class Holder>
TPageBlock PageBlockOf(const Holder& h) {
  TPageBlock b;
  b.TagWidth = h.TagWidth;
  b.TagHeight = h.TagHeight;
  b.TagLeft = h.TagLeft;
  b.TagTop = h.TagTop;
  b.TagRowHeight = h.TagRowHeight;
  b.TagColWidth = h.TagColWidth;
  b.TagRows = h.TagRows;
  b.TagCols = h.TagCols;
  b.PrintOrient = h.PrintOrient;
  return b;
}

// Writes all nine members into the holder, in the order of the struct.
template <class Holder>
void ApplyPageBlock(const TPageBlock& b, Holder& h) {
  h.TagWidth = b.TagWidth;
  h.TagHeight = b.TagHeight;
  h.TagLeft = b.TagLeft;
  h.TagTop = b.TagTop;
  h.TagRowHeight = b.TagRowHeight;
  h.TagColWidth = b.TagColWidth;
  h.TagRows = b.TagRows;
  h.TagCols = b.TagCols;
  h.PrintOrient = b.PrintOrient;
}

}  // namespace quillo
