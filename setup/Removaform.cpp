#include "setup/Removaform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <filesystem>
#include <system_error>

#include "platform/base/paths.h"
#include "platform/base/qtext.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/pictures.h"
#include "platform/ui/qtui.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "setup/Createdfolders.h"
#include "setup/Installrecord.h"
#include "setup/Journal.h"
#include "setup/Removal.h"
#include "setup/Safefolder.h"
#include "setup/Setupfiles.h"
#include "setup/Shell.h"
#include "setup/Uninstall.h"

namespace quillo::remova {

TForm1* Form1 = nullptr;

namespace {

using namespace setupfiles;

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(ToQ(G("Ostran软件卸载工具")));
  setFixedSize(509, 233);
  Image1 = PlainLabel(this);
  Image1->setGeometry(0, 0, 80, 100);
  Image1->setPixmap(RemovalPicture());
  Lab = PlainLabel(ToQ(G("一定要卸载吗？")), this);
  Lab->setFont(FormFont(G("宋体"), 19));
  QPalette red = Lab->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  Lab->setPalette(red);
  Lab->setGeometry(104, 48, 390, 60);
  Lab->setWordWrap(true);
  Button1 = new QPushButton(ToQ(G("确 定")), this);
  Button1->setGeometry(296, 180, 88, 28);
  Button2 = new QPushButton(ToQ(G("取 消")), this);
  Button2->setGeometry(400, 180, 88, 28);
  QObject::connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(Button1); }));
  QObject::connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(Button2); }));
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());

  WorkDir = FromQ(QDir::currentPath());
  LoadTitle();
}

TForm1::~TForm1() {
  if (Journal) Journal->Commit();
}

void TForm1::LoadTitle() {
  // A list in a folder others can change is not read.
  if (!FolderTrustProblem(GbkToUtf8(WorkDir)).empty()) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(kUninstallList, ec)) return;
  try {
    TFileStream list(kUninstallList, TFileMode::fmOpenRead);
    ReadTitle(&list);
  } catch (const TStreamError&) {
    // an unreadable list shows the default question
  }
}

void TForm1::ReadTitle(TStream* list) { SetPlainText(Lab, ToQ(ReadListTitle(list, FromQ(Lab->text())))); }

bool TForm1::ProcessList() {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(kUninstallList, ec)) return false;
  try {
    TFileStream list(kUninstallList, TFileMode::fmOpenRead);
    ProcessEntries(&list);
  } catch (const TStreamError&) {
    return false;  // a list that cannot be read counts as none
  }
  return true;
}

void TForm1::ProcessEntries(TStream* list) { ProcessListEntries(list, WorkDir, &Record, &Left); }
void TForm1::DeleteProgramGroup(const std::string& name) { ProcessListEntry({"Group", name}, WorkDir, &Record, &Left); }
void TForm1::DeleteDesktopShortcut(const std::string& name) { ::quillo::DeleteDesktopShortcut(name); }
void TForm1::DeleteRegistryKey(const std::string& name) { ::quillo::DeleteRegistryKey(name, WorkDir); }
void TForm1::EmptyAndRemoveDir(const std::string& folder) { ::quillo::EmptyAndRemoveDir(WorkDir, folder); }
void TForm1::DeleteFilesIn(const std::string& folder) { ::quillo::DeleteFilesIn(WorkDir, folder); }

