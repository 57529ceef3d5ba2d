#include "platform/base/text.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace quillo {
namespace {

// An iconv handle kept for the life of its thread: opening one costs far more
// than a short conversion.
class TIconv {
 public:
  TIconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~TIconv() {
    if (Valid()) iconv_close(cd_);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return cd_; }

 private:
  iconv_t cd_;
};

enum class TDirection { GbkToUtf8, Utf8ToGbk };

// The handle of this thread for a direction, in its initial shift state.
iconv_t Handle(TDirection d) {
  thread_local TIconv toUtf8("UTF-8", "GBK");
  thread_local TIconv toGbk("GBK", "UTF-8");
  TIconv& h = d == TDirection::GbkToUtf8 ? toUtf8 : toGbk;
  if (!h.Valid()) throw std::runtime_error("iconv cannot convert text");
  iconv(h.Get(), nullptr, nullptr, nullptr, nullptr);
  return h.Get();
}

// One iconv conversion; bad input is replaced rather than reported, since
// display and file names must never fail on a stray byte.
std::string Convert(TDirection direction, std::string_view in, std::string_view bad,
                    size_t badInputStep) {
  iconv_t cd = Handle(direction);
  std::string out;
  out.reserve(in.size() * 2);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buf[4096];
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf, dst - buf);
    if (rc == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (truncated sequence): replace and skip.
      out.append(bad);
      size_t step = badInputStep;
      if (badInputStep == 0) {  // UTF-8: skip the whole bad character
        step = 1;
        while (step < srcLeft && (static_cast<unsigned char>(src[step]) & 0xC0) == 0x80) ++step;
      }
      step = std::min(step, srcLeft);
      src += step;
      srcLeft -= step;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

}  // namespace

bool IsAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// ASCII is the same bytes in GBK and UTF-8: such texts (codes, numbers, names)
// pass without a conversion.
std::string GbkToUtf8(std::string_view gbk) {
  if (IsAscii(gbk)) return std::string(gbk);
  // GBK, never GB18030: GB18030's four-byte forms would swallow digit bytes.
  return Convert(TDirection::GbkToUtf8, gbk, "\xEF\xBF\xBD", 1);
}

std::string Utf8ToGbk(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return Convert(TDirection::Utf8ToGbk, utf8, "?", 0);
}

size_t GbkCharCount(std::string_view text) {
  size_t n = 0;
  ForEachGbkChar(text, [&](size_t, size_t) { ++n; });
  return n;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  ForEachGbkChar(out, [&](size_t i, size_t len) {
    if (len == 1 && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
  });
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  ForEachGbkChar(out, [&](size_t i, size_t len) {
    if (len == 1 && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  });
  return out;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a == b || UpperAscii(a) == UpperAscii(b);
}

}  // namespace quillo
