// What a printer got, as dots: the ZPL graphics, DYMO raster rows and
// PostScript (through ghostscript) of the drivers decoded into pages of
// dots, their ink, their barcodes read with ZXing and zbar, and the runs of
// bars and spaces along a row.
#pragma once

#include <zbar.h>  // first: later headers define names its own use

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "privatecups.h"
#include "platform/draw/canvas.h"

namespace cupstest {

// ---------------------------------------------------------------- dots

// One page of dots as the printer got it: 1 ink, 0 none.
struct TDots {
  int W = 0, H = 0;
  std::vector<uint8_t> Px;
  uint8_t At(int x, int y) const { return Px[static_cast<size_t>(y) * W + x]; }
};

inline int Nibble(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// ZPL: each ~DG graphic (hex rows, with the ZPL run compression) is a page.
inline std::vector<TDots> DecodeZpl(const std::string& data) {
  std::vector<TDots> pages;
  for (size_t at = data.find("~DG"); at != std::string::npos; at = data.find("~DG", at + 3)) {
    const size_t c1 = data.find(',', at), c2 = data.find(',', c1 + 1), c3 = data.find(',', c2 + 1);
    if (c3 == std::string::npos) break;
    const long total = std::stol(data.substr(c1 + 1, c2 - c1 - 1));
    const int bpr = std::stoi(data.substr(c2 + 1, c3 - c2 - 1));
    if (bpr <= 0 || total <= 0 || total % bpr != 0) break;
    TDots page;
    page.W = bpr * 8;
    const int rows = static_cast<int>(total / bpr);
    std::vector<std::string> hex;
    std::string row, prev(bpr * 2, '0');
    int repeat = 0;
    auto fill = [&](char c, int n) {
      for (int i = 0; i < n && row.size() < prev.size(); ++i) row += c;
    };
    for (size_t i = c3 + 1; i < data.size() && static_cast<int>(hex.size()) < rows; ++i) {
      const char c = data[i];
      if (c == '^' || c == '~') break;
      if (c >= 'G' && c <= 'Y') {
        repeat += c - 'G' + 1;
      } else if (c >= 'g' && c <= 'z') {
        repeat += (c - 'g' + 1) * 20;
      } else if (c == ',') {
        fill('0', static_cast<int>(prev.size()));
      } else if (c == '!') {
        fill('F', static_cast<int>(prev.size()));
      } else if (c == ':') {
        row = prev;
      } else if (std::isxdigit(static_cast<unsigned char>(c))) {
        fill(c, repeat ? repeat : 1);
        repeat = 0;
      }
      if (row.size() == prev.size()) {
        hex.push_back(row);
        prev = row;
        row.clear();
      }
    }
    page.H = static_cast<int>(hex.size());
    page.Px.assign(static_cast<size_t>(page.W) * page.H, 0);
    for (int y = 0; y < page.H; ++y)
      for (int x = 0; x < page.W; ++x)
        page.Px[static_cast<size_t>(y) * page.W + x] = (Nibble(hex[y][x / 4]) >> (3 - x % 4)) & 1;
    pages.push_back(std::move(page));
  }
  return pages;
}

// DYMO: ESC D gives the bytes of a row, SYN a row, ESC f 1 n skips n rows,
// ESC E ends the label.
inline std::vector<TDots> DecodeDymo(const std::string& d) {
  std::vector<TDots> pages;
  int bpl = 0;
  std::vector<std::vector<uint8_t>> rows;
  auto endPage = [&] {
    TDots page;
    page.W = bpl * 8;
    page.H = static_cast<int>(rows.size());
    page.Px.assign(static_cast<size_t>(page.W) * page.H, 0);
    for (int y = 0; y < page.H; ++y)
      for (int x = 0; x < page.W && x / 8 < static_cast<int>(rows[y].size()); ++x)
        page.Px[static_cast<size_t>(y) * page.W + x] = (rows[y][x / 8] >> (7 - x % 8)) & 1;
    pages.push_back(std::move(page));
    rows.clear();
  };
  for (size_t i = 0; i < d.size();) {
    const auto b = static_cast<uint8_t>(d[i]);
    if (b == 0x1b && i + 1 < d.size()) {
      const char c = d[i + 1];
      switch (c) {
        case 0x1b: i += 1; break;
        case 'D': bpl = i + 2 < d.size() ? static_cast<uint8_t>(d[i + 2]) : 0; i += 3; break;
        case 'L': i += 4; break;
        case 'f': {
          const int n = i + 3 < d.size() ? static_cast<uint8_t>(d[i + 3]) : 0;
          for (int k = 0; k < n; ++k) rows.emplace_back(bpl, 0);
          i += 4;
          break;
        }
        case 'E': endPage(); i += 2; break;
        case 'q': case 'B': case 'h': case 'i': case 'g': i += 3; break;
        default: i += 2; break;
      }
    } else if (b == 0x16) {
      rows.emplace_back(d.begin() + static_cast<long>(i + 1), d.begin() + static_cast<long>(std::min(d.size(), i + 1 + bpl)));
      i += 1 + bpl;
    } else {
      ++i;
    }
  }
  return pages;
}

// Apple raster (image/urf, what CUPS sends a driverless printer that takes
// it): "UNIRAST", a page count, then per page a 32-byte header (bits per
// pixel, colour space, duplex, quality, 8 bytes, width, height, resolution,
// 8 bytes) and its lines: a repeat count, then packets of a repeated pixel
// (0..127: n + 1 times), literal pixels (129..255: 257 - n of them) or the
// rest of the line white (128). Dark is ink. Dpi: each page's resolution.
inline std::vector<TDots> DecodeUrf(const std::string& d, std::vector<int>* dpis = nullptr) {
  std::vector<TDots> pages;
  auto u8 = [&d](size_t at) { return static_cast<uint8_t>(d[at]); };
  auto u32 = [&](size_t at) { return uint32_t{u8(at)} << 24 | uint32_t{u8(at + 1)} << 16 | u8(at + 2) << 8 | u8(at + 3); };
  if (d.size() < 12 || d.compare(0, 8, std::string("UNIRAST\0", 8)) != 0) return pages;
  size_t at = 12;
  while (at + 32 <= d.size()) {
    const int bytes = u8(at) / 8;
    const uint32_t w = u32(at + 12), h = u32(at + 16), dpi = u32(at + 20);
    at += 32;
    if (bytes < 1 || w == 0 || h == 0 || w > 100000 || h > 100000) break;
    TDots page;
    page.W = static_cast<int>(w), page.H = static_cast<int>(h);
    page.Px.assign(static_cast<size_t>(w) * h, 0);
    std::vector<uint8_t> line(w);
    // A pixel is ink when its first channel is dark (grey or red).
    for (uint32_t y = 0; y < h && at < d.size();) {
      const uint32_t repeat = u8(at++) + 1u;
      uint32_t x = 0;
      while (x < w && at < d.size()) {
        const uint8_t c = u8(at++);
        if (c == 128) {
          while (x < w) line[x++] = 0;
        } else if (c < 128) {
          const uint8_t ink = at < d.size() && u8(at) < 128;
          at += bytes;
          for (int n = 0; n <= c && x < w; ++n) line[x++] = ink;
        } else {
          for (int n = 0; n < 257 - c && x < w && at < d.size(); ++n, at += bytes) line[x++] = u8(at) < 128;
        }
      }
      for (uint32_t r = 0; r < repeat && y < h; ++r, ++y)
        std::copy(line.begin(), line.end(), page.Px.begin() + static_cast<long>(y) * w);
    }
    pages.push_back(std::move(page));
    if (dpis) dpis->push_back(static_cast<int>(dpi));
  }
  return pages;
}

// PostScript: ghostscript renders every page at dpi into grey; dark is ink.
inline std::vector<TDots> DecodePostScript(const fs::path& ps, int dpi, const fs::path& work) {
  std::vector<TDots> pages;
  const std::string pattern = (work / "page-%03d.pgm").string();
  if (Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r" + std::to_string(dpi) + " -sOutputFile=" + pattern +
          " " + ps.string()) != 0)
    return pages;
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%03d.pgm", n);
    const std::string pgm = Slurp(work / name);
    if (pgm.empty()) break;
    std::istringstream in(pgm);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic;
    // Header numbers, past ghostscript's comment lines.
    auto number = [&in](int& v) {
      in >> std::ws;
      while (in.peek() == '#') {
        std::string comment;
        std::getline(in, comment);
        in >> std::ws;
      }
      in >> v;
    };
    number(w), number(h), number(max);
    in.get();
    TDots page;
    page.W = w, page.H = h;
    page.Px.resize(static_cast<size_t>(w) * h);
    const size_t start = static_cast<size_t>(in.tellg());
    if (magic != "P5" || pgm.size() < start + page.Px.size()) break;
    for (size_t i = 0; i < page.Px.size(); ++i) page.Px[i] = static_cast<uint8_t>(pgm[start + i]) < 128;
    pages.push_back(std::move(page));
  }
  return pages;
}

