// Shared by the tests whose judges are outside readers: a symbol drawn on a
// white bitmap with a quiet zone, ZXing-C++'s reading of a grey picture and
// zint's element sequence for the same data.
#pragma once

#include "barhelpers.h"
#include "platform/draw/qtcanvas.h"

#include <ZXing/ReadBarcode.h>
#include <zint.h>

#include <QImage>
#include <algorithm>
#include <string>
#include <vector>

namespace bartest {

// The symbol drawn by DrawTo at dpi on a white bitmap with a quiet zone of
// quietMm all round, in grey.
inline QImage DrawGray(TCodeBase& code, int dpi, double quietMm) {
  int right = 0, bottom = 0;
  for (const auto& op : Record(code, dpi, quietMm, quietMm)) {
    right = std::max(right, op.Rect.Right);
    bottom = std::max(bottom, op.Rect.Bottom);
  }
  const int margin = TCodeBase::MmToDevX(quietMm, dpi);
  quillo::TBitmap bitmap(right + margin, bottom + margin);
  quillo::TCanvas canvas(dpi);
  canvas.Bind(&bitmap.Target());
  code.DrawTo(&canvas, dpi, dpi, quietMm, quietMm);
  canvas.Unbind();
  return quillo::ImageOf(bitmap).convertToFormat(QImage::Format_Grayscale8);
}

// What ZXing reads in a grey picture, looking for one format.
inline ZXing::Result ZxingRead(const QImage& gray, ZXing::BarcodeFormat format) {
  ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                        static_cast<int>(gray.bytesPerLine()));
  ZXing::DecodeHints hints;
  hints.setFormats(format);
  hints.setTryDownscale(false);  // the Debian 1.4 build aborts in its downscaled retry
  hints.setReturnCodabarStartEnd(true);
  return ZXing::ReadBarcode(view, hints);
}

// Element widths in modules of zint's first row, from the first bar to the last.
inline std::vector<int> ZintRuns(int symbology, const std::string& data, int inputMode = DATA_MODE) {
  zint_symbol* s = ZBarcode_Create();
  s->symbology = symbology;
  s->input_mode = inputMode;
  const int rc = ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(data.data()),
                                 static_cast<int>(data.size()));
  std::vector<int> runs;
  if (rc < ZINT_ERROR) {
    auto bit = [&](int x) { return (s->encoded_data[0][x >> 3] >> (x & 7)) & 1; };
    int first = 0, last = s->width - 1;
    while (first < s->width && !bit(first)) ++first;
    while (last >= first && !bit(last)) --last;
    for (int x = first; x <= last;) {
      int n = 0;
      const int v = bit(x);
      while (x <= last && bit(x) == v) ++x, ++n;
      runs.push_back(n);
    }
  }
  ZBarcode_Delete(s);
  return runs;
}

}  // namespace bartest
