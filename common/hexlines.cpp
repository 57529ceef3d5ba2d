#include "common/hexlines.h"

#include <algorithm>

namespace quillo {

namespace {

constexpr int kHexBytesPerLine = 41;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;  // not a digit: counts as 0
}

}  // namespace

std::string BytesToHexLines(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2 + (bytes.size() / kHexBytesPerLine + 1) * 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
    if ((i + 1) % kHexBytesPerLine == 0) out += "\r\n";
  }
  out += "\r\n";
  return out;
}

std::string ReadHexBytes(TStream* stream, int64_t count) {
  std::string out;
  if (count <= 0) return out;
  // Reserve only for what the stream can still hold.
  const int64_t left = std::max<int64_t>(0, stream->Size() - stream->Position());
  out.reserve(static_cast<size_t>(std::min(count, left / 2)));
  int64_t need = count * 2;  // digits still to read
  int pending = -1;          // first digit of a pair
  while (need > 0) {
    // At most the digits still needed, so nothing after the last one is read.
    const std::string chunk = stream->ReadString(static_cast<size_t>(std::min<int64_t>(need, 1 << 16)));
    if (chunk.empty()) break;
    for (char c : chunk) {
      if (c == '\r' || c == '\n') continue;
      --need;
      if (pending < 0) {
        pending = HexValue(c);
      } else {
        out.push_back(static_cast<char>(pending * 16 + HexValue(c)));
        pending = -1;
      }
    }
  }
  return out;
}

}  // namespace quillo
