/*
 * Turns names, program paths and icons into freedesktop files in the user's data, configuration
 * and desktop folders, and takes them out again. Group and item names arrive as GBK bytes: file
 * names are derived from those bytes, while the text inside an entry is converted to UTF-8 and
 * then escaped. Creating and deleting compute the same paths from the same names, so a change to
 * how a key or path is built strands files already written. The text is built by functions that
 * touch no disk and then handed to the trusted-folder helpers. A group's menu is derived from what
 * its items folder holds, so items must be written or removed before it.
 */
#include "setup/Shell.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/base/paths.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "setup/Safefolder.h"
#include "setup/Setupfiles.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

// Keeps file names well under the usual 255-byte limit: an item's file is at most 96 + 13 (folder
// tag) + 8 (".desktop") = 117 bytes.
constexpr size_t kMaxKeyLength = 96;

std::string Hex2(unsigned char byte) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", byte);
  return buf;
}

// 64-bit FNV-1a; the multiplication is meant to wrap. The loop variable must stay unsigned, since
// a signed GBK byte would be sign-extended and change the upper bits. The result ends up in file
// names, so a different hash would no longer find existing files.
uint64_t Fnv1a(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The shared configuration folder, one level above the application's own: the merged menus and
// mimeapps.list belong to the whole desktop.
std::string ConfigHome() { return fs::path(ConfigFolderPath()).parent_path().string(); }

// One key names the group's menu, its directory entry and its items folder, which is how they find
// each other.
std::string GroupKey(const std::string& gbkGroup) { return "quillo-" + NameKey(gbkGroup); }

// DeleteProgramGroup rebuilds this text from the ids a menu names and compares it byte for byte to
// tell whether Setup wrote it. Any change to the template, even to a blank, makes menus written
// earlier look like the user's own. The group key holds only ASCII letters, digits, "_" and "-",
// so it needs no XML escaping.
std::string MenuText(const std::string& groupKey, const std::vector<std::string>& itemIds) {
  std::string text =
      "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
      "<Menu>\n"
      "  <Name>Applications</Name>\n"
      "  <Menu>\n"
      "    <Name>" + groupKey + "</Name>\n"
      "    <Directory>" + groupKey + ".directory</Directory>\n"
      "    <Include>\n";
  for (const std::string& id : itemIds) text += "      <Filename>" + id + "</Filename>\n";
  text +=
      "    </Include>\n"
      "  </Menu>\n"
      "</Menu>\n";
  return text;
}

// The names of the entries (regular files, no link) in a trusted folder
// that end in suffix, sorted; none when the folder is not to be trusted.
std::vector<std::string> EntriesIn(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> names;
  const TTrustedFolder opened = OpenTrustedFolder(folder, false);
  if (!opened.Problem.empty() || opened.Missing) return names;
  for (const std::string& name : NamesInFolder(opened.Fd.Get())) {
    struct stat st;
    // The size test must be strict, so that a file called just ".desktop" is no entry. The file is
    // examined relative to the opened folder and without following links, so a link ending in the
    // suffix is left out.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        ::fstatat(opened.Fd.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      names.push_back(name);
  }
  // Folder order is arbitrary; sorting gives the same menu text for the same items.
  std::sort(names.begin(), names.end());
  return names;
}

// The desktop-file ids of the entries in a group's items folder, sorted.
std::vector<std::string> ItemIds(const std::string& groupKey, const std::string& folder) {
  std::vector<std::string> ids;
  // By the desktop menu rules a subfolder of "applications" becomes a prefix joined with "-":
  // applications/quillo-A/B.desktop has the id "quillo-A-B.desktop".
  for (const std::string& name : EntriesIn(folder, ".desktop")) ids.push_back(groupKey + "-" + name);
  return ids;
}

// A final newline yields no extra empty line, while empty lines in between are kept: "a\n\nb\n"
// gives "a", "", "b". Writing each line back with "\n" therefore restores the text, adding at most
// a missing last newline.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The key before "=", without blanks in front of the sign, so "text/x = a" matches "text/x". A
// line without "=" gives "", which matches no real key.
std::string KeyOf(const std::string& line) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return {};
  std::string key = line.substr(0, eq);
  while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
  return key;
}

