// Paradox blob files (.MB), held whole in memory. A blob field of a record
// holds a leader (the blob's first bytes) and a 10-byte pointer: the offset
// into the blob file (a 4096-byte block, and in its low byte the entry of a
// block that holds several blobs, 0xFF for a block of one), the length and a
// modification number. Blobs that fit the leader are not in the file. Offsets
// and lengths are checked against the file, never trusted.
#pragma once

#include <cstdint>
#include <string>

namespace quillo {

// A new blob file: its header block.
std::string PxBlobNew();
// The blob a field's bytes (leader and pointer) name; false for NULL and for
// a pointer outside the file.
bool PxBlobRead(const std::string& file, const std::string& field, std::string& out);
// The bytes a field keeps in a table written anew: its own when its blob
// reads from file (or it is NULL), else a NULL field. A pointer that names
// nothing (a blob file restored from an older copy, or cut short) could
// name a blob appended later, or bytes the file grows over.
std::string PxBlobKept(const std::string& file, const std::string& field);
// The same, given whether PxBlobRead read the field from the file.
std::string PxBlobKept(const std::string& field, bool read);
// The field bytes (fieldLength: leader and pointer) for data, appending a
// block to file unless data fits the leader. Every field that read before
// reads the same after.
std::string PxBlobWrite(std::string& file, const std::string& data, int fieldLength);

}  // namespace quillo
