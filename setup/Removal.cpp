#include "setup/Removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "common/namevalue.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/stream.h"
#include "platform/text.h"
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

void DeleteFilesIn(const std::string& gbkFolder) {
  const std::string folder = GbkToUtf8(gbkFolder);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> files;
  while (const dirent* d = ::readdir(dir)) {
    if (d->d_name[0] == '.') continue;  // hidden, and "." and ".."
    const std::string path = JoinPath(folder, d->d_name);
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) files.push_back(path);
  }
  ::closedir(dir);
  for (const std::string& f : files) ::unlink(f.c_str());
}

void EmptyAndRemoveDir(const std::string& gbkFolder) {
  DeleteFilesIn(gbkFolder);
  ::rmdir(GbkToUtf8(gbkFolder).c_str());
}

void DeleteRegistryKey(const std::string& gbkName) {
  bool hasComponent = false;
  ForEachGbkChar(gbkName, [&](size_t i, size_t len) {
    if (len > 1 || gbkName[i] != '\\') hasComponent = true;
  });
  if (!hasComponent) return;
  try {
    TRegistry reg;
    reg.RootKey = HKEY_LOCAL_MACHINE;
    reg.DeleteKey("\\Software\\" + gbkName);
  } catch (const std::exception&) {
    // a store that cannot be written keeps the key
  }
}

void ProcessListEntry(const TListEntry& e) {
  if (e.Name == "File") {
    ::unlink(GbkToUtf8(e.Value).c_str());
  } else if (e.Name == "Dir") {
    ::rmdir(GbkToUtf8(e.Value).c_str());
  } else if (e.Name == "AllDir") {
    EmptyAndRemoveDir(e.Value);
  } else if (e.Name == "Group") {
    DeleteProgramGroup(e.Value);
  } else if (e.Name == "DeskTop") {
    DeleteDesktopShortcut(e.Value);
  } else if (e.Name == "Reg") {
    DeleteRegistryKey(e.Value);
  }
}

void ProcessListEntries(TStream* list) {
  for (;;) {
    std::string name = ReadName(list);
    if (name.empty() || name == "END") break;
    ProcessListEntry({std::move(name), ReadValue(list)});
  }
}

std::string SelfDeleteScriptText() {
  return "#!/bin/sh\n"
         "# Removes the uninstaller once it has ended: $1 its process, $2 its program\n"
         "# file, $3 the uninstall list, $4 the installation folder.\n"
         "while kill -0 \"$1\" 2>/dev/null; do sleep 1; done\n"
         "rm -f -- \"$2\" \"$3\" \"$0\"\n"
         "cd /\n"
         "rmdir -- \"$4\" 2>/dev/null\n"
         "exit 0\n";
}

std::string WriteSelfDeleteScript(const std::string& utf8Folder) {
  const std::string path = JoinPath(utf8Folder, setupfiles::kSelfDeleteScript);
  try {
    ::unlink(path.c_str());
    SaveFileAtomically(path, SelfDeleteScriptText());
    return path;
  } catch (const std::exception&) {
    return {};
  }
}

pid_t StartSelfDeleteScript(const std::string& utf8Script, pid_t waitFor, const std::string& utf8Program,
                            const std::string& utf8List, const std::string& utf8Folder) {
  const std::string pid = std::to_string(waitFor);
  const char* argv[] = {"/bin/sh",           utf8Script.c_str(), pid.c_str(),       utf8Program.c_str(),
                        utf8List.c_str(),    utf8Folder.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t child = -1;
  const int rc = ::posix_spawn(&child, "/bin/sh", &actions, &attr, const_cast<char**>(argv), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? child : -1;
}

}  // namespace quillo