// Sets key in [group] to the value made from its present value ("" when absent).
template <class MakeValue>
void SetGroupKey(std::vector<std::string>& lines, const std::string& group, const std::string& key,
                 MakeValue make) {
  const std::string header = "[" + group + "]";
  size_t at = 0;
  while (at < lines.size() && lines[at] != header) ++at;
  if (at == lines.size()) {
    // One empty line separates a new group from what stands before it; an empty file starts
    // directly with the header.
    if (!lines.empty() && !lines.back().empty()) lines.push_back("");
    lines.push_back(header);
    lines.push_back(key + "=" + make(std::string()));
    return;
  }
  // A new key goes behind this line rather than at the group's end, so the blank line before the
  // next group stays there. With "[A]", "x=1", "", "[B]", a key y added to A lands at index 2,
  // right after "x=1".
  size_t last = at;  // the group's last non-empty line
  for (size_t i = at + 1; i < lines.size() && !(lines[i].size() && lines[i][0] == '['); ++i) {
    if (KeyOf(lines[i]) == key) {
      // Only the first line with this key is changed, and its old value is passed on as it stands,
      // including blanks after "=".
      lines[i] = key + "=" + make(lines[i].substr(lines[i].find('=') + 1));
      return;
    }
    if (!lines[i].empty()) last = i;
  }
  lines.insert(lines.begin() + static_cast<long>(last) + 1, key + "=" + make(std::string()));
}

}  // namespace

// Escapes a value for one line of a desktop entry. Bytes from 0x80 up pass unchanged, so UTF-8
// text stays intact.
std::string DesktopValue(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case ' ':
        // Readers drop blanks after "=", so only a leading one needs the escape.
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        // Other control bytes have no escape and would break the line format.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) out += ' ';
        else out += c;
    }
  }
  return out;
}

// Builds one argument of an Exec line. This is the first of two escaping layers: Text() runs the
// whole line through DesktopValue afterwards. A "$" in a path becomes "\$" here and "\\$" in the
// file; a backslash ends up as four.
std::string DesktopExecArg(std::string_view utf8) {
  // The characters the desktop entry rules reserve: an argument holding one
  // (or an empty one) is quoted, any other is written as it stands, since
  // simple openers split the line on blanks and keep quotes as they are.
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool quote = utf8.empty() || utf8.find_first_of(kReserved) != std::string_view::npos;
  std::string out = quote ? "\"" : "";
  for (char c : utf8) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    // "%" starts a field code in an Exec line, quoted or not, so a literal one is doubled: "/a
    // b/50%" becomes "/a b/50%%" inside quotes.
    if (c == '%') out += '%';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

// Makes an ASCII file name from any GBK name: letters and digits stay, every other byte becomes
// "_" and two hex digits, so "A b" gives "A_20b". "_" itself becomes "_5F", which keeps different
// short names apart. An empty name gives an empty key.
std::string NameKey(std::string_view gbk) {
  std::string key;
  for (unsigned char c : gbk) key += IsAsciiAlnum(c) ? std::string(1, static_cast<char>(c)) : "_" + Hex2(c);
  if (key.size() <= kMaxKeyLength) return key;
  char hash[20];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(gbk)));
  // Keeps 79 characters, then "_" and 16 hash digits, 96 in all. The cut may fall inside an
  // escape; that does no harm, because the key is never decoded and the hash covers the whole
  // name.
  return key.substr(0, kMaxKeyLength - 17) + "_" + hash;
}

