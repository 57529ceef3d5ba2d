// The file commands of the main window: new, open, save, save as, the label
// file list (choosing, deleting, masks), and loading a picture file (JPEG
// decoded without a fixed temporary file).
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "formhelpers.h"
#include "label/Bbitmap.h"

using namespace formtest;

namespace {

// Makes a label file with the given number of units, spaced 30 apart downwards: for 2 they sit at
// y 10 and 40. Tests recognise a label by its unit count, so files in one test get different
// counts where it matters which one is open. SaveToFile is given a GBK path, hence the conversion
// from UTF-8.
void WriteLabel(const fs::path& path, int texts) {
  TBarDesign d;
  for (int i = 0; i < texts; ++i) d.PlaceNewUnit(1, 10, 10 + 30 * i);
  d.SaveToFile(Utf8ToGbk(path.string()));
}

// Deleted units stay in Units with a flag set, so UnitCount alone would count them too.
int LiveUnits(TBarDesign& d) {
  int n = 0;
  for (int i = 0; i < d.UnitCount; ++i)
    if (!d.Units[i]->Deleted) ++n;
  return n;
}

// Returns the texts in list order, so comparing the result also checks the sorting. Expected names
// outside ASCII have to go through G to match.
std::vector<std::string> Entries(TFileListBox* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(FromQ(list->item(i)->text()));
  return out;
}

// A click on an entry of the list, as the user makes it.
void ClickEntry(TFileListBox* list, int row) {
  // visualItemRect answers in viewport coordinates, so the click has to go to the viewport and not
  // to the list widget itself.
  const QRect r = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

struct TWindow : TMainWindow {
  std::string Title() const { return FromQ(f.windowTitle()); }
};

// Answers the file dialogs in turn: a path and a filter index, or cancel (empty path).
struct TDialogAnswers {
  // An empty Path stands for a cancelled dialog. Filter counts from 1: in the open dialog 1 is
  // *.tag, 2 is *.txt and 3 is *.*.
  struct Answer {
    std::string Path;
    int Filter = 1;
  };
  std::vector<Answer> Answers;
  // Each dialog is copied here before its answer is filled in, so a test sees what the program
  // asked for, not what the answer put there.
  std::vector<TFileDialog> Shown;
  TDialogAnswers() {
    // The hook holds a pointer to this object, and constructing another TDialogAnswers replaces
    // it. The picture test relies on that to start counting from zero in each case.
    UiHooks().FileDialog = [this](TFileDialog& d) {
      Shown.push_back(d);
      // The dialog has just been pushed, so size() - 1 is its own index in Answers. Running out of
      // answers counts as a cancel; an unexpected dialog then shows up in Shown.size().
      if (Shown.size() > Answers.size() || Answers[Shown.size() - 1].Path.empty()) return false;
      d.FileName = Answers[Shown.size() - 1].Path;
      d.FilterIndex = Answers[Shown.size() - 1].Filter;
      return true;
    };
  }
};

}  // namespace

TEST(FileList, MasksMatchWithoutLetterCase) {
  struct Case {
    const char* Name;
    const char* Mask;
    bool Matches;
  };
  // The less obvious rules: a mask must match up to the end of the name ("d.tag.bak" fails), the
  // dot in *.tag is required ("tag" fails), yet *.* also takes a name without a dot ("e"), and a
  // semicolon separates alternatives.
  const Case cases[] = {
      {"a.tag", "*.tag", true},   {"X.TAG", "*.tag", true},  {"b.Tag", "*.TAG", true}, {"c.txt", "*.tag", false},
      {"tag", "*.tag", false},    {"d.tag.bak", "*.tag", false}, {"e", "*.*", true},    {"f.txt", "*.*", true},
      {"g.TXT", "*.txt", true},   {"h.bmp", "*.jpg;*.bmp", true}, {"标签.tag", "*.tag", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TFileListBox::MatchesMask(G(c.Name), c.Mask), c.Matches) << c.Name << " " << c.Mask;
}

TEST(FileList, ShowsTheMatchingFilesSortedAndReportsFullPaths) {
  TTempDir dir;
  // Written in another order than the list must show them. Three match *.tag, while "D" has no
  // extension and appears only under *.*.
  for (const char* n : {"b.tag", "A.TAG", "c.txt", "D", "卡片.tag"}) WriteFile(dir.Path() / n, "x");
  // A folder whose name fits the mask must not be listed. It is also why *.* gives five entries
  // below and not six.
  fs::create_directory(dir.Path() / "sub.tag");
  TFileListBox list;
  list.SetDirectory(dir.Gbk());
  EXPECT_EQ(Entries(&list), (std::vector<std::string>{"A.TAG", "b.tag", G("卡片.tag")}));
  list.SetMask("*.*");
  EXPECT_EQ(Entries(&list).size(), 5u);
  list.SetMask("*.txt");
  EXPECT_EQ(Entries(&list), std::vector<std::string>{"c.txt"});
  // Setting a mask leaves nothing selected, and without a selection FileName is empty, not the
  // bare directory.
  EXPECT_EQ(list.FileName(), "");
  list.SelectIndex(0);
  EXPECT_EQ(list.FileName(), dir.Gbk("c.txt"));
  // A failed change must leave the list on its old directory, which the next line checks.
  EXPECT_THROW(list.SetDirectory(dir.Gbk("gone")), EFileListError);
  EXPECT_EQ(list.Directory(), dir.Gbk());
}

TEST(FileCommands, ExtractDirKeepsTheTrailingSlash) {
  // The result is everything up to and including the last slash: nothing for a bare name, and the
  // whole path when it already ends in a slash.
  const std::pair<const char*, const char*> cases[] = {
      {"/labels/a.tag", "/labels/"}, {"/a.tag", "/"}, {"a.tag", ""}, {"rel/dir/b.tag", "rel/dir/"}, {"/x/", "/x/"},
  };
  for (const auto& [path, dir] : cases) EXPECT_EQ(TForm1::ExtractDir(path), dir) << path;
}

TEST(FileCommands, NewAsksNothingWhenUnchangedAndForgetsTheName) {
  TWindow w;
  TDialogAnswers dialogs;
  // No such file is created; the name is set only so that New has something to forget.
  w.f.FileName = w.program.folder.Gbk("old.tag");
  w.f.TBNewClick(nullptr);
  EXPECT_TRUE(w.program.ui.Messages.empty());
  EXPECT_EQ(w.f.FileName, "");
  EXPECT_EQ(w.Title(), G("Quillo[未命名]"));
  // The next save asks for a name.
  w.d().PlaceNewUnit(1, 10, 10);
  // Answers is read when a dialog opens, so it can be filled long after the hook was installed.
  dialogs.Answers = {{w.program.folder.Gbk("new.tag"), 1}};
  w.f.NSave->trigger();
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Kind, TFileDialog::Save);
  EXPECT_EQ(dialogs.Shown[0].DefaultExt, "TAG");
  EXPECT_TRUE(dialogs.Shown[0].OverwritePrompt);
  EXPECT_TRUE(fs::exists(w.program.folder.Path() / "new.tag"));
}

TEST(FileCommands, OpenPointsTheListAtTheFileAndTakesTheDialogsMask) {
  struct Case {
    int Filter;
    const char* Mask;
  };
  // Each filter gets a fresh window, so a mask left by the previous case cannot make the check
  // pass.
  for (const Case& c : {Case{1, "*.tag"}, Case{2, "*.txt"}, Case{3, "*.*"}}) {
    SCOPED_TRACE(c.Filter);
    TWindow w;
    TTempDir labels;
    WriteLabel(labels.Path() / "two.tag", 2);
    TDialogAnswers dialogs;
    dialogs.Answers = {{labels.Gbk("two.tag"), c.Filter}};
    w.f.TBOpen->click();
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Filter,
              G("标签文件( *.TAG )|*.tag|文本文件( *.TXT )|*.txt|所有文件( *.* )|*.*"));
    EXPECT_EQ(LiveUnits(w.d()), 2);
    EXPECT_EQ(w.f.FileName, labels.Gbk("two.tag"));
    EXPECT_EQ(w.Title(), "Quillo[" + labels.Gbk("two.tag") + "]");
    EXPECT_EQ(w.f.ListBox1->Directory(), labels.Gbk());
    EXPECT_EQ(w.f.ListBox1->Mask(), c.Mask);
    // A label just loaded has no changes, so both the button and the menu item for saving are off.
    EXPECT_FALSE(w.f.TBSave->isEnabled());
    EXPECT_FALSE(w.f.NSave->isEnabled());
    EXPECT_FALSE(w.d().Modified);
  }
}

