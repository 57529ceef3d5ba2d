// Journals left behind are taken up only when they can be the running user's
// own runs: owned by the user, in a folder of the user's that nobody else can
// write, naming only paths below the folders the run noted as its own and the
// user's shell folders. Anything else (planted by another account, or by
// anything that can write there) is left as it is and named, and no file it
// names is deleted or replaced, whether the run is root's or the user's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>

#include "platform/base/qtext.h"
#include "platform/ui/ui.h"
#include "setup/Journal.h"
#include "setup/Removaform.h"
#include "setup/Setupforms.h"
#include "setuphelpers.h"

using namespace setuptest;

namespace {

// An account that is neither root nor the test's own.
constexpr uid_t kOther = 65534;

void Plant(const fs::path& file, const std::string& text, uid_t owner) {
  WriteFile(file, text);
  ASSERT_EQ(::chown(file.c_str(), owner, owner), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
}

// Journal lines: the run's own folder, a file it "created" (undoing deletes
// it) and a file it "replaced" (undoing puts the kept copy back over it).
std::string Lines(const fs::path& root, const fs::path& created, const fs::path& replaced, const fs::path& kept) {
  return "R " + root.string() + "\t\nC " + created.string() + "\t\nK " + replaced.string() + "\t" + kept.string() +
         "\n";
}

struct TPlanted {
  const char* what;
  bool journalOfOther;  // the journal file belongs to another account
  bool folderOpen;      // the journal folder is writable by its group and others
  bool pathsOutside;    // the lines name files outside the folder the journal names as its own
  bool takenUp;
};

const TPlanted kPlanted[] = {
    {"a journal another account owns", true, false, false, false},
    {"a journal naming files outside its run's folders", false, false, true, false},
    {"a journal in a folder others can write", false, true, false, false},
    {"the user's own journal, in the user's own folder, inside its run's folder: taken up", false, false, false,
     true},
};

// Lays out one case below base for the account user: the victims, the kept
// copy and the journal. The "other" account is root for a user, else kOther.
void Lay(const fs::path& base, const TPlanted& c, uid_t user) {
  const uid_t other = user == 0 ? kOther : 0;
  const fs::path journals = base / "data/quillo", run = base / "inst", outside = base / "outside";
  const fs::path victims = c.pathsOutside ? outside : run;
  WriteFile(victims / "created", "the user's file");
  WriteFile(victims / "replaced", "the user's settings");
  WriteFile(victims / "replaced.~undo1", "planted settings");
  fs::create_directories(journals);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    ASSERT_EQ(::lchown(it->path().c_str(), user, user), 0);
  ASSERT_EQ(::chown(base.c_str(), user, user), 0);
  ASSERT_EQ(::chmod(journals.c_str(), c.folderOpen ? 0777 : 0700), 0);
  Plant(journals / "Setup-999999.journal",
        Lines(run, victims / "created", victims / "replaced", victims / "replaced.~undo1"),
        c.journalOfOther ? other : user);
}

// What the case must leave: every victim as it was, the journal in place (or,
// taken up, the run undone and its journal gone).
void ExpectLeft(const fs::path& base, const TPlanted& c, const TTakeUp& outcome) {
  const fs::path victims = base / (c.pathsOutside ? "outside" : "inst");
  const bool journalLeft = Exists(base / "data/quillo/Setup-999999.journal");
  if (c.takenUp) {
    EXPECT_EQ(outcome.Undone, 1);
    EXPECT_TRUE(outcome.Refused.empty());
    EXPECT_FALSE(Exists(victims / "created"));
    EXPECT_EQ(ReadFile(victims / "replaced"), "planted settings");
    EXPECT_FALSE(journalLeft);
    return;
  }
  EXPECT_EQ(outcome.Undone + outcome.Finished, 0);
  ASSERT_EQ(outcome.Refused.size(), 1u);
  EXPECT_NE(GbkToUtf8(outcome.Refused[0]).find("Setup-999999.journal"), std::string::npos);
  EXPECT_EQ(ReadFile(victims / "created"), "the user's file");
  EXPECT_EQ(ReadFile(victims / "replaced"), "the user's settings");
  EXPECT_EQ(ReadFile(victims / "replaced.~undo1"), "planted settings");
  EXPECT_TRUE(journalLeft);
}

}  // namespace

TEST(JournalTrust, RootTakesUpOnlyItsOwnJournals) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root (the CI runs the tests as root)";
  for (const TPlanted& c : kPlanted) {
    SCOPED_TRACE(c.what);
    TTempDir tmp;
    Lay(tmp.Path(), c, 0);
    TTakeUp outcome;
    FinishInterruptedRuns(tmp.Str("data/quillo"), &outcome);
    ExpectLeft(tmp.Path(), c, outcome);
  }
}

