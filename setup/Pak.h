// Installer archives (.pak) and the installer's unpacking.
//
// An archive is a plain sequence of entries: a 124-byte header (the file name
// in GBK, NUL-ended within 120 bytes, then the data length as a signed 32-bit
// little-endian number) followed by exactly that many bytes of data. It ends
// at a header that cannot be read whole or at the first entry whose length is
// 0 or negative. There is no count, compression or checksum.
//
// Reading never trusts a length to allocate: data moves through one chunk
// buffer. An archive that ends inside an entry's data, or a header whose name
// has no NUL, is damaged: extraction stops there and the partly written target
// is removed. An entry name is joined to the target folder with "/" ("\" in a
// name reads as "/"); a name that is empty, absolute or holds a ".." component
// could leave the folder and is refused (its data is skipped, the archive
// counts as damaged). Folders that a name implies are not created: such an
// entry is skipped, as is one whose target cannot be created. Below the
// destination folder no link is followed: a folder of the name that is a
// link skips the entry, and a target that is a link is replaced by the file.
// Paths are GBK.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/fd.h"

namespace quillo {

class TStream;

constexpr size_t kPakNameBytes = 120;
constexpr size_t kPakHeaderBytes = 124;

struct PakHeader {
  char EntryName[kPakNameBytes] = {};
  int32_t EntrySize = 0;
};

PakHeader DecodePakHeader(const unsigned char (&bytes)[kPakHeaderBytes]);
// True when the name field holds its NUL.
bool HasEntryName(const PakHeader& header);
// The entry's path below the target folder (UTF-8); nothing when the name has
// no NUL or could leave the folder.
std::optional<std::string> PakEntryPath(const PakHeader& header);

enum class TPakResult { Extracted, NotOpened, Damaged };

// What the unpack dialog shows while an installation unpacks.
class TUnpackView {
 public:
  virtual ~TUnpackView() = default;
  virtual void ShowPreparing() {}  // "preparing" text, while the main archive is copied
  virtual void HidePreparing() {}
  virtual void StartProgress(int64_t total) { (void)total; }
  virtual void StepProgress(int64_t bytes) { (void)bytes; }
  virtual void HideProgress() {}
  // Called often while a long read or copy goes on, so the dialog can paint.
  virtual void Pump() {}
};

// Extracts archives, one chunk buffer per archive.
class TPakExtractor {
 public:
  explicit TPakExtractor(TUnpackView* view = nullptr) : view_(view) {}

  // Extracts an archive into a folder.
  TPakResult ExtractPak(const std::string& gbkArchive, const std::string& gbkFolder);
  TPakResult ExtractPakFile(const std::string& utf8Archive, const std::string& utf8Folder);
  // Allocates the chunk buffer (10000 bytes, else 1000, else 200); returns its size.
  size_t AllocCopyBuffer();

  PakHeader EntryHeader;         // the entry being extracted
  std::vector<char> CopyBuffer;  // the chunk buffer of the archive being extracted
  size_t ChunkSize = 0;

 private:
  // Extracts the entry whose header was just read into the destination
  // folder; false ends the archive.
  bool ExtractEntry(TStream& archive);
  // Move past the entry's data, writing it to fd or not; false when the
  // archive ends first.
  bool CopyEntryData(TStream& archive, int fd, bool& writeFailed);
  bool SkipEntryData(TStream& archive);
  void ClosePartial();

  TUnpackView* view_;
  bool damaged_ = false;
  TFd folderFd_;             // the destination folder of the archive being extracted
  TFd partialDir_;           // the folder of the target being written,
  std::string partialLeaf_;  // and its name: removed if extraction breaks off
};

// Opens the folder that holds relative (a "/"-separated path below the folder
// baseFd) one component at a time, never following a link; gives the last
// component in leaf. Returns a descriptor of its own (of baseFd's folder
// for a name without folders), or an invalid one when a component is
// missing, not a folder or a link.
TFd OpenParentNoFollow(int baseFd, const std::string& relative, std::string& leaf);

// The six folders the unpacking is given (GBK, without trailing "/" except
// SourceDir, which ends in one).
struct TUnpackFolders {
  std::string WinDir, SysDir, CommonDir, SourceDir, InstallDir, BDEDir;
};

// The whole unpacking (Unpack.h) in one run that is kept when it succeeds and
// undone when it fails: 1 when the files were installed, else 2.
int UnpackAll(const TUnpackFolders& folders, TUnpackView* view = nullptr);

// SourceDir/Setup.pak, else SourceDir/BarCode/Setup.pak; "" when neither
// exists. Names match ignoring ASCII case, as the medium's file system did.
std::string FindMainArchive(const std::string& gbkSourceDir);
// utf8Folder/utf8Name if it exists, else the one entry of the folder whose
// name equals it ignoring ASCII case, else utf8Folder/utf8Name.
std::string FindNameNoCase(const std::string& utf8Folder, const std::string& utf8Name);

}  // namespace quillo
