// Paradox blob files (.MB): the input's first byte gives a blob field's
// length (10 to 265 bytes), the bytes after it that field (leader and
// pointer), the rest the blob file. The field is read against the file; a
// blob appended to the file reads back through its new field as written,
// and the field as a table keeps it reads after the append as before (a
// field naming nothing never comes to name the new blob).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/data/pxblob.h"

using namespace quillo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t fieldLength = 10 + data[0];
  if (size < 1 + fieldLength) return 0;
  const std::string field(reinterpret_cast<const char*>(data + 1), fieldLength);
  std::string file(reinterpret_cast<const char*>(data + 1 + fieldLength), size - 1 - fieldLength);
  std::string out;
  const bool read = PxBlobRead(file, field, out);
  if (read && out.size() > file.size() + field.size()) std::abort();
  const std::string kept = PxBlobKept(file, field);
  std::string keptBefore, keptAfter;
  const bool keptRead = PxBlobRead(file, kept, keptBefore);
  if (keptRead != read || (read && keptBefore != out)) std::abort();
  const std::string blob(fieldLength * 3, 'b');
  const std::string written = PxBlobWrite(file, blob, static_cast<int>(fieldLength));
  if (!PxBlobRead(file, written, out) || out != blob) std::abort();
  if (PxBlobRead(file, kept, keptAfter) != keptRead || keptAfter != keptBefore) std::abort();
  return 0;
}
