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
#include "platform/ui/pictures.h"
#include "platform/ui/qtui.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "setup/Createdfolders.h"
#include "setup/Installrecord.h"
#include "setup/Journal.h"
#include "setup/Removal.h"
#include "setup/Setupfiles.h"
#include "setup/Shell.h"

namespace quillo::remova {

TForm1* Form1 = nullptr;

namespace {

using namespace setupfiles;

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(ToQ(G("Ostran软件卸载工具")));
  setFixedSize(509, 233);
  Image1 = new QLabel(this);
  Image1->setGeometry(0, 0, 80, 100);
  Image1->setPixmap(RemovalPicture());
  Lab = new QLabel(ToQ(G("一定要卸载吗？")), this);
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

void TForm1::LoadTitle() {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(kUninstallList, ec)) return;
  try {
    TFileStream list(kUninstallList, TFileMode::fmOpenRead);
    ReadTitle(&list);
  } catch (const TStreamError&) {
    // an unreadable list shows the default question
  }
}

void TForm1::ReadTitle(TStream* list) { Lab->setText(ToQ(ReadListTitle(list, FromQ(Lab->text())))); }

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
  // An installation that was killed or logged out of is finished or undone first.
  FinishInterruptedRuns();
  // What Setup wrote, as it wrote it: only that is removed.
  Record = ReadInstallRecord(WorkDir);
  Left.clear();
  if (!ProcessList()) {
    MessageBox(G("未找到卸载配置文件！"), G("提示"));
    return;
  }
  RemoveCreatedFolders(!RemoveRecordedShellFiles(Record));
  const std::string work = GbkToUtf8(WorkDir);
  ::unlink(JoinPath(work, kInstallRecord).c_str());
  if (!Left.empty()) {
    std::string text = G("以下文件不是安装程序安装的，或安装后已被修改，没有删除：");
    for (const std::string& f : Left) text += "\n" + f;
    MessageBox(text, G("提示"));
  }
  ::unlink(JoinPath(work, kUninstallList).c_str());
  ::unlink(JoinPath(work, kUninstaller).c_str());
  ::rmdir(work.c_str());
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
  const std::string script = WriteSelfDeleteScript(current);
  if (script.empty()) return;
  const std::string program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
  ScriptPid = StartSelfDeleteScript(script, WaitFor, JoinPath(current, program), JoinPath(work, kUninstallList),
                                    work);
}

}  // namespace quillo::remova
