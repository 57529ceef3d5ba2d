// Shared helpers of the barcode tests: creating a class by its code-type
// name, drawing on the recording target and reading the element runs back.
#pragma once

#include <cmath>
#include <utility>

#include "barcode/Code128.h"
#include "barcode/Code25.h"
#include "barcode/Code39.h"
#include "barcode/Code93.h"
#include "barcode/CodeBarCode.h"
#include "barcode/CodeEanUpc.h"
#include "barcode/CodeX25.h"
#include "barcode/Codebase.h"
#include "platform/base/text.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace bartest {

using quillo::TCodeBase;
using Op = quillo::TRecordingTarget::Op;

// The class for a code-type name written in UTF-8, with the bars at the origin
// (NoopHeight 0, as the barcode object sets it).
inline std::unique_ptr<TCodeBase> Make(const char* utf8Name) {
  auto code = quillo::CreateCodeByName(quillo::G(utf8Name));
  if (code) code->NoopHeight = 0;
  return code;
}

// The narrow element or module of a class at its magnification, mm.
inline double NarrowMm(TCodeBase& code) {
  using namespace quillo;
  if (auto* c = dynamic_cast<TCodeEanUpc*>(&code)) return c->ModuleWidth;
  if (auto* c = dynamic_cast<TCode128*>(&code)) return c->ModuleWidth;
  if (auto* c = dynamic_cast<TCode93*>(&code)) return c->ModuleWidth;
  if (auto* c = dynamic_cast<TCode39*>(&code)) return c->NarrowWidth;
  if (auto* c = dynamic_cast<TCodeBarCode*>(&code)) return c->NarrowWidth;
  if (auto* c = dynamic_cast<TCodeX25*>(&code)) return c->NarrowWidth;
  return dynamic_cast<TCode25&>(code).NarrowWidth;
}

// Whether the class's elements are narrow and wide ones (Code 39, Codabar and
// the two 2 of 5 codes) rather than whole modules.
inline bool TwoWidths(TCodeBase& code) {
  using namespace quillo;
  return dynamic_cast<TCode39*>(&code) || dynamic_cast<TCodeBarCode*>(&code) ||
         dynamic_cast<TCodeX25*>(&code) || dynamic_cast<TCode25*>(&code);
}

// The wide element of such a class at its magnification, mm: 2.5 narrow ones,
// three in Industrial 2 of 5.
inline double WideMm(TCodeBase& code) {
  using namespace quillo;
  if (auto* c = dynamic_cast<TCode39*>(&code)) return c->WideWidth;
  if (auto* c = dynamic_cast<TCodeBarCode*>(&code)) return c->WideWidth;
  if (auto* c = dynamic_cast<TCodeX25*>(&code)) return 2.5 * c->NarrowWidth;
  return 3 * dynamic_cast<TCode25&>(code).NarrowWidth;
}

// The fewest dots a narrow element of such a class may have at dpi: two
// where its width is 1.5 dots or more, else one.
inline int LeastNarrowDots(TCodeBase& code, int dpi) {
  return NarrowMm(code) * dpi / 25.4 >= 1.5 ? 2 : 1;
}

// The whole dots an EAN/UPC module designed within GS1's 80 to 200 % of its
// nominal 0.33 mm may have at dpi: those within that range, {fewest, most};
// {0, 0} for the other classes, for a smaller design and where no whole
// number of dots lies in the range.
inline std::pair<int, int> ModuleRangeDots(TCodeBase& code, int dpi) {
  constexpr double least = 0.8 * 0.33, most = 2 * 0.33;
  if (!dynamic_cast<quillo::TCodeEanUpc*>(&code) || NarrowMm(code) < least - 1e-9 || NarrowMm(code) > most + 1e-9)
    return {0, 0};
  const int lo = static_cast<int>(std::ceil(least * dpi / 25.4 - 1e-9));
  const int hi = static_cast<int>(std::floor(most * dpi / 25.4 + 1e-9));
  if (lo < 1 || lo > hi) return {0, 0};
  return {lo, hi};
}

// Everything DrawTo draws at dpi x dpi with the origin (x, y) mm.
inline std::vector<Op> Record(TCodeBase& code, int dpi, double x = 0, double y = 0) {
  quillo::TRecordingTarget target;
  quillo::TCanvas canvas(dpi);
  canvas.Bind(&target);
  code.DrawTo(&canvas, dpi, dpi, x, y);
  canvas.Unbind();
  return target.Ops;
}

inline std::vector<Op> OpsOfKind(const std::vector<Op>& ops, const std::string& kind) {
  std::vector<Op> out;
  for (const Op& op : ops)
    if (op.Kind == kind) out.push_back(op);
  return out;
}

inline std::vector<std::string> Texts(const std::vector<Op>& ops) {
  std::vector<std::string> out;
  for (const Op& op : ops)
    if (op.Kind == "TextOut") out.push_back(op.Text);
  return out;
}

// Widths in device pixels of the elements from the first bar to the last:
// bar, space, bar ... Touching or overlapping rectangles form one bar.
inline std::vector<int> ElementRuns(const std::vector<Op>& ops) {
  std::vector<std::pair<int, int>> bars;
  for (const Op& op : ops)
    if (op.Kind == "FillRect") bars.emplace_back(op.Rect.Left, op.Rect.Right);
  std::sort(bars.begin(), bars.end());
  std::vector<std::pair<int, int>> merged;
  for (const auto& b : bars) {
    if (!merged.empty() && b.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, b.second);
    else
      merged.push_back(b);
  }
  std::vector<int> runs;
  for (size_t i = 0; i < merged.size(); ++i) {
    if (i > 0) runs.push_back(merged[i].first - merged[i - 1].second);
    runs.push_back(merged[i].second - merged[i].first);
  }
  return runs;
}

}  // namespace bartest
