// Checking an installation medium before anything is written.
//
// An archive made by quillo_pak carries a digest list as its first entry: the
// text "QUILLO-PAK-DIGESTS 1" on its first line, then one line per other
// entry, "<SHA-256 in hex> <name>" (the name in GBK). An archive without such
// an entry (as older media were made) is checked for its form only.
//
// The form: every header is whole, every name is NUL-ended and names a file
// directly in the target folder, every size lies inside the file, the archive
// ends exactly at a header (or at an end entry with nothing after it), no name
// comes twice. With a digest list, the entries are exactly the listed ones
// and each one's data has its listed digest. Problems are worded in Chinese
// (GBK) for the installer's message.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillo {

class TStream;

inline constexpr const char* kDigestListName = "pak.sha256";
inline constexpr const char* kDigestListMagic = "QUILLO-PAK-DIGESTS 1\n";

// The digest list's text for (GBK name, digest) pairs, in order.
std::string DigestListText(const std::vector<std::pair<std::string, std::string>>& digests);
// Reads a digest list; false when the text is not one.
bool ParseDigestList(const std::string& text, std::map<std::string, std::string>& digests);

// One file carried by an archive: where its data lies in the archive's file.
struct TPakItem {
  std::string Name;  // GBK, as in the header
  int64_t Offset = 0;
  int32_t Size = 0;
  std::string Digest;
};

struct TPakContents {
  std::vector<TPakItem> Items;  // the digest list itself is not among them
  bool HasDigestList = false;
};

// Checks the archive that occupies bytes [begin, begin + length) of stream.
// Returns "" when it is sound, else the problem (GBK). progress, when given,
// is told the bytes read so far.
class TPakProgress {
 public:
  virtual ~TPakProgress() = default;
  virtual void Read(int64_t done, int64_t total) = 0;
};
std::string CheckPak(TStream& stream, int64_t begin, int64_t length, TPakContents& contents,
                     TPakProgress* progress = nullptr);

// The medium's main archive and the two archives it may carry.
struct TMedium {
  std::string Path;  // UTF-8
  TPakContents Main;
  int System = -1;  // the index of WinSys.pak in Main.Items, or -1
  int Engine = -1;  // the index of BDE.pak in Main.Items, or -1
  TPakContents SystemContents, EngineContents;
};

// Checks the whole medium: the main archive, the programs it must carry
// (Quillo, Remova) and the inner archives. Returns "" when it can be
// installed, else a message naming the medium's file and what is wrong (GBK).
std::string CheckMedium(const std::string& utf8Archive, TMedium& medium, TPakProgress* progress = nullptr);

// True when a name holds a control character (a line break, a tab, ...),
// which no line of the uninstall list or the installation record can carry.
bool HasControlCharacter(std::string_view name);

}  // namespace quillo
