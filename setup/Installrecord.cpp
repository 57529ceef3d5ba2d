/*
 * Keeps a list of digest and path pairs in memory and turns it into text and back. Adding lines
 * reads the stored record, sets each new line in it and saves the whole text again. Checking a
 * file hashes it afresh and compares the result with its line.
 */
#include "setup/Installrecord.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>

#include "platform/base/paths.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "setup/Digest.h"
#include "setup/Safefolder.h"

namespace quillo {
namespace {

// A record larger than this is not one Setup wrote.
constexpr off_t kMaxRecord = 16 << 20;

}  // namespace

std::string TInstallRecord::DigestOf(const std::string& gbkPath) const {
  for (const TRecordLine& l : Lines)
    if (l.Path == gbkPath) return l.Digest;
  return {};
}

void TInstallRecord::Set(const std::string& gbkPath, const std::string& digest) {
  for (TRecordLine& l : Lines)
    if (l.Path == gbkPath) {
      l.Digest = digest;
      return;
    }
  Lines.push_back({digest, gbkPath});
}

void TInstallRecord::Erase(const std::string& gbkPath) {
  Lines.erase(std::remove_if(Lines.begin(), Lines.end(), [&](const TRecordLine& l) { return l.Path == gbkPath; }),
              Lines.end());
}

bool TInstallRecord::Unchanged(const std::string& gbkPath) const { return Unchanged({DigestOf(gbkPath), gbkPath}); }

bool TInstallRecord::Unchanged(const TRecordLine& line) {
  if (line.Digest.empty()) return false;
  if (line.Digest == kAnyContents) return true;
  // A missing or unreadable file digests to "", which cannot match here because an empty recorded
  // digest has already returned.
  return FileDigest(GbkToUtf8(line.Path)) == line.Digest;
}

std::string TInstallRecord::Text() const {
  std::string text;
  for (const TRecordLine& l : Lines) text += l.Digest + " " + l.Path + "\r\n";
  return text;
}

TInstallRecord TInstallRecord::Parse(const std::string& text) {
  TInstallRecord record;
  // Where each path's line is, so a long record is read in one pass (a later
  // line of a path replaces the earlier one, as Set does).
  std::unordered_map<std::string, size_t> index;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a line break still counts: at then becomes size + 1 and ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t blank = line.find(' ');
    // Only the first blank separates, so a path may contain blanks. Text is needed on both sides:
    // for "* " blank is 1 and blank + 1 equals the size 2, so the line is skipped.
    if (blank == std::string::npos || blank == 0 || blank + 1 >= line.size()) continue;
    std::string path = line.substr(blank + 1), digest = line.substr(0, blank);
    // The map copies the path, which leaves it free to be moved into the new line; the index is
    // the size before the push.
    const auto [it, added] = index.emplace(path, record.Lines.size());
    if (added) record.Lines.push_back({std::move(digest), std::move(path)});
    else record.Lines[it->second].Digest = std::move(digest);
  }
  return record;
}

std::string InstallRecordFile(const std::string& gbkInstallDir) {
  return JoinPath(GbkToUtf8(gbkInstallDir), kInstallRecord);
}

TInstallRecord ReadInstallRecord(const std::string& gbkInstallDir) {
  std::string text;
  if (!LoadFromTrustedFolder(InstallRecordFile(gbkInstallDir), kMaxRecord, &text)) return {};
  return TInstallRecord::Parse(text);
}

void AddToInstallRecord(const std::string& gbkInstallDir, const std::vector<TRecordLine>& lines) {
  TInstallRecord record = ReadInstallRecord(gbkInstallDir);
  // A path already recorded gets its digest replaced in place, not a second line.
  for (const TRecordLine& l : lines) record.Set(l.Path, l.Digest);
  const std::string file = InstallRecordFile(gbkInstallDir);
  if (const int error = SaveInTrustedFolder(file, record.Text(), -1, false))
    throw TStreamError("cannot write file " + file, error);
}

}  // namespace quillo
