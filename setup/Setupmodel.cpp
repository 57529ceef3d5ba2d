/*
 * Works out where the suite is installed and under which names, checks and stores the user's
 * choices, and writes the registry keys, file type files, program group, desktop shortcut and
 * uninstall list. GatherSettings fills a TInstallSettings from the registry, the system and an
 * earlier uninstall list; TakeInstallOptions must come after it, since both set the folder and
 * names. The writing functions then work from that struct. Its texts are GBK while file paths are
 * handled as UTF-8, so the code converts wherever the two meet. The uninstall list links one run
 * to the next: it is read for the names to offer again and carried over when rewritten.
 */
#include "setup/Setupmodel.h"

#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <utility>

#include "common/namevalue.h"
#include "platform/base/paths.h"
#include "platform/base/registry.h"
#include "platform/base/stream.h"
#include "setup/Setupfiles.h"
#include "setup/Digest.h"
#include "setup/Installrecord.h"
#include "setup/Pakcheck.h"
#include "setup/Safefolder.h"
#include "setup/Shell.h"
#include "setup/Removal.h"  // the uninstall list's reader

extern char** environ;

namespace quillo {
namespace {

namespace fs = std::filesystem;
using namespace setupfiles;

constexpr const char* kAppKey = "\\Software\\JovCode";
constexpr const char* kCurrentVersion = "\\Software\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kNtCurrentVersion = "\\Software\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kEngineKey = "\\Software\\Borland\\Database Engine";

// A string value, or "" when the key or value is missing or not a string.
std::string ReadRegString(HKEY root, const std::string& key, const std::string& name) {
  // An exception from the store, such as one for a value of another type, ends here, so callers
  // need only one test, for an empty result, before they fall back.
  try {
    TRegistry reg;
    reg.RootKey = root;
    if (!reg.OpenKeyReadOnly(key)) return {};
    return reg.ReadString(name);
  } catch (const std::exception&) {
    return {};
  }
}

// PRETTY_NAME of an os-release file (UTF-8), or "".
std::string OsPrettyName(const std::string& path) {
  // A file that cannot be opened makes the first getline fail, so it gives the same empty result
  // as a file without the key.
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string v = line.substr(12);
    // The size test keeps a lone quote character from counting as both the opening and the closing
    // one. Only the outer pair goes: "Some Linux" in quotes becomes Some Linux, and backslash
    // escapes inside stay as they are.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    return v;
  }
  return {};
}

// The result is GBK like InstallDir, so it needs GbkToUtf8 before it is used as a file path.
std::string In(const TInstallSettings& s, const char* name) { return s.InstallDir + "/" + name; }

// The launchers' icon: the theme's, once installed, else the icon file.
std::string IconOf(const TInstallSettings& s) {
  // The result has two forms, a bare theme icon name or a full GBK path. It depends on what is on
  // disk at the time of the call, so the theme icon must be in place before launchers are written
  // for them to use it.
  struct stat st;
  return ::stat(ThemeIconFile(48).c_str(), &st) == 0 ? std::string(kIconName) : In(s, kIconFile);
}

// One string value per pair, in order, in a key opened with creation.
using Values = std::initializer_list<std::pair<const char*, std::string>>;
// The key stays open in reg afterwards. The caller sets RootKey first, and a failure to write is
// raised by reg rather than returned.
void WriteKey(TRegistry& reg, const std::string& key, Values values) {
  reg.OpenKey(key, true);
  for (const auto& [name, value] : values) reg.WriteString(name, value);
}

// Runs a helper program (by its absolute path, never looked up in PATH) and
// waits for it; its output is dropped and a missing program or a failure
// does nothing.
void RunQuietly(std::initializer_list<std::string> args) {
  // The pointers refer to the caller's strings, which live until the call ends. At least one
  // argument is required, because argv[0] is examined below and would otherwise be the null
  // terminator.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (argv[0][0] == '/' && ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // Waiting reaps the child and makes sure its work is finished before the caller goes on. A
    // signal can interrupt waitpid with EINTR, so only then is it tried again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

// Notes files the step wrote in the installation record, so that the
// uninstaller removes them while they are as written. An unwritable record
// leaves them unrecorded: they then stay when the suite is removed.
void RecordFiles(const std::string& gbkInstallDir, const std::vector<std::string>& utf8Files) {
  // Takes UTF-8 paths but records GBK ones. The digest is taken from the file on disk, so a step
  // must call this after its last write to the file, or the record will not match it.
  std::vector<TRecordLine> lines;
  for (const std::string& file : utf8Files) {
    const std::string digest = FileDigest(file);
    // A file without a digest is left out rather than recorded with an empty one.
    if (!digest.empty()) lines.push_back({digest, Utf8ToGbk(file)});
  }
  if (lines.empty()) return;
  try {
    AddToInstallRecord(gbkInstallDir, lines);
  } catch (const TStreamError&) {
  }
}

// The program group's items of an installation.
std::vector<TGroupItem> GroupItems(const TInstallSettings& s) {
  // StepFiles and CreateProgramGroup both derive file names from this list, so the files noted
  // beforehand are the ones written later. Changing an item here changes both together.
  return {{In(s, kMainProgram), s.ItemName, s.InstallDir, IconOf(s)},
          {In(s, kUninstaller), G("卸载Quillo"), s.InstallDir, ""}};
}

// The entries of the uninstall list in an installation folder (none without one).
std::vector<TListEntry> ListEntriesIn(const std::string& gbkInstallDir) {
  // A list in a folder others can change is theirs as much as ours: not read.
  if (!FolderTrustProblem(GbkToUtf8(gbkInstallDir)).empty()) return {};
  // At most 1 << 20 bytes (1 MiB) are accepted. A list that cannot be loaded or parsed counts as
  // no list, so a damaged one costs the earlier names but does not stop the installation.
  const std::string file = JoinPath(GbkToUtf8(gbkInstallDir), kUninstallList);
  std::string text;
  if (!LoadFromTrustedFolder(file, 1 << 20, &text)) return {};
  try {
    TMemoryStream list(std::move(text));
    return ReadListEntries(&list);
  } catch (const TStreamError&) {
    return {};
  }
}

// Writes the MIME package, then the program link if one is needed, then the desktop entry that
// refers to it, and last the default application that names the entry. Each thing thus exists
// before something points to it. Failures are raised as ERegistryException, like those of the
// registry keys written just before.
void WriteFileTypeFiles(const TInstallSettings& s) {
  const std::string mime = JoinPath(DataHomeFolder(), "mime");
  int error = 0;
  auto write = [&](const std::string& file, const std::string& text) {
    if (!WriteShellFile(file, text, false, &error))
      throw ERegistryException("cannot write " + file, file, error);
  };
  write(JoinPath(mime, std::string("packages/") + kMimePackage), MimePackageText());
  if (const std::string link = ProgramLinkFile(s.InstallDir); !link.empty()) {
    // Made beside itself and renamed into place, as any file of ours.
    const size_t slash = link.rfind('/');
    const std::string leaf = link.substr(slash + 1);
    // A temporary's name of the usual pattern: a run cut off leaves nothing its journal does not clear.
    std::string temp = TemporaryNameBeside(leaf, false);
    // Overwrites the last six characters of the temporary name, so that name must have at least
    // six; a shorter one would make replace throw.
    temp.replace(temp.size() - 6, 6, "symlnk");
    // Made through the folder its trust walk opened (and made).
    const TTrustedFolder folder = OpenTrustedFolder(link.substr(0, slash), true);
    if (!folder.Problem.empty()) throw ERegistryException("cannot write " + link, link, EPERM);
    // The descriptor belongs to folder, which must stay in scope until the last use of dirFd.
    const int dirFd = folder.Fd.Get();
    ::unlinkat(dirFd, temp.c_str(), 0);
    // symlinkat refuses an existing name, whereas renameat replaces one in a single step. Going
    // through the temporary name means a reader finds either the old link or the new one, with no
    // moment without a link.
    if (::symlinkat(GbkToUtf8(In(s, kMainProgram)).c_str(), dirFd, temp.c_str()) != 0 ||
        ::renameat(dirFd, temp.c_str(), dirFd, leaf.c_str()) != 0) {
      // Kept before the clean-up, because unlinkat may change errno.
      error = errno;
      ::unlinkat(dirFd, temp.c_str(), 0);
      throw ERegistryException("cannot write " + link, link, error);
    }
    // Syncs the folder itself, since that is where the rename is stored. EINVAL means the file
    // system cannot sync a folder, which is not treated as a failure.
    if (::fsync(dirFd) != 0 && errno != EINVAL) throw ERegistryException("cannot write " + link, link, errno);
  }
  const std::string entry = JoinPath(JoinPath(DataHomeFolder(), "applications"), FileTypeEntryId(s.InstallDir));
  const std::string entryText = FileTypeEntryText(s);
  write(entry, entryText);
  // The type's open command: the default application of label files.
  if ((error = SetDefaultApplication(kMimeType, FileTypeEntryId(s.InstallDir))) != 0)
    throw ERegistryException("cannot write " + MimeAppsFile(), MimeAppsFile(), error);
  // Reached only when the steps above succeeded; an exception earlier leaves the entry out of the
  // installation record.
  RecordFiles(s.InstallDir, {entry});
}

}  // namespace

// Returns the first executable match, with /usr/bin before /bin, or an empty string when neither
// folder has one. The result is absolute, as RunQuietly demands.
std::string HelperProgram(const std::string& name) {
  for (const char* folder : {"/usr/bin", "/bin"}) {
    const std::string path = JoinPath(folder, name);
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// Has to run after WriteFileTypeFiles: the tool is given the folder that holds "packages" and
// builds the type database from the package files in there. Without the tool nothing happens and
// no error is reported.
void UpdateMimeDatabase() {
  const std::string tool = HelperProgram("update-mime-database");
  if (!tool.empty()) RunQuietly({tool, JoinPath(DataHomeFolder(), "mime")});
}

// The id comes from the bytes of the folder's GBK path, so installations in different folders get
// separate entries and a reinstall in the same folder replaces its own. Another spelling of the
// same folder, such as one with a trailing slash, gives another id.
std::string FileTypeEntryId(const std::string& gbkInstallDir) {
  return "quillo-tag-" + DigestOf(gbkInstallDir).substr(0, 16) + ".desktop";
}

// An empty result means that the program's own path is to be used, either because it needs no
// quoting or because the link would need it too. WriteFileTypeFiles, FileTypeEntryText and
// StepFiles all ask here, so they agree on whether there is a link.
std::string ProgramLinkFile(const std::string& gbkInstallDir) {
  const std::string program = JoinPath(GbkToUtf8(gbkInstallDir), kMainProgram);
  if (DesktopExecArg(program) == program) return {};
  const std::string link = ProgramLinkOfEntry(FileTypeEntryId(gbkInstallDir));
  // A data folder that needs quoting itself helps nothing: the quoted path it is.
  return DesktopExecArg(link) == link ? link : std::string();
}

// By default this signal kills the process; once it is ignored, the write fails with EFBIG and
// takes the ordinary error path. Programs started afterwards inherit the setting.
void IgnoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

// Lists, as UTF-8 paths, files that the writing steps may create or change, whether or not they
// exist yet. It uses the same path functions as the writers; a step that starts writing another
// file needs it added here.
std::vector<std::string> StepFiles(const TInstallSettings& s) {
  const std::string config = ConfigFolderPath();
  const TGroupFiles group = GroupFiles(s.GroupName);
  std::vector<std::string> files = {
      JoinPath(config, "registry-HKLM.txt"),
      JoinPath(config, "registry-HKCU.txt"),
      JoinPath(config, "registry.lock"),
      JoinPath(DataHomeFolder(), std::string("mime/packages/") + kMimePackage),
      JoinPath(JoinPath(DataHomeFolder(), "applications"), FileTypeEntryId(s.InstallDir)),
      MimeAppsFile(),
      JoinPath(GbkToUtf8(s.InstallDir), kUninstallList),
      InstallRecordFile(s.InstallDir),
  };
  if (const std::string link = ProgramLinkFile(s.InstallDir); !link.empty()) files.push_back(link);
  // Without a group name no group files are listed, in line with CreateProgramGroup, which records
  // none in that case.
  if (!s.GroupName.empty()) {
    files.push_back(group.Menu);
    files.push_back(group.Directory);
    for (const TGroupItem& item : GroupItems(s)) files.push_back(GroupItemFile(s.GroupName, item.Name, item.Folder));
  }
  return files;
}

std::vector<std::string> ShellFolders(const TInstallSettings& s) {
  // The menus folder lies beside the program's own configuration folder, hence the parent path. In
  // the list below, "menus" stands before the folder inside it.
  const std::string data = DataHomeFolder(), config = fs::path(ConfigFolderPath()).parent_path().string();
  return {DesktopFolder(),
          JoinPath(data, "applications"),
          JoinPath(data, "desktop-directories"),
          JoinPath(config, "menus"),
          JoinPath(config, "menus/applications-merged"),
          GbkToUtf8(s.SysDir),
          GbkToUtf8(s.WinDir)};
}

TSystemPlaces SystemPlaces() {
  TSystemPlaces p;
  p.WinDir = JoinPath(DataHomeFolder(), kWindowsFolder);
  p.SysDir = JoinPath(DataHomeFolder(), kSystemFolder);
  std::error_code ec;
  // With the error code overload a failure gives an empty path instead of an exception.
  // GatherSettings then arrives at "/" as the source folder.
  p.ProgramPath = fs::read_symlink("/proc/self/exe", ec).string();
  p.DefaultInstallDir = JoinPath(HomeFolder(), "Quillo");
  return p;
}

// The order matters: WinDir is the fallback for CommonDir, which in turn is the fallback for
// BDEDir. With neither stored, BDEDir becomes WinDir plus "/BDE".
void GatherSettings(TInstallSettings& s, const TSystemPlaces& places) {
  s.WinDir = Utf8ToGbk(places.WinDir);
  s.SysDir = Utf8ToGbk(places.SysDir);

  const std::string prevPath = ReadRegString(HKEY_LOCAL_MACHINE, kAppKey, "Path");
  const std::string prevOwner = ReadRegString(HKEY_LOCAL_MACHINE, kAppKey, "Owner");
  const std::string prevOrg = ReadRegString(HKEY_LOCAL_MACHINE, kAppKey, "Organization");

  s.CommonDir = ReadRegString(HKEY_LOCAL_MACHINE, kCurrentVersion, "CommonFilesDir");
  if (s.CommonDir.empty()) s.CommonDir = s.WinDir;
  // WriteRegistry stores BDEDir under this same value, so a later run finds the folder chosen by
  // the earlier one.
  s.BDEDir = ReadRegString(HKEY_LOCAL_MACHINE, kEngineKey, "DLLPATH");
  if (s.BDEDir.empty()) s.BDEDir = s.CommonDir + "/BDE";

  // Stops after the first key with a product name. Owner and organization are set in the same
  // round, so they come from the key that gave the name; without a name in either key, the second
  // key's values stand. The ones stored by an earlier installation win over both.
  for (const char* key : {kCurrentVersion, kNtCurrentVersion}) {
    if (!s.OSName.empty()) break;
    s.OSName = ReadRegString(HKEY_LOCAL_MACHINE, key, "ProductName");
    s.OwnerName = !prevOwner.empty() ? prevOwner : ReadRegString(HKEY_LOCAL_MACHINE, key, "RegisteredOwner");
    s.OrgName = !prevOrg.empty() ? prevOrg : ReadRegString(HKEY_LOCAL_MACHINE, key, "RegisteredOrganization");
  }
  // No product name in the store: the system's own name, else the old default.
  if (s.OSName.empty()) s.OSName = Utf8ToGbk(OsPrettyName(places.OsRelease));
  if (s.OSName.empty()) s.OSName = "Microsoft Windows NT";

  std::string source = fs::path(places.ProgramPath).parent_path().string();
  // SourceDir always ends in "/": a program at /media/disc/Setup gives "/media/disc/", and one at
  // /Setup gives "/", which is not doubled.
  if (source.empty() || source.back() != '/') source += '/';
  s.SourceDir = Utf8ToGbk(source);

  // The stored path was written from InstallDir and is GBK already, so only the default is
  // converted.
  s.InstallDir = !prevPath.empty() ? prevPath : Utf8ToGbk(places.DefaultInstallDir);
  // A reinstall offers the names the installation in place used (its list's last ones).
  for (const TListEntry& e : ListEntriesIn(s.InstallDir)) {
    // Later entries overwrite earlier ones. This relies on UninstallListText writing the current
    // names after the older ones.
    if (e.Name == "Group") s.GroupName = e.Value;
    else if (e.Name == "DeskTop") s.ItemName = e.Value;
  }
}

std::string TrimBlanks(std::string_view text) {
  // Bytes up to 0x20 are trimmed, control characters included. The cast to unsigned keeps GBK lead
  // bytes, which are negative where char is signed, from counting as blanks; GBK trail bytes start
  // at 0x40, so no character is cut in half.
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

// Works on UTF-8. For a home of /home/ann/, "~/x" gives "/home/ann/x" and "~" gives "/home/ann".
// An unknown user leaves the text unchanged, and TakeInstallOptions then treats it as a relative
// path.
std::string ExpandTilde(const std::string& folder) {
  if (folder.empty() || folder[0] != '~') return folder;
  const size_t slash = folder.find('/');
  // The name lies between the tilde and the slash: in "~bob/x" the slash is at 4, so 3 characters
  // are taken from position 1.
  const std::string user = folder.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  std::string home;
  if (user.empty()) {
    home = HomeFolder();
  } else {
    // getpwnam_r puts the strings that pw points to into this buffer, so the home folder is copied
    // out before the buffer goes.
    std::vector<char> buffer(16384);
    struct passwd pw, *found = nullptr;
    if (::getpwnam_r(user.c_str(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
      home = found->pw_dir;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (home.empty()) return folder;
  if (slash == std::string::npos) return home;
  // A home of "/" is dropped here, since "~/x" would otherwise become "//x".
  return (home == "/" ? std::string() : home) + folder.substr(slash);
}

// Takes UTF-8 and names each character that does not survive conversion to GBK once, in order of
// first appearance. An empty result means that the text can be stored as it is.
std::string UnstorableCharacters(std::string_view text) {
  std::vector<std::string> named;
  auto name = [&](const std::string& n) {
    if (std::find(named.begin(), named.end(), n) == named.end()) named.push_back(n);
  };
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the length: 0xE4 >> 4 is 14, so three bytes. Length 0
    // marks a byte that cannot begin a character, such as a stray continuation byte.
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    bool valid = length > 0 && i + length <= text.size();
    uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (size_t k = 1; valid && k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      valid = (b & 0xC0) == 0x80;
      // Each continuation byte adds six bits. For E4 BD A0 the code goes from 0x4 to 0x13D to
      // 0x4F60, reported as U+4F60 if it could not be stored.
      code = (code << 6) | (b & 0x3F);
    }
    char buf[16];
    if (!valid) {
      std::snprintf(buf, sizeof buf, "0x%02X", lead);
      name(buf);
      // Moves on by one byte only, so a valid character right after a broken one is still
      // recognised.
      ++i;
      continue;
    }
    const std::string_view one = text.substr(i, length);
    // Converting there and back is the test itself: a character without a GBK form does not come
    // back the same.
    if (GbkToUtf8(Utf8ToGbk(one)) != one) {
      std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(code));
      name(buf);
    }
    i += length;
  }
  std::string out;
  for (const std::string& n : named) out += (out.empty() ? "" : G("、")) + n;
  return out;
}

std::string UnstorablePathProblem(const std::string& path) {
  const std::string bad = UnstorableCharacters(path);
  if (bad.empty()) return {};
  return G("路径“") + Utf8ToGbk(path) + G("”含有本程序无法保存的字符（") + bad +
         G("），请换用只含中文、英文字母、数字等字符的路径。");
}

// Takes UTF-8 and returns the first problem found as a GBK message, or an empty string if there is
// none. An empty group name passes, as it means no program group; an empty item name does not.
std::string InstallOptionsProblem(const std::string& dir, const std::string& group, const std::string& item) {
  if (HasControlCharacter(dir)) return G("安装文件夹不能含有换行等控制字符。");
  // Launchers must write it "%%", which menus and file managers built on GIO
  // then refuse to start: none of the installation's entries would work.
  if (dir.find('%') != std::string::npos)
    return G("安装文件夹的路径不能含有“%”：桌面和文件管理器无法启动这样的文件夹中的程序。");
  if (std::string problem = UnstorablePathProblem(dir); !problem.empty()) return problem;
  for (const std::string* name : {&group, &item}) {
    // Compares addresses, not texts, so the right label is chosen even when both names are equal.
    const char* what = name == &group ? "程序组名称" : "程序项名称";
    if (HasControlCharacter(*name)) return G(what) + G("不能含有换行等控制字符。");
    if (std::string bad = UnstorableCharacters(*name); !bad.empty())
      return G(what) + G("含有本程序无法保存的字符（") + bad + G("）。");
  }
  if (item.empty()) return G("程序项名称不能为空。");
  if (item[0] == '.') return G("程序项名称不能以“.”开头。");
  return {};
}

// Takes GBK texts and makes the folder absolute. With /home/ann as current folder, "apps" becomes
// "/home/ann/apps"; "/opt/" becomes "/opt/Quillo"; blanks alone give the default folder.
void TakeInstallOptions(TInstallSettings& s, const std::string& dir, const std::string& group,
                        const std::string& item, const TSystemPlaces& places, const std::string& currentDir) {
  std::string folder = TrimBlanks(dir);
  // The tilde must be expanded before the test for a leading "/", which would otherwise take the
  // text for a relative path. Testing single bytes works in GBK here because a first byte is never
  // a trail byte.
  if (!folder.empty() && folder[0] == '~') folder = Utf8ToGbk(ExpandTilde(GbkToUtf8(folder)));
  if (folder.empty()) folder = Utf8ToGbk(places.DefaultInstallDir);
  else if (folder[0] != '/') folder = Utf8ToGbk(JoinPath(GbkToUtf8(currentDir), GbkToUtf8(folder)));
  // A trailing slash means "inside this folder". The last byte can be compared directly, since "/"
  // (0x2F) is below the range of GBK trail bytes.
  if (folder.back() == '/') folder += "Quillo";
  s.InstallDir = folder;
  s.GroupName = TrimBlanks(group);
  s.ItemName = TrimBlanks(item);
}

// The constants go into the XML unescaped, so they must not contain characters such as "&" or "<".
std::string MimePackageText() {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
             "  <mime-type type=\"") + kMimeType + "\">\n"
             "    <comment>" + kMimeComment + "</comment>\n"
             "    <icon name=\"" + kMimeIconName + "\"/>\n"
             "    <generic-icon name=\"" + kMimeGenericIcon + "\"/>\n"
             "    <glob pattern=\"*.tag\"/>\n"
             "  </mime-type>\n"
             "</mime-info>\n";
}

std::string FileTypeEntryText(const TInstallSettings& s) {
  TDesktopEntry entry;
  entry.Name = kMainProgram;
  const std::string link = ProgramLinkFile(s.InstallDir);
  // The entry is valid only while this link exists, which is why WriteFileTypeFiles makes the link
  // before it writes the entry.
  entry.Program = link.empty() ? GbkToUtf8(In(s, kMainProgram)) : link;
  entry.FieldCode = "%f";
  entry.Icon = GbkToUtf8(IconOf(s));
  entry.MimeType = std::string(kMimeType) + ";";
  entry.Path = GbkToUtf8(s.InstallDir);  // the program finds its settings, help and tables there
  // Keeps the entry out of the menus while it can still open label files; the visible launchers
  // are the group items and the shortcut.
  entry.NoDisplay = true;
  return entry.Text();
}

// Writes the machine keys, then the user keys, then the file type files. A failure is raised to
// the caller and the remaining steps are skipped, so what was stored before it stays unless the
// caller undoes it.
void WriteRegistry(const TInstallSettings& s) {
  TRegistry reg;
  reg.RootKey = HKEY_LOCAL_MACHINE;

  const std::string S = "\\Software\\Borland\\Database Engine\\Settings";
  WriteKey(reg, kEngineKey,
           {{"DLLPATH", s.BDEDir}, {"RESOURCE", "0009"}, {"CONFIGFILE01", s.BDEDir + "/IDAPI.CFG"},
            {"UseCount", "15"}, {"SaveConfig", "WIN32"}});
  WriteKey(reg, "\\Software\\Borland\\BLW32", {{"BLAPIPATH", s.BDEDir}});
  WriteKey(reg, S + "\\DRIVERS\\MSACCESS\\DB OPEN",
           {{"DATABASE NAME", "DRIVE:/PATH/DATABASE.MDB"}, {"USER NAME", ""}, {"OPEN MODE", "READ/WRITE"},
            {"LANGDRIVER", ""}, {"SYSTEM DATABASE", ""}});
  WriteKey(reg, S + "\\DRIVERS\\MSACCESS\\INIT",
           {{"VERSION", "1.0"}, {"TYPE", "SERVER"}, {"DLL32", "IDDA3532.DLL"}, {"DRIVER FLAGS", ""},
            {"TRACE MODE", "0"}});
  WriteKey(reg, S + "\\DRIVERS\\PARADOX\\INIT", {{"VERSION", "4.0"}, {"TYPE", "FILE"}, {"LANGDRIVER", "china"}});
  WriteKey(reg, S + "\\DRIVERS\\PARADOX\\TABLE CREATE",
           {{"LEVEL", "7"}, {"BLOCK SIZE", "2048"}, {"FILL FACTOR", "95"}, {"STRICTINTEGRTY", "TRUE"}});
  WriteKey(reg, S + "\\DRIVERS\\DBASE\\INIT", {{"VERSION", "4.0"}, {"TYPE", "FILE"}, {"LANGDRIVER", "DB936CN0"}});
  WriteKey(reg, S + "\\DRIVERS\\DBASE\\TABLE CREATE",
           {{"LEVEL", "7"}, {"MDX BLOCK SIZE", "1024"}, {"MEMO FILE BLOCK SIZE", "1024"}});
  WriteKey(reg, S + "\\DRIVERS\\FOXPRO\\INIT", {{"VERSION", "4.0"}, {"TYPE", "FILE"}, {"LANGDRIVER", "DBWINUS0"}});
  WriteKey(reg, S + "\\DRIVERS\\FOXPRO\\TABLE CREATE", {{"LEVEL", "25"}});
  WriteKey(reg, S + "\\SYSTEM\\INIT",
           {{"VERSION", "4.0"}, {"LOCAL SHARE", "FALSE"}, {"MINBUFSIZE", "128"}, {"MAXBUFSIZE", "2048"},
            {"LANGDRIVER", "china"}, {"MAXFILEHANDLES", "48"}, {"SYSFLAGS", "0"},
            {"LOW MEMORY USAGE LIMIT", "32"}, {"AUTO ODBC", "FALSE"}, {"DEFAULT DRIVER", "PARADOX"},
            {"MEMSIZE", "16"}, {"SHAREDMEMSIZE", "2048"}, {"SHAREDMEMLOCATION", ""},
            {"DATA REPOSITORY", "Sample Data Dictionary"}, {"SQLQRYMODE", ""}, {"MTS POOLING", "FALSE"}});
  WriteKey(reg, S + "\\SYSTEM\\FORMATS\\DATE",
           {{"SEPARATOR", "/"}, {"MODE", "0"}, {"FOURDIGITYEAR", "FALSE"}, {"YEARBIASED", "TRUE"},
            {"LEADINGZEROM", "FALSE"}, {"LEADINGZEROD", "FALSE"}});
  WriteKey(reg, S + "\\SYSTEM\\FORMATS\\TIME",
           {{"TWELVEHOUR", "TRUE"}, {"AMSTRING", "AM"}, {"PMSTRING", "PM"}, {"SECONDS", "TRUE"},
            {"MILSECONDS", "FALSE"}});
  WriteKey(reg, S + "\\SYSTEM\\FORMATS\\NUMBER",
           {{"DECIMALSEPARATOR", "."}, {"THOUSANDSEPARATOR", ","}, {"DECIMALDIGITS", "2"},
            {"LEADINGZERON", "TRUE"}});
  WriteKey(reg, S + "\\REPOSITORIES\\Sample Data Dictionary",
           {{"DATABASE NAME", "DefaultDD"}, {"TABLE NAME", "BDESDD"}, {"LANGUAGE DRIVER", ""},
            {"DESCRIPTION", "Borland Database Engine Sample Data Dictionary"}});

  // Path, Owner and Organization are what GatherSettings looks for on the next run, so these names
  // must match the ones it reads.
  WriteKey(reg, kAppKey,
           {{"Path", s.InstallDir}, {"DataPath", s.InstallDir}, {"OS", s.OSName}, {"Owner", s.OwnerName},
            {"Organization", s.OrgName}, {"Version", "1.0"}});

  const std::string program = In(s, kMainProgram);
  WriteKey(reg, "\\Software\\CLASSES\\.TAG", {{"", kProgId}});
  WriteKey(reg, std::string("\\Software\\CLASSES\\") + kProgId + "\\DefaultIcon", {{"", program}});
  // The quotes keep a file name with blanks together as one argument.
  WriteKey(reg, std::string("\\Software\\CLASSES\\") + kProgId + "\\Shell\\open\\command",
           {{"", program + " \"%1\""}});

  reg.RootKey = HKEY_CURRENT_USER;  // changing the root stores the machine keys
  WriteKey(reg, "\\Software\\ODBC\\ODBC.INI\\ODBC Data Sources", {{"Quillo00", "Microsoft Access Driver (*.mdb)"}});
  reg.OpenKey("\\Software\\ODBC\\ODBC.INI\\Quillo00", true);
  reg.WriteString("Driver", s.SysDir + "/odbcjt32.dll");
  // The sample database under the one spelling the archive and the list use:
  // on a case-sensitive file system ".MDB" would name another file.
  reg.WriteString("DBQ", In(s, G("员工登记表.mdb").c_str()));
  reg.WriteString("Description", "Quillo Access Data");
  reg.WriteInteger("DriverId", 25);
  reg.WriteString("FIL", "MS Access;");
  reg.WriteInteger("SafeTransactions", 0);
  reg.WriteString("UID", "");
  reg.OpenKey("\\Software\\ODBC\\ODBC.INI\\Quillo00\\Engines\\Jet", true);
  reg.WriteString("ImplicitCommitSync", "");
  reg.WriteInteger("MaxBufferSize", 2048);
  reg.WriteInteger("PageTimeout", 5);
  reg.WriteInteger("Threads", 3);
  reg.WriteString("UserCommitSync", "Yes");
  reg.CloseKey();  // stored now: a failure is raised here, not swallowed later
  WriteFileTypeFiles(s);
}

// Gives GBK names relative to the installation folder. UninstallListText turns each into a "File"
// line, so an installed file that is not named here gets no such line.
std::vector<std::string> InstalledFileNames() {
  std::vector<std::string> names = {kMainProgram, "Quillo.ini", "help.hlp"};
  for (const char* utf8 : {"工作卡.tag", "参观券.tag", "会员证.tag", "名片5.tag", "名片1.tag", "名片2.tag",
                           "名片3.tag", "名片4.tag", "借阅卡.tag", "名片6.tag", "听课证.tag", "优惠卡.tag",
                           "员工登记表.mdb", "挂接数据库的标签.tag"})
    names.push_back(G(utf8));
  names.push_back(kIconFile);
  return names;
}

void WriteListLine(TStream* file, const std::string& name, const std::string& value) {
  WriteNameValue(file, name, value);
}

// Must run while the old list is still on disk, because its group and shortcut names are read from
// there.
std::string UninstallListText(const TInstallSettings& s) {
  TMemoryStream list;
  WriteListLine(&list, "Title", G("一定要卸载通用条码标签打印软件？"));
  for (const std::string& name : InstalledFileNames()) WriteListLine(&list, "File", In(s, name.c_str()));
  // The groups and shortcuts earlier runs of Setup in this folder made go too
  // (each only as far as the record vouches for it); this run's come last.
  const std::vector<TListEntry> earlier = ListEntriesIn(s.InstallDir);
  for (const char* name : {"Group", "DeskTop"}) {
    const std::string& now = std::string_view(name) == "Group" ? s.GroupName : s.ItemName;
    std::vector<std::string> written;
    // Carries over each earlier name once, leaving out empty ones and the current one. Earlier
    // groups A, B, A with C as the current one give A, B, C; with A as the current one they give
    // B, A.
    for (const TListEntry& e : earlier)
      if (e.Name == name && !e.Value.empty() && e.Value != now &&
          std::find(written.begin(), written.end(), e.Value) == written.end()) {
        WriteListLine(&list, name, e.Value);
        written.push_back(e.Value);
      }
    WriteListLine(&list, name, now);
  }
  WriteListLine(&list, "Reg", kAppKeyName);
  return list.Bytes();
}

// The text is built in full before the save begins, so the old list can still be read at that
// point. A failure is raised here; WriteUninstallList is the variant that carries on without a
// list.
void SaveUninstallList(const TInstallSettings& s) {
  const std::string file = JoinPath(GbkToUtf8(s.InstallDir), kUninstallList);
  if (const int error = SaveInTrustedFolder(file, UninstallListText(s), -1, false))
    throw TStreamError("cannot write file " + file, error);
}

void WriteUninstallList(const TInstallSettings& s) {
  try {
    SaveUninstallList(s);
  } catch (const std::exception&) {
    // No list: the uninstaller reports that it found none.
  }
}

// The call with a group name and items goes to another overload, which makes the files. They are
// recorded only if that succeeds; otherwise its error is returned and failedFile is left to that
// overload.
int CreateProgramGroup(const TInstallSettings& s, std::string* failedFile) {
  const std::vector<TGroupItem> items = GroupItems(s);
  const int error = CreateProgramGroup(s.GroupName, items, failedFile);
  if (error != 0 || s.GroupName.empty()) return error;
  // The uninstaller removes these, and not another installation's items of the group.
  std::vector<std::string> files = {GroupFiles(s.GroupName).Directory};
  for (const TGroupItem& item : items) files.push_back(GroupItemFile(s.GroupName, item.Name, item.Folder));
  RecordFiles(s.InstallDir, files);
  return 0;
}

void CreateProgramShortcut(const TInstallSettings& s) {
  CreateDesktopShortcut(In(s, kMainProgram), s.ItemName, IconOf(s));
  const std::string shortcut = ShortcutFile(s.ItemName);
  // Recorded after the shortcut is written, as its digest is read from the file; an empty path
  // means there is nothing to record.
  if (!shortcut.empty()) RecordFiles(s.InstallDir, {shortcut});
}

}  // namespace quillo
