// The main window's construction and life cycle: the windows created at
// start-up, the centre (file list, design surface, data panel), showing,
// activation, closing and help, and the settings file. The menus and tool
// bars are built in Mformbars.cpp, their state follows the selection in
// Mformstate.cpp; the commands live in Mformfile.cpp, Mformedit.cpp,
// Mformprint.cpp and Datapanel.cpp.
#include "app/Mform.h"

#include "app/Workspace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/About.h"
#include "app/Datapanel.h"
#include "app/Dbdlg.h"
#include "app/Dpi.h"
#include "app/Fielddlg.h"
#include "app/Fileout.h"
#include "app/Folderdlg.h"
#include "app/Formatdlg.h"
#include "app/Help.h"
#include "platform/ui/pictures.h"
#include "app/Mformshared.h"
#include "app/Pagedlg.h"
#include "app/Picfielddlg.h"
#include "app/Preview.h"
#include "app/Printdlg.h"
#include "common/namevalue.h"
#include "platform/draw/fonts.h"
#include "platform/base/numtext.h"
#include "platform/base/paths.h"
#include "platform/print/printer.h"
#include "platform/base/qtext.h"
#include "platform/ui/qtui.h"
#include "platform/base/registry.h"
#include "platform/ui/session.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"

namespace quillo {

TForm1* Form1 = nullptr;
TFrmPageDlg* FrmPageDlg = nullptr;

// The page and print dialogs set up the global printer.
TProgramForms::TProgramForms()
    : form1_(Form1),
      pageDlg_(FrmPageDlg, Form1),
      printDlg_(FrmPrintDlg, Form1),
      help_(FrmHelp, Form1),
      about_(About, Form1),
      preview_(FrmPreview, Form1),
      dpi_(FrmDpi, Form1),
      odbc_(FrmODBC, Form1),
      selectField_(FrmSelectField, Form1),
      format_(FrmFormat, Form1),
      bmpFieldEdit_(FrmBmpFieldEdit, Form1),
      selectDir_(FrmSelectDir, Form1) {
  FrmPageDlg->PrnSetup.Printer = Printer()->SetupSource();
  FrmPrintDlg->PrnSetup.Printer = Printer()->SetupSource();
}

TProgramForms::~TProgramForms() = default;

namespace {

constexpr const char* kRegistryKey = "\\Software\\JovCODE";
constexpr const char* kSettingsName = "Quillo.ini";
constexpr int kDefaultPrintDpi = 175;

// The process's current folder (GBK).
std::string CurrentFolder() { return FromQ(QDir::currentPath()); }

}  // namespace

// ---------------------------------------------------------------- construction

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(Q("Quillo[未命名]"));
  setWindowIcon(ToolIcon(TIconId::Barcode));
  resize(667, 419);
  for (int i = 0; i < 12; ++i) ToolCursors[i] = 20 + i;

  BuildCentre();
  BuildMenus();
  BuildToolBars();
  BuildPalette();
  ConnectPaper();
  BuildDataPanel();

  // Open/save dialogs and the picture dialog.
  const std::string labelFilter = G("标签文件( *.TAG )|*.tag|文本文件( *.TXT )|*.txt|所有文件( *.* )|*.*");
  OpenDialog1.DefaultExt = "TAG";
  OpenDialog1.Filter = labelFilter;
  SaveDialog1.DefaultExt = "TAG";
  SaveDialog1.Filter = labelFilter;
  SaveDialog1.OverwritePrompt = true;
  OpenPDialog.DefaultExt = "BMP";
  OpenPDialog.Filter =
      "All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|"
      "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|"
      "Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf";
  SavePDialog.DefaultExt = "BMP";
  SavePDialog.Filter = OpenPDialog.Filter;
  SavePDialog.OverwritePrompt = true;

  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i < args.size(); ++i) CommandLine.push_back(FromQ(args[i]));

  // The program folder, the file list and the settings.
  ReadProgramDir();
  PointListAt(ProgramDir);
  LoadSettings();

  FormCreate(this);
}