void TForm1::Button1Click(QObject*) {
  if (const std::string foreign = ForeignHomeOfRoot(); !foreign.empty()) {
    MessageBox(G("卸载程序正以 root 身份运行，而文件夹“") + Utf8ToGbk(foreign) +
                   G("”属于其他用户。请以该用户本人的身份运行卸载程序（不要使用 sudo）。没有删除任何文件。"),
               G("提示"));
    return;
  }
  // A folder another user can change may hold their list, record or program.
  if (const std::string why = FolderTrustProblem(GbkToUtf8(WorkDir)); !why.empty()) {
    MessageBox(G("卸载程序所在的文件夹“") + WorkDir + G("”不能信任：") + why +
                   G("，其中的卸载配置文件和安装记录可能已被其他用户更改。没有删除任何文件。"),
               G("提示"));
    return;
  }
  // An installation or removal that was killed or logged out of is finished or undone first.
  TTakeUp takeUp;
  FinishInterruptedRuns(JournalFolder(), &takeUp);
  std::string takenUp = takeUp.Text();
  // What Setup wrote, as it wrote it: only that is removed (read for those who ask).
  Record = ReadInstallRecord(WorkDir);
  Left.clear();
  const std::string work = GbkToUtf8(WorkDir);
  std::error_code ec;
  const bool hadFolder = std::filesystem::exists(work, ec);
  TRemovalOutcome outcome;
  {
    // Noted first: a removal cut off is carried to its end by the next run.
    if (Journal) Journal->Commit();
    Journal = std::make_unique<TInstallJournal>();
    TInstallJournal& journal = *Journal;
    journal.NoteRoot(GbkToUtf8(WorkDir));  // its script is noted there
    journal.NoteRemoval(WorkDir);
    outcome = RemoveInstallation(WorkDir);
    Left = outcome.Left;
    Parents = outcome.Parents;
    LastInstallation = outcome.LastInstallation;
    if (!outcome.ListFound) {
      journal.Commit();
      Journal.reset();
      // A removal the take-up just finished leaves no list behind.
      const bool finishedHere = takeUp.Finished > 0 && hadFolder && !std::filesystem::exists(work, ec);
      MessageBox(finishedHere ? takenUp : (takenUp.empty() ? "" : takenUp + "\n\n") + G("未找到卸载配置文件！"),
                 G("提示"));
      if (!finishedHere) return;
    } else {
      std::string text;
      if (!Left.empty()) {
        text = G("以下文件不是安装程序安装的，或安装后已被修改，没有删除：");
        for (const std::string& f : Left) text += "\n" + f;
      }
      if (!takenUp.empty()) text = takenUp + (text.empty() ? "" : "\n\n" + text);
      // The journal stays until the script has removed the uninstaller itself.
      if (!text.empty()) MessageBox(text, G("提示"));
    }
  }
  // The journal was the last thing in our data folder when Setup made it.
  if (!Journal && outcome.LastInstallation) RemoveEmptyTrustedFolder(JournalFolder());
  Lab->setText(ToQ(G("卸载完毕！")));
  Button1->hide();
  Button2->setText(ToQ(G("关 闭")));
}

void TForm1::Button2Click(QObject*) {
  if (Button2->text() == ToQ(G("关 闭"))) WriteSelfDeleteBatch();
  close();
}

void TForm1::WriteSelfDeleteBatch() {
  const std::string current = QDir::currentPath().toStdString();
  const std::string work = GbkToUtf8(WorkDir);
  // Noted first: a run cut off while writing it leaves nothing the next run does not remove.
  if (Journal && !Journal->File().empty()) Journal->Created(JoinPath(current, kSelfDeleteScript));
  const std::string script = WriteSelfDeleteScript(current);
  const std::string program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
  const std::string journal = Journal ? Journal->File() : std::string();
  // The journal was the last thing in our data folder when Setup made it.
  const std::string data = LastInstallation ? JournalFolder() : std::string();
  if (!script.empty())
    ScriptPid = StartSelfDeleteScript(script, WaitFor, JoinPath(current, program), JoinPath(work, kUninstallList),
                                      work, journal, data, Parents);
  if (!Journal) return;
  if (ScriptPid > 0 && !journal.empty()) {
    Journal->HandOver();  // the script finishes it once we have ended
  } else {
    Journal->Commit();
    if (LastInstallation) RemoveEmptyTrustedFolder(JournalFolder());
  }
  Journal.reset();
}

}  // namespace quillo::remova
