#include "setup/Setupforms.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QShowEvent>
#include <QStorageInfo>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <cmath>

#include "barcode/Codebase.h"
#include "platform/base/paths.h"
#include "platform/draw/qtcanvas.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/pictures.h"
#include "platform/base/qtext.h"
#include "platform/base/registry.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "setup/Createdfolders.h"
#include "setup/Installrecord.h"
#include "setup/Journal.h"
#include "setup/Safefolder.h"
#include "setup/Setupfiles.h"
#include "setup/Shell.h"

namespace quillo {

TFrmMain* FrmMain = nullptr;
TFrmInfo* FrmInfo = nullptr;
TFrmDir* FrmDir = nullptr;
TFrmSelectDir* FrmSelectDir = nullptr;
TFrmCopyFile* FrmCopyFile = nullptr;

namespace {

const QColor kTeal(0, 128, 128);

QLabel* AddLabel(QWidget* parent, const char* utf8, int x, int y) {
  auto* label = PlainLabel(ToQ(G(utf8)), parent);
  label->move(x, y);
  label->adjustSize();
  return label;
}

QPushButton* AddButton(QWidget* parent, const char* utf8, int x, int y, int w = 88, int h = 28) {
  auto* button = new QPushButton(ToQ(G(utf8)), parent);
  button->setGeometry(x, y, w, h);
  return button;
}

QLineEdit* AddEdit(QWidget* parent, int x, int y, int w) {
  auto* edit = new QLineEdit(parent);
  edit->setGeometry(x, y, w, 21);
  edit->setFont(FormFont(G("宋体"), 13));
  return edit;
}

void SetTextColor(QWidget* w, const QColor& color) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, color);
  w->setPalette(p);
}

// The dark pixels' bounds in an image (null when it is blank).
QRect InkBounds(const QImage& image) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) bounds |= QRect(x, y, 1, 1);
  return bounds;
}

// The main window's picture: an EAN-13 symbol of 1234567890128, whole (both
// guards, the check digit and the digits under the bars) and centred. The
// symbol is drawn first on a wide sheet to measure it, at the largest
// magnification that fits the picture with a quiet zone on each side.
QPixmap BarcodePicture() {
  constexpr int kWidth = 176, kHeight = 113, kQuiet = 8;
  TBitmap picture(kWidth, kHeight, clWhite);
  std::unique_ptr<TCodeBase> code = CreateCodeByName(G("EAN-13码"));
  if (!code || !code->SetCode("123456789012")) return PixmapOf(picture);
  code->SetCodeHeight(18);
  constexpr double kMmPerPixel = 25.4 / 96;
  const double sheetX = 10, sheetY = 5;  // mm
  QRect ink;
  for (double xi = 1.3; xi >= 0.5; xi -= 0.05) {
    code->SetCodeXi(xi);
    TBitmap sheet(kWidth * 3, kHeight * 2, clWhite);
    code->DrawTo(&sheet.Canvas(), 96, 96, sheetX, sheetY);
    ink = InkBounds(ImageOf(sheet));
    if (!ink.isNull() && ink.width() <= kWidth - 2 * kQuiet && ink.height() <= kHeight - 4) break;
  }
  // Moved so that the measured symbol sits in the middle of the picture.
  const double x = sheetX + ((kWidth - ink.width()) / 2 - ink.left()) * kMmPerPixel;
  const double y = sheetY + ((kHeight - ink.height()) / 2 - ink.top()) * kMmPerPixel;
  code->DrawTo(&picture.Canvas(), 96, 96, x, y);
  return PixmapOf(picture);
}

QString NoTrailingSlash(QString folder) {
  while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  return folder;
}

}  // namespace

// ---------------------------------------------------------------------------
// Directory list

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
  QObject::connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    if (item) SetDirectory(item->data(Qt::UserRole).toString());
  });
}