TForm1::~TForm1() {
  try {
    RunGuarded([this] { FormDestroy(this); });
  } catch (...) {
    // A test's unhooked dialog: nothing more can be shown from here.
  }
  delete Paper;
  Paper = nullptr;
  // The grid outlives the query (child widgets go after the members): it lets go first.
  if (DataSource1) DataSource1->SetDataSet(nullptr);
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::ReadProgramDir() {
  // A program started from an installation keeps to that installation's
  // folder (its settings, help and tables), whichever installation the
  // application key names: the folder holds the uninstall list and record
  // Setup wrote there.
  const std::string own = ExecutableFolder();
  std::error_code ec;
  if (!own.empty() && (std::filesystem::is_regular_file(JoinPath(own, "Remova.sha256"), ec) ||
                       std::filesystem::is_regular_file(JoinPath(own, "Remova.ini"), ec))) {
    ProgramDir = Utf8ToGbk(own);
    return;
  }
  ProgramDir.clear();
  try {
    TRegistry reg;
    reg.RootKey = HKEY_LOCAL_MACHINE;
    if (reg.OpenKeyReadOnly(kRegistryKey)) {
      ProgramDir = reg.ReadString("Path");
      reg.CloseKey();
    }
  } catch (const std::exception&) {
    ProgramDir.clear();  // a value that cannot be read counts as none
  }
  if (ProgramDir.empty()) ProgramDir = CurrentFolder();
}

void TForm1::PointListAt(const std::string& folder) {
  // A folder that no longer exists leaves the list where it was; at start-up
  // it shows the current folder then.
  try {
    ListBox1->SetDirectory(folder);
  } catch (const EFileListError&) {
    if (ListBox1->Directory().empty()) ListBox1->SetDirectory(CurrentFolder());
  }
}

void TForm1::BuildCentre() {
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setChildrenCollapsible(false);

  ListBox1 = new TFileListBox(Splitter1);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setMinimumWidth(60);
  ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  ListBox1->viewport()->setMouseTracking(true);
  ListBox1->viewport()->installEventFilter(this);
  ListBox1->OnChange = [this](TFileListBox* s) { RunGuarded([&] { ListBox1Change(s); }); };

  SBox = NewWorkspaceArea(Splitter1, SBoxClient);
  for (QWidget* w : {static_cast<QWidget*>(SBoxClient), SBox->viewport()}) {
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }

  PaperBk = new QWidget(SBoxClient);
  PaperBk->setObjectName(QStringLiteral("PaperBk"));
  QPalette black = PaperBk->palette();
  black.setColor(QPalette::Window, Qt::black);
  PaperBk->setPalette(black);
  PaperBk->setAutoFillBackground(true);
  PaperBk->move(16, 16);

  Paper = new TBarDesign;
  Paper->SetParentWidget(SBoxClient);
  Paper->Widget()->setObjectName(QStringLiteral("Paper"));
  Paper->SetBounds(8, 8, Paper->Width(), Paper->Height());
  Paper->Show();

  PnDB = new QWidget(Splitter1);
  PnDB->setObjectName(QStringLiteral("PnDB"));
  PnDB->hide();

  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({140, 520, 0});
  setCentralWidget(Splitter1);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
  connect(ListBox1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu2->popup(ListBox1->mapToGlobal(p)); });
}

void TForm1::ConnectPaper() {
  Paper->OnMouseDown = [this](TCustomControl* s, TMouseButton b, TShiftState sh, int x, int y) {
    RunGuarded([&] { PaperMouseDown(s, b, sh, x, y); });
  };
  Paper->OnMouseUp = [this](TCustomControl* s, TMouseButton b, TShiftState sh, int x, int y) {
    RunGuarded([&] { PaperMouseUp(s, b, sh, x, y); });
  };
  Paper->OnModified = [this](TBarDesign* s) { PaperModified(s); };
  Paper->OnDblClick = [this](TCustomControl* s) { RunGuarded([&] { PaperDblClick(s); }); };
  Paper->OnResize = [this](TCustomControl* s) { PaperResize(s); };
  Paper->JudgeSize();
  AdjustScrollArea();
}

// ---------------------------------------------------------------- life cycle

void TForm1::ShowMaximizedOnScreen() {
  if (const QScreen* s = screen()) setGeometry(s->availableGeometry());
  showMaximized();
}

void TForm1::FormCreate(QObject*) {
  FillLineStyles();
  FillFontNames();
  SetText(FontName, G("宋体"));
  for (int n = 1; n <= 12; ++n) RegisterScreenCursor(19 + n, ToolCursorShape(n));
}

