#include "setup/Removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "common/namevalue.h"
#include "platform/base/paths.h"
#include "platform/base/registry.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "setup/Installrecord.h"
#include "setup/Safefolder.h"
#include "setup/Setupfiles.h"
#include "setup/Shell.h"

extern char** environ;

namespace quillo {

std::vector<TListEntry> ReadListEntries(TStream* list) {
  std::vector<TListEntry> entries;
  for (;;) {
    std::string name = ReadName(list);
    if (name.empty() || name == "END") break;
    entries.push_back({std::move(name), ReadValue(list)});
  }
  return entries;
}

std::string ReadListTitle(TStream* list, const std::string& fallback) {
  std::string title = fallback;
  for (const TListEntry& e : ReadListEntries(list))
    if (e.Name == "Title") title = e.Value;
  return title;
}

namespace {

// A path below the installation folder, opened as the folder that holds its
// last component: dirFd and leaf; invalid when the path does not lie below.
class TBelowRoot {
 public:
  TBelowRoot(const std::string& gbkRoot, const std::string& gbkPath);

  bool Valid() const { return dirFd_.Valid(); }
  int DirFd() const { return dirFd_.Get(); }
  const char* Leaf() const { return leaf_.c_str(); }

 private:
  TFd dirFd_;
  std::string leaf_;
};

std::string RealPath(const std::string& utf8) {
  char* real = ::realpath(utf8.c_str(), nullptr);
  if (!real) return {};
  std::string out(real);
  std::free(real);
  return out;
}

TBelowRoot::TBelowRoot(const std::string& gbkRoot, const std::string& gbkPath) {
  const std::string root = RealPath(GbkToUtf8(gbkRoot));
  const std::string path = GbkToUtf8(gbkPath);
  if (root.empty() || root == "/" || path.empty() || path[0] != '/') return;
  std::vector<std::string> parts;
  for (size_t start = 1; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "." || part == "..") return;  // no walking up or around
    if (!part.empty()) parts.push_back(part);
    start = end + 1;
  }
  // The shortest leading part of the path that is the installation folder
  // (under any of its names); what follows must not be empty.
  size_t below = parts.size();
  std::string prefix;
  for (size_t k = 0; k + 1 < parts.size(); ++k) {
    prefix += "/" + parts[k];
    if (RealPath(prefix) == root) {
      below = k + 1;
      break;
    }
  }
  if (below >= parts.size()) return;
  // The folder as judged trusted: nothing below it can be swapped by another user.
  TFd dir = std::move(OpenTrustedFolder(root, false).Fd);
  for (size_t k = below; dir.Valid() && k + 1 < parts.size(); ++k)
    dir = TFd(::openat(dir.Get(), parts[k].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.Valid()) return;
  dirFd_ = std::move(dir);
  leaf_ = parts.back();
}

// The type of name in dirFd, a link as a link; 0 when it does not exist.
mode_t TypeAt(int dirFd, const char* name) {
  struct stat st;
  return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_mode & S_IFMT : 0;
}

// Deletes the visible files of the folder name in dirFd that mayRemove (given
// the file's path below the folder's, GBK) allows; a link is not entered.
void DeleteFilesAt(int dirFd, const char* name, const std::string& gbkFolder,
                   const std::function<bool(const std::string&)>& mayRemove) {
  const TFd fd(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) return;
  for (const std::string& f : NamesInFolder(fd.Get())) {
    if (f[0] == '.') continue;  // hidden
    const mode_t type = TypeAt(fd.Get(), f.c_str());
    if (type != 0 && type != S_IFDIR && (!mayRemove || mayRemove(gbkFolder + "/" + Utf8ToGbk(f))))
      ::unlinkat(fd.Get(), f.c_str(), 0);
  }
}

// Dir and AllDir: a link named as the folder is removed itself.
void RemoveFolderAt(int dirFd, const char* name, bool emptyFirst, const std::string& gbkFolder = {},
                    const std::function<bool(const std::string&)>& mayRemove = {}) {
  const mode_t type = TypeAt(dirFd, name);
  if (type == S_IFLNK) ::unlinkat(dirFd, name, 0);
  if (type != S_IFDIR) return;
  if (emptyFirst) DeleteFilesAt(dirFd, name, gbkFolder, mayRemove);
  ::unlinkat(dirFd, name, AT_REMOVEDIR);
}

// True when a desktop entry starts a program of another installation: the
// folder of its Exec program (the first word, quoted or not) is not gbkRoot and
// holds an uninstall list. A small file only.
bool LauncherOfAnotherInstallation(const std::string& utf8Entry, const std::string& gbkRoot) {
  std::string text;
  if (!LoadFromTrustedFolder(utf8Entry, 1 << 16, &text)) return false;
  const size_t at = text.find("\nExec=");
  if (at == std::string::npos) return false;
  std::string line = text.substr(at + 6, text.find('\n', at + 1) - (at + 6));
  std::string program;
  if (!line.empty() && line[0] == '"') {
    const size_t close = line.find('"', 1);
    if (close == std::string::npos) return false;
    program = line.substr(1, close - 1);
  } else {
    program = line.substr(0, line.find(' '));
  }
  const size_t slash = program.rfind('/');
  if (slash == std::string::npos || slash == 0) return false;
  const std::string folder = program.substr(0, slash);
  const std::string ours = RealPath(GbkToUtf8(gbkRoot));
  struct stat list;
  return RealPath(folder) != ours && ::stat(JoinPath(folder, setupfiles::kUninstallList).c_str(), &list) == 0;
}

}  // namespace

std::string OtherInstallation(const std::string& gbkRoot) {
  const std::string applications = JoinPath(DataHomeFolder(), "applications");
  const std::string ours = RealPath(GbkToUtf8(gbkRoot));
  std::vector<std::string> names;
  if (const TTrustedFolder folder = OpenTrustedFolder(applications, false); folder.Problem.empty() && !folder.Missing)
    for (const std::string& name : NamesInFolder(folder.Fd.Get()))
      if (IsFileTypeEntryName(name)) names.push_back(name);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string text;
    const std::string entry = JoinPath(applications, name);
    if (!LoadFromTrustedFolder(entry, 1 << 16, &text)) continue;
    const size_t at = text.find("\nPath=");
    if (at == std::string::npos) continue;
    const std::string folder = text.substr(at + 6, text.find('\n', at + 1) - (at + 6));
    struct stat list;
    if (!folder.empty() && folder[0] == '/' && RealPath(folder) != ours &&
        ::stat(JoinPath(folder, setupfiles::kUninstallList).c_str(), &list) == 0)
      return Utf8ToGbk(folder);
  }
  return {};
}