TEST(FileCommands, OpenAsksFirstAndACancelledDialogChangesNothing) {
  TWindow w;
  TDialogAnswers dialogs;
  w.d().PlaceNewUnit(1, 10, 10);
  // Cancel in the question about unsaved changes ends the command before a file dialog appears;
  // No, further down, goes on to the dialog.
  w.program.ui.Answers = {mrCancel};
  w.f.N3->trigger();
  EXPECT_EQ(w.program.ui.Messages.size(), 1u);
  EXPECT_TRUE(dialogs.Shown.empty());
  w.program.ui.Answers = {mrNo};
  dialogs.Answers = {{"", 1}};  // cancelled
  w.f.N3->trigger();
  // One in total: the first attempt opened none.
  EXPECT_EQ(dialogs.Shown.size(), 1u);
  // The old label may be dropped only once a file has been chosen, even though the user already
  // declined to save it.
  EXPECT_EQ(LiveUnits(w.d()), 1);
  EXPECT_EQ(w.Title(), G("Quillo[未命名]"));
}

TEST(FileCommands, SaveAsShowsTheNewFileInItsFolder) {
  TWindow w;
  TTempDir other;
  TDialogAnswers dialogs;
  w.d().PlaceNewUnit(1, 10, 10);
  // Filter 2 is the text filter, so the list must switch to *.txt as well as to the new folder.
  // With the *.tag mask the saved file would not be visible in it.
  dialogs.Answers = {{other.Gbk("saved.txt"), 2}};
  w.f.N14->trigger();
  EXPECT_TRUE(fs::exists(other.Path() / "saved.txt"));
  EXPECT_EQ(w.f.FileName, other.Gbk("saved.txt"));
  EXPECT_EQ(w.Title(), "Quillo[" + other.Gbk("saved.txt") + "]");
  EXPECT_EQ(w.f.ListBox1->Directory(), other.Gbk());
  EXPECT_EQ(w.f.ListBox1->Mask(), "*.txt");
  EXPECT_EQ(Entries(w.f.ListBox1), std::vector<std::string>{"saved.txt"});
  EXPECT_FALSE(w.f.TBSave->isEnabled());
  EXPECT_FALSE(w.d().Modified);
  // A later save goes to the same file without a dialog; the list stays.
  w.d().PlaceNewUnit(1, 10, 60);
  EXPECT_TRUE(w.f.TBSave->isEnabled());
  w.f.TBSave->click();
  // Still the one dialog from the save-as, since the second save took the path from FileName.
  EXPECT_EQ(dialogs.Shown.size(), 1u);
  // Read back from disk into a separate design, so the count of 2 shows that the second unit
  // reached the file and not just the window.
  TBarDesign check;
  check.OpenFile(other.Gbk("saved.txt"));
  EXPECT_EQ(LiveUnits(check), 2);
  // A cancelled save-as saves nothing and keeps the name.
  w.d().PlaceNewUnit(1, 10, 110);
  // One dialog has been shown so far, so this second entry answers the next one.
  dialogs.Answers.push_back({"", 1});
  w.f.N14Click(nullptr);
  EXPECT_EQ(w.f.FileName, other.Gbk("saved.txt"));
  EXPECT_TRUE(w.d().Modified);
}

