// Locale-free number texts. The process locale (set by Qt from the
// environment) never changes how numbers are written or read here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillo {

// C-style fixed-point text with `decimals` digits after the point ("%.*f"),
// rounded as the C library rounds (correctly rounded binary value); "." always.
// Any double fits. Decimals below 0 count as 0; more than 1074 (beyond which
// every digit of a double is 0) count as 1074.
std::string FormatFixed(double value, int decimals);

// The general floating-point text of stored numbers: the shortest text with at
// most 15 significant digits, no trailing zeros, "." as separator; exponent form
// ("1E-6", "1.5E15", "-2E20") only below 1e-5 or from 1e15 in magnitude.
// Every finite value gives a text that ReadLeadingNumber reads back as a finite
// number whose text is the same. Not-finite values give "INF", "-INF", "NAN",
// which are for display only: they do not read back.
std::string FormatGeneral(double value);

// Leading-integer read (atoi): optional blanks, an optional sign, decimal digits;
// stops at the first other byte. No digits gives 0. Saturates to the 32-bit range.
int32_t ReadLeadingInt(std::string_view text);

// Coordinates and sizes in pixels taken from stored records (label files,
// clipboard texts, cell texts) are clamped once where they are read to a range
// far beyond any paper, and line widths to a range beyond any pen, so that the
// sums and differences later made of a few of them never overflow an int.
constexpr int32_t kMaxStoredCoord = 1000000;
constexpr int32_t kMaxStoredLineWidth = 1000;

// ReadLeadingInt clamped to -kMaxStoredCoord..kMaxStoredCoord.
int32_t ReadStoredCoord(std::string_view text);
// ReadLeadingInt clamped to -kMaxStoredLineWidth..kMaxStoredLineWidth.
int32_t ReadStoredLineWidth(std::string_view text);

// Leading-number read (atof/strtod without hex, inf or nan): optional blanks,
// sign, digits, point, digits, exponent; stops at the first byte that cannot
// continue the number. No number gives 0.
double ReadLeadingNumber(std::string_view text);

// ReadLeadingNumber for stored values: a number beyond the double range
// ("1e400") gives no value, so that the caller treats it as absent.
std::optional<double> ReadFiniteNumber(std::string_view text);

// Integer in plain decimal.
std::string IntToStr(int64_t value);

}  // namespace quillo
