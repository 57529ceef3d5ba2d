#include "common/namevalue.h"

namespace quillo {

std::string ReadName(TStream* stream) {
  std::string name;
  char c;
  while (stream->Read(&c, 1) == 1) {
    if (c == '=' || c == '\r' || c == '\n') {
      if (name.empty()) continue;
      break;
    }
    if (c != '\0') name.push_back(c);
  }
  return name;
}

std::string ReadValue(TStream* stream) {
  std::string value;
  char c;
  while (stream->Read(&c, 1) == 1 && c != '\n') {
    if (c != '\r' && c != '\0') value.push_back(c);
  }
  return value;
}

void WriteNameValue(TStream* stream, const std::string& name, const std::string& value) {
  std::string line;
  line.reserve(name.size() + value.size() + 3);
  line.append(name).append(1, '=').append(value).append("\r\n");
  stream->Write(line);
}

}  // namespace quillo
