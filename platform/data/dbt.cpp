#include "platform/data/dbt.h"

#include <algorithm>

#include "platform/base/text.h"

namespace quillo {

namespace {

constexpr uint32_t kHeaderBlockSize = 512;  // the header block, in both formats
constexpr size_t kMaxMemo = size_t{1} << 30;  // the largest memo written

uint32_t Le32(const std::string& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void PutLe32(std::string& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + static_cast<size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

void PutLe16(std::string& b, size_t at, uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// The block that follows the file's last byte.
uint64_t EndBlock(const TDbtMemo& m) { return (m.bytes.size() + m.blockSize - 1) / m.blockSize; }

}  // namespace

bool DbtParse(std::string bytes, bool dbase4, TDbtMemo& out) {
  if (dbase4 && bytes.size() < 22) return false;
  out.dbase4 = dbase4;
  out.blockSize = 512;
  if (dbase4) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const uint32_t size = static_cast<uint32_t>(p[20] | (p[21] << 8));
    // Block sizes are multiples of 512 in dBASE IV; anything else reads as 512.
    if (size >= 512 && size <= 32768 && size % 512 == 0) out.blockSize = size;
  }
  out.bytes = std::move(bytes);
  return true;
}

TDbtMemo DbtNew(bool dbase4) {
  TDbtMemo m;
  m.dbase4 = dbase4;
  m.blockSize = 512;
  m.bytes.assign(kHeaderBlockSize, '\0');
  PutLe32(m.bytes, 0, 1);  // the next free block
  if (dbase4) {
    m.bytes[16] = 0x00;
    m.bytes[17] = 0x00;
    m.bytes[18] = 0x02;
    m.bytes[19] = 0x01;
    PutLe16(m.bytes, 20, m.blockSize);
  }
  return m;
}

bool DbtRead(const TDbtMemo& m, uint64_t block, std::string& out) {
  out.clear();
  if (block == 0 || m.blockSize == 0) return false;
  if (block > m.bytes.size() / m.blockSize) return false;
  const size_t start = static_cast<size_t>(block) * m.blockSize;
  if (start >= m.bytes.size()) return false;
  const size_t room = m.bytes.size() - start;
  // A block header, even one cut short by the file's end (which the file
  // growing must not turn into text of another kind).
  if (m.dbase4 && room >= 4 && static_cast<unsigned char>(m.bytes[start]) == 0xFF &&
      static_cast<unsigned char>(m.bytes[start + 1]) == 0xFF && m.bytes[start + 2] == 0x08 &&
      m.bytes[start + 3] == 0x00) {
    const uint32_t length = Le32(m.bytes, start + 4);
    if (room < 8 || length < 8 || length - 8 > room - 8) return false;
    out = m.bytes.substr(start + 8, length - 8);
    return true;
  }
  // dBASE III (and dBASE IV memos written without a block header): up to the end mark.
  const size_t end = m.bytes.find('\x1A', start);
  out = m.bytes.substr(start, (end == std::string::npos ? m.bytes.size() : end) - start);
  return true;
}

bool DbtAppend(TDbtMemo& m, const std::string& data, uint32_t& block, std::string& error) {
  if (data.size() > kMaxMemo) {
    error = G("备注太长，不能保存");
    return false;
  }
  if (!m.dbase4 && data.find('\x1A') != std::string::npos) {
    error = G("dBASE III 备注不能保存含有 1A 字节的数据");
    return false;
  }
  if (m.bytes.size() < kHeaderBlockSize) m.bytes.resize(kHeaderBlockSize, '\0');
  uint64_t at = std::max<uint64_t>(EndBlock(m), 1);
  // A memo that runs to the end of the file without its end mark must not
  // run on into the new one: the bytes up to the new memo are end marks,
  // and a whole block of them when the last block holds none.
  if (at * m.blockSize == m.bytes.size() && m.bytes.size() > kHeaderBlockSize &&
      m.bytes.find('\x1A', m.bytes.size() - m.blockSize) == std::string::npos)
    ++at;
  std::string memo;
  if (m.dbase4) {
    memo = std::string("\xFF\xFF\x08\x00", 4) + std::string(4, '\0') + data;
    PutLe32(memo, 4, static_cast<uint32_t>(data.size() + 8));
  } else {
    memo = data + "\x1A\x1A";
  }
  const uint64_t blocks = (memo.size() + m.blockSize - 1) / m.blockSize;
  if (at + blocks > UINT32_MAX) {
    error = G("备注文件太大，不能保存");
    return false;
  }
  memo.resize(static_cast<size_t>(blocks * m.blockSize), '\0');
  m.bytes.resize(static_cast<size_t>(at * m.blockSize), '\x1A');
  m.bytes += memo;
  PutLe32(m.bytes, 0, static_cast<uint32_t>(at + blocks));
  block = static_cast<uint32_t>(at);
  return true;
}

}  // namespace quillo
