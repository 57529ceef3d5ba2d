// Cells whose text is tens of megabytes paint in bounded time: the text is
// measured only as far as the box needs and drawn only as far as the page
// shows, whether it is shrunk, wrapped or stood in a column.
#include <gtest/gtest.h>

#include <chrono>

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
    Recorded rec;
    auto cell = CreateCell(G(c.kind), &rec.canvas, 10, 10, 300, 60);
    ASSERT_TRUE(cell);
    cell->Caption = text;
    cell->Att = c.att;
    cell->Stretch = c.stretch;
    const auto start = std::chrono::steady_clock::now();
    cell->Paint();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0);  // huge bound only: a paint took minutes
    size_t drawn = 0;
    for (const Op& op : rec.target.Ops) drawn += op.Text.size();
    EXPECT_GT(drawn, 0u);
    EXPECT_LT(drawn, 1u << 20);
  }
}

}  // namespace
}  // namespace quillo::testing_cells
