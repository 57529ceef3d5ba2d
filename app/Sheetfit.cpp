#include "app/Sheetfit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "platform/base/numtext.h"
#include "platform/print/printer.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// Millimetres to a tenth.
std::string MMText(double mm) { return FormatGeneral(std::round(mm * 10) / 10); }

// The labels one way that do not lie on the paper: the first and last such
// (-1 when all do) and the extent from the one to the other, millimetres.
struct TOutside {
  int64_t First = -1, Last = -1;
  double From = 0, To = 0;
};

// Of count labels one way, from first at size + gap apart, those outside
// [0, paper].
TOutside LabelsOutside(int count, double first, double size, double gap, double paper, double slack) {
  // Texts of the dialog round-trip to 1e-6 mm; the page is known to a dot.
  const double kSlack = std::max(1e-6, slack);
  TOutside out;
  if (count < 1) return out;
  const double pitch = size + gap;
  const int64_t last = count - 1;
  // Label i lies on the paper when 0 <= first + i * pitch and first + i *
  // pitch + size <= paper: a range of i, found without walking the labels.
  const double low = -first - kSlack, high = paper - size - first + kSlack;
  int64_t lo = 0, hi = last;  // the labels on the paper; none when lo > hi
  auto clampIndex = [&](double v) {
    if (!(v == v)) return int64_t{-1};
    return static_cast<int64_t>(std::clamp(v, -1.0, static_cast<double>(count)));
  };
  if (pitch > 0) {
    lo = std::max(lo, clampIndex(std::ceil(low / pitch)));
    hi = std::min(hi, clampIndex(std::floor(high / pitch)));
  } else if (pitch < 0) {
    lo = std::max(lo, clampIndex(std::ceil(high / pitch)));
    hi = std::min(hi, clampIndex(std::floor(low / pitch)));
  } else if (!(low <= 0 && 0 <= high)) {
    lo = 1, hi = 0;
  }
  if (lo > hi) {
    out.First = 0, out.Last = last;
  } else if (lo > 0 || hi < last) {
    out.First = lo > 0 ? 0 : hi + 1;
    out.Last = hi < last ? last : lo - 1;
  } else {
    return out;
  }
  auto from = [&](int64_t i) { return first + static_cast<double>(i) * pitch; };
  out.From = std::min(from(out.First), from(out.Last));
  out.To = std::max(from(out.First), from(out.Last)) + size;
  return out;
}

// "第4至5行标签（178.5至289.5毫米，纸高210毫米）"
std::string Part(const TOutside& o, const char* unitUtf8, const char* sideUtf8, double paper) {
  std::string which = IntToStr(o.First + 1);
  if (o.Last != o.First) which += G("至") + IntToStr(o.Last + 1);
  return G("第") + which + G(unitUtf8) + G("标签（") + MMText(o.From) + G("至") + MMText(o.To) + G("毫米，") +
         G(sideUtf8) + MMText(paper) + G("毫米）");
}

}  // namespace

TPaperMM PrinterPaperMM(int orient) {
  TPrinter& printer = *Printer();
  TPaperMM paper{printer.PageWidthMM(), printer.PageHeightMM(), printer.DpiX() > 0 ? 25.4 / printer.DpiX() : 0};
  const bool landscape = printer.Orientation() == TPrinterOrientation::poLandscape;
  if (landscape != (orient == 1)) std::swap(paper.Width, paper.Height);
  return paper;
}

std::string SheetFitWarning(const TPageBlock& b, const TPaperMM& paper) {
  if (!(paper.Width > 0) || !(paper.Height > 0)) return std::string();
  const TOutside rows = LabelsOutside(b.TagRows, b.TagTop, b.TagHeight, b.TagRowHeight, paper.Height, paper.Slack);
  const TOutside cols = LabelsOutside(b.TagCols, b.TagLeft, b.TagWidth, b.TagColWidth, paper.Width, paper.Slack);
  if (rows.First < 0 && cols.First < 0) return std::string();
  std::string text = G("纸张放不下");
  if (rows.First >= 0) text += Part(rows, "行", "纸高", paper.Height);
  if (rows.First >= 0 && cols.First >= 0) text += G("和");
  if (cols.First >= 0) text += Part(cols, "列", "纸宽", paper.Width);
  return text;
}

}  // namespace quillo
