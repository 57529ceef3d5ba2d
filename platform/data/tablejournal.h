// Inside the dataset layer (platform only): the rollback journal of a table
// file written in place. Before a byte of the file is overwritten, the old
// bytes of every region the write changes (and the file's old size) are
// written and synced into a journal beside it, ".<name>-journal"; the file
// is then written and synced, and the journal goes when the commit ends.
// Whoever opens the table next and finds a journal (its writer died, or the
// power went) puts the old bytes back before reading: a torn write is never
// seen. A journal that is not whole was cut before the file was touched and
// is only removed. A journal counts only where nobody who could not write
// the table could have made it or put it there, and only for the file it
// was written for, in a state the write passed through.
#pragma once

#include <cstddef>
#include <string>

namespace quillo {

// The journal's name beside a (real) table file.
std::string JournalPathOf(const std::string& target);

// The name a journal that is not the file's is set aside under.
std::string SetAsidePathOf(const std::string& target);

enum class TJournalStart { Written, NoPlace, Failed };
// Writes and syncs the journal of changing target from old (its contents
// now) to bytes. NoPlace when no file can be made beside target (the
// folder refuses it) or one made there would not count (others who may
// not write target could replace it), Failed when writing or syncing it fails; in both
// cases nothing is left behind and target is untouched.
TJournalStart StartJournal(const std::string& target, const std::string& old, const std::string& bytes);
// Writes the regions where bytes differ from old over target, cuts it to
// the length of bytes and syncs it.
bool WriteChanges(const std::string& target, const std::string& old, const std::string& bytes);
// Drops a journal whose write is synced: removed (or, where it cannot be
// removed, emptied), the folder synced. False when it stays as it was.
bool EndJournal(const std::string& target);

enum class TRollBack { None, Done, Failed, Refused, SetAside };
// Puts back what target's journal holds and drops the journal; None when
// there is no journal (or one not whole, which is only removed), Failed
// when the old bytes could not be put back or the journal not dropped (it
// then stays, for the next to try). Refused (the journal and the file left
// alone) when the journal is no regular file of one link, or its owner
// could not write target (its owner, the superuser, this program's user or
// one target's mode lets write), or the folder lets someone who could not
// write target replace it. SetAside (renamed to SetAsidePathOf, the file
// left as it is) when target is not the file it was written for, or holds
// in a region a byte neither old nor new, or a size the write could not
// have left. The caller holds a lock of the table,
// so that no writer runs meanwhile.
TRollBack RollBackJournal(const std::string& target);

// Writes size bytes at offset, however many calls that takes.
bool WriteAllAt(int fd, const char* data, size_t size, long long offset);

}  // namespace quillo
