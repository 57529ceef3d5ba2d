// Picture bytes made for tests of the picture bounds.
#pragma once

#include <cstdint>
#include <string>

namespace quillo::testing_pictures {

inline void PutLE(std::string& s, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// An 8-bit run-length BMP of w x h: one run of 16 red pixels, then the end of
// the picture (the rest is the first palette colour). About 70 bytes whatever
// its size.
inline std::string RleBmp(int w, int h) {
  const std::string pixels("\x10\x01\x00\x01", 4);
  std::string s = "BM";
  PutLE(s, 14 + 40 + 8 + static_cast<uint32_t>(pixels.size()), 4);
  PutLE(s, 0, 4);
  PutLE(s, 14 + 40 + 8, 4);
  PutLE(s, 40, 4);
  PutLE(s, static_cast<uint32_t>(w), 4);
  PutLE(s, static_cast<uint32_t>(h), 4);
  PutLE(s, 1, 2);
  PutLE(s, 8, 2);
  PutLE(s, 1, 4);  // BI_RLE8
  PutLE(s, static_cast<uint32_t>(pixels.size()), 4);
  PutLE(s, 2835, 4);
  PutLE(s, 2835, 4);
  PutLE(s, 2, 4);
  PutLE(s, 0, 4);
  PutLE(s, 0x00FFFFFF, 4);  // white
  PutLE(s, 0x00FF0000, 4);  // red
  return s + pixels;
}

}  // namespace quillo::testing_pictures
