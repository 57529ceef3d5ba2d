/*
 * Reads and writes Paradox blobs, which are split between a field in the record and a blob file
 * held whole in a string. A field is a leader with the first bytes of the data, then 10 bytes: a
 * 4-byte offset, a 4-byte length and a 2-byte modification number. Data that fits the leader stays
 * there; longer data goes into a block of the file. Writing appends blocks and leaves old ones
 * alone, so the caller must save both the file and the returned field.
 */
#include "platform/data/pxblob.h"

#include <algorithm>

namespace quillo {

namespace {

constexpr size_t kBlock = 4096;

// Little-endian: bytes 34 12 read as 0x1234. The caller checks that the range lies inside b.
uint32_t Le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(k)]);
  return v;
}

void PutLe(std::string& b, size_t at, uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) b[at + static_cast<size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

}  // namespace

std::string PxBlobNew() {
  std::string h(kBlock, '\0');
  PutLe(h, 1, 1, 2);  // one 4096-byte block
  return h;
}

bool PxBlobRead(const std::string& file, const std::string& field, std::string& out) {
  out.clear();
  if (field.size() < 10) return false;
  const size_t leader = field.size() - 10;
  const uint32_t offset = Le(field, leader, 4), length = Le(field, leader + 4, 4);
  // NULL also returns false; PxBlobKept tells it from a failed read by the length.
  if (length == 0) return false;
  if (length <= leader) {
    out = field.substr(0, length);
    return true;
  }
  // The low byte is an index and the rest the block's position: 0x10FF is block 0x1000, index
  // 0xFF. Block 0 is the file header.
  const size_t block = offset & ~uint32_t{0xFF}, index = offset & 0xFF;
  if (block == 0 || block % kBlock != 0 || block + kBlock > file.size()) return false;
  const unsigned char type = static_cast<unsigned char>(file[block]);
  if (index == 0xFF) {
    // A block of one blob: type 2, its 4096-byte blocks, length, modification number, data.
    if (type != 2) return false;
    const uint32_t stored = Le(file, block + 3, 4);
    if (stored != length || length > file.size() - block - 9) return false;
    out = file.substr(block + 9, length);
    return true;
  }
  // A block of several: type 3, then 64 entries of 5 bytes from byte 12:
  // data offset and length in 16-byte units, modification number, length mod 16.
  if (type != 3 || index >= 64) return false;
  const size_t entry = block + 12 + index * 5;
  const size_t start = block + static_cast<size_t>(static_cast<unsigned char>(file[entry])) * 16;
  const size_t units = static_cast<unsigned char>(file[entry + 1]);
  const size_t lastBytes = static_cast<unsigned char>(file[entry + 4]);
  if (units == 0) return false;
  // 3 units with 5 bytes in the last make 37; a remainder of 0 means the last unit is full.
  const size_t size = (units - 1) * 16 + (lastBytes == 0 ? 16 : lastBytes);
  if (size != length || start < block + 12 + 64 * 5 || start + size > block + kBlock) return false;
  out = file.substr(start, size);
  return true;
}

std::string PxBlobKept(const std::string& file, const std::string& field) {
  std::string data;
  return PxBlobKept(field, PxBlobRead(file, field, data));
}

std::string PxBlobKept(const std::string& field, bool read) {
  // A field whose data could not be read is zeroed to NULL, so it no longer points into the file.
  if (read || field.size() < 10 || Le(field, field.size() - 6, 4) == 0) return field;
  return std::string(field.size(), '\0');
}

std::string PxBlobWrite(std::string& file, const std::string& data, int fieldLength) {
  const size_t leader = static_cast<size_t>(std::max(fieldLength - 10, 0));
  std::string field(leader + 10, '\0');
  if (data.empty()) return field;  // NULL
  std::copy_n(data.begin(), std::min(leader, data.size()), field.begin());
  PutLe(field, leader + 4, static_cast<uint32_t>(data.size()), 4);
  PutLe(field, leader + 8, 1, 2);
  if (data.size() <= leader) return field;
  if (file.size() < kBlock) file = PxBlobNew();
  // Padded to a whole block, since PxBlobRead accepts only positions that are multiples of 4096.
  file.resize((file.size() + kBlock - 1) / kBlock * kBlock, '\0');
  const size_t block = file.size();
  // 9 header bytes count too: 4087 bytes fill one block, 4088 need two.
  const size_t blocks = (9 + data.size() + kBlock - 1) / kBlock;
  std::string b(blocks * kBlock, '\0');
  b[0] = 2;
  PutLe(b, 1, static_cast<uint32_t>(blocks), 2);
  PutLe(b, 3, static_cast<uint32_t>(data.size()), 4);
  PutLe(b, 7, 1, 2);
  std::copy(data.begin(), data.end(), b.begin() + 9);
  file += b;
  PutLe(field, leader, static_cast<uint32_t>(block | 0xFF), 4);
  return field;
}

}  // namespace quillo
