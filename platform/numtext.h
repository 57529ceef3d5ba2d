// Locale-free number texts. The process locale (set by Qt from the
// environment) never changes how numbers are written or read here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillo {

// C-style fixed-point text with `decimals` digits after the point ("%.*f"),
// rounded as the C library rounds (correctly rounded binary value); "." always.
// Any double fits. Decimals below 0 count as 0; more than 1074 (beyond which
// every digit of a double is 0) count as 1074.
std::string FormatFixed(double value, int decimals);

// The class library's general floating-point text: the shortest text with at
// most 15 significant digits, no trailing zeros, "." as separator; exponent form
// ("1E-6", "1.5E15", "-2E20") only below 1e-5 or from 1e15 in magnitude.
std::string FormatGeneral(double value);

// Leading-integer read (atoi): optional blanks, an optional sign, decimal digits;
// stops at the first other byte. No digits gives 0. Saturates to the 32-bit range.
int32_t ReadLeadingInt(std::string_view text);

// Leading-number read (atof/strtod without hex, inf or nan): optional blanks,
// sign, digits, point, digits, exponent; stops at the first byte that cannot
// continue the number. No number gives 0.
double ReadLeadingNumber(std::string_view text);

// Integer in plain decimal.
std::string IntToStr(int64_t value);

}  // namespace quillo
