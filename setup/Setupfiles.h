// Names shared by the installer Setup and the uninstaller Remova: the files an
// installation consists of and the places the two programs agree on.
//
// Our Linux forms of the installation's places:
//   program files      Quillo, Remova (no .exe); the icon stays Quillo.ico
//   Windows folder     $XDG_DATA_HOME/quillo
//   System folder      $XDG_DATA_HOME/quillo/system
//   program group      a freedesktop menu: a .menu file merged into the
//                      applications menu, a .directory entry and one desktop
//                      entry per item (see Shell.h)
//   desktop shortcut   <desktop folder>/<name>.desktop
//   file type .TAG     a shared-mime-info package and a desktop entry of the
//                      installation that opens the type, made its default
//                      application in mimeapps.list, beside the registry-store
//                      keys
//   batch file         a /bin/sh script, Removamp.sh
// Paths are written with "/".
#pragma once

namespace quillo::setupfiles {

inline constexpr const char* kMainProgram = "Quillo";
inline constexpr const char* kUninstaller = "Remova";
inline constexpr const char* kIconFile = "Quillo.ico";
// The icon's name in the hicolor theme ($XDG_DATA_HOME/icons/hicolor/<n>x<n>/apps),
// and the sizes the medium carries it in, as Quillo-<n>.png.
inline constexpr const char* kIconName = "quillo";
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// The uninstall list in the installation folder.
inline constexpr const char* kUninstallList = "Remova.ini";
// The uninstaller's self-deleting script, written into its current folder.
inline constexpr const char* kSelfDeleteScript = "Removamp.sh";

// Archives: the main one beside the installer (or in its BarCode folder),
// the other two carried inside it.
inline constexpr const char* kMainArchive = "Setup.pak";
inline constexpr const char* kMainArchiveFolder = "BarCode";
inline constexpr const char* kSystemArchive = "WinSys.pak";
inline constexpr const char* kEngineArchive = "BDE.pak";

// Below the user's data folder ($XDG_DATA_HOME).
inline constexpr const char* kWindowsFolder = "quillo";
inline constexpr const char* kSystemFolder = "quillo/system";

// The label file type.
inline constexpr const char* kMimeType = "application/x-quillo-tag";
inline constexpr const char* kMimePackage = "quillo-tag.xml";        // in $XDG_DATA_HOME/mime/packages
inline constexpr const char* kProgId = "Dorvane.Quillo";
// How file managers show the type: its description (UTF-8), its icon in the
// hicolor theme (<n>x<n>/mimetypes, the program's icon in the same sizes), and
// the theme's generic icon where that is missing.
inline constexpr const char* kMimeComment = "Quillo 标签文件";
inline constexpr const char* kMimeIconName = "application-x-quillo-tag";
inline constexpr const char* kMimeGenericIcon = "x-office-document";

// The application key under HKEY_LOCAL_MACHINE "\Software\".
inline constexpr const char* kAppKeyName = "JovCode";

}  // namespace quillo::setupfiles
