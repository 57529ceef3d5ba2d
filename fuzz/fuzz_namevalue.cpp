// The Name=Value codec: the pairs read from the input, written again and read
// back, are the same pairs (a name holds no "=", CR, LF or NUL and is never
// empty; a value holds no CR, LF or NUL).
#include <utility>
#include <vector>

#include "common/namevalue.h"
#include "fuzz/fuzzenv.h"

using namespace quillo;

namespace {

using TPairs = std::vector<std::pair<std::string, std::string>>;

TPairs ReadPairs(const std::string& bytes) {
  TMemoryStream s(bytes);
  TPairs pairs;
  for (;;) {
    std::string name = ReadName(&s);
    if (name.empty()) break;
    std::string value = ReadValue(&s);
    pairs.emplace_back(std::move(name), std::move(value));
  }
  return pairs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TPairs pairs = ReadPairs(fuzz::Bytes(data, size));
  TMemoryStream out;
  for (const auto& [name, value] : pairs) {
    fuzz::Require(name.find_first_of(std::string("=\r\n\0", 4)) == std::string::npos, "a name holds no separator");
    fuzz::Require(value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos, "a value holds no line end");
    WriteNameValue(&out, name, value);
  }
  fuzz::Require(ReadPairs(out.Bytes()) == pairs, "written pairs read back the same");
  return 0;
}
