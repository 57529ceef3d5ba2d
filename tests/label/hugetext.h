// Huge texts for the tests and benchmark of labels with megabytes of text,
// and a drawing target that counts the text work a layout does on them.
#pragma once

#include <string>

#include "platform/base/text.h"
#include "platform/draw/canvas.h"

namespace quillo::hugetext {

// n bytes (rounded up to whole pieces) of mixed single- and double-byte characters.
inline std::string Filler(size_t n) {
  const std::string piece = "Quillo " + G("标签") + " 123 ";
  std::string s;
  s.reserve(n + piece.size());
  while (s.size() < n) s += piece;
  return s;
}

// A recording target that adds up the bytes of every text it is asked to
// measure (a text drawn is measured too) and draw: the work a layout did on a
// text, which bounds its time whatever the machine's load.
class TCountingTarget : public TRecordingTarget {
 public:
  using TRecordingTarget::TRecordingTarget;
  size_t MeasuredBytes = 0;

  int TextWidth(const TFont& font, const std::string& gbk) override {
    MeasuredBytes += gbk.size();
    return TRecordingTarget::TextWidth(font, gbk);
  }
  size_t DrawnBytes() const {
    size_t n = 0;
    for (const auto& op : Ops) n += op.Text.size();
    return n;
  }
};

}  // namespace quillo::hugetext
