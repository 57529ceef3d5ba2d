// The shell's side of an installation: the program group, the desktop shortcut
// and the desktop entries they are made of (freedesktop Desktop Entry and Menu
// specifications). Shared by Setup, which creates them, and Remova, which
// removes the group and the shortcut again.
//
// A program group named N is three things:
//   $XDG_CONFIG_HOME/menus/applications-merged/quillo-K.menu  merges the group
//       into the applications menu as a sub-menu holding the group's items;
//   $XDG_DATA_HOME/desktop-directories/quillo-K.directory    the sub-menu's name N;
//   $XDG_DATA_HOME/applications/quillo-K/<item key>.desktop  one entry per item
//       (desktop-file id quillo-K-<item key>.desktop);
// where K = NameKey(N). Every name is used as data only: it is escaped in the
// entries and turned into a file name by NameKey, so no name (with commas,
// brackets, quotes, slashes or line breaks) can change a command or a path.
//
// Names and paths taken here are GBK texts; failures are silent, as the group
// and shortcut steps of the installation report nothing.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

// A string value of a desktop entry: "\" "\n" "\t" "\r" escaped, a leading
// blank written as "\s".
std::string DesktopValue(std::string_view utf8);
// One argument of an Exec line (before DesktopValue), '%' doubled: as it
// stands, or, when it is empty or holds a character the desktop entry rules
// reserve (blanks, quotes, "\", shell operators), in double quotes with '"',
// '`', '$' and '\' escaped by a backslash.
std::string DesktopExecArg(std::string_view utf8);
// A name as a file-name component: ASCII letters and digits stay, every other
// byte becomes _XX (hexadecimal). Long names are cut and given a hash, so the
// result stays below 100 bytes and different names give different keys.
std::string NameKey(std::string_view gbk);

// A desktop entry (UTF-8 fields).
struct TDesktopEntry {
  std::string Type = "Application";
  std::string Name;
  std::string Comment;
  std::string Program;    // the Exec program; empty: no Exec line
  std::string FieldCode;  // appended to Exec as it stands ("%f"), or empty
  std::string Path;       // working folder, or empty
  std::string Icon;       // or empty
  std::string MimeType;   // "type;" list, or empty
  bool NoDisplay = false;

  std::string Text() const;
};

// Run as root: the first of the user's folders (home, data, config, desktop;
// each the nearest part that exists) that root does not own (UTF-8), else "".
// Writing there as root would leave files the user cannot change.
std::string ForeignHomeOfRoot();
// Run as root: true when a folder on the way to path below the home folder
// (or below "/" for a path outside it) is a symbolic link, which a write as
// root must not follow. Always false for other users.
bool RootWouldFollowLink(const std::string& utf8Path);

// Writes a file atomically, creating its folder; false on failure, with the
// system's error number in *error when given. As root, a link on the way is
// refused (ELOOP).
bool WriteShellFile(const std::string& utf8Path, const std::string& text, bool executable = false,
                    int* error = nullptr);

// An item of a program group (GBK).
struct TGroupItem {
  std::string Program;  // full path of the program
  std::string Name;     // the item's name in the menu
  std::string Folder;   // working folder, or empty
  std::string Icon;     // icon file, or empty
};

// The files of a group (UTF-8 paths).
struct TGroupFiles {
  std::string Menu;         // the merged menu
  std::string Directory;    // the sub-menu's directory entry
  std::string ItemsFolder;  // the folder of the item entries
};
TGroupFiles GroupFiles(const std::string& gbkGroup);
// An item's entry. Items of the same name from different working folders
// (two installations in one group) get entries of their own.
std::string GroupItemFile(const std::string& gbkGroup, const std::string& gbkItem,
                          const std::string& gbkFolder = {});

// Creates (or updates) the group and adds the items; an item of the same name
// is replaced. Nothing for an empty group name. Returns 0, or the system's
// error number with the file that could not be written in *failedFile.
int CreateProgramGroup(const std::string& gbkGroup, const std::vector<TGroupItem>& items,
                       std::string* failedFile = nullptr);
// Removes the group's items that mayRemove (given the entry's UTF-8 path)
// allows, all of them without it; the menu then names the items left, and
// goes with the sub-menu's directory entry once the group is empty. A menu
// that is not the one Setup writes for the items found stays as it is.
// Nothing for an empty name.
void DeleteProgramGroup(const std::string& gbkGroup,
                        const std::function<bool(const std::string&)>& mayRemove = {});

// Makes a desktop entry the default application of a MIME type in the user's
// mimeapps.list ([Default Applications], and first in [Added Associations]);
// every other line of the file is kept. Returns 0 or the system's error number.
int SetDefaultApplication(const std::string& mimeType, const std::string& desktopId);
// The user's mimeapps.list (UTF-8 path).
std::string MimeAppsFile();
// Takes a desktop entry out of a MIME type's lines: out of [Added
// Associations], and out of [Default Applications], where the first remaining
// associated entry that still exists (exists(id)) takes its place, or the line
// goes. Every other line is kept.
std::string WithoutApplication(const std::string& mimeApps, const std::string& mimeType,
                               const std::string& desktopId, const std::function<bool(const std::string&)>& exists);
// The same on the user's mimeapps.list; entries exist in the applications
// folder. A list left with no line but group headers is removed.
void RemoveApplication(const std::string& mimeType, const std::string& desktopId);
// The same on the text of a mimeapps.list.
std::string WithDefaultApplication(const std::string& mimeApps, const std::string& mimeType,
                                   const std::string& desktopId);

// The program's icon in the hicolor theme at a size (UTF-8 path), and the
// size a medium's entry name Quillo-<n>.png carries it at (0: not an icon).
std::string ThemeIconFile(int size);
// The label file type's icon in the hicolor theme at a size (UTF-8 path).
std::string MimeTypeIconFile(int size);
int ThemeIconSize(const std::string& gbkEntryName);

// <desktop folder>/<name>.desktop, a "/" or control character in the name
// written as "_"; "" for an empty name.
std::string ShortcutFile(const std::string& gbkName);
// A launcher on the desktop: Exec the target, working folder the target's
// folder, comment name + " shortcut"; an existing one is replaced. Marked
// executable, as desktops require of launchers they trust.
void CreateDesktopShortcut(const std::string& gbkTarget, const std::string& gbkName,
                           const std::string& gbkIcon = {});
void DeleteDesktopShortcut(const std::string& gbkName);

}  // namespace quillo
