// Shared helpers of the cell tests: a canvas on the fixed-metric recording
// target, and writing and reading cell blocks through memory streams.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cells/Base_frame.h"
#include "cells/Cellkinds.h"
#include "common/namevalue.h"
#include "platform/draw/canvas.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"

namespace quillo::testing_cells {

using Op = TRecordingTarget::Op;

// A canvas bound to a recording target; metrics: a one-byte character is
// |Height| / 2 wide, a two-byte one |Height|, every line |Height| high.
struct Recorded {
  TRecordingTarget target;
  TCanvas canvas;
  explicit Recorded(int ppi = 96) : canvas(ppi) { canvas.Bind(&target); }
  ~Recorded() { canvas.Unbind(); }

  std::vector<Op> Take() {
    std::vector<Op> ops = std::move(target.Ops);
    target.Ops.clear();
    return ops;
  }
  std::vector<Op> Take(const std::string& kind) {
    std::vector<Op> out;
    for (const Op& op : Take())
      if (op.Kind == kind) out.push_back(op);
    return out;
  }
};

// Pixel height of a font of `points` on a canvas of `ppi` (as the canvas sets it).
inline int FontPixels(int points, int ppi = 96) { return MulDiv(points, ppi, 72); }

// The texts of TextOut calls, in order.
inline std::vector<std::string> Texts(const std::vector<Op>& ops) {
  std::vector<std::string> out;
  for (const Op& op : ops)
    if (op.Kind == "TextOut") out.push_back(op.Text);
  return out;
}

inline std::string Block(TBase_Frame& cell) {
  TMemoryStream s;
  cell.WriteTo(&s);
  return s.Bytes();
}

// Reads a block as a view does: the UnitName line (when present) names the
// kind, the rest goes to the cell's reader.
inline std::unique_ptr<TBase_Frame> ReadCell(const std::string& block, TCanvas* canvas = nullptr) {
  TMemoryStream s(block);
  const std::string name = ReadName(&s);
  const std::string kind = ReadValue(&s);
  if (name != "UnitName") return nullptr;
  std::unique_ptr<TBase_Frame> cell = CreateCell(kind, canvas, 10, 10, 90, 40);
  if (cell) cell->ReadFrom(&s);
  return cell;
}

// Reads block lines into an existing cell.
inline void ReadInto(TBase_Frame& cell, const std::string& lines) {
  TMemoryStream s(lines);
  cell.ReadFrom(&s);
}

// Lines joined with CR LF (each line ended).
inline std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace quillo::testing_cells