void TForm1::FillFontNames() {
  const QSignalBlocker block(FontName);
  const std::string text = FromQ(FontName->currentText());
  FontName->clear();
  FontCharsets.clear();
  struct TEntry {
    std::string Name;
    int Charset;
  };
  std::vector<TEntry> faces;
  const std::vector<std::string>& chinese = ChineseFontFaces();
  for (const std::string& face : FontChoiceNames()) {
    const bool gb = std::find(chinese.begin(), chinese.end(), face) != chinese.end();
    faces.push_back({face, gb ? 134 : 1});  // GB2312_CHARSET or DEFAULT_CHARSET
  }
  std::stable_sort(faces.begin(), faces.end(), [](const TEntry& a, const TEntry& b) {
    const std::string la = LowerAscii(a.Name), lb = LowerAscii(b.Name);
    return la != lb ? la < lb : a.Name < b.Name;
  });
  for (const TEntry& e : faces) {
    FontCharsets.push_back(std::make_unique<TCharsetObject>(TCharsetObject{e.Charset}));
    FontName->addItem(ToQ(e.Name), static_cast<int>(FontCharsets.size() - 1));
  }
  FontName->setCurrentText(ToQ(text));
}

void TForm1::FillLineStyles() {
  const QSignalBlocker block(LineStyle);
  LineStyle->clear();
  for (int i = 0; i < 5; ++i) LineStyle->addItem(QStringLiteral("11"), LineStyleImage(i));
  LineStyle->setCurrentIndex(0);
}

void TForm1::FormShow(QObject*) {
  Paper->Table = Query1.get();
  if (Paper->KeyBar) Paper->KeyBar->SetFocus();
  // Without a window manager the window may never be activated: the tool
  // bar shows the label's state from the first showing on.
  UpdateToolState();
}

void TForm1::FormActivate(QObject*) {
  HelpFile = ProgramDir + "/help.hlp";
  if (FrmHelp) FrmHelp->HelpFile = HelpFile;
  UpdateToolState();
  OpenCommandLineLabel();
}

void TForm1::OpenCommandLineLabel() {
  if (!FirstActivation) return;
  FirstActivation = false;
  if (!CommandLine.empty()) OpenLabelFile(CommandLine[0]);
}

void TForm1::H2Click(QObject*) {
  if (!FrmHelp) return;
  // The first showing reads the help file's contents.
  const TWaitCursor wait;
  FrmHelp->show();
  FrmHelp->raise();
  FrmHelp->activateWindow();
}

bool TForm1::FormHelp(uint16_t, intptr_t, bool&) {
  H2Click(this);
  return true;
}

void TForm1::A1Click(QObject*) { About->ShowModal(); }

void TForm1::FormCloseQuery(QObject*, bool& CanClose) {
  CanClose = AskPostRecord() != mrCancel && AskSave() != mrCancel;
}

void TForm1::FormDestroy(QObject*) { SaveSettings(); }

int TForm1::AskSave() {
  if (!Paper->Modified) return 0;
  const int answer = MessageBox(G("内容已经修改，是否存盘？"), G("提示"), TMsgButtons::YesNoCancel,
                                TMsgIcon::Question);
  if (answer == mrYes && !SaveLabel()) return mrCancel;  // save dialog cancelled: keep the edits
  return answer;
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  RunGuarded([this] { FormShow(this); });
  // Without a window manager the window may never become active before the
  // first click: the label named on the command line is opened once the
  // window is up, whichever comes first.
  QTimer::singleShot(0, this, Guarded([this] { OpenCommandLineLabel(); }));
}

