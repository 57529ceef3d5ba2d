// The installer's unpacking. The medium is checked whole first (Pakcheck.h):
// a medium that is damaged, cut short or lacks a program installs nothing.
// Then the main archive's files go into the installation folder, read
// straight from the medium (nothing is copied beside them), the system
// archive's into SysDir and the engine archive's into BDEDir.
//
// Every file is written to a new file beside its target, synced and renamed
// into place, through the folder as the journal opened and judged it
// (Safefolder.h: a folder another user can change is never written in), and
// every change is noted in the journal, so a failure (a full disk, a
// file-size limit, a read error, a stop asked for) can be undone whole. A file in the
// installation folder that differs from what is installed is replaced only
// when the previous installation's record shows Setup wrote it and it is
// unchanged; a file of the user's is kept, renamed with the suffix ".user"
// (".user2", ... when that is taken). The installation record (Installrecord.h)
// is written last, naming every file this run and earlier ones installed.
#pragma once

#include <string>
#include <vector>

#include "setup/Pak.h"

namespace quillo {

class TInstallJournal;

struct TUnpackOutcome {
  int Result = 2;       // 1: installed
  std::string Message;  // why nothing was installed (GBK), or ""
  // The user's files kept under another name: (old name, new name), GBK.
  std::vector<std::pair<std::string, std::string>> KeptUserFiles;
};

// The unpacking, its changes noted in journal (the caller commits or rolls back).
TUnpackOutcome Unpack(const TUnpackFolders& folders, TInstallJournal& journal, TUnpackView* view = nullptr);

// The name a user's file is kept under: name.user, else name.user2, ... (UTF-8 paths).
std::string KeptUserName(const std::string& utf8File);

}  // namespace quillo
