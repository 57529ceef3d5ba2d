// The one-bit page of a monochrome label queue: a page drawn in 32 bits
// becomes the picture of its dots, thresholded as Qt's ThresholdDither does
// (a dot is ink when its grey, (11 r + 16 g + 5 b) / 32, is under 128), in a
// plain loop that passes over white paper sixteen dots at a time.
#include <QImage>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/print/printer.h"

namespace quillo {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

bool Ink(uint32_t p) { return qGray(p) < 128; }

// The bits of a byte in the other order: pixel 0 is bit 7 of a Format_Mono byte.
constexpr std::array<uint8_t, 256> kReversed = [] {
  std::array<uint8_t, 256> r{};
  for (int i = 0; i < 256; ++i) {
    int v = 0;
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) v |= 0x80 >> b;
    r[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
  }
  return r;
}();

// Eight dots from p: a bit set for paper, MSB first.
uint8_t EightDots(const uint32_t* p) {
#if defined(__SSE2__)
  // Mostly the dots are pure white or pure black: judged four at a time.
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
  const __m128i white = _mm_set1_epi32(-1), rgb = _mm_set1_epi32(0x00FFFFFF), zero = _mm_setzero_si128();
  const int wa = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, white)));
  const int wb = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(b, white)));
  const int w = wa | wb << 4;
  if (w == 0xFF) return 0xFF;
  const int ka = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(a, rgb), zero)));
  const int kb = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(b, rgb), zero)));
  if ((w | ka | kb << 4) == 0xFF) return kReversed[static_cast<size_t>(w)];
#endif
  uint8_t out = 0;
  for (int i = 0; i < 8; ++i)
    if (!Ink(p[i])) out |= static_cast<uint8_t>(0x80 >> i);
  return out;
}

// Sixteen dots from p are all white paper.
bool White16(const uint32_t* p) {
#if defined(__SSE2__)
  const __m128i* q = reinterpret_cast<const __m128i*>(p);
  const __m128i all = _mm_and_si128(_mm_and_si128(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                                    _mm_and_si128(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(all, _mm_set1_epi32(-1))) == 0xFFFF;
#else
  uint32_t all = kWhite;
  for (int i = 0; i < 16; ++i) all &= p[i];
  return all == kWhite;
#endif
}

void MakeWhite(uint32_t* p, int n) {
  for (int i = 0; i < n; ++i) p[i] = kWhite;
}

// The dots of rgb (RGB32: white is 0xFFFFFFFF) into dots; with clear, the
// dots taken are made white paper in the page again.
QRect Threshold(const QImage& rgb, QImage& dots, uint32_t* clear, qsizetype clearStride) {
  const int w = rgb.width(), h = rgb.height();
  int top = h, bottom = -1, left = w, right = -1;
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(rgb.constScanLine(y));
    uint32_t* white = clear ? clear + y * clearStride : nullptr;
    uchar* out = dots.scanLine(y);
    int l = w, r = -1;
    int x = 0;
    // Sixteen dots at a time: paper (most of a label) costs a few
    // instructions and no write; the bits start as paper.
    for (; x + 16 <= w; x += 16) {
      if (White16(row + x)) continue;
      if (l == w)
        for (l = x; row[l] == kWhite;) ++l;
      for (r = x + 15; row[r] == kWhite;) --r;
      out[x / 8] = EightDots(row + x);
      out[x / 8 + 1] = EightDots(row + x + 8);
      if (white) MakeWhite(white + x, 16);
    }
    for (; x < w; x += 8) {
      uint8_t v = 0xFF;
      for (int i = 0; i < 8 && x + i < w; ++i) {
        const uint32_t p = row[x + i];
        if (p == kWhite) continue;
        l = std::min(l, x + i), r = x + i;
        if (Ink(p)) v &= static_cast<uint8_t>(~(0x80 >> i));
        if (white) white[x + i] = kWhite;
      }
      out[x / 8] = v;
    }
    if (r < 0) continue;
    top = std::min(top, y), bottom = y, left = std::min(left, l), right = std::max(right, r);
  }
  return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QImage NewDots(int w, int h) {
  // Qt's PDF writer keeps a picture one bit deep only when its colours are
  // {black, white} in that order: bit 1 is paper.
  QImage dots(w, h, QImage::Format_Mono);
  dots.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  dots.fill(1);
  return dots;
}

// Alpha does not count, as in Qt's threshold.
QImage Opaque(const QImage& page) {
  if (page.format() == QImage::Format_RGB32) return page;
  QImage rgb = page.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < rgb.height(); ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(rgb.scanLine(y));
    for (int x = 0; x < rgb.width(); ++x) row[x] |= 0xFF000000u;
  }
  return rgb;
}

}  // namespace

QImage OneBitDots(const QImage& page, QRect* inkBox) {
  const QImage rgb = Opaque(page);
  QImage dots = NewDots(rgb.width(), rgb.height());
  const QRect ink = Threshold(rgb, dots, nullptr, 0);
  if (inkBox) *inkBox = ink;
  return dots;
}

QImage TakeOneBitDots(QImage& page) {
  if (page.format() != QImage::Format_RGB32) {
    QImage dots = OneBitDots(page);
    page.fill(Qt::white);
    return dots;
  }
  QImage dots = NewDots(page.width(), page.height());
  const QImage& read = page;  // read without a copy; written through bits() below
  uint32_t* bits = reinterpret_cast<uint32_t*>(page.bits());
  Threshold(read, dots, bits, page.bytesPerLine() / 4);
  return dots;
}

}  // namespace quillo
