// Series numbering: advancing the trailing number of a text.
#pragma once

#include <string>

namespace quillo {

// The text with its trailing run of ASCII digits advanced by step, leading
// zeros kept ("NO.0009" + 1 gives "NO.0010", "99" + 1 gives "100"); a text
// without trailing digits gets the step appended. Only the last 15 digits of a
// longer run are counted. When maxLen > 0 the result is cut to maxLen bytes.
// A step of 0 or less leaves the text as it is (still cut to maxLen).
std::string IncSerialText(const std::string& text, int step, int maxLen);

}  // namespace quillo
