// What one installation run changed on disk, so that a failed run can be
// undone: files it created, files it moved aside or replaced (kept as a hard
// link or a renamed file until the run ends), and folders it created. Rollback
// undoes the changes in reverse order; Commit keeps them and drops what was
// kept aside. A journal that is neither committed nor rolled back rolls back
// when it ends. Paths are UTF-8.
//
// Every change is noted before it is made, in memory and in a file of the
// run's own (JournalFolder()/Setup-<pid>.journal, locked while the run lives),
// so a run that is killed or logged out of leaves its journal behind: the next
// Setup or Remova finds it unlocked and finishes it (a committed run) or undoes
// it (FinishInterruptedRuns). A change noted but not made undoes to nothing.
#pragma once

#include <sys/types.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "setup/Safefolder.h"

namespace quillo {

// A step of the installation that failed: which step (GBK), the file it was
// writing (UTF-8, or "") and the system's error number (0 when none).
class EInstallStep : public std::runtime_error {
 public:
  EInstallStep(std::string step, std::string file, int error, std::string reason = {})
      : std::runtime_error("installation step failed"), Step(std::move(step)), File(std::move(file)), Error(error),
        Reason(std::move(reason)) {}
  // The message: step, file and reason, in Chinese (GBK).
  std::string Text() const;

  std::string Step, File;
  int Error;
  std::string Reason;  // GBK, said instead of the system's reason when given
};

// Stopping a run: SIGTERM, SIGINT and SIGHUP while a run's changes are under
// way (SetChangesUnderWay(true) until they are committed or undone) are
// noted, so that the run undoes them from its journal and then ends by that
// signal (EndIfStopRequested); at any other time they end the program at
// once, as by default.
void InstallStopHandlers();
void SetChangesUnderWay(bool underWay);
bool StopRequested();
void EndIfStopRequested();

// Where runs keep their journals: $XDG_DATA_HOME/quillo.
std::string JournalFolder();

// What taking up the journals of ended runs came to: how many were finished
// (committed) or undone, and those left alone (GBK: the file and why).
struct TTakeUp {
  int Finished = 0, Undone = 0;
  std::vector<std::string> Refused;
  // The message (GBK) telling the user, or "" when nothing was found.
  std::string Text() const;
};
// Finishes or undoes every run whose journal lies in folder and whose process
// has ended; the number of runs it found. Only journals the running user owns,
// in a folder of the user's that nobody else can write, are taken up, and
// only when every path they name lies below the folders the run noted as its
// own (NoteRoot) or the user's shell folders; any other is left as it is and
// named in outcome->Refused. A removal under way (NoteRemoval) is carried to
// its end (FinishRemoval).
int FinishInterruptedRuns(const std::string& folder = JournalFolder(), TTakeUp* outcome = nullptr);
// The shell folders every run may write below (UTF-8): the data and config
// folders of the suite, the menus, the desktop, the MIME and icon folders and
// mimeapps.list.
std::vector<std::string> ShellRoots();

class TInstallJournal {
 public:
  // The run's journal file goes into folder (created with its parents, which a
  // rollback removes again when they are empty); "" keeps it in memory only.
  explicit TInstallJournal(const std::string& folder = JournalFolder());
  ~TInstallJournal();
  TInstallJournal(const TInstallJournal&) = delete;
  TInstallJournal& operator=(const TInstallJournal&) = delete;

  // Notes a folder this run writes below (its installation, System and engine
  // folders): the next run takes up only paths below these and ShellRoots().
  void NoteRoot(const std::string& folder);
  // Notes that this run removes the installation in a folder (GBK): the next
  // run finishes the removal rather than undoing anything.
  void NoteRemoval(const std::string& gbkInstallDir);
  // Writes the commit line: from now on the run counts as done, and its
  // journal as one to finish; Commit() then drops what was kept aside.
  void MarkCommitted();

  // Notes the folder and its missing parents (not creating them): a rollback
  // removes the ones that did not exist, when they are empty again.
  void NoteFolders(const std::string& folder);
  // Creates the folder with its missing parents (a trusted folder,
  // Safefolder.h) and notes those; throws EInstallStep (with step) naming the
  // folder that is not to be trusted or cannot be made.
  void ForceFolders(const std::string& folder, const std::string& step);
  // The folder opened as trusted by this run (kept open for the run), or -1
  // when it is missing or not to be trusted. Every change the journal makes
  // or undoes goes through these.
  int FolderFd(const std::string& folder);
  // Before a file is written (by whatever writes it): its folders are noted,
  // and a file already there is kept aside as a hard link (or a copy), so a
  // rollback puts it back; a file that was not there is removed by a
  // rollback (a folder in its place is left to fail the step that writes
  // there). Throws EInstallStep (with step) when it cannot be kept aside.
  void WillWrite(const std::string& file, const std::string& step);
  // A file this run created where none was.
  void Created(const std::string& file);
  // A file this run renamed (a rollback renames it back).
  void Moved(const std::string& from, const std::string& to);
  // Notes that a file is about to be replaced by rename: it is moved aside to
  // a name of its own first. Throws EInstallStep when that fails.
  void MoveAside(const std::string& file, const std::string& step);

  void Rollback();
  void Commit();
  // Ends this process's hold on the journal and leaves its file, committed,
  // for another process to remove when it has finished (the uninstaller's
  // self-deleting script); a run that takes it up before finishes it.
  void HandOver();
  bool Open() const { return open_; }
  // The journal file, or "" when it is kept in memory only.
  const std::string& File() const { return file_; }

 private:
  friend int FinishInterruptedRuns(const std::string& folder, TTakeUp* outcome);
  enum class Kind { Folder, Created, Moved, Kept, Absent };
  struct Action {
    Kind kind;
    std::string path;   // the file or folder
    std::string other;  // Moved: where it went; Kept: the kept copy
  };
  struct TAdopt {};
  // A left journal, read and locked (fd), in the folder dirFd, for finishing.
  TInstallJournal(TAdopt, TFd fd, TFd dirFd, std::string file, std::string leaf);
  std::string AsideName(const std::string& file);
  // Removes what a save of the run (this journal's process) left beside a file.
  void RemoveRunTemporaries(const std::string& file);
  // The folder of a path (opened as FolderFd) and its last name; -1 when not to be trusted.
  int ParentFd(const std::string& path, std::string* leaf);
  // Notes a change before it is made: in memory and on disk (throws
  // EInstallStep when the journal cannot be written).
  void Note(Kind kind, const std::string& path, const std::string& other = {});
  void Append(const std::string& line);
  void Undo();
  void Close();

  std::vector<Action> actions_;
  std::set<std::string> watched_;  // files WillWrite has seen
  std::set<std::string> roots_;    // folders noted by NoteRoot
  std::vector<std::string> removals_;  // read from a left journal: removals under way
  bool open_ = true;
  std::string file_;
  std::string leaf_;  // the journal's name in its folder
  TFd fd_;            // the journal, locked while the run lives
  TFd dirFd_;         // the folder it lies in
  bool committed_ = false;  // read from a left journal
  size_t ownFolders_ = 0;   // the first actions: the folders made for the journal
  pid_t pid_ = 0;           // the process whose run this is (from a left journal's name)
  std::map<std::string, TFd> folders_;  // opened by FolderFd
};

}  // namespace quillo
