// Regular files opened for reading as stdio files, for readers that peek at a
// header before a library opens the file (platform/base/stream.h reads whole
// files and streams the same way).
#pragma once

#include <cstdio>
#include <string>

namespace quillo {

// Opens a regular file for reading as LoadFile does ("rb"): without waiting,
// judged on the opened file; nullptr, errno set, for a missing file, a folder,
// a FIFO, a device or a socket.
std::FILE* OpenRegularFile(const std::string& path);

}  // namespace quillo