bool TDirectoryListBox::SetDirectory(const QString& folder) {
  const QString path = NoTrailingSlash(QDir::cleanPath(QDir(folder).absolutePath()));
  QDir dir(path);
  if (!dir.exists() || !dir.isReadable()) return false;
  const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  clear();
  QStringList parts = path.split('/', Qt::SkipEmptyParts);
  QString at = "/";
  auto add = [this](const QString& text, const QString& target, int depth) {
    auto* item = new QListWidgetItem(QString(depth * 2, ' ') + text, this);
    item->setData(Qt::UserRole, target);
    return item;
  };
  QListWidgetItem* current = add("/", "/", 0);
  for (int i = 0; i < parts.size(); ++i) {
    at = at == "/" ? "/" + parts[i] : at + "/" + parts[i];
    current = add(parts[i], at, i + 1);
  }
  for (const QString& sub : subs) add(sub, path == "/" ? "/" + sub : path + "/" + sub, parts.size() + 1);
  setCurrentItem(current);
  directory_ = path;
  if (OnChange) OnChange();
  return true;
}

// ---------------------------------------------------------------------------
// Options dialog

TFrmDir::TFrmDir(QWidget* parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("FrmDir"));
  setWindowTitle(ToQ(G("输入选项")));
  SetFixedClientSize(356, 308);
  AddLabel(this, "选择安装文件夹：", 20, 20);
  EdDir = AddEdit(this, 20, 42, 226);
  Button3 = AddButton(this, "更改文件夹", 252, 40, 86, 25);
  AddLabel(this, "程序组名称：", 20, 90);
  EdGroup = AddEdit(this, 20, 112, 318);
  AddLabel(this, "程序项名称：", 20, 160);
  EdItem = AddEdit(this, 20, 182, 318);
  Button1 = AddButton(this, "确 定", 152, 256);
  SetButtonResult(Button1, mrOk);
  Button2 = AddButton(this, "取 消", 250, 256);
  SetButtonResult(Button2, mrCancel);
  QObject::connect(Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(Button3); }));
}

void TFrmDir::Button3Click(QObject*) {
  if (FrmSelectDir && FrmSelectDir->ShowModal() == mrOk) EdDir->setText(FrmSelectDir->Dir->Directory());
}

// ---------------------------------------------------------------------------
// Folder picker

TFrmSelectDir::TFrmSelectDir(QWidget* parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("FrmSelectDir"));
  setWindowTitle(ToQ(G("选择文件夹")));
  SetFixedClientSize(363, 304);
  AddLabel(this, "驱动器：", 16, 12);
  Drv = new QComboBox(this);
  Drv->setGeometry(16, 32, 331, 22);
  AddLabel(this, "文件夹：", 16, 66);
  Dir = new TDirectoryListBox(this);
  Dir->setGeometry(16, 86, 331, 166);
  Button1 = AddButton(this, "确 定", 160, 264);
  SetButtonResult(Button1, mrOk);
  Button2 = AddButton(this, "取 消", 259, 264);
  SetButtonResult(Button2, mrCancel);
  Dir->OnChange = [this] { SelectDriveOf(Dir->Directory()); };
  Dir->SetDirectory(QDir::currentPath());
  SetDrives(SystemDrives());
  QObject::connect(Drv, &QComboBox::currentIndexChanged, this, Guarded([this] { DrvChange(Drv); }));
}

QStringList TFrmSelectDir::SystemDrives() {
  QStringList drives{"/"};
  const QString home = QString::fromStdString(HomeFolder());
  if (!drives.contains(home)) drives << home;
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
    const QString root = v.rootPath();
    if ((root.startsWith("/media/") || root.startsWith("/mnt/") || root.startsWith("/run/media/")) &&
        !drives.contains(root))
      drives << root;
  }
  return drives;
}

void TFrmSelectDir::SetDrives(const QStringList& drives) {
  const QSignalBlocker block(Drv);
  Drv->clear();
  Drv->addItems(drives);
  SelectDriveOf(Dir->Directory());
}

