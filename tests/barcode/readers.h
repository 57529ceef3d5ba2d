// Shared by the tests whose judges are outside readers: a symbol drawn on a
// white bitmap with a quiet zone and ZXing-C++'s reading of a grey picture;
// zint's element sequence for the same data (zintruns.h).
#pragma once

#include "barhelpers.h"
#include "zintruns.h"
#include "platform/draw/qtcanvas.h"

#include <ZXing/ReadBarcode.h>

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

}  // namespace bartest
