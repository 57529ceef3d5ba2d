// The installation record: what Setup wrote, with each file's digest, kept as
// "Remova.sha256" beside the uninstall list. Remova removes a file only when
// the record names it and its digest is still the recorded one, so a file of
// the user's (one Setup never wrote, or one changed since) stays.
//
// One line per file: "<SHA-256 in hex> <full path>" with CR LF; the digest
// "*" marks a file the installed program writes itself (its settings file),
// removed whatever it holds. Paths are GBK, as the uninstall list's.
#pragma once

#include <string>
#include <vector>

namespace quillo {

inline constexpr const char* kInstallRecord = "Remova.sha256";
inline constexpr const char* kAnyContents = "*";

struct TRecordLine {
  std::string Digest;
  std::string Path;  // GBK
};

class TInstallRecord {
 public:
  std::vector<TRecordLine> Lines;

  // The recorded digest of a path, or "" when it is not recorded.
  std::string DigestOf(const std::string& gbkPath) const;
  // Adds or replaces the line of a path.
  void Set(const std::string& gbkPath, const std::string& digest);
  void Erase(const std::string& gbkPath);
  // True when the file is recorded and holds what Setup wrote.
  bool Unchanged(const std::string& gbkPath) const;
  // The same for one of the record's lines.
  static bool Unchanged(const TRecordLine& line);

  std::string Text() const;
  static TInstallRecord Parse(const std::string& text);
};

// The record of an installation folder (GBK): its path, reading it (an empty
// record when it is missing or unreadable; a record never trusts its size),
// and adding lines to it (throws TStreamError when it cannot be written).
std::string InstallRecordFile(const std::string& gbkInstallDir);
TInstallRecord ReadInstallRecord(const std::string& gbkInstallDir);
void AddToInstallRecord(const std::string& gbkInstallDir, const std::vector<TRecordLine>& lines);

}  // namespace quillo