void TFrmSelectDir::SelectDriveOf(const QString& folder) {
  int best = -1, bestLength = -1;
  for (int i = 0; i < Drv->count(); ++i) {
    const QString drive = NoTrailingSlash(Drv->itemText(i));
    const bool holds = drive == "/" || folder == drive || folder.startsWith(drive + "/");
    if (holds && drive.size() > bestLength) best = i, bestLength = static_cast<int>(drive.size());
  }
  const QSignalBlocker block(Drv);
  Drv->setCurrentIndex(best);
  driveIndex_ = best;
}

void TFrmSelectDir::DrvChange(QObject*) {
  const int chosen = Drv->currentIndex();
  if (chosen < 0 || chosen == driveIndex_) return;
  const int previous = driveIndex_;
  if (!Dir->SetDirectory(Drv->itemText(chosen))) {
    MessageBox(G("驱动器没有准备好！"), G("提示"));
    const QSignalBlocker block(Drv);
    Drv->setCurrentIndex(previous);
    return;
  }
  const QSignalBlocker block(Drv);
  Drv->setCurrentIndex(chosen);
  driveIndex_ = chosen;
}

// ---------------------------------------------------------------------------
// Unpack dialog

TFrmCopyFile::TFrmCopyFile(QWidget* parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("FrmCopyFile"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(498, 105);
  Lab = PlainLabel(ToQ(G("准备数据，请稍候...")), this);
  Lab->setFont(FormFont(G("楷体_GB2312"), 19));
  Lab->move(36, 40);
  Lab->adjustSize();
  PnBar = new QFrame(this);
  PnBar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  PnBar->setGeometry(36, 42, 425, 20);
  PnBar->hide();
  Bar = new QWidget(PnBar);
  Bar->setAutoFillBackground(true);
  QPalette red = Bar->palette();
  red.setColor(QPalette::Window, Qt::red);
  Bar->setPalette(red);
  Bar->setGeometry(2, 2, 0, 16);
  Timer1 = new QTimer(this);
  Timer1->setSingleShot(true);
  Timer1->setInterval(100);
  QObject::connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
}

void TFrmCopyFile::showEvent(QShowEvent* event) {
  TModalForm::showEvent(event);
  CenterOnScreen();
  // Activation: the unpacking starts once the dialog is on the screen and
  // painted; a platform that never paints it starts after a second.
  awaitingPaint_ = true;
  QTimer::singleShot(1000, this, [this] { Start(); });
}

void TFrmCopyFile::paintEvent(QPaintEvent* event) {
  TModalForm::paintEvent(event);
  if (awaitingPaint_) QTimer::singleShot(0, this, [this] { Start(); });
}

void TFrmCopyFile::Start() {
  if (!awaitingPaint_ || !isVisible()) return;
  awaitingPaint_ = false;
  FormActivate(this);
}

void TFrmCopyFile::FormActivate(QObject*) {
  CopyResult = 2;
  try {
    UnpackAll();
  } catch (...) {
    CopyResult = 2;
  }
  Timer1->start();
}

void TFrmCopyFile::Timer1Timer(QObject*) {
  Timer1->stop();
  SetModalResult(CopyResult);
}

void TFrmCopyFile::UnpackAll() {
  // A journal of its own only without the sequence's.
  std::optional<TInstallJournal> own;
  if (!Journal) own.emplace();
  TInstallJournal& journal = Journal ? *Journal : *own;
  Outcome = Unpack({WinDir, SysDir, CommonDir, SourceDir, InstallDir, BDEDir}, journal, this);
  CopyResult = Outcome.Result;
  if (own && CopyResult == 1) own->Commit();  // else it is undone as it ends
}

void TFrmCopyFile::Pump() {
  // Often enough for the bar to move smoothly, seldom enough to cost nothing.
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  const int64_t now = clock.elapsed();
  if (now - lastPump_ < 30) return;
  lastPump_ = now;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFrmCopyFile::ShowPreparing() {
  Lab->show();
  Lab->repaint();
  Pump();
}

void TFrmCopyFile::HidePreparing() { Lab->hide(); }

void TFrmCopyFile::StartProgress(int64_t total) {
  PnBar->show();
  ProgressDone = 0;
  ProgressTotal = total;
  Bar->resize(0, 16);
  PnBar->repaint();
}

void TFrmCopyFile::StepProgress(int64_t bytes) {
  ProgressDone += bytes;
  const int full = PnBar->width() - 4;
  double width = ProgressTotal > 0 ? std::trunc(double(full) * double(ProgressDone) / double(ProgressTotal)) : 0;
  // A damaged archive can claim more, or less, than it holds.
  width = std::clamp(width, 0.0, double(full));
  // Counted as the data is copied; painted only when the bar grows by a pixel.
  if (static_cast<int>(width) == Bar->width()) return;
  Bar->resize(static_cast<int>(width), 16);
  Bar->repaint();
}

void TFrmCopyFile::HideProgress() { PnBar->hide(); }

// ---------------------------------------------------------------------------
// System information

TFrmInfo::TFrmInfo(QWidget* parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("FrmInfo"));
  setWindowTitle(ToQ(G("系统信息")));
  SetFixedClientSize(385, 407);
  AddLabel(this, "单  位", 24, 24);
  Org = AddEdit(this, 96, 20, 264);
  AddLabel(this, "用  户", 24, 56);
  Own = AddEdit(this, 96, 52, 264);
  AddLabel(this, "操作系统：", 24, 104);
  WinVer = PlainLabel(this);
  WinVer->setGeometry(120, 104, 250, 20);
  AddLabel(this, "显示分辨率：", 24, 144);
  Resu = PlainLabel(this);
  Resu->setGeometry(120, 144, 250, 20);
  AddLabel(this, "显示精度：", 24, 184);
  Pix = PlainLabel(this);
  Pix->setGeometry(120, 184, 250, 20);
  AddLabel(this, "打印机：", 24, 224);
  Prn = PlainLabel(this);
  Prn->setGeometry(120, 224, 250, 40);
  Prn->setWordWrap(true);
  Button1 = AddButton(this, "确 定", 176, 360);
  SetButtonResult(Button1, mrOk);
  Button2 = AddButton(this, "取 消", 274, 360);
  SetButtonResult(Button2, mrCancel);
}

void TFrmInfo::showEvent(QShowEvent* event) {
  TModalForm::showEvent(event);
  FormActivate(this);
}

void TFrmInfo::FormActivate(QObject*) {
  Own->setText(ToQ(Owner));
  Org->setText(ToQ(Organization));
  WinVer->setText(ToQ(OSName == "Microsoft Windows 95" ? OSName + G(" (建议用Win98..)") : OSName));
  SetTextColor(Prn, palette().color(QPalette::WindowText));
  if (OSName == "Microsoft Windows 2000" || OSName == "Microsoft Windows NT") {
    Resu->setText(ToQ(G("(建议采用800×600)")));
    Pix->setText(ToQ(G("(建议采用16位及以上颜色)")));
    Prn->setText(ToQ(G("建议先安装打印机，后运行本系统。")));
    return;
  }
  if (PrinterName.empty()) {
    Prn->setText(ToQ(G("未检测到打印机，建议安装打印机后再运行本系统。")));
    SetTextColor(Prn, Qt::red);
  } else {
    SetPlainText(Prn, ToQ(PrinterName));
  }
  if (ColorDepth == "4") Pix->setText(ToQ(G("16 色 (建议采用16位及以上颜色)")));
  else if (ColorDepth == "8") Pix->setText(ToQ(G("256 色 (建议采用16位及以上颜色)")));
  else Pix->setText(ToQ(ColorDepth + G(" 位")));
  std::string resolution;
  ForEachGbkChar(Resolution, [&](size_t i, size_t len) {
    if (len == 1 && Resolution[i] == ',') resolution += G("×");
    else resolution.append(Resolution, i, len);
  });
  if (Resolution != "800,600") resolution += G(" (建议采用800×600)");
  Resu->setText(ToQ(resolution));
}

// ---------------------------------------------------------------------------
// Main window

TFrmMain::TFrmMain(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmMain"));
  setWindowTitle(ToQ(G("通用条码标签打印软件安装")));
  setAutoFillBackground(true);
  QPalette teal = palette();
  teal.setColor(QPalette::Window, kTeal);
  setPalette(teal);
  resize(800, 600);

  Image1 = PlainLabel(this);
  Image1->setGeometry(0, 0, 176, 113);
  Image1->setPixmap(BarcodePicture());

  Panel1 = new QFrame(this);
  Panel1->setAutoFillBackground(true);
  QPalette white = Panel1->palette();
  white.setColor(QPalette::Window, Qt::white);
  Panel1->setPalette(white);
  Panel1->setGeometry(196, 16, 560, 97);
  Label1 = PlainLabel("Quillo", Panel1);
  QFont f1 = FormFont(G("黑体"), 32);
  f1.setBold(true);
  Label1->setFont(f1);
  SetTextColor(Label1, Qt::red);
  Label1->move(16, 8);
  Label1->adjustSize();
  Label2 = PlainLabel(ToQ(G("通用条码标签打印软件")), Panel1);
  QFont f2 = FormFont(G("宋体"), 32);
  f2.setBold(true);
  f2.setItalic(true);
  Label2->setFont(f2);
  SetTextColor(Label2, kTeal);
  Label2->move(16, 52);
  Label2->adjustSize();
}

void TFrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The installation runs once, when the window first comes up; returning from
  // its dialogs does not start it again.
  if (started_) return;
  started_ = true;
  QTimer::singleShot(0, this, [this] {
    if (!ran_) RunGuarded([this] { FormActivate(this); });
  });
}

