// The folders outside the installation folder that a run of Setup created
// (the desktop, the menu and application folders, our System folder), kept
// in one list for every installation of the user: <config folder>/created-folders,
// one UTF-8 path a line. A folder another installation still fills cannot go
// when the first is removed; the list keeps it, so that whichever uninstaller
// runs last removes it once it is empty. A folder that existed before Setup
// ran is never listed, so never removed.
#pragma once

#include <string>
#include <vector>

namespace quillo {

std::string CreatedFoldersFile();
// Those of the folders that do not exist, each followed by its missing
// parents (UTF-8 paths).
std::vector<std::string> MissingFolders(const std::vector<std::string>& folders);
// Adds to the list those of the folders, missing before the run, that exist
// now. A list that cannot be written leaves them unlisted.
void NoteCreatedFolders(const std::vector<std::string>& wereMissing);
// Removes the listed folders that are empty, deepest first; what is still
// there stays listed, and an empty list is removed. After the last
// installation the list goes whole: what it still names holds what the
// suite keeps.
void RemoveCreatedFolders(bool lastInstallation);
// The listed folders above an installation folder (the parents Setup made
// for it), deepest first: they can go only once it has gone.
std::vector<std::string> CreatedParents(const std::string& utf8InstallDir);

}  // namespace quillo
