// The Name=Value line format of every stored text: name "=" value CR LF.
// The reader never reads past the LF that ends a value, because raw bytes (a
// picture's data) may follow a line.
#pragma once

#include "platform/base/stream.h"

#include <string>

namespace quillo {

// The next name; the "=", CR or LF that ended it is consumed. Separators before
// the first name byte are skipped; NUL bytes are dropped. Empty at the end of the data.
std::string ReadName(TStream* stream);
// The rest of the line up to and including LF, returned without the LF and
// without any CR or NUL byte.
std::string ReadValue(TStream* stream);
// The same value appended to out, without a string of its own.
void AppendValue(TStream* stream, std::string& out);
// Appends name "=" value CR LF in one write.
void WriteNameValue(TStream* stream, const std::string& name, const std::string& value);

}  // namespace quillo