TEST(JournalTrust, AUserTakesUpOnlyTheirOwnJournals) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second account";
  for (const TPlanted& c : kPlanted) {
    SCOPED_TRACE(c.what);
    TTempDir tmp;
    ASSERT_EQ(::chmod(tmp.Str().c_str(), 0755), 0);
    Lay(tmp.Path() / "home", c, kOther);
    // The user's run in a child that has become the user; it tells what it did
    // through its exit code (undone, finished, refused).
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::setresgid(kOther, kOther, kOther) != 0 || ::setresuid(kOther, kOther, kOther) != 0) ::_exit(99);
      setenv("HOME", tmp.Str("home").c_str(), 1);
      setenv("XDG_DATA_HOME", tmp.Str("home/data").c_str(), 1);
      setenv("XDG_CONFIG_HOME", tmp.Str("home/config").c_str(), 1);
      TTakeUp outcome;
      FinishInterruptedRuns(tmp.Str("home/data/quillo"), &outcome);
      ::_exit(outcome.Undone * 16 + outcome.Finished * 4 + static_cast<int>(outcome.Refused.size()));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    ASSERT_NE(code, 99) << "could not become the user";
    TTakeUp outcome;
    outcome.Undone = code / 16;
    outcome.Finished = code / 4 % 4;
    outcome.Refused.resize(code % 4, "Setup-999999.journal");
    ExpectLeft(tmp.Path() / "home", c, outcome);
  }
}

// Setup and Remova themselves: the planted journals stay as they are, and each
// says which it left alone.
TEST(JournalTrust, SetupAndRemovaSayWhichJournalsTheyLeftAlone) {
  const std::string journals = JournalFolder();
  const fs::path outside = fs::path(HomeFolder()) / "outside";
  struct Case {
    const char* what;
    bool otherOwner;
  } cases[] = {{"a journal naming a file outside its folders", false},
               {"a journal another account owns", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.otherOwner && ::geteuid() != 0) continue;
    std::error_code ec;
    fs::remove_all(journals, ec);
    fs::create_directories(journals);
    fs::permissions(journals, fs::perms::owner_all);
    WriteFile(outside / "created", "the user's file");
    const fs::path inside = fs::path(journals) / "inside";
    WriteFile(inside, "a file of the data folder");
    Plant(fs::path(journals) / "Setup-999998.journal",
          c.otherOwner ? "C " + inside.string() + "\t\n" : "C " + (outside / "created").string() + "\t\n",
          c.otherOwner ? kOther : ::geteuid());
    {
      auto forms = std::make_unique<TSetupForms>();
      TScopedUiHooks ui;
      UiHooks().ShowModal = [&](QDialog& d) -> int {
        FrmDir->Button2->click();  // the options dialog is cancelled
        return d.result();
      };
      FrmMain->Install();
      ASSERT_EQ(ui.Messages.size(), 1u);
      EXPECT_NE(GbkToUtf8(ui.Messages[0].Text).find("Setup-999998.journal"), std::string::npos);
      EXPECT_NE(GbkToUtf8(ui.Messages[0].Text).find("未予处理"), std::string::npos);
      forms.reset();
    }
    {
      TTempDir empty;
      TCwd cwd(empty.Path());
      TScopedUiHooks ui;
      remova::TForm1 form;
      form.Button1->click();
      ASSERT_EQ(ui.Messages.size(), 1u);
      EXPECT_NE(GbkToUtf8(ui.Messages[0].Text).find("Setup-999998.journal"), std::string::npos);
      EXPECT_NE(GbkToUtf8(ui.Messages[0].Text).find("未找到卸载配置文件！"), std::string::npos);
    }
    EXPECT_EQ(ReadFile(outside / "created"), "the user's file");
    EXPECT_EQ(ReadFile(inside), "a file of the data folder");
    EXPECT_TRUE(Exists(fs::path(journals) / "Setup-999998.journal"));
    fs::remove_all(journals, ec);
  }
}
