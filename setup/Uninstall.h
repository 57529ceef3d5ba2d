// The removal of one installation as a whole, as the uninstaller carries it
// out and as the next Setup or Remova finishes one that was cut off: the
// uninstall list's entries (as far as the installation record vouches for
// each file), the installer's shell files, the folders Setup created, then
// the record, the list, the uninstaller itself and the folder.
#pragma once

#include <string>
#include <vector>

namespace quillo {

struct TRemovalOutcome {
  bool ListFound = false;          // the folder held its uninstall list
  bool LastInstallation = false;   // no other installation of the user's remains
  std::vector<std::string> Left;   // listed files that stayed and exist (GBK)
  // The empty folders Setup made above the installation folder (UTF-8,
  // deepest first), to go once it has gone.
  std::vector<std::string> Parents;
};

// Removes the installation in gbkDir. Without its list only the uninstaller
// and the folder are taken away, and only when finishing (a removal already
// past its list); with it, the whole removal. The uninstaller's own file, its
// script and the folder (with the parents Setup made) go only when finishing:
// otherwise they are the self-deleting script's, once the uninstaller has ended.
// A folder that another user can change is not touched (Safefolder.h).
TRemovalOutcome RemoveInstallation(const std::string& gbkDir, bool finishing = false);
// A removal that was cut off: carried to its end, silently.
void FinishRemoval(const std::string& gbkDir);

}  // namespace quillo
