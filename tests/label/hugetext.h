// Huge texts for the tests and benchmark of labels with megabytes of text.
#pragma once

#include <string>

#include "platform/base/text.h"

namespace quillo::hugetext {

// n bytes (rounded up to whole pieces) of mixed single- and double-byte characters.
inline std::string Filler(size_t n) {
  const std::string piece = "Quillo " + G("标签") + " 123 ";
  std::string s;
  s.reserve(n + piece.size());
  while (s.size() < n) s += piece;
  return s;
}

}  // namespace quillo::hugetext