TEST(FileCommands, AFailedSaveAsKeepsTheNameAndTellsTheTargetAndTheReason) {
  TWindow w;
  TTempDir labels;
  TDialogAnswers dialogs;
  w.d().PlaceNewUnit(1, 10, 10);
  dialogs.Answers = {{labels.Gbk("first.tag"), 1}};
  w.f.N14->trigger();
  ASSERT_EQ(w.f.FileName, labels.Gbk("first.tag"));
  const std::string title = w.Title();
  fs::create_directories(labels.Path() / "locked");
  // Read and search rights without write: the folder can be looked into, but no file can be
  // created in it.
  fs::permissions(labels.Path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  fs::create_directories(labels.Path() / "folder.tag");
  const bool permissionsHold = geteuid() != 0;  // root writes into a read-only folder
  // Reason is the text the message must end with; Why only labels the case in the test output.
  struct Case {
    std::string Target;
    const char* Reason;
    bool Applies;
    const char* Why;
  } cases[] = {
      {labels.Gbk("missing/label.tag"), "文件夹不存在", true, "the folder does not exist"},
      {labels.Gbk("first.tag/label.tag"), "文件夹不存在", true, "the folder is a file"},
      {labels.Gbk("locked/label.tag"), "没有写入权限", permissionsHold, "a read-only folder"},
      {labels.Gbk("folder.tag"), "同名的文件夹已存在", true, "a folder holds the name"},
  };
  for (const Case& c : cases) {
    // Skipped before an answer is queued. Answers are matched to dialogs by position, so an entry
    // pushed for a skipped case would be handed to the next one.
    if (!c.Applies) continue;
    SCOPED_TRACE(c.Why);
    // Adds a unit on every pass, so the label keeps growing. The final check therefore compares
    // with the window's own count: 1 + 4 units normally, 1 + 3 when the read-only case is skipped.
    w.d().PlaceNewUnit(1, 10, 60);
    w.program.ui.Messages.clear();
    dialogs.Answers.push_back({c.Target, 1});
    w.f.N14->trigger();
    ASSERT_EQ(w.program.ui.Messages.size(), 1u);
    const TMessageRecord& m = w.program.ui.Messages[0];
    EXPECT_EQ(m.Caption, G("提示"));
    EXPECT_EQ(m.Text, G("无法保存文件 ") + c.Target + G("：") + G(c.Reason));
    // Nothing changed: the next Save still writes the first file.
    EXPECT_EQ(w.f.FileName, labels.Gbk("first.tag"));
    EXPECT_EQ(w.Title(), title);
    EXPECT_TRUE(w.d().Modified);
    // folder.tag existed before the attempt, so it is checked for being empty; the other targets
    // must not exist at all. Both also catch a partly written file left at the target.
    if (fs::is_directory(GbkToUtf8(c.Target)))
      EXPECT_TRUE(fs::is_empty(GbkToUtf8(c.Target)));  // the folder stays as it was
    else
      EXPECT_FALSE(fs::exists(GbkToUtf8(c.Target)));
  }
  w.program.ui.Messages.clear();
  w.f.TBSave->click();
  EXPECT_TRUE(w.program.ui.Messages.empty());
  EXPECT_FALSE(w.d().Modified);
  TBarDesign check;
  check.OpenFile(labels.Gbk("first.tag"));
  EXPECT_EQ(LiveUnits(check), LiveUnits(w.d()));
  fs::permissions(labels.Path() / "locked", fs::perms::owner_all);
}

TEST(FileCommands, AFileThatIsNoLabelIsRefusedAndTheLabelStays) {
  TWindow w;
  TTempDir labels;
  WriteLabel(labels.Path() / "two.tag", 2);
  TDialogAnswers dialogs;
  dialogs.Answers = {{labels.Gbk("two.tag"), 1}};
  w.f.TBOpen->click();
  ASSERT_EQ(LiveUnits(w.d()), 2);
  w.d().PlaceNewUnit(1, 100, 10);  // an edit not yet saved
  const std::string title = w.Title();
  // The length has to be given because the data contains a zero byte: built from the literal
  // alone, the string would end after 8 bytes instead of 10.
  SaveFileAtomically((labels.Path() / "noise.tag").string(), std::string("\x8f\x03\xff\x01\r\n\xfe\xfd\x00\x7f", 10));
  SaveFileAtomically((labels.Path() / "notes.txt").string(), "Hello=World\r\n");
  struct Case {
    std::string Path;
    // How the file is opened differs per case: one goes through the button, the question and the
    // dialog, the other calls OpenLabelFile directly.
    std::function<void()> Open;
    const char* Why;
  } cases[] = {
      {labels.Gbk("noise.tag"),
       [&] {
         w.program.ui.Answers = {mrNo};  // not saved first
         dialogs.Answers.push_back({labels.Gbk("noise.tag"), 1});
         w.f.TBOpen->click();
       },
       "random bytes through the open command"},
      {labels.Gbk("notes.txt"), [&] { w.f.OpenLabelFile(labels.Gbk("notes.txt")); }, "a text of unknown lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    w.program.ui.Messages.clear();
    c.Open();
    ASSERT_FALSE(w.program.ui.Messages.empty());
    // The last message is the refusal. In the first case the question about unsaved changes may
    // come before it, so the number of messages is not fixed.
    const TMessageRecord& m = w.program.ui.Messages.back();
    EXPECT_EQ(m.Caption, G("提示"));
    EXPECT_NE(m.Text.find(c.Path), std::string::npos) << "names the file";
    // Two units from the file plus the unsaved one. A refused file must neither clear the label
    // nor lose the edit.
    EXPECT_EQ(LiveUnits(w.d()), 3);
    EXPECT_EQ(w.f.FileName, labels.Gbk("two.tag"));
    EXPECT_EQ(w.Title(), title);
    EXPECT_TRUE(w.d().Modified);
  }
  // Saving afterwards still writes the label's own file, not the refused one.
  w.f.TBSave->click();
  // Its 10 bytes are still there, so the save did not go to the refused file.
  EXPECT_EQ(LoadFile((labels.Path() / "noise.tag").string()).size(), 10u);
  TBarDesign check;
  check.OpenFile(labels.Gbk("two.tag"));
  EXPECT_EQ(LiveUnits(check), 3);
}

TEST(FileCommands, ChoosingInTheListOpensAfterTheQuestion) {
  TWindow w;
  WriteLabel(w.program.folder.Path() / "a.tag", 1);
  WriteLabel(w.program.folder.Path() / "b.tag", 3);
  // The files were written after the window was built, so the list has to read its folder again.
  w.f.ListBox1->Update();
  ASSERT_EQ(Entries(w.f.ListBox1), (std::vector<std::string>{"a.tag", "b.tag"}));
  ClickEntry(w.f.ListBox1, 1);
  EXPECT_EQ(LiveUnits(w.d()), 3);
  EXPECT_EQ(w.f.FileName, w.program.folder.Gbk("b.tag"));
  EXPECT_EQ(w.Title(), "Quillo[" + w.program.folder.Gbk("b.tag") + "]");
  EXPECT_TRUE(w.program.ui.Messages.empty());

  // With unsaved changes: Cancel keeps the old label, No opens the new one.
  w.d().PlaceNewUnit(1, 100, 100);
  // Two answers are queued and taken in order, one per question: the first click gets Cancel, and
  // No is left for the clicks after it.
  w.program.ui.Answers = {mrCancel, mrNo};
  ClickEntry(w.f.ListBox1, 0);
  EXPECT_EQ(w.program.ui.Messages.size(), 1u);
  // Three units from b.tag plus the one just placed.
  EXPECT_EQ(LiveUnits(w.d()), 4);
  EXPECT_EQ(w.f.FileName, w.program.folder.Gbk("b.tag"));
  ClickEntry(w.f.ListBox1, 1);
  ClickEntry(w.f.ListBox1, 0);
  // a.tag was written with a single unit, so 1 shows that it replaced the four units of the edited
  // b.tag.
  EXPECT_EQ(LiveUnits(w.d()), 1);
  EXPECT_EQ(w.f.FileName, w.program.folder.Gbk("a.tag"));
  EXPECT_EQ(w.f.ListBox1->Directory(), w.program.folder.Gbk());
}

TEST(FileCommands, DeletingFromTheList) {
  TWindow w;
  for (const char* n : {"a.tag", "b.tag", "c.tag"}) WriteLabel(w.program.folder.Path() / n, 1);
  w.f.ListBox1->Update();
  // Remembered to show later that moving the selection after a delete does not load the newly
  // selected file.
  const int opened = LiveUnits(w.d());
  // No keeps the file.
  w.f.ListBox1->SelectIndex(1);
  w.program.ui.Answers = {mrNo};
  w.f.N11->trigger();
  ASSERT_EQ(w.program.ui.Messages.size(), 1u);
  EXPECT_EQ(w.program.ui.Messages[0].Text, G("一定要删除[") + w.program.folder.Gbk("b.tag") + "]?");
  EXPECT_EQ(w.program.ui.Messages[0].Buttons, TMsgButtons::YesNo);
  EXPECT_TRUE(fs::exists(w.program.folder.Path() / "b.tag"));
  // Deleting the last entry selects the new last one, without opening it.
  w.f.ListBox1->SelectIndex(2);
  w.program.ui.Answers = {mrYes};
  w.f.N11Click(nullptr);
  EXPECT_FALSE(fs::exists(w.program.folder.Path() / "c.tag"));
  EXPECT_EQ(Entries(w.f.ListBox1), (std::vector<std::string>{"a.tag", "b.tag"}));
  // Row 2 no longer exists, so the selection falls back to the new last row, 1.
  EXPECT_EQ(w.f.ListBox1->currentRow(), 1);
  EXPECT_EQ(LiveUnits(w.d()), opened);
  // The middle entry: the same index stays selected.
  w.f.ListBox1->SelectIndex(0);
  w.program.ui.Answers = {mrYes};
  w.f.N11Click(nullptr);
  EXPECT_EQ(Entries(w.f.ListBox1), std::vector<std::string>{"b.tag"});
  // Row 0 stays selected but now stands for b.tag, which the next delete removes.
  EXPECT_EQ(w.f.ListBox1->currentRow(), 0);
  // The only entry: an empty list without selection.
  w.program.ui.Answers = {mrYes};
  w.f.N11Click(nullptr);
  EXPECT_EQ(w.f.ListBox1->count(), 0);
  EXPECT_EQ(w.f.ListBox1->FileName(), "");
  // Nothing selected: nothing asked.
  const size_t asked = w.program.ui.Messages.size();
  w.f.N11Click(nullptr);
  EXPECT_EQ(w.program.ui.Messages.size(), asked);
}

TEST(FileCommands, TheListCanBeHiddenAndShown) {
  TWindow w;
  // isHidden tells whether the widget itself was hidden. isVisible would also depend on the window
  // being on screen.
  EXPECT_FALSE(w.f.ListBox1->isHidden());
  // The list is hidden through one action and shown through another, so the check mark of NList
  // must follow the list's state whichever command changed it.
  w.f.N25->trigger();
  EXPECT_TRUE(w.f.ListBox1->isHidden());
  EXPECT_FALSE(w.f.NList->isChecked());
  w.f.NList->trigger();
  EXPECT_FALSE(w.f.ListBox1->isHidden());
  EXPECT_TRUE(w.f.NList->isChecked());
  w.f.VBar2->trigger();
  EXPECT_TRUE(w.f.ToolBar2->isHidden());
  w.f.VBar2->trigger();
  EXPECT_FALSE(w.f.ToolBar2->isHidden());
}

TEST(Pictures, LoadedIntoTheSelectedPictureObjects) {
  TTempDir tmp;
  const char* oldTmp = std::getenv("TMPDIR");
  // Copied before setenv, which may invalidate the pointer from getenv. Afterwards oldTmp serves
  // only to tell whether the variable was set at all, because unset and empty are restored
  // differently.
  const std::string savedTmp = oldTmp ? oldTmp : "";
  // Sends temporary files to a folder of the test's own, where anything left behind can be found.
  setenv("TMPDIR", tmp.Path().c_str(), 1);
  {
    // The inner block destroys the window and the picture folder before TMPDIR is restored and
    // before tmp itself goes.
    TWindow w;
    TTempDir pictures;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    // The format is passed explicitly, so the unusual endings .jpeg and .BMP test how the program
    // recognises a file, not how Qt saves one.
    ASSERT_TRUE(image.save(QString::fromStdString((pictures.Path() / "red.jpeg").string()), "JPG"));
    image.fill(QColor(30, 30, 200));
    ASSERT_TRUE(image.save(QString::fromStdString((pictures.Path() / "blue.BMP").string()), "BMP"));
    // Starts with the bytes of a real JPEG, so the failure comes from decoding the content and not
    // from a missing signature.
    WriteFile(pictures.Path() / "broken.jpg", "\xFF\xD8\xFF\xE0 not a picture");

    w.d().PlaceNewUnit(3, 10, 10);
    auto* picture = dynamic_cast<TBBitmap*>(w.d().Units[0]);
    ASSERT_NE(picture, nullptr);
    // The unit was placed directly in the design, so the tool state is refreshed by hand. A
    // disabled button would ignore the click below.
    w.f.UpdateToolState();
    EXPECT_TRUE(w.f.SBBitmap->isEnabled());

    struct Case {
      const char* Name;
      std::string Path;  // empty: the dialog is cancelled
      bool Loads;
      QColor Colour;
      size_t Messages;
    };
    const Case cases[] = {
        {"cancelled", "", false, {}, 0},
        {"jpeg", pictures.Gbk("red.jpeg"), true, QColor(200, 30, 30), 0},
        {"bmp", pictures.Gbk("blue.BMP"), true, QColor(30, 30, 200), 0},
        {"damaged jpeg", pictures.Gbk("broken.jpg"), false, {}, 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Name);
      // Without this, a picture loaded by the previous case would make a failed load look like a
      // success.
      picture->ClearPicture();
      w.program.ui.Messages.clear();
      TDialogAnswers dialogs;
      dialogs.Answers = {{c.Path, 1}};
      w.f.SBBitmap->click();
      ASSERT_EQ(dialogs.Shown.size(), 1u);
      EXPECT_EQ(dialogs.Shown[0].DefaultExt, "BMP");
      EXPECT_EQ(picture->HasPicture(), c.Loads);
      if (c.Loads) {
        // The middle of the 40 by 30 image, which is filled with a single colour.
        const TColor px = picture->Picture().Pixel(20, 15);
        // JPEG is lossy, so the colour may be slightly off: a red of 200 passes from 192 to 208.
        EXPECT_NEAR(ColorR(px), c.Colour.red(), 8);
        EXPECT_NEAR(ColorG(px), c.Colour.green(), 8);
        EXPECT_NEAR(ColorB(px), c.Colour.blue(), 8);
      }
      EXPECT_EQ(w.program.ui.Messages.size(), c.Messages);
      // No fixed temporary file in the program folder, none left behind.
      EXPECT_FALSE(fs::exists(w.program.folder.Path() / "~tmp~.bmp"));
      // Folders are allowed because temporary folders made after TMPDIR was changed may live here;
      // any plain file is a leftover.
      for (const auto& entry : fs::directory_iterator(tmp.Path()))
        EXPECT_TRUE(fs::is_directory(entry.path())) << entry.path();
    }

    // A double click on a selected picture object runs the same command.
    TDialogAnswers dialogs;
    dialogs.Answers = {{"", 1}};
    // The object was placed at 10, 10, and this point is meant to fall on it. The cancelled dialog
    // is enough to show that the command ran.
    QTest::mouseDClick(w.f.Paper->Widget(), Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(dialogs.Shown.size(), 1u);
  }
  if (oldTmp)
    setenv("TMPDIR", savedTmp.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

TEST(FileCommands, OpeningAMissingPathStillNamesItAndPointsTheList) {
  TWindow w;
  TTempDir other;
  w.d().PlaceNewUnit(1, 10, 10);
  // Cleared by hand so that the label counts as saved: the save button can then be expected to
  // stay off after the call.
  w.d().Modified = false;
  w.f.OpenLabelFile(other.Gbk("none.tag"));
  // Only the name, title and list follow the missing path; the units in the window stay.
  EXPECT_EQ(LiveUnits(w.d()), 1);
  EXPECT_EQ(w.Title(), "Quillo[" + other.Gbk("none.tag") + "]");
  EXPECT_EQ(w.f.ListBox1->Directory(), other.Gbk());
  EXPECT_FALSE(w.f.TBSave->isEnabled());
}

namespace {

// A value of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return -1;
}

}  // namespace

TEST(FileCommands, AFolderAFifoOrADeviceIsNoLabelAndIsNeverWaitedOn) {
  // Each is refused at once with the message naming it; none is read (the
  // peak memory stays where it was) and the FIFO, which has no writer, is
  // not waited on: the message coming is the sign.
  TWindow w;
  TTempDir labels;
  WriteLabel(labels.Path() / "two.tag", 2);
  w.f.OpenLabelFile(labels.Gbk("two.tag"));
  ASSERT_EQ(LiveUnits(w.d()), 2);
  // Reading this would never reach an end, so a loader that follows the link without checking the
  // file type would fill the memory.
  fs::create_symlink("/dev/zero", labels.Path() / "zero.tag");
  // Opening a FIFO for reading normally blocks until a writer comes, so a missing check would hang
  // the test here instead of failing it.
  ASSERT_EQ(mkfifo((labels.Path() / "fifo.tag").c_str(), 0600), 0);
  fs::create_directory(labels.Path() / "folder.tag");
  for (const char* name : {"zero.tag", "fifo.tag", "folder.tag"}) {
    SCOPED_TRACE(name);
    w.program.ui.Messages.clear();
    {
      // The stream has its own block so that it is closed, and the value really written, before
      // memory is measured.
      std::ofstream clear("/proc/self/clear_refs");
      clear << "5";  // the peak starts afresh from here
    }
    const long before = StatusKB("VmRSS");
    w.f.OpenLabelFile(labels.Gbk(name));
    ASSERT_EQ(w.program.ui.Messages.size(), 1u);
    EXPECT_EQ(w.program.ui.Messages[0].Text, G("不是标签文件：") + labels.Gbk(name));
    // Compares the peak during the call with the memory in use just before it, allowing 16 MB:
    // from 60000 kB, the peak must stay below 76384 kB.
    EXPECT_LT(StatusKB("VmHWM") - before, 16 * 1024) << "kB taken";
    EXPECT_EQ(LiveUnits(w.d()), 2);
    EXPECT_EQ(w.f.FileName, labels.Gbk("two.tag"));
  }
}