void TForm1::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    RunGuarded([this] { FormActivate(this); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Refused unless the check allows it, also when saving failed.
  event->ignore();
  bool canClose = false;
  if (RunGuarded([&] { FormCloseQuery(this, canClose); }) && canClose) event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove:
      if (watched == SBoxClient || watched == SBox->viewport() || watched == ListBox1->viewport() ||
          watched == ToolBar1 || watched == ToolBar2 || watched == ToolBar3)
        ResetCursorOnMove(watched);
      break;
    case QEvent::MouseButtonPress:
      if (watched == SBoxClient || watched == SBox->viewport()) RunGuarded([&] { SBoxMouseDown(watched); });
      break;
    case QEvent::ContextMenu:
      if (watched == SBoxClient || watched == SBox->viewport()) {
        // The menu takes the release of the press that opened it: a drag that
        // press began ends here, and the items follow the selection it made.
        RunGuarded([&] {
          Paper->CancelDrag();
          UpdateToolState();
        });
        PopupMenu1->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
      }
      break;
    case QEvent::KeyPress:
      if (watched == EdCaption) {
        auto* e = static_cast<QKeyEvent*>(event);
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
          char key = 13;
          RunGuarded([&] { EdCaptionKeyPress(EdCaption, key); });
          if (key == 0) return true;
        }
      }
      break;
    case QEvent::FocusOut: {
      // Leaving the edit for another control of the window; the window losing
      // the focus to another window or a pop-up is no exit.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (watched == EdCaption && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        RunGuarded([&] { EdCaptionExit(EdCaption); });
      break;
    }
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::AdjustScrollArea() {
  PaperBk->resize(Paper->Width(), Paper->Height());
  SBox->horizontalScrollBar()->setValue(0);
  SBox->verticalScrollBar()->setValue(0);
  SBoxClient->resize(Paper->Left() + Paper->Width() + 16, Paper->Top() + Paper->Height() + 16);
  Paper->ReSize();
}

void TForm1::PaperResize(TCustomControl*) { AdjustScrollArea(); }

int TForm1::HorzScrollRange() const { return SBoxClient->width(); }
int TForm1::VertScrollRange() const { return SBoxClient->height(); }

// ---------------------------------------------------------------- settings file

std::string TForm1::SettingsPath() const { return JoinPath(GbkToUtf8(ProgramDir), kSettingsName); }

void TForm1::LoadSettings() {
  // A file that cannot be read (also no regular file, or larger than any
  // settings file) counts as absent: the start goes on.
  constexpr int64_t kMaxSettingsFile = 1 << 20;
  std::string bytes;
  if (!LoadRegularFile(SettingsPath(), kMaxSettingsFile, &bytes)) return;
  try {
    TMemoryStream stream(std::move(bytes));
    ReadSettings(&stream);
  } catch (const TStreamError&) {
  }
}

void TForm1::ReadSettings(TStream* stream) {
  for (;;) {
    const std::string name = ReadName(stream);
    if (name.empty() || name == "END") break;
    const std::string value = ReadValue(stream);
    if (name == "CurPath") {
      // A folder that no longer exists: the list shows the program folder.
      try {
        ListBox1->SetDirectory(value);
      } catch (const EFileListError&) {
        PointListAt(ProgramDir);
      }
    } else if (name == "CurMask") {
      ListBox1->SetMask(value);
    } else if (name == "PrintDpi") {
      const int dpi = ReadLeadingInt(value);
      if (dpi > 50 && dpi < 2000) PrintDpi = dpi;
    } else if (name == "blListBox") {
      ListBox1->hide();
      NList->setChecked(false);
    } else if (name == "blNoPreviewBox") {
      NPreview->setChecked(false);
    }
  }
}

void TForm1::SaveSettings() {
  TMemoryStream stream;
  WriteSettings(&stream);
  try {
    SaveFileAtomically(SettingsPath(), stream.Bytes());
  } catch (const std::exception& e) {
    // The old file stays as it was. An exit asked for by a signal has nobody
    // to answer a box: the reason goes to the error output instead.
    const std::string text =
        G("无法保存设置文件 ") + Utf8ToGbk(SettingsPath()) + G("：") + SaveFailureReason(e);
    if (TerminationRequested()) std::fprintf(stderr, "%s\n", GbkToUtf8(text).c_str());
    else MessageBox(text, G("提示"), TMsgButtons::OK, TMsgIcon::Error);
  }
}

void TForm1::WriteSettings(TStream* stream) {
  WriteNameValue(stream, "CurPath", ListBox1->Directory());
  WriteNameValue(stream, "CurMask", ListBox1->Mask());
  if (ListBox1->isHidden()) WriteNameValue(stream, "blListBox", "False");
  if (!NPreview->isChecked()) WriteNameValue(stream, "blNoPreviewBox", "False");
  if (PrintDpi != kDefaultPrintDpi) WriteNameValue(stream, "PrintDpi", IntToStr(PrintDpi));
}

}  // namespace quillo
