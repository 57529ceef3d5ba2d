// The one resolver of the suite's locations on disk (XDG base directories).
// Every result is a UTF-8 path without a trailing slash; the environment is
// read on each call, so a changed HOME or XDG variable takes effect at once.
#pragma once

#include <string>
#include <string_view>

namespace quillo {

// $HOME, else the home folder of the user's password entry, else "/tmp".
std::string HomeFolder();
// $XDG_CONFIG_HOME/quillo, else ~/.config/quillo; created when missing.
// Holds the registry store and other per-user settings of the suite.
std::string ConfigFolder();
// The same folder, not created.
std::string ConfigFolderPath();
// $XDG_DATA_HOME, else ~/.local/share (the base folder itself; not created).
std::string DataHomeFolder();
// DataHomeFolder()/quillo; created when missing.
std::string DataFolder();
// The menu entries folder DataHomeFolder()/applications; created when missing.
std::string ApplicationsFolder();
// The desktop: $XDG_DESKTOP_DIR, else XDG_DESKTOP_DIR of user-dirs.dirs in the
// configuration home, else ~/Desktop. Not created.
std::string DesktopFolder();
// $TMPDIR, else "/tmp".
std::string TempFolder();
// The folder of the running program ("" when it cannot be found).
std::string ExecutableFolder();

// Creates a folder and its missing parents; true when it exists afterwards.
bool ForceFolders(const std::string& path);
// a "/" b with exactly one slash between them; an empty part gives the other.
std::string JoinPath(std::string_view a, std::string_view b);

}  // namespace quillo