// ---------------------------------------------------------------- reading the dots

// The program's own page: every pixel that is not white is ink.
inline TDots DotsOf(const quillo::TBitmap& b) {
  TDots d;
  d.W = b.Width(), d.H = b.Height();
  d.Px.resize(static_cast<size_t>(d.W) * d.H);
  for (int y = 0; y < d.H; ++y)
    for (int x = 0; x < d.W; ++x) d.Px[static_cast<size_t>(y) * d.W + x] = b.Pixel(x, y) != quillo::clWhite;
  return d;
}

// A page turned a quarter clockwise: the landscape label of an upright roll.
inline TDots Unturned(const TDots& p) {
  TDots l;
  l.W = p.H, l.H = p.W;
  l.Px.resize(p.Px.size());
  for (int y = 0; y < l.H; ++y)
    for (int x = 0; x < l.W; ++x) l.Px[static_cast<size_t>(y) * l.W + x] = p.At(y, p.H - 1 - x);
  return l;
}

struct TBox {
  int L = 0, T = 0, R = -1, B = -1;  // inclusive; empty when R < L
  bool Empty() const { return R < L; }
};

inline TBox InkBox(const TDots& p, const TBox& within) {
  TBox box{INT32_MAX, INT32_MAX, -1, -1};
  for (int y = std::max(0, within.T); y <= std::min(p.H - 1, within.B); ++y)
    for (int x = std::max(0, within.L); x <= std::min(p.W - 1, within.R); ++x)
      if (p.At(x, y)) {
        box.L = std::min(box.L, x), box.R = std::max(box.R, x);
        box.T = std::min(box.T, y), box.B = std::max(box.B, y);
      }
  if (box.R < 0) return TBox{};
  return box;
}