void TFrmMain::FormActivate(QObject*) { Install(); }

void TFrmMain::Install() {
  started_ = ran_ = true;
  IgnoreFileSizeSignal();
  InstallStopHandlers();
  // Root writing into a home of another user would leave files that user
  // cannot change, and could be steered by what the user put there.
  if (const std::string foreign = ForeignHomeOfRoot(); !foreign.empty()) {
    MessageBox(G("安装程序正以 root 身份运行，而文件夹“") + Utf8ToGbk(foreign) +
                   G("”属于其他用户。请以该用户本人的身份运行安装程序（不要使用 sudo）。没有安装任何文件。"),
               G("提示"));
    close();
    return;
  }
  // A run that was killed or logged out of is finished or undone before anything is read.
  TTakeUp takeUp;
  FinishInterruptedRuns(JournalFolder(), &takeUp);
  const std::string takenUp = takeUp.Text();
  auto withTakeUp = [&](const std::string& text) { return takenUp.empty() ? text : text + "\n\n" + takenUp; };
  GatherSettings();
  // The medium's folder and the data folders are stored as GBK: a letter GBK
  // cannot hold would make every later step name another file.
  for (const std::string& path : {QFileInfo(QString::fromStdString(Places.ProgramPath)).absolutePath().toStdString(),
                                  Places.WinDir, Places.SysDir}) {
    if (const std::string problem = UnstorablePathProblem(path); !problem.empty()) {
      MessageBox(withTakeUp(problem + "\n" + G("没有安装任何文件。")), G("提示"));
      close();
      return;
    }
  }
  if (!takenUp.empty() && !takeUp.Refused.empty()) MessageBox(takenUp, G("提示"));
  if (AskInstallOptions() != mrOk) {
    if (!takenUp.empty() && takeUp.Refused.empty()) MessageBox(takenUp, G("提示"));
    close();
    return;
  }
  // An empty data folder is what a run killed before its journal existed
  // leaves: it is missing still, and this run's to list once made.
  RemoveEmptyTrustedFolder(JournalFolder());
  std::vector<std::string> missingFolders = MissingFolders(ShellFolders(*this));
  // The installation folder's missing parents go with the installation.
  const std::string install = GbkToUtf8(InstallDir);
  for (const std::string& f : MissingFolders({install}))
    if (f != install) missingFolders.push_back(f);
  // Declared before the journal, so that a stop noted is acted on only once
  // the journal has undone the run, whichever way Install is left.
  struct TUnderWay {
    TUnderWay() { SetChangesUnderWay(true); }
    ~TUnderWay() { SetChangesUnderWay(false); }
  } underWay;
  TInstallJournal journal;
  FrmCopyFile->Journal = &journal;
  const int copied = RunCopyFiles();
  FrmCopyFile->Journal = nullptr;
  std::string failure;
  if (copied != mrOk) {
    failure = FrmCopyFile->Outcome.Message;
  } else if (StopRequested()) {
    failure = G("安装被中止。");
  } else {
    try {
      WriteSettingsSteps(journal);
      // The last writes, still in the journal: the desktop shortcut (and its
      // line in the record) and the list of the folders this run created.
      const std::string step = G("创建桌面快捷方式");
      if (const std::string shortcut = ShortcutFile(ItemName); !shortcut.empty()) journal.WillWrite(shortcut, step);
      journal.WillWrite(InstallRecordFile(InstallDir), step);
      CreateProgramShortcut();
      journal.WillWrite(CreatedFoldersFile(), step);
      NoteCreatedFolders(missingFolders);
    } catch (const EInstallStep& e) {
      failure = e.Text();
    }
  }
  const std::string reported = takeUp.Refused.empty() ? takenUp : std::string();
  auto withUndone = [&](const std::string& text) { return reported.empty() ? text : text + "\n\n" + reported; };
  if (copied != mrOk || !failure.empty()) {
    // Nothing of a failed run stays: what it wrote goes, what it replaced comes back.
    journal.Rollback();
    // Asked to stop: undone, and ended by that signal without a word.
    SetChangesUnderWay(false);
    std::string text = G("文件没有安装成功！");
    if (!failure.empty()) text += "\n\n" + failure;
    if (copied == mrOk || FrmCopyFile->Outcome.Message.find(G("没有安装任何文件")) == std::string::npos)
      text += "\n" + G("本次安装所做的更改已全部撤销。");
    MessageBox(withUndone(text), G("提示"));
    close();
    return;
  }
  if (StopRequested()) {
    journal.Rollback();
    SetChangesUnderWay(false);
  }
  UpdateMimeDatabase();
  // Done: a kill while the box is up leaves a journal the next run only finishes.
  journal.MarkCommitted();
  SetChangesUnderWay(false);
  std::string welcome = G("系统已安装，欢迎使用！");
  if (!FrmCopyFile->Outcome.KeptUserFiles.empty()) {
    welcome += "\n\n" + G("安装文件夹中您原有的以下文件与安装的文件不同，已改名保留：");
    for (const auto& [name, kept] : FrmCopyFile->Outcome.KeptUserFiles) welcome += "\n" + name + G(" → ") + kept;
  }
  MessageBox(withUndone(welcome), G("zurura"));
  journal.Commit();
  close();
}

