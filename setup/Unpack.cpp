#include "setup/Unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "setup/Digest.h"
#include "setup/Installrecord.h"
#include "setup/Journal.h"
#include "setup/Pakcheck.h"
#include "setup/Setupfiles.h"
#include "setup/Shell.h"

namespace quillo {
namespace {

using namespace setupfiles;

constexpr size_t kChunk = 10000;

bool Present(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

const std::string& StepUnpack() {
  static const std::string step = G("解压文件");
  return step;
}

class TCheckProgress : public TPakProgress {
 public:
  explicit TCheckProgress(TUnpackView* view) : view_(view) {}
  void Read(int64_t, int64_t) override {
    if (view_) view_->Pump();
  }

 private:
  TUnpackView* view_;
};

// Writes archives' files, one chunk buffer for all.
class TWriter {
 public:
  TWriter(TStream& medium, const std::string& mediumPath, TInstallJournal& journal, TUnpackView* view)
      : medium_(medium), mediumPath_(mediumPath), journal_(journal), view_(view), buffer_(kChunk) {}

  // Writes the item's data as folder/name by way of a new file that is renamed
  // over the target (the target itself, when present, is the caller's to move).
  void Write(const TPakItem& item, const std::string& target) {
    // As root, never into a folder a link leads to.
    if (RootWouldFollowLink(target)) throw EInstallStep(StepUnpack(), target, ELOOP);
    // Written in the folder as this run opened and judged it, never by its path again.
    const size_t slash = target.rfind('/');
    const std::string folder = target.substr(0, slash), leaf = target.substr(slash + 1);
    const int dirFd = journal_.FolderFd(folder);
    if (dirFd < 0) throw EInstallStep(StepUnpack(), target, EPERM, FolderTrustProblem(folder));
    const std::string tempLeaf = leaf + ".~new" + std::to_string(::getpid());
    ::unlinkat(dirFd, tempLeaf.c_str(), 0);
    journal_.Created(folder + "/" + tempLeaf);  // noted first: a run that breaks off, even by being killed, removes it
    TFd fd(::openat(dirFd, tempLeaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.Valid()) throw EInstallStep(StepUnpack(), target, errno);
    int error = 0;
    TDigest digest;
    try {
      medium_.SetPosition(item.Offset);
      int64_t left = item.Size;
      bool first = true;
      while (left > 0 && !error) {
        // A stop asked for (SIGTERM, a logout): the run is undone and ends.
        if (StopRequested()) {
          throw EInstallStep(StepUnpack(), target, EINTR, G("安装被中止"));
        }
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, kChunk));
        size_t got = 0;
        while (got < n) {
          const size_t r = medium_.Read(buffer_.data() + got, n - got);
          if (r == 0) break;
          got += r;
        }
        if (got != n) {
          throw EInstallStep(G("读取安装介质"), mediumPath_, EIO);
        }
        digest.Add(buffer_.data(), n);
        if (first && LooksExecutable(n)) ::fchmod(fd.Get(), 0755);
        first = false;
        error = WriteAll(fd.Get(), buffer_.data(), n);
        left -= static_cast<int64_t>(n);
        if (view_) {
          view_->StepProgress(static_cast<int64_t>(n));
          view_->Pump();
        }
      }
    } catch (const TStreamError& e) {
      throw EInstallStep(G("读取安装介质"), mediumPath_, e.Error());
    }
    if (!error && ::fsync(fd.Get()) != 0) error = errno;
    if (!fd.Close() && !error) error = errno;
    if (error) throw EInstallStep(StepUnpack(), target, error);
    // The medium changed since it was checked: what was read is not what it vouched for.
    if (digest.Hex() != item.Digest) throw EInstallStep(G("读取安装介质"), mediumPath_, EIO);
    journal_.Created(target);
    if (::renameat(dirFd, tempLeaf.c_str(), dirFd, leaf.c_str()) != 0) throw EInstallStep(StepUnpack(), target, errno);
  }

 private:
  // Programs carry no mode in an archive: what starts as an ELF file or a
  // script is made executable.
  bool LooksExecutable(size_t n) const {
    return (n >= 4 && std::memcmp(buffer_.data(), "\x7f" "ELF", 4) == 0) ||
           (n >= 2 && buffer_[0] == '#' && buffer_[1] == '!');
  }
  static int WriteAll(int fd, const char* data, size_t count) {
    while (count > 0) {
      const ssize_t n = ::write(fd, data, count);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      data += n;
      count -= static_cast<size_t>(n);
    }
    return 0;
  }

  TStream& medium_;
  std::string mediumPath_;
  TInstallJournal& journal_;
  TUnpackView* view_;
  std::vector<char> buffer_;
};

// The files of an inner archive into a folder; a file there is replaced (the
// journal keeps the old one).
void ExtractInner(TWriter& writer, const TPakContents& contents, int64_t length,
                  const std::string& folder, TInstallJournal& journal, TUnpackView* view) {
  if (view) view->StartProgress(length);
  int64_t counted = 0;
  for (const TPakItem& item : contents.Items) {
    if (view) view->StepProgress(static_cast<int64_t>(kPakHeaderBytes));
    const std::string target = JoinPath(folder, GbkToUtf8(item.Name));
    if (Present(target)) journal.MoveAside(target, StepUnpack());
    writer.Write(item, target);
    counted += static_cast<int64_t>(kPakHeaderBytes) + item.Size;
  }
  // The digest list and an end entry are read too.
  if (view) view->StepProgress(length - counted);
  if (view) view->HideProgress();
}

}  // namespace

std::string KeptUserName(const std::string& file) {
  for (int n = 1;; ++n) {
    const std::string name = file + ".user" + (n > 1 ? std::to_string(n) : "");
    if (!Present(name)) return name;
  }
}

TUnpackOutcome Unpack(const TUnpackFolders& folders, TInstallJournal& journal, TUnpackView* view) {
  TUnpackOutcome outcome;
  if (view) view->ShowPreparing();
  const std::string source = FindMainArchive(folders.SourceDir);
  if (source.empty()) {
    outcome.Message = G("找不到安装介质文件“") + folders.SourceDir + kMainArchive + G("”，没有安装任何文件。");
    return outcome;
  }
  TMedium medium;
  TCheckProgress checking(view);
  if (std::string problem = CheckMedium(source, medium, &checking); !problem.empty()) {
    outcome.Message = problem + G("。没有安装任何文件。");
    return outcome;
  }
  if (view) view->HidePreparing();

  const std::string install = GbkToUtf8(folders.InstallDir);
  try {
    TFileStream file(source, TFileMode::fmOpenRead);
    TWriter writer(file, source, journal, view);
    // The folders this run writes below: a journal it leaves is taken up only there.
    for (const std::string* dir : {&folders.InstallDir, &folders.SysDir, &folders.BDEDir})
      journal.NoteRoot(GbkToUtf8(*dir));
    journal.ForceFolders(install, G("创建安装文件夹"));
    const TInstallRecord previous = ReadInstallRecord(folders.InstallDir);
    TInstallRecord record;
    // What earlier installations wrote and is still as they wrote it stays theirs.
    // (The previous record names each path once: its lines are taken as they are.)
    for (const TRecordLine& l : previous.Lines)
      if (TInstallRecord::Unchanged(l)) record.Lines.push_back(l);

    const int64_t total = file.Size();
    int64_t counted = 0;
    if (view) view->StartProgress(total);
    for (int i = 0; i < static_cast<int>(medium.Main.Items.size()); ++i) {
      const TPakItem& item = medium.Main.Items[i];
      counted += static_cast<int64_t>(kPakHeaderBytes) + item.Size;
      if (view) view->StepProgress(static_cast<int64_t>(kPakHeaderBytes));
      if (i == medium.System || i == medium.Engine) {
        if (view) view->StepProgress(item.Size);
        continue;
      }
      if (const int size = ThemeIconSize(item.Name)) {
        // A theme icon goes into the icon theme, not into the installation
        // folder: as the program's icon and as the label file type's.
        for (const std::string& icon : {ThemeIconFile(size), MimeTypeIconFile(size)}) {
          const std::string folder = icon.substr(0, icon.rfind('/'));
          journal.ForceFolders(folder, StepUnpack());
          if (Present(icon)) journal.MoveAside(icon, StepUnpack());
          writer.Write(item, icon);
          record.Set(Utf8ToGbk(icon), item.Digest);
        }
        continue;
      }
      const std::string target = JoinPath(install, GbkToUtf8(item.Name));
      const std::string gbkTarget = Utf8ToGbk(target);
      if (Present(target)) {
        const std::string present = FileDigest(target);
        if (present == item.Digest) {
          // Already as it would be written: left alone, and recorded as what this run installs.
          record.Set(gbkTarget, item.Digest);
          if (view) view->StepProgress(item.Size);
          continue;
        }
        if (previous.Unchanged(gbkTarget) && !present.empty()) {
          journal.MoveAside(target, StepUnpack());
        } else {
          const std::string kept = KeptUserName(target);
          journal.Moved(target, kept);
          const int dirFd = journal.FolderFd(install);
          if (dirFd < 0 || ::renameat(dirFd, GbkToUtf8(item.Name).c_str(), dirFd,
                                      kept.substr(kept.rfind('/') + 1).c_str()) != 0)
            throw EInstallStep(StepUnpack(), target, dirFd < 0 ? EPERM : errno);
          outcome.KeptUserFiles.emplace_back(item.Name, Utf8ToGbk(kept.substr(kept.rfind('/') + 1)));
          record.Erase(gbkTarget);
        }
      }
      writer.Write(item, target);
      record.Set(gbkTarget, item.Digest);
    }
    if (view) view->StepProgress(total - counted);
    if (view) view->HideProgress();
    // The program's own settings file, written when it first runs.
    const std::string settings = JoinPath(install, "Quillo.ini");
    if (!Present(settings)) record.Set(Utf8ToGbk(settings), kAnyContents);

    const std::string systemDir = GbkToUtf8(folders.SysDir);
    // The system folder always exists where the archives were made; ours is created.
    journal.ForceFolders(systemDir, StepUnpack());
    if (medium.System >= 0) {
      const TPakItem& inner = medium.Main.Items[medium.System];
      ExtractInner(writer, medium.SystemContents, inner.Size, systemDir, journal, view);
    }
    const std::string engineDir = GbkToUtf8(folders.BDEDir);
    if (medium.Engine >= 0) {
      // One folder, not its parents: without them the engine's files are left out.
      if (!Present(engineDir)) {
        journal.NoteFolders(engineDir);
        const size_t slash = engineDir.rfind('/');
        const int parentFd = slash == std::string::npos ? -1 : journal.FolderFd(slash == 0 ? "/" : engineDir.substr(0, slash));
        if (parentFd >= 0) ::mkdirat(parentFd, engineDir.substr(slash + 1).c_str(), 0755);
      }
      struct stat st;
      if (::stat(engineDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        const TPakItem& inner = medium.Main.Items[medium.Engine];
        ExtractInner(writer, medium.EngineContents, inner.Size, engineDir, journal, view);
      }
    }

    const std::string recordFile = InstallRecordFile(folders.InstallDir);
    const std::string stepRecord = G("写入安装记录");
    journal.WillWrite(recordFile, stepRecord);
    // Through the installation folder as this run opened and judged it.
    const std::string recordFolder = recordFile.substr(0, recordFile.rfind('/'));
    const int recordDir = journal.FolderFd(recordFolder);
    if (recordDir < 0) throw EInstallStep(stepRecord, recordFile, EPERM, FolderTrustProblem(recordFolder));
    try {
      SaveFileAt(recordDir, recordFile.substr(recordFile.rfind('/') + 1), record.Text(), recordFile);
    } catch (const TStreamError& e) {
      throw EInstallStep(stepRecord, recordFile, e.Error());
    }
  } catch (const EInstallStep& e) {
    if (view) view->HideProgress();
    outcome.Message = e.Text();
    outcome.KeptUserFiles.clear();
    return outcome;
  } catch (const TStreamError& e) {
    if (view) view->HideProgress();
    outcome.Message = EInstallStep(G("读取安装介质"), source, e.Error()).Text();
    outcome.KeptUserFiles.clear();
    return outcome;
  }
  outcome.Result = 1;
  return outcome;
}

int UnpackAll(const TUnpackFolders& folders, TUnpackView* view) {
  TInstallJournal journal;
  const TUnpackOutcome outcome = Unpack(folders, journal, view);
  if (outcome.Result == 1) journal.Commit();
  else journal.Rollback();
  return outcome.Result;
}

}  // namespace quillo
