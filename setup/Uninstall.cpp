#include "setup/Uninstall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/base/paths.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "setup/Createdfolders.h"
#include "setup/Installrecord.h"
#include "setup/Removal.h"
#include "setup/Safefolder.h"
#include "setup/Setupfiles.h"

namespace quillo {

namespace {

bool Exists(const std::string& utf8) {
  struct stat st;
  return ::lstat(utf8.c_str(), &st) == 0;
}

// Deletes one of the installation's own files and what a save of it killed
// before its rename left beside it.
void DeleteOwnFile(const std::string& utf8) {
  RemoveStaleTemporariesBeside(utf8);
  std::string leaf;
  if (const TFd folder = OpenTrustedParent(utf8, &leaf); folder.Valid()) ::unlinkat(folder.Get(), leaf.c_str(), 0);
}

// True when the file is the program this process runs.
bool IsRunningProgram(const std::string& utf8) {
  struct stat file, self;
  return ::stat(utf8.c_str(), &file) == 0 && ::stat("/proc/self/exe", &self) == 0 && file.st_dev == self.st_dev &&
         file.st_ino == self.st_ino;
}

}  // namespace

TRemovalOutcome RemoveInstallation(const std::string& gbkDir, bool finishing) {
  TRemovalOutcome outcome;
  const std::string work = GbkToUtf8(gbkDir);
  // Neither its list nor its record is trusted in a folder others can change.
  if (!FolderTrustProblem(work).empty()) return outcome;
  outcome.Parents = CreatedParents(work);
  const std::string listFile = JoinPath(work, setupfiles::kUninstallList);
  std::string text;
  outcome.ListFound = LoadFromTrustedFolder(listFile, 16 << 20, &text);
  if (outcome.ListFound) {
    // What Setup wrote, as it wrote it: only that is removed.
    const TInstallRecord record = ReadInstallRecord(gbkDir);
    TMemoryStream list(std::move(text));
    try {
      ProcessListEntries(&list, gbkDir, &record, &outcome.Left);
    } catch (const TStreamError&) {
      // the entries read so far are carried out
    }
    outcome.LastInstallation = !RemoveRecordedShellFiles(record);
    RemoveCreatedFolders(outcome.LastInstallation);
    DeleteOwnFile(InstallRecordFile(gbkDir));
    DeleteOwnFile(listFile);
  } else if (!finishing) {
    return outcome;
  }
  // The running uninstaller's own file stays for its script, so that a run
  // cut off until then can still be started again to finish.
  if (!finishing && !IsRunningProgram(JoinPath(work, setupfiles::kUninstaller)))
    DeleteOwnFile(JoinPath(work, setupfiles::kUninstaller));
  if (finishing) {
    std::string leaf;
    DeleteOwnFile(JoinPath(work, setupfiles::kUninstaller));
    DeleteOwnFile(JoinPath(work, setupfiles::kSelfDeleteScript));
    const TFd parent = OpenTrustedParent(work, &leaf);
    if (parent.Valid() && ::unlinkat(parent.Get(), leaf.c_str(), AT_REMOVEDIR) == 0)
      for (const std::string& folder : outcome.Parents) {
        const TFd above = OpenTrustedParent(folder, &leaf);
        if (!above.Valid() || ::unlinkat(above.Get(), leaf.c_str(), AT_REMOVEDIR) != 0) break;
      }
  }
  // Named only what is still there.
  std::vector<std::string> left;
  for (const std::string& f : outcome.Left)
    if (Exists(GbkToUtf8(f)) && std::find(left.begin(), left.end(), f) == left.end()) left.push_back(f);
  outcome.Left = std::move(left);
  return outcome;
}

void FinishRemoval(const std::string& gbkDir) { RemoveInstallation(gbkDir, true); }

}  // namespace quillo
