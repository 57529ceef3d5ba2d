// GBK text helpers. Every stored text is a std::string of GBK bytes; these are
// the one place where it meets Unicode (UTF-8), and the GBK-aware byte walks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillo {

// GBK bytes to UTF-8. A byte sequence that is not GBK becomes U+FFFD.
std::string GbkToUtf8(std::string_view gbk);
// UTF-8 to GBK bytes. A character GBK cannot hold becomes "?".
std::string Utf8ToGbk(std::string_view utf8);
// True when every byte is 7-bit ASCII: the same text in GBK and UTF-8.
bool IsAscii(std::string_view text);

// True when byte is the lead byte of a GBK double-byte character (0x81-0xFE).
inline bool IsGbkLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
// Length in bytes of the character starting at text[i]: 2 for a lead byte
// followed by another byte, else 1 (a lone lead byte at the end is one character).
inline size_t GbkCharLen(std::string_view text, size_t i) {
  return (i + 1 < text.size() && IsGbkLead(static_cast<unsigned char>(text[i]))) ? 2 : 1;
}
// Number of characters (double-byte characters count once).
size_t GbkCharCount(std::string_view text);

// Upper-cases ASCII letters only; trail bytes of double-byte characters
// (which may be 0x61-0x7A) are left as they are.
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);
// Case-insensitive comparison of ASCII letters (GBK bytes compare exactly).
bool SameTextAscii(std::string_view a, std::string_view b);

// Calls fn(start, length) for each character of a GBK text, left to right.
template <class Fn>
void ForEachGbkChar(std::string_view text, Fn&& fn) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = GbkCharLen(text, i);
    fn(i, n);
    i += n;
  }
}

// Shorthand for GBK literals written in UTF-8 source: G("宋体").
inline std::string G(std::string_view utf8) { return Utf8ToGbk(utf8); }

}  // namespace quillo