bool IsFileTypeEntryName(const std::string& name) {
  constexpr std::string_view prefix = "quillo-tag-", suffix = ".desktop";
  if (name.size() != prefix.size() + 16 + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  return name.find_first_not_of("0123456789abcdef", prefix.size()) == prefix.size() + 16;
}

std::string ProgramLinkOfEntry(const std::string& entryName) {
  constexpr size_t kPrefix = 11;  // "quillo-tag-"
  return JoinPath(JoinPath(DataHomeFolder(), setupfiles::kWindowsFolder), "bin/Quillo-" + entryName.substr(kPrefix, 16));
}

void DeleteFileBelow(const std::string& gbkRoot, const std::string& gbkFile) {
  const TBelowRoot at(gbkRoot, gbkFile);
  if (!at.Valid()) return;
  ::unlinkat(at.DirFd(), at.Leaf(), 0);  // a folder stays; a link goes, not its target
  RemoveStaleTemporariesAt(at.DirFd(), at.Leaf());  // what a save killed before its rename left
}

void RemoveDirBelow(const std::string& gbkRoot, const std::string& gbkFolder) {
  const TBelowRoot at(gbkRoot, gbkFolder);
  if (at.Valid()) RemoveFolderAt(at.DirFd(), at.Leaf(), false);
}

void DeleteFilesIn(const std::string& gbkRoot, const std::string& gbkFolder,
                   const std::function<bool(const std::string&)>& mayRemove) {
  const TBelowRoot at(gbkRoot, gbkFolder);
  if (at.Valid()) DeleteFilesAt(at.DirFd(), at.Leaf(), gbkFolder, mayRemove);
}

void EmptyAndRemoveDir(const std::string& gbkRoot, const std::string& gbkFolder,
                       const std::function<bool(const std::string&)>& mayRemove) {
  const TBelowRoot at(gbkRoot, gbkFolder);
  if (at.Valid()) RemoveFolderAt(at.DirFd(), at.Leaf(), true, gbkFolder, mayRemove);
}

void DeleteRegistryKey(const std::string& gbkName, const std::string& gbkRoot) {
  // The only key an installation creates for itself; the engine's, the file
  // type's and anyone else's keys are never the uninstaller's to delete.
  if (!SameTextAscii(gbkName, setupfiles::kAppKeyName)) return;
  const std::string key = std::string("\\Software\\") + setupfiles::kAppKeyName;
  try {
    TRegistry reg;
    reg.RootKey = HKEY_LOCAL_MACHINE;
    if (!reg.OpenKeyReadOnly(key)) return;
    const std::string path = reg.ValueExists("Path") ? reg.ReadString("Path") : std::string();
    reg.CloseKey();
    // The key belongs to the installation its Path names.
    const std::string named = RealPath(GbkToUtf8(path)), root = RealPath(GbkToUtf8(gbkRoot));
    if (path != gbkRoot && (named.empty() || named != root)) return;
    // Another installation still there is the one the key names from now on.
    if (const std::string other = OtherInstallation(gbkRoot); !other.empty()) {
      reg.OpenKey(key, false);
      reg.WriteString("Path", other);
      reg.WriteString("DataPath", other);
      reg.CloseKey();
      return;
    }
    reg.DeleteKey(key);
  } catch (const std::exception&) {
    // a store that cannot be written keeps the key
  }
}

void ProcessListEntry(const TListEntry& e, const std::string& gbkRoot, const TInstallRecord* record,
                      std::vector<std::string>* left) {
  // A file the record does not vouch for stays, and is named if it is there.
  auto mayRemove = [&](const std::string& gbkPath) {
    if (!record || record->Unchanged(gbkPath)) return true;
    struct stat st;
    if (left && ::lstat(GbkToUtf8(gbkPath).c_str(), &st) == 0) left->push_back(gbkPath);
    return false;
  };
  if (e.Name == "File") {
    if (mayRemove(e.Value)) DeleteFileBelow(gbkRoot, e.Value);
  } else if (e.Name == "Dir") {
    RemoveDirBelow(gbkRoot, e.Value);
  } else if (e.Name == "AllDir") {
    // Setup writes no such line: one in the list removes only what the record vouches for.
    EmptyAndRemoveDir(gbkRoot, e.Value, mayRemove);
  } else if (e.Name == "Group") {
    // Another installation's items in the group are not in this record, and stay unnamed.
    DeleteProgramGroup(e.Value, [&](const std::string& utf8) {
      if (!record) return true;
      const std::string gbk = Utf8ToGbk(utf8);
      if (record->Unchanged(gbk)) return true;
      struct stat st;
      if (left && !record->DigestOf(gbk).empty() && ::lstat(utf8.c_str(), &st) == 0) left->push_back(gbk);
      return false;
    });
  } else if (e.Name == "DeskTop") {
    const std::string shortcut = ShortcutFile(e.Value);
    if (shortcut.empty()) return;
    if (!record || record->Unchanged(Utf8ToGbk(shortcut))) {
      DeleteDesktopShortcut(e.Value);
      return;
    }
    // A launcher of the same name that another installation made since is
    // that installation's, and not named among what this removal leaves.
    struct stat st;
    if (left && ::lstat(shortcut.c_str(), &st) == 0 && !LauncherOfAnotherInstallation(shortcut, gbkRoot))
      left->push_back(Utf8ToGbk(shortcut));
  } else if (e.Name == "Reg") {
    DeleteRegistryKey(e.Value, gbkRoot);
  }
}

void ProcessListEntries(TStream* list, const std::string& gbkRoot, const TInstallRecord* record,
                        std::vector<std::string>* left) {
  for (;;) {
    std::string name = ReadName(list);
    if (name.empty() || name == "END") break;
    ProcessListEntry({std::move(name), ReadValue(list)}, gbkRoot, record, left);
  }
}

bool RemoveRecordedShellFiles(const TInstallRecord& record) {
  const std::string applications = JoinPath(DataHomeFolder(), "applications");
  const std::string icons = JoinPath(DataHomeFolder(), "icons/hicolor");
  auto isTypeEntry = [&](const std::string& folder, const std::string& name) {
    return folder == applications && IsFileTypeEntryName(name);
  };
  std::vector<std::string> themeIcons;
  for (const TRecordLine& line : record.Lines) {
    const std::string path = GbkToUtf8(line.Path);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string folder = path.substr(0, slash), name = path.substr(slash + 1);
    const bool icon = path.rfind(icons + "/", 0) == 0 &&
                      (name == std::string(setupfiles::kIconName) + ".png" ||
                       name == std::string(setupfiles::kMimeIconName) + ".png") &&
                      path.find("/../") == std::string::npos;
    if (!(isTypeEntry(folder, name) || icon)) continue;
    RemoveStaleTemporariesBeside(path);
    // A file already gone (a removal cut short) still leaves the default
    // application's lines, or the icon's empty folders, to take out.
    const bool gone = KindInTrustedFolder(path) == 0;
    if (!gone && !TInstallRecord::Unchanged(line)) continue;
    if (icon) {
      themeIcons.push_back(path);
      continue;
    }
    RemoveFromTrustedFolder(path);
    RemoveApplication(setupfiles::kMimeType, name);
    // The link the entry started the program through, and its folder once empty.
    const std::string link = ProgramLinkOfEntry(name);
    if (KindInTrustedFolder(link) == S_IFLNK && RemoveFromTrustedFolder(link))
      RemoveEmptyTrustedFolder(link.substr(0, link.rfind('/')));
  }
  // The theme's icons are shared: they stay while another installation's
  // file type entry is there.
  bool another = false;
  if (const TTrustedFolder folder = OpenTrustedFolder(applications, false); folder.Problem.empty() && !folder.Missing)
    for (const std::string& name : NamesInFolder(folder.Fd.Get())) another = another || isTypeEntry(applications, name);
  if (another) return true;
  for (const std::string& path : themeIcons) {
    RemoveFromTrustedFolder(path);
    // The theme's folders it leaves empty: <n>x<n>/apps, <n>x<n>, hicolor, icons.
    std::string folder = path;
    for (int up = 0; up < 4; ++up) {
      folder = folder.substr(0, folder.rfind('/'));
      // One a removal cut short already took is passed over.
      if (!RemoveEmptyTrustedFolder(folder) && KindInTrustedFolder(folder) != 0) break;
    }
  }
  return false;
}

std::string SelfDeleteScriptText() {
  return "#!/bin/sh\n"
         "# Removes the uninstaller once it has ended: $1 its process, $2 its program\n"
         "# file, $3 the uninstall list; then finishes the removal's journal $5 (and\n"
         "# removes its folder $6 when that goes too, else \"\"); last the installation\n"
         "# folder $4 and the empty folders Setup made above it ($7 on, deepest first).\n"
         "trap '' HUP INT TERM\n"
         "while kill -0 \"$1\" 2>/dev/null; do sleep 1; done\n"
         "rm -f -- \"$2\" \"$3\" \"$0\"\n"
         "cd /\n"
         "[ -z \"$5\" ] || rm -f -- \"$5\"\n"
         "[ -z \"$6\" ] || rmdir -- \"$6\" 2>/dev/null\n"
         "if rmdir -- \"$4\" 2>/dev/null; then\n"
         "  shift 6\n"
         "  for folder; do rmdir -- \"$folder\" 2>/dev/null || break; done\n"
         "fi\n"
         "exit 0\n";
}

std::string WriteSelfDeleteScript(const std::string& utf8Folder) {
  const std::string path = JoinPath(utf8Folder, setupfiles::kSelfDeleteScript);
  try {
    RemoveFromTrustedFolder(path);
    return SaveInTrustedFolder(path, SelfDeleteScriptText(), -1, false) == 0 ? path : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

pid_t StartSelfDeleteScript(const std::string& utf8Script, pid_t waitFor, const std::string& utf8Program,
                            const std::string& utf8List, const std::string& utf8Folder,
                            const std::string& utf8Journal, const std::string& utf8JournalFolder,
                            const std::vector<std::string>& utf8Parents) {
  const std::string pid = std::to_string(waitFor);
  std::vector<const char*> argv = {"/bin/sh",        utf8Script.c_str(),  pid.c_str(),
                                   utf8Program.c_str(), utf8List.c_str(), utf8Folder.c_str(),
                                   utf8Journal.c_str(), utf8JournalFolder.c_str()};
  for (const std::string& p : utf8Parents) argv.push_back(p.c_str());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t child = -1;
  const int rc = ::posix_spawn(&child, "/bin/sh", &actions, &attr, const_cast<char**>(argv.data()), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? child : -1;
}

}  // namespace quillo