void TFrmMain::WriteSettingsSteps(TInstallJournal& journal) {
  const std::string registryStep = G("写入注册信息");
  for (const std::string& file : StepFiles(*this)) {
    // As root, never into a folder a link leads to.
    if (RootWouldFollowLink(file)) throw EInstallStep(registryStep, file, ELOOP);
    journal.WillWrite(file, registryStep);
  }
  try {
    WriteRegistry();
  } catch (const ERegistryException& e) {
    throw EInstallStep(registryStep, e.File(), e.Error());
  }
  std::string failed;
  if (const int error = ::quillo::CreateProgramGroup(*this, &failed)) throw EInstallStep(G("创建程序组"), failed, error);
  try {
    SaveUninstallList(*this);
  } catch (const TStreamError& e) {
    throw EInstallStep(G("写入卸载配置文件"), JoinPath(GbkToUtf8(InstallDir), setupfiles::kUninstallList), e.Error());
  }
}

void TFrmMain::GatherSettings() { ::quillo::GatherSettings(*this, Places); }

int TFrmMain::AskInstallOptions() {
  FrmDir->EdDir->setText(ToQ(InstallDir));
  FrmDir->EdGroup->setText(ToQ(GroupName));
  FrmDir->EdItem->setText(ToQ(ItemName));
  for (;;) {
    const int result = FrmDir->ShowModal();
    if (result != mrOk) return result;
    // Answers that cannot be taken are refused with the reason, and asked again.
    // The default folder offered stands for the path it was made from (which
    // may hold letters its GBK text lost).
    std::string dir = TrimBlanks(FrmDir->EdDir->text().toStdString());
    if (FrmDir->EdDir->text() == ToQ(InstallDir) && InstallDir == Utf8ToGbk(Places.DefaultInstallDir))
      dir = Places.DefaultInstallDir;
    const std::string problem =
        InstallOptionsProblem(ExpandTilde(dir),
                              TrimBlanks(FrmDir->EdGroup->text().toStdString()),
                              TrimBlanks(FrmDir->EdItem->text().toStdString()));
    // A folder that another user can change (or a folder above it) is never written in.
    std::string unsafe;
    if (problem.empty()) {
      TInstallSettings taken = *this;
      TakeInstallOptions(taken, FromQ(FrmDir->EdDir->text()), FromQ(FrmDir->EdGroup->text()),
                         FromQ(FrmDir->EdItem->text()), Places, FromQ(QDir::currentPath()));
      if (const std::string why = FolderTrustProblem(GbkToUtf8(taken.InstallDir)); !why.empty())
        unsafe = G("不能安装到文件夹“") + taken.InstallDir + G("”：") + why +
                 G("，其他用户可以借此更改安装的文件。请选择属于您自己、其他用户不能写入的文件夹。");
    }
    if (problem.empty() && unsafe.empty()) break;
    MessageBox(problem.empty() ? unsafe : problem, G("提示"));
  }
  TakeInstallOptions(*this, FromQ(FrmDir->EdDir->text()), FromQ(FrmDir->EdGroup->text()),
                     FromQ(FrmDir->EdItem->text()), Places, FromQ(QDir::currentPath()));
  return mrOk;
}

