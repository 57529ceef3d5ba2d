// Picture bytes made for tests of the picture bounds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace quillo::testing_pictures {

inline void PutLE(std::string& s, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// An 8-bit run-length BMP file of w x h with the given palette and pixel runs.
inline std::string Rle8Bmp(int w, int h, std::initializer_list<uint32_t> palette, const std::string& pixels) {
  const uint32_t head = 14 + 40 + 4 * static_cast<uint32_t>(palette.size());
  std::string s = "BM";
  PutLE(s, head + static_cast<uint32_t>(pixels.size()), 4);
  PutLE(s, 0, 4);
  PutLE(s, head, 4);
  PutLE(s, 40, 4);
  PutLE(s, static_cast<uint32_t>(w), 4);
  PutLE(s, static_cast<uint32_t>(h), 4);
  PutLE(s, 1, 2);
  PutLE(s, 8, 2);
  PutLE(s, 1, 4);  // BI_RLE8
  PutLE(s, static_cast<uint32_t>(pixels.size()), 4);
  PutLE(s, 2835, 4);
  PutLE(s, 2835, 4);
  PutLE(s, static_cast<uint32_t>(palette.size()), 4);
  PutLE(s, 0, 4);
  for (uint32_t c : palette) PutLE(s, c, 4);
  return s + pixels;
}

// An 8-bit run-length BMP of w x h: one run of 16 red pixels, then the end of
// the picture (the rest is the first palette colour). About 70 bytes whatever
// its size.
inline std::string RleBmp(int w, int h) {
  return Rle8Bmp(w, h, {0x00FFFFFF, 0x00FF0000}, std::string("\x10\x01\x00\x01", 4));  // white, red
}

// An 8-bit run-length BMP of w x h whose every row is written out in runs
// of up to 255 pixels, in four colours that change along the row and from
// band to band: about 48 bytes a row for w = 5793. Real pixels everywhere,
// so a decoder must take the whole picture's memory.
inline std::string StripedRleBmp(int w, int h) {
  std::string pixels;
  for (int y = 0; y < h; ++y) {
    int run = 0;
    for (int x = 0; x < w; x += 255, ++run) {
      pixels.push_back(static_cast<char>(std::min(255, w - x)));
      pixels.push_back(static_cast<char>((run + y / 97) % 4));
    }
    pixels += std::string("\x00\x00", 2);  // end of the row
  }
  pixels += std::string("\x00\x01", 2);  // end of the picture
  return Rle8Bmp(w, h, {0x00FFFFFF, 0x00FF0000, 0x0000A000, 0x000000FF}, pixels);
}

}  // namespace quillo::testing_pictures