// Optional keys are left out when empty, since an empty "Exec=" or "Icon=" would still count as
// given.
std::string TDesktopEntry::Text() const {
  std::string text = "[Desktop Entry]\n";
  text += "Type=" + Type + "\n";
  text += "Name=" + DesktopValue(Name) + "\n";
  if (!Comment.empty()) text += "Comment=" + DesktopValue(Comment) + "\n";
  if (!Program.empty()) {
    std::string exec = DesktopExecArg(Program);
    // Added after the quoting, so that its "%" is not doubled and it stays an argument of its own.
    if (!FieldCode.empty()) exec += " " + FieldCode;
    text += "Exec=" + DesktopValue(exec) + "\n";
  }
  if (!Path.empty()) text += "Path=" + DesktopValue(Path) + "\n";
  if (!Icon.empty()) text += "Icon=" + DesktopValue(Icon) + "\n";
  if (!MimeType.empty()) text += "MimeType=" + DesktopValue(MimeType) + "\n";
  if (Type == "Application") text += "Terminal=false\n";
  if (NoDisplay) text += "NoDisplay=true\n";
  return text;
}

// When running as root, returns the first existing folder on the way to one of the shell's folders
// that belongs to another user, or "" when there is none. This happens when root runs with a
// user's HOME. Files written there would belong to root inside that user's folders.
std::string ForeignHomeOfRoot() {
  if (::geteuid() != 0) return {};
  for (const std::string& folder : {HomeFolder(), DataHomeFolder(), ConfigHome(), DesktopFolder()}) {
    fs::path p = folder;
    struct stat st;
    while (!p.empty() && p != p.root_path() && ::stat(p.c_str(), &st) != 0) p = p.parent_path();
    if (!p.empty() && ::stat(p.c_str(), &st) == 0 && st.st_uid != 0) return p.string();
  }
  return {};
}

