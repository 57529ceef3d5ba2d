#include "setup/Createdfolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/base/paths.h"
#include "platform/base/stream.h"
#include "setup/Safefolder.h"
#include "setup/Setupfiles.h"
#include "setup/Shell.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

// The list never trusts its size: one larger than this is not ours.
constexpr int64_t kMaxList = 1 << 20;

std::vector<std::string> ReadList() {
  std::vector<std::string> folders;
  const std::string file = CreatedFoldersFile();
  std::string text;
  if (!LoadFromTrustedFolder(file, kMaxList, &text)) return folders;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line[0] == '/') folders.push_back(line);
  }
  return folders;
}

// A folder (no link) in a trusted folder.
bool IsFolder(const std::string& path) { return KindInTrustedFolder(path) == S_IFDIR; }

void SaveList(const std::vector<std::string>& folders) {
  const std::string file = CreatedFoldersFile();
  if (folders.empty()) {
    RemoveFromTrustedFolder(file);
    return;
  }
  std::string text;
  for (const std::string& f : folders) text += f + "\n";
  // An unwritten list leaves the folders unlisted.
  WriteShellFile(file, text);
}

}  // namespace

std::string CreatedFoldersFile() { return JoinPath(ConfigFolderPath(), "created-folders"); }

std::vector<std::string> MissingFolders(const std::vector<std::string>& folders) {
  std::vector<std::string> missing;
  std::error_code ec;
  // Each missing folder, then its missing parents, which creating it creates too.
  for (const std::string& f : folders)
    for (fs::path p = f; !p.empty() && p != p.root_path() && !fs::exists(fs::symlink_status(p, ec));
         p = p.parent_path())
      if (std::find(missing.begin(), missing.end(), p.string()) == missing.end()) missing.push_back(p.string());
  return missing;
}

void NoteCreatedFolders(const std::vector<std::string>& wereMissing) {
  std::vector<std::string> list = ReadList();
  bool added = false;
  for (const std::string& f : wereMissing)
    if (IsFolder(f) && std::find(list.begin(), list.end(), f) == list.end()) {
      list.push_back(f);
      added = true;
    }
  if (added) SaveList(list);
}

std::vector<std::string> CreatedParents(const std::string& utf8InstallDir) {
  const std::string install = fs::path(utf8InstallDir).lexically_normal().string();
  std::vector<std::string> parents;
  for (const std::string& f : ReadList())
    if (install.rfind(f + "/", 0) == 0) parents.push_back(f);
  std::sort(parents.begin(), parents.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return parents;
}

void RemoveCreatedFolders(bool lastInstallation) {
  std::vector<std::string> list = ReadList();
  if (list.empty()) return;
  // Deepest first, so that a folder emptied by removing its sub-folder goes too.
  std::vector<std::string> order = list;
  std::sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  // Our Windows and System folders serve every installation: they go with the last.
  const std::string shared = JoinPath(DataHomeFolder(), setupfiles::kWindowsFolder);
  auto isShared = [&](const std::string& f) {
    return f == shared || f.rfind(shared + "/", 0) == 0 || shared.rfind(f + "/", 0) == 0;
  };
  for (const std::string& f : order)
    if (IsFolder(f) && (lastInstallation || !isShared(f))) RemoveEmptyTrustedFolder(f);  // only an empty folder
  std::vector<std::string> kept;
  for (const std::string& f : list)
    if (IsFolder(f) && !lastInstallation) kept.push_back(f);
  if (kept != list) SaveList(kept);
}

}  // namespace quillo
