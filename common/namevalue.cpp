#include "common/namevalue.h"

#include <algorithm>
#include <cstring>

namespace quillo {

namespace {

// Drops the bytes of out from `from` on that the line format ignores.
void DropFrom(std::string& out, size_t from, std::string_view dropped) {
  // The first dropped byte is searched for with one memchr a dropped byte (one
  // or two): most lines hold only their "\r", at the end.
  size_t first = out.size();
  for (const char d : dropped)
    if (const void* at = std::memchr(out.data() + from, d, first - from))
      first = static_cast<size_t>(static_cast<const char*>(at) - out.data());
  if (first == out.size()) return;
  if (first + 1 == out.size()) return out.pop_back();  // the line's closing CR alone
  // From there compared char by char (a library search per byte costs more).
  out.erase(std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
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
