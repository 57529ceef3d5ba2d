// Writing installer archives (.pak) when the installation medium is made.
//
// The writer carries only what the installer's reader (Pak.h) gives back as
// it was: a regular, non-empty file of less than 2 GiB under a name of 1 to
// 119 GBK bytes that the reader keeps below the target folder (not absolute,
// no "." or ".." component, no empty component, no NUL). Anything else is
// refused before a byte is written: folders, empty files (a 0 size ends an
// archive), names that are too long or that GBK cannot hold, names given twice,
// the digest list's name. The archive starts with the digest list of its
// entries (Pakcheck.h); a file that changes while it is packed is refused.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillo {

// An archive that cannot be written as asked; what() names the entry and why.
class EPakWrite : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TPakSource {
  std::string Name;  // the entry's name in the archive (GBK)
  std::string Path;  // the file it carries (UTF-8)
};

// Why an entry of this name and size cannot be carried, or "" when it can.
std::string PakNameRefusal(const std::string& gbkName);
std::string PakSizeRefusal(int64_t size);

// Writes the archive (UTF-8 path) with the entries in order, atomically: on a
// refusal or a failure EPakWrite is raised and no archive is left behind.
void WritePak(const std::string& utf8Archive, const std::vector<TPakSource>& entries);

}  // namespace quillo
