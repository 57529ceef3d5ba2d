// Cells whose text is tens of megabytes paint with bounded work: the text is
// measured only as far as the box needs and drawn only as far as the page
// shows, whether it is shrunk, wrapped or stood in a column.
#include <gtest/gtest.h>

#include "cellhelpers.h"
#include "cells/Base_frame.h"
#include "tests/label/hugetext.h"

namespace quillo::testing_cells {
namespace {

TEST(CellHugeTexts, PaintOnlyWhatThePageShows) {
  const std::string text = hugetext::Filler(50u << 20);
  const struct {
    const char* kind;
    int att;
    bool stretch;
    const char* why;
  } cases[] = {
      {"标签", 0, false, "shrunk step by step, then wrapped into the box"},
      {"标签", 0, true, "on one line, never shrunk"},
      {"标签", 8, false, "a memo, wrapped"},
      {"备注", 0, false, "a memo cell"},
      {"竖标签", 0, false, "a standing column"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    hugetext::TCountingTarget target;
    TCanvas canvas(96);
    TCanvasBinding bound(canvas, target);
    auto cell = CreateCell(G(c.kind), &canvas, 10, 10, 300, 60);
    ASSERT_TRUE(cell);
    cell->Caption = text;
    cell->Att = c.att;
    cell->Stretch = c.stretch;
    cell->Paint();
    // A text walked whole (or once per shrinking step) is measured in tens of
    // megabytes: the paint measures and draws only what the box can hold.
    EXPECT_LT(target.MeasuredBytes, 1u << 20);
    EXPECT_GT(target.DrawnBytes(), 0u);
    EXPECT_LT(target.DrawnBytes(), 1u << 20);
  }
}

}  // namespace
}  // namespace quillo::testing_cells
