// dBASE memo files (.dbt): the input is a memo file, read as dBASE III and
// as dBASE IV. Every block a memo field could name (the first ones, and the
// numbers the file's own bytes spell) is read; a memo appended is read back
// as written, at a block past every byte the file held, and every block
// that read before reads the same after.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/dbt.h"

using namespace quillo;

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (bool dbase4 : {false, true}) {
    TDbtMemo memo;
    if (!DbtParse(bytes, dbase4, memo)) continue;
    std::string out;
    std::vector<std::pair<uint64_t, std::string>> read;  // the blocks that read, and what
    auto Try = [&](uint64_t block) {
      if (!DbtRead(memo, block, out)) return;
      Check(out.size() <= memo.bytes.size());
      read.emplace_back(block, out);
    };
    for (uint64_t block = 0; block < 64; ++block) Try(block);
    for (size_t at = 0; at + 4 <= size && at < 4096; at += 4) Try(Le32(data + at));
    const size_t before = memo.bytes.size();
    const std::string value = dbase4 ? std::string("pic\0\x1A\xFF", 6) : std::string("memo text");
    uint32_t block = 0;
    std::string error;
    if (DbtAppend(memo, value, block, error)) {
      Check(static_cast<uint64_t>(block) * memo.blockSize >= before);
      Check(DbtRead(memo, block, out) && out == value);
      for (const auto& [at, before] : read) Check(DbtRead(memo, at, out) && out == before);
    }
  }
  return 0;
}
