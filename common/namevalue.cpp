#include "common/namevalue.h"

#include <algorithm>

namespace quillo {

namespace {

// Drops the bytes of out from `from` on that the line format ignores.
void DropFrom(std::string& out, size_t from, std::string_view dropped) {
  // Compared char by char: the dropped bytes are one or two, and a library
  // search per byte costs more than the whole test.
  out.erase(std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
                           [&](char c) {
                             for (const char d : dropped)
                               if (c == d) return true;
                             return false;
                           }),
            out.end());
}

}  // namespace

std::string ReadName(TStream* stream) {
  using namespace std::string_view_literals;
  std::string name;
  for (;;) {
    const size_t from = name.size();
    const int stop = stream->ReadUntil(name, "=\r\n"sv);
    DropFrom(name, from, "\0"sv);
    if (stop < 0 || !name.empty()) break;
  }
  return name;
}

std::string ReadValue(TStream* stream) {
  std::string value;
  AppendValue(stream, value);
  return value;
}

void AppendValue(TStream* stream, std::string& out) {
  using namespace std::string_view_literals;
  const size_t from = out.size();
  stream->ReadUntil(out, "\n"sv);
  DropFrom(out, from, "\r\0"sv);
}

void WriteNameValue(TStream* stream, const std::string& name, const std::string& value) {
  std::string line;
  line.reserve(name.size() + value.size() + 3);
  line.append(name).append(1, '=').append(value).append("\r\n");
  stream->Write(line);
}

}  // namespace quillo