int TFrmMain::RunCopyFiles() {
  FrmCopyFile->WinDir = WinDir;
  FrmCopyFile->SysDir = SysDir;
  FrmCopyFile->CommonDir = CommonDir;
  FrmCopyFile->SourceDir = SourceDir;
  FrmCopyFile->InstallDir = InstallDir;
  FrmCopyFile->BDEDir = BDEDir;
  return FrmCopyFile->ShowModal();
}

void TFrmMain::WriteRegistry() { ::quillo::WriteRegistry(*this); }
void TFrmMain::CreateProgramGroup() { ::quillo::CreateProgramGroup(*this); }
void TFrmMain::WriteUninstallList() { ::quillo::WriteUninstallList(*this); }

void TFrmMain::CreateDesktopShortcut(const std::string& target, const std::string& name) {
  ::quillo::CreateDesktopShortcut(target, name);
}

void TFrmMain::CreateProgramShortcut() { ::quillo::CreateProgramShortcut(*this); }

// ---------------------------------------------------------------------------

TSetupForms::TSetupForms()
    : main_(FrmMain), info_(FrmInfo), dir_(FrmDir), selectDir_(FrmSelectDir), copyFile_(FrmCopyFile) {}

TSetupForms::~TSetupForms() = default;

}  // namespace quillo
