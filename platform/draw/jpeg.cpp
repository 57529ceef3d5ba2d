#include "platform/draw/jpeg.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QImage>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "platform/draw/picturebounds.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return; ours
// jumps back to the decoder. Warnings that mean the data is damaged (cut off,
// bad entropy codes, broken markers) are treated as errors too, so a damaged
// picture is refused rather than shown half grey.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void OnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      OnError(cinfo);
      break;
    default:
      break;  // harmless (extraneous bytes between markers, unknown JFIF version ...)
  }
}

void OnOutput(j_common_ptr) {}  // nothing is printed

// Working memory allowed to the decompressor (progressive pictures keep all
// their coefficients); beyond it decoding fails instead of exhausting memory.
constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;

struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes per pixel, rows top to bottom
};

// Converts one output row to RGB triples.
void AppendRow(const uint8_t* in, int width, int components, bool invertedCmyk, uint8_t* out) {
  for (int x = 0; x < width; ++x) {
    uint8_t r, g, b;
    if (components == 1) {
      r = g = b = in[x];
    } else if (components == 3) {
      r = in[3 * x], g = in[3 * x + 1], b = in[3 * x + 2];
    } else {
      // Adobe writes CMYK inverted (0 = full ink); plain CMYK is not.
      int c = in[4 * x], m = in[4 * x + 1], y = in[4 * x + 2], k = in[4 * x + 3];
      if (!invertedCmyk) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      r = static_cast<uint8_t>(c * k / 255);
      g = static_cast<uint8_t>(m * k / 255);
      b = static_cast<uint8_t>(y * k / 255);
    }
    out[3 * x] = r, out[3 * x + 1] = g, out[3 * x + 2] = b;
  }
}

// The libjpeg part. Nothing with a destructor lives in this frame across the
// setjmp, so the jump back from an error skips no C++ clean-up; the pixel
// buffer belongs to the caller.
bool RunDecoder(const unsigned char* data, size_t size, Decoded* out) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  std::memset(&cinfo, 0, sizeof cinfo);
  std::memset(&err, 0, sizeof err);
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  err.pub.output_message = OnOutput;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
      !AdmitPicture(cinfo.image_width, cinfo.image_height, size)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: cinfo.out_color_space = JCS_GRAYSCALE; break;
    case JCS_RGB:
    case JCS_YCbCr: cinfo.out_color_space = JCS_RGB; break;
    case JCS_CMYK:
    case JCS_YCCK: cinfo.out_color_space = JCS_CMYK; break;
    default:
      jpeg_destroy_decompress(&cinfo);
      return false;
  }
  jpeg_start_decompress(&cinfo);
  const int width = static_cast<int>(cinfo.output_width);
  const int height = static_cast<int>(cinfo.output_height);
  const int components = cinfo.output_components;
  const bool inverted = cinfo.saw_Adobe_marker;
  if ((components != 1 && components != 3 && components != 4) || width <= 0 || height <= 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * static_cast<JDIMENSION>(components), 1);
  out->width = width;
  out->height = height;
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  while (cinfo.output_scanline < cinfo.output_height) {
    if (jpeg_read_scanlines(&cinfo, row, 1) != 1) {
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
    // The buffer grows with the rows actually decoded, so a header that claims
    // a huge picture over a few bytes of data never takes its full size.
    const size_t at = out->rgb.size();
    try {
      out->rgb.resize(at + rowBytes);
    } catch (...) {
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
    AppendRow(row[0], width, components, inverted, out->rgb.data() + at);
  }
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool DecodeJpeg(std::string_view bytes, TBitmap& out) {
  if (bytes.empty()) return false;
  // A picture whose data is complete but lacks the end marker is accepted: the
  // marker is supplied, so running out of data means real truncation, which the
  // decoder then reports as data cut short by a marker.
  std::string withEnd;
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[bytes.size() - 2]) != 0xFF ||
      static_cast<unsigned char>(bytes[bytes.size() - 1]) != 0xD9) {
    withEnd.reserve(bytes.size() + 2);
    withEnd.append(bytes);
    withEnd.append("\xFF\xD9", 2);
    bytes = withEnd;
  }
  Decoded decoded;
  if (!RunDecoder(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &decoded))
    return false;
  TBitmap bitmap;
  bitmap.SetSize(decoded.width, decoded.height);
  if (bitmap.Width() != decoded.width || bitmap.Height() != decoded.height) return false;
  const uint8_t* p = decoded.rgb.data();
  QImage& image = ImageOf(bitmap);
  if (image.format() == QImage::Format_RGB32) {
    for (int y = 0; y < decoded.height; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < decoded.width; ++x, p += 3) line[x] = qRgb(p[0], p[1], p[2]);
    }
  } else {
    for (int y = 0; y < decoded.height; ++y)
      for (int x = 0; x < decoded.width; ++x, p += 3) bitmap.SetPixel(x, y, RGBColor(p[0], p[1], p[2]));
  }
  out = std::move(bitmap);
  return true;
}

bool JpegToBmpBytes(std::string_view jpeg, std::string& bmp) {
  TBitmap bitmap;
  if (!DecodeJpeg(jpeg, bitmap)) return false;
  bmp = bitmap.SaveToBmpBytes();
  return !bmp.empty();
}

bool HasJpegExtension(std::string_view path) {
  // The extension starts at the last point after the last folder separator.
  size_t dot = std::string_view::npos;
  ForEachGbkChar(path, [&](size_t i, size_t n) {
    if (n != 1) return;
    if (path[i] == '/' || path[i] == '\\' || path[i] == ':') dot = std::string_view::npos;
    else if (path[i] == '.') dot = i;
  });
  if (dot == std::string_view::npos) return false;
  const std::string ext = UpperAscii(path.substr(dot));
  return ext == ".JPG" || ext == ".JPEG";
}

}  // namespace quillo
