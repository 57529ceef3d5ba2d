// The installer's model: the settings an installation gathers, the answers of
// the options dialog, and the steps that write the registry store, the label
// file type, the program group, the uninstall list and the desktop shortcut.
// The windows (Setupforms.h) only show and ask; every step is a function here.
// All texts are GBK; paths use "/".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/text.h"

namespace quillo {

class TStream;

struct TInstallSettings {
  std::string WinDir;      // our Windows folder: $XDG_DATA_HOME/quillo
  std::string SysDir;      // our System folder: $XDG_DATA_HOME/quillo/system
  std::string CommonDir;   // common-files folder
  std::string SourceDir;   // folder of the running installer, ending in "/"
  std::string InstallDir;  // installation folder, without a trailing "/"
  std::string BDEDir;      // the database engine's folder
  std::string OSName;
  std::string OwnerName;
  std::string OrgName;
  std::string GroupName = G("通用条码标签打印");
  std::string ItemName = "Quillo";
};

// Where the system's own answers come from (UTF-8). Tests substitute them.
struct TSystemPlaces {
  std::string WinDir;             // $XDG_DATA_HOME/quillo
  std::string SysDir;             // $XDG_DATA_HOME/quillo/system
  std::string ProgramPath;        // the installer's program file
  std::string DefaultInstallDir;  // ~/Quillo, offered when no installation is known
  std::string OsRelease = "/etc/os-release";  // the system's product name (PRETTY_NAME)
};
TSystemPlaces SystemPlaces();

// Fills the settings from the system and the registry store, reading only;
// the group and item names are those of the uninstall list in the folder
// offered, when it holds one.
void GatherSettings(TInstallSettings& settings, const TSystemPlaces& places);

// Leading and trailing blanks and control characters removed.
std::string TrimBlanks(std::string_view text);
// A leading "~" or "~user" of a folder (UTF-8) replaced by that home folder,
// as a shell expands it; anything else, and an unknown user, as it stands.
std::string ExpandTilde(const std::string& utf8Folder);
// The characters of a UTF-8 text that GBK cannot hold, as "U+00F6、U+00DF"
// (bytes that are no UTF-8 as "0xNN"); "" when every one can be stored.
std::string UnstorableCharacters(std::string_view utf8);
// Why a path (UTF-8) cannot be used (GBK message naming what it holds), or "".
std::string UnstorablePathProblem(const std::string& utf8Path);
// Why the options dialog's answers (UTF-8, trimmed, the folder expanded)
// cannot be taken, as a message (GBK), or "": a folder or name GBK cannot
// hold, a control character inside one, a "%" in the folder (launchers cannot
// start a program there), an empty item name or one that starts with "." (it
// would make a blank menu entry or a hidden launcher).
std::string InstallOptionsProblem(const std::string& utf8Dir, const std::string& utf8Group,
                                  const std::string& utf8Item);

// Takes the options dialog's answers (GBK): trimmed, a leading "~" expanded; a folder ending in "/"
// gets "Quillo" appended; an empty folder becomes the default folder and a
// relative one is taken from currentDir (GBK), so the application key always
// names an absolute folder.
void TakeInstallOptions(TInstallSettings& settings, const std::string& dir, const std::string& group,
                        const std::string& item, const TSystemPlaces& places, const std::string& currentDir);

// The registry store (database-engine configuration, application key, file
// type, ODBC data source) and the file type's shell files: the MIME package,
// the desktop entry that opens label files, made their default application.
// The desktop entry is the installation's own (named after its folder), so
// removing one of two installations leaves the other's. A value or file that
// cannot be stored raises ERegistryException naming the file and the error.
void WriteRegistry(const TInstallSettings& settings);
// The MIME package's text and the file type's desktop entry (UTF-8), and the
// entry's desktop-file id.
std::string MimePackageText();
std::string FileTypeEntryText(const TInstallSettings& settings);
std::string FileTypeEntryId(const std::string& gbkInstallDir);
// Openers that split an Exec line on blanks and never unquote it (xdg-open's
// generic one, used without a desktop environment) cannot start a program
// whose path needs quoting: the file type's entry then starts it through a
// link of that path's own in the data folder, <data>/quillo/bin/Quillo-<key>
// (UTF-8; "" when the program's path needs no quoting).
std::string ProgramLinkFile(const std::string& gbkInstallDir);
// A helper program in the system's own folders (/usr/bin, /bin), never
// looked up in PATH; "" when it is not there.
std::string HelperProgram(const std::string& name);
// Brings the user's MIME database up to date where the tool exists (desktops
// also rebuild it themselves, so nothing depends on this).
void UpdateMimeDatabase();
// Every file the registry, group and list steps write (UTF-8), so that an
// installation that fails can put them back as they were.
std::vector<std::string> StepFiles(const TInstallSettings& settings);
// The shell's folders outside the installation folder that the steps may
// create (UTF-8): those missing before a run are listed as Setup's once it
// has succeeded (Createdfolders.h).
std::vector<std::string> ShellFolders(const TInstallSettings& settings);
// Ignores the file-size limit's signal: a write past the limit then fails
// with EFBIG, like any write error, instead of ending the program.
void IgnoreFileSizeSignal();

// The files the uninstall list names, in its order (below InstallDir). The
// list also names the groups and shortcuts of the list it replaces, before
// this run's own.
std::vector<std::string> InstalledFileNames();
void WriteListLine(TStream* file, const std::string& name, const std::string& value);
// The uninstall list's bytes, and writing it as InstallDir/Remova.ini:
// SaveUninstallList raises TStreamError when it cannot, WriteUninstallList
// leaves the list out silently.
std::string UninstallListText(const TInstallSettings& settings);
void SaveUninstallList(const TInstallSettings& settings);
void WriteUninstallList(const TInstallSettings& settings);

// The program group: the main program under ItemName and the uninstaller
// under "卸载Quillo", both started in the installation folder (the uninstaller
// finds its list through its current folder). Returns 0, or the system's error
// number with the file that could not be written in *failedFile.
int CreateProgramGroup(const TInstallSettings& settings, std::string* failedFile = nullptr);
// The desktop shortcut to the main program under ItemName, noted in the
// installation record so that the uninstaller removes only this launcher.
void CreateProgramShortcut(const TInstallSettings& settings);

}  // namespace quillo
