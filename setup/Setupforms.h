// The installer's windows: the main window that runs the installation once it
// is first shown, the options dialog, the folder picker, the unpack dialog
// and the system-information dialog. They are created once at start-up and
// live until exit; the steps themselves are in Setupmodel.h and Pak.h.
#pragma once

#include <QListWidget>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/ui/globalform.h"
#include "platform/ui/qtui.h"
#include "setup/Pak.h"
#include "setup/Setupmodel.h"
#include "setup/Unpack.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace quillo {

// A directory list: the path from the root down to the
// current folder, then the current folder's sub-folders; activating an item
// (double-click, Enter) moves there.
class TDirectoryListBox : public QListWidget {
 public:
  explicit TDirectoryListBox(QWidget* parent = nullptr);
  // Without a trailing "/" except at the root.
  QString Directory() const { return directory_; }
  // False (and no change) when the folder cannot be listed.
  bool SetDirectory(const QString& folder);
  std::function<void()> OnChange;

 private:
  QString directory_;
};

// Options dialog "输入选项".
class TFrmDir : public TModalForm {
 public:
  explicit TFrmDir(QWidget* parent = nullptr);
  void Button3Click(QObject* sender);

  QLineEdit* EdDir;
  QLineEdit* EdGroup;
  QLineEdit* EdItem;
  QPushButton* Button1;  // 确 定
  QPushButton* Button2;  // 取 消
  QPushButton* Button3;  // 更改文件夹
};

// Folder picker "选择文件夹". Our drives are the places folders can be picked
// from: the root, the home folder and mounted removable volumes.
class TFrmSelectDir : public TModalForm {
 public:
  explicit TFrmSelectDir(QWidget* parent = nullptr);
  void DrvChange(QObject* sender);
  // Replaces the drive list (UTF-8 folders) and selects the drive of the current folder.
  void SetDrives(const QStringList& drives);
  static QStringList SystemDrives();

  QComboBox* Drv;
  TDirectoryListBox* Dir;
  QPushButton* Button1;
  QPushButton* Button2;

 private:
  void SelectDriveOf(const QString& folder);
  int driveIndex_ = -1;
};

// Unpack dialog: no frame, the "preparing" text while the medium is checked,
// then a progress bar per archive; closes itself 100 ms after the unpacking
// with CopyResult. The unpacking starts once the dialog has been painted, and
// the dialog keeps painting while it runs (user input waits).
class TFrmCopyFile : public TModalForm, public TUnpackView {
 public:
  explicit TFrmCopyFile(QWidget* parent = nullptr);
  void FormActivate(QObject* sender);
  void Timer1Timer(QObject* sender);
  void UnpackAll();

  void ShowPreparing() override;
  void HidePreparing() override;
  void StartProgress(int64_t total) override;
  void StepProgress(int64_t bytes) override;
  void HideProgress() override;
  void Pump() override;

  std::string WinDir, SysDir, CommonDir, SourceDir, InstallDir, BDEDir;
  int CopyResult = 2;
  int64_t ProgressTotal = 0;
  int64_t ProgressDone = 0;
  // The run's journal (the installation sequence's; none: the dialog keeps or
  // undoes its own unpacking) and what the unpacking came to.
  TInstallJournal* Journal = nullptr;
  TUnpackOutcome Outcome;

  QLabel* Lab;
  QFrame* PnBar;
  QWidget* Bar;
  QTimer* Timer1;

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Start();
  bool awaitingPaint_ = false;
  int64_t lastPump_ = 0;
};

// System-information dialog "系统信息" (the installation never shows it).
class TFrmInfo : public TModalForm {
 public:
  explicit TFrmInfo(QWidget* parent = nullptr);
  void FormActivate(QObject* sender);

  // The six texts it shows (GBK); Resolution is "width,height", ColorDepth in bits.
  std::string Owner, Organization, PrinterName, OSName, Resolution, ColorDepth;

  QLineEdit* Org;
  QLineEdit* Own;
  QLabel* WinVer;
  QLabel* Resu;
  QLabel* Pix;
  QLabel* Prn;
  QPushButton* Button1;
  QPushButton* Button2;

 protected:
  void showEvent(QShowEvent* event) override;
};

// Main window "通用条码标签打印软件安装"; holds the installation settings.
class TFrmMain : public QWidget, public TInstallSettings {
 public:
  explicit TFrmMain(QWidget* parent = nullptr);

  void FormActivate(QObject* sender);
  void Install();
  void GatherSettings();
  int AskInstallOptions();
  int RunCopyFiles();
  void WriteRegistry();
  void CreateProgramGroup();
  void WriteUninstallList();
  void CreateDesktopShortcut(const std::string& target, const std::string& name);
  void CreateProgramShortcut();
  // Steps 4 to 6 with their files noted in the journal; raises EInstallStep.
  void WriteSettingsSteps(TInstallJournal& journal);

  TSystemPlaces Places = SystemPlaces();  // where GatherSettings looks

  QLabel* Image1;
  QFrame* Panel1;
  QLabel* Label1;
  QLabel* Label2;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool started_ = false;  // first shown
  bool ran_ = false;      // the sequence has run
};

extern TFrmMain* FrmMain;
extern TFrmInfo* FrmInfo;
extern TFrmDir* FrmDir;
extern TFrmSelectDir* FrmSelectDir;
extern TFrmCopyFile* FrmCopyFile;

// The installer's windows, made in the order FrmMain, FrmInfo, FrmDir,
// FrmSelectDir, FrmCopyFile and destroyed in the reverse order.
class TSetupForms {
 public:
  TSetupForms();
  ~TSetupForms();
  TSetupForms(const TSetupForms&) = delete;
  TSetupForms& operator=(const TSetupForms&) = delete;

 private:
  TGlobalForm<TFrmMain> main_;
  TGlobalForm<TFrmInfo> info_;
  TGlobalForm<TFrmDir> dir_;
  TGlobalForm<TFrmSelectDir> selectDir_;
  TGlobalForm<TFrmCopyFile> copyFile_;
};

}  // namespace quillo
