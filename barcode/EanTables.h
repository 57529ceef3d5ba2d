// Number sets, parity tables and the modulo-10 check digit shared by the
// EAN and UPC classes (the GS1 EAN/UPC symbology).
#pragma once

#include <array>
#include <string>

namespace quillo::ean {

// One text per digit, one character per module: "1" bar, "0" space.
inline constexpr std::array<const char*, 10> kSetA = {
    "0001101", "0011001", "0010011", "0111101", "0100011",
    "0110001", "0101111", "0111011", "0110111", "0001011"};
inline constexpr std::array<const char*, 10> kSetB = {
    "0100111", "0110011", "0011011", "0100001", "0011101",
    "0111001", "0000101", "0010001", "0001001", "0010111"};
inline constexpr std::array<const char*, 10> kSetC = {
    "1110010", "1100110", "1101100", "1000010", "1011100",
    "1001110", "1010000", "1000100", "1001000", "1110100"};
// EAN-13: number sets of the six left-hand digits, by the leading digit.
inline constexpr std::array<const char*, 10> kEan13Parity = {
    "AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
    "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
// UPC-E, number system 0: number sets of the six digits, by the check digit.
inline constexpr std::array<const char*, 10> kUpcEParity = {
    "BBBAAA", "BBABAA", "BBAABA", "BBAAAB", "BABBAA",
    "BAABBA", "BAAABB", "BABABA", "BABAAB", "BAABAB"};

// Value of the digit at position i (0-based); 0 for a non-digit or past the end.
inline int DigitAt(const std::string& code, size_t i) {
  if (i >= code.size() || code[i] < '0' || code[i] > '9') return 0;
  return code[i] - '0';
}

// The character at position i as a caption, empty past the end.
inline std::string CharAt(const std::string& code, size_t i) {
  return i < code.size() ? code.substr(i, 1) : std::string();
}

inline bool AllDigits(const std::string& text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// GS1 modulo-10 check digit of any number of digits, weight 3 on the rightmost.
inline std::string Mod10CheckDigit(const std::string& digits) {
  int odd = 0, even = 0;
  const size_t n = digits.size();
  for (size_t k = 0; k < n; ++k) {
    const int d = DigitAt(digits, n - 1 - k);
    if (k % 2 == 0)
      odd += d;
    else
      even += d;
  }
  const int b = (odd * 3 + even) % 10;
  return std::string(1, static_cast<char>('0' + (10 - b) % 10));
}

}  // namespace quillo::ean
