#include "app/Sheetfit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "platform/numtext.h"
#include "platform/printer.h"
#include "platform/text.h"

namespace quillo {

namespace {

// Millimetres to a tenth.
std::string MMText(double mm) { return FormatGeneral(std::round(mm * 10) / 10); }

// The labels count across one way, from first at size + gap apart, that lie
// outside [0, paper]: the first and last such, and their extent.
struct TOutside {
  int64_t First = -1, Last = -1;
  double From = 0, To = 0;
};

TOutside LabelsOutside(int count, double first, double size, double gap, double paper) {
  constexpr double kSlack = 1e-6;  // texts of the dialog round-trip to this
  const double pitch = size + gap;
  auto from = [&](int64_t i) { return first + static_cast<double>(i) * pitch; };
  TOutside out;
  for (int64_t i = 0; i < count; ++i) {
    const double f = from(i), t = f + size;
    if (f >= -kSlack && t <= paper + kSlack) continue;
    if (out.First < 0) out.First = i;
    out.Last = i;
    // Past the far edge going forward, before the near edge going back, or
    // not advancing: every further label is outside too.
    if ((pitch > 0 && t > paper) || (pitch < 0 && f < 0) || pitch == 0) {
      out.Last = count - 1;
      break;
    }
  }
  if (out.First >= 0) {
    out.From = std::min(from(out.First), from(out.Last));
    out.To = std::max(from(out.First), from(out.Last)) + size;
  }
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
  TPaperMM paper{printer.PageWidthMM(), printer.PageHeightMM()};
  const bool landscape = printer.Orientation() == TPrinterOrientation::poLandscape;
  if (landscape != (orient == 1)) std::swap(paper.Width, paper.Height);
  return paper;
}

std::string SheetFitWarning(const TPageBlock& b, const TPaperMM& paper) {
  if (!(paper.Width > 0) || !(paper.Height > 0)) return std::string();
  const TOutside rows = LabelsOutside(b.TagRows, b.TagTop, b.TagHeight, b.TagRowHeight, paper.Height);
  const TOutside cols = LabelsOutside(b.TagCols, b.TagLeft, b.TagWidth, b.TagColWidth, paper.Width);
  if (rows.First < 0 && cols.First < 0) return std::string();
  std::string text = G("纸张放不下");
  if (rows.First >= 0) text += Part(rows, "行", "纸高", paper.Height);
  if (rows.First >= 0 && cols.First >= 0) text += G("和");
  if (cols.First >= 0) text += Part(cols, "列", "纸宽", paper.Width);
  return text;
}

}  // namespace quillo
