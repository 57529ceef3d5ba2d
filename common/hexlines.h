// Picture bytes as hexadecimal text lines, the form picture objects and cells
// use where their bytes travel inside a text block (the clipboard, a sheet).
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/stream.h"

namespace quillo {

// Two lowercase hexadecimal digits per byte, CR LF after every 41st byte and
// after the last one.
std::string BytesToHexLines(const std::string& bytes);
// Reads count bytes written as hexadecimal digits, skipping CR and LF wherever
// they stand; stops at the end of the stream (fewer bytes then). A pair that
// is no hexadecimal number gives its digits' values where they are digits
// and 0 elsewhere. Never reads past the last digit it needs.
std::string ReadHexBytes(TStream* stream, int64_t count);

}  // namespace quillo