// Tells whether root would pass through a symbolic link on the way to this path, the last part
// included. For other users the answer is always false.
bool RootWouldFollowLink(const std::string& utf8Path) {
  if (::geteuid() != 0) return false;
  const std::string home = HomeFolder();
  fs::path at = "/";
  fs::path rest = fs::path(utf8Path).lexically_normal();
  // Below the home folder the check starts after it, so a home folder that is itself reached
  // through a link is accepted. With home "/root", the path "/root/.local/x" has ".local" and then
  // "x" examined.
  if (!home.empty() && home != "/" && utf8Path.rfind(home + "/", 0) == 0) {
    at = home;
    rest = fs::path(utf8Path.substr(home.size() + 1)).lexically_normal();
  }
  for (const auto& part : rest.relative_path()) {
    at /= part;
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0) return false;  // what is missing is made by us
    if (S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

// Returns true once the text is stored. If given, *error then holds 0, otherwise an error number;
// a link in root's way is reported as ELOOP before anything is written.
bool WriteShellFile(const std::string& utf8Path, const std::string& text, bool executable, int* error) {
  if (RootWouldFollowLink(utf8Path)) {
    if (error) *error = ELOOP;
    return false;
  }
  // Through the folder as its trust walk opened (and made) it: a folder on
  // the way that another user could change is never written in.
  const int result = SaveInTrustedFolder(utf8Path, text, executable ? 0755 : -1, true);
  if (error) *error = result;
  return result == 0;
}

TGroupFiles GroupFiles(const std::string& gbkGroup) {
  const std::string key = GroupKey(gbkGroup);
  TGroupFiles files;
  files.Menu = JoinPath(ConfigHome(), "menus/applications-merged/" + key + ".menu");
  files.Directory = JoinPath(DataHomeFolder(), "desktop-directories/" + key + ".directory");
  files.ItemsFolder = JoinPath(DataHomeFolder(), "applications/" + key);
  return files;
}

// The item's file, tagged with a hash of its start folder, so that two installations using the
// same item name in one group keep separate entries. Without a folder there is no tag. Deriving
// the file again needs exactly the same folder text.
std::string GroupItemFile(const std::string& gbkGroup, const std::string& gbkItem, const std::string& gbkFolder) {
  std::string key = NameKey(gbkItem);
  if (!gbkFolder.empty()) {
    char tag[20];
    // Dropping the low 16 of 64 bits leaves 48, exactly the 12 hex digits printed.
    std::snprintf(tag, sizeof tag, "-%012llx", static_cast<unsigned long long>(Fnv1a(gbkFolder) >> 16));
    key += tag;
  }
  return JoinPath(GroupFiles(gbkGroup).ItemsFolder, key + ".desktop");
}

int CreateProgramGroup(const std::string& gbkGroup, const std::vector<TGroupItem>& items,
                       std::string* failedFile) {
  if (gbkGroup.empty()) return 0;
  int error = 0;
  // The first failure sticks: later calls do nothing, so the returned error and *failedFile belong
  // to the same file. Files already written stay, and undoing them is up to the caller.
  auto write = [&](const std::string& file, const std::string& text) {
    if (error) return;
    if (!WriteShellFile(file, text, false, &error)) {
      if (!error) error = EIO;
      if (failedFile) *failedFile = file;
    }
  };
  const TGroupFiles files = GroupFiles(gbkGroup);
  TDesktopEntry directory;
  directory.Type = "Directory";
  directory.Name = GbkToUtf8(gbkGroup);
  write(files.Directory, directory.Text());
  for (const TGroupItem& item : items) {
    TDesktopEntry entry;
    entry.Name = GbkToUtf8(item.Name);
    entry.Program = GbkToUtf8(item.Program);
    entry.Path = GbkToUtf8(item.Folder);
    entry.Icon = GbkToUtf8(item.Icon);
    write(GroupItemFile(gbkGroup, item.Name, item.Folder), entry.Text());
  }
  // The menu names every item the group holds, earlier ones included.
  const std::string key = GroupKey(gbkGroup);
  // Must come after the items, because the ids are read back from the folder they were just
  // written to.
  write(files.Menu, MenuText(key, ItemIds(key, files.ItemsFolder)));
  return error;
}

// Removes a group's items, and its menu and directory entry once no item is left. mayRemove is
// asked per file and can keep one; an empty function allows all, and then even a menu that was
// changed goes.
void DeleteProgramGroup(const std::string& gbkGroup, const std::function<bool(const std::string&)>& mayRemove) {
  if (gbkGroup.empty()) return;
  const TGroupFiles files = GroupFiles(gbkGroup);
  const std::string key = GroupKey(gbkGroup);
  // The menu as Setup writes it, for whichever items it names; another one is the user's.
  std::string menu;
  LoadFromTrustedFolder(files.Menu, 1 << 20, &menu);  // one that cannot be read stays empty
  std::vector<std::string> named;
  const std::string open = "<Filename>", close = "</Filename>";
  // Collects the ids in the order the menu gives them, so that the rebuilt text can only match if
  // nothing else was changed.
  for (size_t at = menu.find(open); at != std::string::npos; at = menu.find(open, at)) {
    at += open.size();
    const size_t end = menu.find(close, at);
    if (end == std::string::npos) break;
    named.push_back(menu.substr(at, end - at));
  }
  const bool ourMenu = !menu.empty() && menu == MenuText(key, named);
  // The items folder is entered only when it is a folder: a link in its place
  // is removed itself, and what it points to is left alone.
  const unsigned kind = KindInTrustedFolder(files.ItemsFolder);
  if (kind == S_IFLNK) {
    RemoveFromTrustedFolder(files.ItemsFolder);
  } else if (kind == S_IFDIR) {
    TTrustedFolder items = OpenTrustedFolder(files.ItemsFolder, false);
    if (items.Problem.empty() && !items.Missing) {
      for (const std::string& e : EntriesIn(files.ItemsFolder, ".desktop")) {
        RemoveStaleTemporariesAt(items.Fd.Get(), e);
        // Removed through the opened folder, so the entry goes from the very folder that was
        // checked, even if its path is replaced meanwhile.
        if (!mayRemove || mayRemove(JoinPath(files.ItemsFolder, e))) ::unlinkat(items.Fd.Get(), e.c_str(), 0);
      }
      RemoveEmptyTrustedFolder(files.ItemsFolder);
    }
  }
  // Read again after the removals: entries that were kept must stay in the menu, and they also
  // keep the directory entry that names it.
  const std::vector<std::string> left = ItemIds(key, files.ItemsFolder);
  RemoveStaleTemporariesBeside(files.Menu);
  RemoveStaleTemporariesBeside(files.Directory);
  if (ourMenu) {
    if (left.empty()) RemoveFromTrustedFolder(files.Menu);
    else WriteShellFile(files.Menu, MenuText(key, left));
  } else if (!mayRemove) {
    RemoveFromTrustedFolder(files.Menu);
  }
  if (left.empty() && (!mayRemove || mayRemove(files.Directory))) RemoveFromTrustedFolder(files.Directory);
}

// Makes desktopId the default for the type and puts it first among the associations, without
// repeating it. For the id "q.desktop", an association list "a.desktop;q.desktop;" becomes
// "q.desktop;a.desktop;". The other applications stay listed, which lets WithoutApplication hand
// the default back to one of them.
std::string WithDefaultApplication(const std::string& mimeApps, const std::string& mimeType,
                                   const std::string& desktopId) {
  std::vector<std::string> lines = SplitLines(mimeApps);
  SetGroupKey(lines, "Default Applications", mimeType, [&](const std::string&) { return desktopId + ";"; });
  SetGroupKey(lines, "Added Associations", mimeType, [&](const std::string& present) {
    std::string list = desktopId + ";";
    size_t start = 0;
    while (start < present.size()) {
      size_t end = present.find(';', start);
      if (end == std::string::npos) end = present.size();
      const std::string id = present.substr(start, end - start);
      if (!id.empty() && id != desktopId) list += id + ";";
      start = end + 1;
    }
    return list;
  });
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The default-application list: a few lines per type.
constexpr int64_t kMaxMimeApps = 16 << 20;

std::string MimeAppsFile() { return JoinPath(ConfigHome(), "mimeapps.list"); }

// Returns 0 or an error number. When there is no list yet, the text starts empty and both groups
// are created in it.
int SetDefaultApplication(const std::string& mimeType, const std::string& desktopId) {
  const std::string file = MimeAppsFile();
  std::string present;
  // A list that cannot be read is not replaced.
  if (KindInTrustedFolder(file) != 0 && !LoadFromTrustedFolder(file, kMaxMimeApps, &present)) return EIO;
  int error = 0;
  if (!WriteShellFile(file, WithDefaultApplication(present, mimeType, desktopId), false, &error))
    return error ? error : EIO;
  return 0;
}

// Undoes WithDefaultApplication. If the default is "q.desktop;" and the associations are
// "q.desktop;a.desktop;", removing q leaves "a.desktop;" in both, provided exists accepts a;
// otherwise the default line is dropped.
std::string WithoutApplication(const std::string& mimeApps, const std::string& mimeType,
                               const std::string& desktopId, const std::function<bool(const std::string&)>& exists) {
  std::vector<std::string> lines = SplitLines(mimeApps);
  std::string group;
  std::vector<std::string> associated;  // what stays associated, in order
  size_t defaultLine = std::string::npos;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!line.empty() && line[0] == '[') {
      group = line;
      continue;
    }
    if (KeyOf(line) != mimeType) continue;
    const std::string value = line.substr(line.find('=') + 1);
    if (group == "[Default Applications]") {
      // A default that names anything besides this id was set by someone else and stays.
      if (value == desktopId + ";" || value == desktopId) defaultLine = i;
    } else if (group == "[Added Associations]") {
      std::string list;
      size_t start = 0;
      while (start < value.size()) {
        size_t end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        const std::string id = value.substr(start, end - start);
        if (!id.empty() && id != desktopId) {
          list += id + ";";
          associated.push_back(id);
        }
        start = end + 1;
      }
      // A line to be dropped is only marked, not erased, since erasing would shift the index kept
      // in defaultLine.
      lines[i] = list.empty() ? std::string("\x01") : mimeType + "=" + list;
    }
  }
  // Done after the loop because the associations may stand below the default line in the file.
  if (defaultLine != std::string::npos) {
    std::string next;
    for (const std::string& id : associated)
      if (exists(id)) {
        next = id;
        break;
      }
    lines[defaultLine] = next.empty() ? std::string("\x01") : mimeType + "=" + next + ";";
  }
  std::string text;
  for (const std::string& line : lines)
    if (line != "\x01") text += line + "\n";
  return text;
}

// Takes the application out of the user's list. Another one can inherit the default only if its
// entry is a regular file in the user's own applications folder.
void RemoveApplication(const std::string& mimeType, const std::string& desktopId) {
  const std::string file = MimeAppsFile();
  RemoveStaleTemporariesBeside(file);
  std::string present;
  // A list that cannot be read (or written) stays as it is.
  if (!LoadFromTrustedFolder(file, kMaxMimeApps, &present)) return;
  const std::string after = WithoutApplication(present, mimeType, desktopId, [](const std::string& id) {
    return KindInTrustedFolder(JoinPath(DataHomeFolder(), "applications/" + id)) == S_IFREG;
  });
  bool holdsLines = false;
  for (const std::string& line : SplitLines(after))
    if (!line.empty() && line[0] != '[') holdsLines = true;
  // A list holding nothing but group headers and empty lines is removed altogether; an unchanged
  // one is not rewritten.
  if (!holdsLines) RemoveFromTrustedFolder(file);
  else if (after != present) SaveInTrustedFolder(file, after, -1, false);
}

namespace {
// The icon theme's layout: size 48 and context "apps" give icons/hicolor/48x48/apps/<name>.png.
std::string HicolorFile(int size, const char* context, const char* name) {
  const std::string n = std::to_string(size);
  return JoinPath(DataHomeFolder(), "icons/hicolor/" + n + "x" + n + "/" + context + "/" + name + ".png");
}
}  // namespace

std::string ThemeIconFile(int size) { return HicolorFile(size, "apps", setupfiles::kIconName); }
std::string MimeTypeIconFile(int size) { return HicolorFile(size, "mimetypes", setupfiles::kMimeIconName); }

// Recognises the main program's icon files by name, the program name followed by "-<size>.png",
// and returns that size; 0 means the name is no such icon.
int ThemeIconSize(const std::string& gbkEntryName) {
  for (int size : setupfiles::kIconSizes)
    if (gbkEntryName == std::string(setupfiles::kMainProgram) + "-" + std::to_string(size) + ".png") return size;
  return 0;
}

// The launcher's path on the desktop, or "" for an empty name. "/" and control bytes become "_",
// so the name cannot lead into another folder; "a/b" and "a_b" therefore share one file.
std::string ShortcutFile(const std::string& gbkName) {
  if (gbkName.empty()) return {};
  std::string name = GbkToUtf8(gbkName);
  for (char& c : name)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
  return JoinPath(DesktopFolder(), name + ".desktop");
}

void CreateDesktopShortcut(const std::string& gbkTarget, const std::string& gbkName,
                           const std::string& gbkIcon) {
  const std::string file = ShortcutFile(gbkName);
  if (file.empty()) return;
  TDesktopEntry entry;
  entry.Name = GbkToUtf8(gbkName);
  entry.Comment = entry.Name + " shortcut";
  entry.Program = GbkToUtf8(gbkTarget);
  const size_t slash = entry.Program.rfind('/');
  // Starts the program in its own folder: "/opt/Quillo/Quillo" gives "/opt/Quillo", and "/Quillo"
  // gives "/" rather than an empty path. A target without "/" gets no start folder.
  if (slash != std::string::npos) entry.Path = entry.Program.substr(0, slash == 0 ? 1 : slash);
  entry.Icon = GbkToUtf8(gbkIcon);
  // Written as executable, because several desktops refuse to start a launcher on the desktop
  // otherwise. A failure is not reported.
  WriteShellFile(file, entry.Text(), true);
}

// Finds the launcher by name alone, so it needs the same name that was given when it was created.
void DeleteDesktopShortcut(const std::string& gbkName) {
  const std::string file = ShortcutFile(gbkName);
  if (file.empty()) return;
  RemoveStaleTemporariesBeside(file);
  RemoveFromTrustedFolder(file);
}

}  // namespace quillo