// The window as grey pixels, white paper round it.
inline std::vector<uint8_t> Grey(const TDots& p, const TBox& w, int pad) {
  const int gw = w.R - w.L + 1 + 2 * pad, gh = w.B - w.T + 1 + 2 * pad;
  std::vector<uint8_t> g(static_cast<size_t>(gw) * gh, 255);
  for (int y = w.T; y <= w.B; ++y)
    for (int x = w.L; x <= w.R; ++x)
      if (x >= 0 && y >= 0 && x < p.W && y < p.H && p.At(x, y))
        g[static_cast<size_t>(y - w.T + pad) * gw + (x - w.L + pad)] = 0;
  return g;
}

struct TRead {
  std::string ZXing, Zbar;
  int Row = -1;  // a row through the bars, in page dots
};

inline TRead ReadBarcode(const TDots& p, const TBox& w) {
  constexpr int pad = 20;
  const int gw = w.R - w.L + 1 + 2 * pad, gh = w.B - w.T + 1 + 2 * pad;
  std::vector<uint8_t> g = Grey(p, w, pad);
  TRead r;
  ZXing::ImageView view(g.data(), gw, gh, ZXing::ImageFormat::Lum);
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
  hints.setTryDownscale(false);  // the Debian 1.4 build aborts in its downscaled retry
  const ZXing::Result zx = ZXing::ReadBarcode(view, hints);
  if (zx.isValid()) {
    r.ZXing = zx.text();
    const auto pos = zx.position();
    r.Row = (pos.topLeft().y + pos.bottomLeft().y) / 2 - pad + w.T;
  }
  zbar::ImageScanner scanner;
  scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
  zbar::Image image(gw, gh, "Y800", g.data(), g.size());
  if (scanner.scan(image) > 0) r.Zbar = image.symbol_begin()->get_data();
  return r;
}

// The runs of ink and paper along a row through the bars, from the first ink
// to the last.
inline std::vector<int> Runs(const TDots& p, const TBox& w, int y) {
  std::vector<int> runs;
  int first = -1, last = -1;
  for (int x = w.L; x <= w.R; ++x)
    if (p.At(x, y)) first = first < 0 ? x : first, last = x;
  for (int x = first; first >= 0 && x <= last;) {
    int n = 0;
    const uint8_t v = p.At(x, y);
    while (x <= last && p.At(x, y) == v) ++x, ++n;
    runs.push_back(n);
  }
  return runs;
}


}  // namespace cupstest
