#include "app/Mform.h"

#include "app/Workspace.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTimer>
#include <QValidator>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "app/About.h"
#include "app/Datapanel.h"
#include "app/Dbdlg.h"
#include "app/Dpi.h"
#include "app/Fielddlg.h"
#include "app/Folderdlg.h"
#include "app/Formatdlg.h"
#include "app/Help.h"
#include "app/Icons.h"
#include "app/Pagedlg.h"
#include "app/Picfielddlg.h"
#include "app/Preview.h"
#include "app/Printdlg.h"
#include "common/namevalue.h"
#include "platform/fonts.h"
#include "platform/jpeg.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/printer.h"
#include "platform/qtext.h"
#include "platform/qtui.h"
#include "platform/registry.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace quillo {

TForm1* Form1 = nullptr;
TFrmPageDlg* FrmPageDlg = nullptr;

void CreateForms() {
  Form1 = new TForm1;
  FrmPageDlg = new TFrmPageDlg(Form1);
  FrmPageDlg->PrnSetup.Printer = Printer()->QtPrinter();
  FrmPrintDlg = new TFrmPrintDlg(Form1);
  FrmPrintDlg->PrnSetup.Printer = Printer()->QtPrinter();
  FrmHelp = new TFrmHelp(Form1);
  About = new TAbout(Form1);
  FrmPreview = new TFrmPreview(Form1);
  FrmDpi = new TFrmDpi(Form1);
  FrmODBC = new TFrmODBC(Form1);
  FrmSelectField = new TFrmSelectField(Form1);
  FrmFormat = new TFrmFormat(Form1);
  FrmBmpFieldEdit = new TFrmBmpFieldEdit(Form1);
  FrmSelectDir = new TFrmSelectDir(Form1);
}

void DestroyForms() {
  delete FrmSelectDir;
  FrmSelectDir = nullptr;
  delete FrmBmpFieldEdit;
  FrmBmpFieldEdit = nullptr;
  delete FrmFormat;
  FrmFormat = nullptr;
  delete FrmSelectField;
  FrmSelectField = nullptr;
  delete FrmODBC;
  FrmODBC = nullptr;
  delete FrmDpi;
  FrmDpi = nullptr;
  delete FrmPreview;
  FrmPreview = nullptr;
  delete About;
  About = nullptr;
  delete FrmHelp;
  FrmHelp = nullptr;
  delete FrmPrintDlg;
  FrmPrintDlg = nullptr;
  delete FrmPageDlg;
  FrmPageDlg = nullptr;
  delete Form1;
  Form1 = nullptr;
}

namespace {

QString Q(const char* utf8) { return ToQ(G(utf8)); }

constexpr const char* kTitle = "Quillo";
constexpr const char* kRegistryKey = "\\Software\\JovCODE";
constexpr const char* kSettingsName = "Quillo.ini";
constexpr int kDefaultPrintDpi = 175;

// The sixteen palette colours (red, green, blue) of PColor1 .. PColor16.
constexpr int kPalette[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0},  {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

// The drawing tools: hint of the button, menu item name and caption.
struct TToolEntry {
  const char* Hint;
  const char* MenuName;
  const char* MenuCaption;
};
constexpr TToolEntry kTools[13] = {
    {"选择", "", ""},
    {"文字", "N28", "文字"},
    {"条码", "N45", "条码"},
    {"位图", "N46", "图形"},
    {"画横线", "N47", "横线"},
    {"画竖线", "N48", "竖线"},
    {"画斜线", "N49", "斜线"},
    {"画空心园", "N50", "空心园"},
    {"画空心园角矩形", "N52", "空心园角矩形"},
    {"画空心直角矩形", "N53", "空心直角矩形"},
    {"画实心园", "N5", "实心园"},
    {"画实心园角矩形", "N7", "实心园角矩形"},
    {"画实心直角矩形", "N8", "实心直角矩形"},
};

constexpr const char* kFontSizes[] = {
    "8",  "9",  "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72",
    "初号", "小初", "一号", "小一", "二号", "小二", "三号", "小三", "四号", "小四", "五号", "小五",
    "六号", "小六", "七号",
};

constexpr const char* kCodeTypes[] = {
    "EAN-13码", "EAN-8码", "UPC-A码", "UPC-C码", "工业二五码", "交叉二五码", "EAN-128码",
    "EAN-128码(纯数字)", "三九码", "九三码", "库德巴码",
};

// The caption edit's length limit: accepts typed text up to Limit characters
// (0: no limit). Text set by the program is not checked, as with the class
// library's MaxLength.
class TLengthValidator : public QValidator {
 public:
  using QValidator::QValidator;
  int Limit = 0;
  State validate(QString& input, int&) const override {
    return (Limit > 0 && input.size() > Limit) ? Invalid : Acceptable;
  }
};

class TLineStyleDelegate : public QStyledItemDelegate {
 public:
  explicit TLineStyleDelegate(TLineStyleBox* box) : QStyledItemDelegate(box), box_(box) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    p->setBrush((option.state & QStyle::State_Selected) ? option.palette.highlight() : option.palette.base());
    if (box_->OnDrawItem) box_->OnDrawItem(index.row(), option.rect, *p);
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {66, 16}; }

 private:
  TLineStyleBox* box_;
};

QToolButton* AddButton(QToolBar* bar, const char* name, const QIcon& icon, const char* hint,
                       bool checkable = false) {
  auto* b = new QToolButton(bar);
  b->setObjectName(QLatin1String(name));
  b->setIcon(icon);
  b->setToolTip(Q(hint));
  b->setAutoRaise(true);
  b->setCheckable(checkable);
  bar->addWidget(b);
  return b;
}

QAction* AddItem(QMenu* menu, const char* name, const char* caption, const QKeySequence& shortcut = {}) {
  auto* a = new QAction(Q(caption), menu);
  a->setObjectName(QLatin1String(name));
  if (!shortcut.isEmpty()) a->setShortcut(shortcut);
  menu->addAction(a);
  return a;
}

// The process's current folder (GBK).
std::string CurrentFolder() { return FromQ(QDir::currentPath()); }

// A private temporary file (mkstemps), removed when the holder goes.
class TPrivateTempFile {
 public:
  explicit TPrivateTempFile(const std::string& bytes) {
    std::string pattern = JoinPath(TempFolder(), "quillo-picture-XXXXXX.bmp");
    const int fd = mkstemps(pattern.data(), 4);
    if (fd < 0) throw TStreamError("cannot create a temporary picture file");
    path_ = pattern;
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) {
        ::close(fd);
        throw TStreamError("cannot write the temporary picture file " + path_);
      }
      done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) throw TStreamError("cannot write the temporary picture file " + path_);
  }
  ~TPrivateTempFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  TPrivateTempFile(const TPrivateTempFile&) = delete;
  TPrivateTempFile& operator=(const TPrivateTempFile&) = delete;
  const std::string& Path() const { return path_; }  // UTF-8

 private:
  std::string path_;
};

}  // namespace

// ---------------------------------------------------------------- small controls

void TSpeedButton::SetGlyph(const QImage& glyph) {
  Glyph = glyph;
  setIcon(QIcon(QPixmap::fromImage(glyph)));
}

TLineStyleBox::TLineStyleBox(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new TLineStyleDelegate(this));
  setMinimumWidth(84);
}

void TLineStyleBox::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  opt.currentText.clear();
  opt.currentIcon = QIcon();
  p.drawComplexControl(QStyle::CC_ComboBox, opt);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  if (OnDrawItem && currentIndex() >= 0) {
    p.setBrush(palette().base());
    OnDrawItem(currentIndex(), field, p);
  }
}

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

void TForm1::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  auto hook = [this](QAction* a, void (TForm1::*handler)(QObject*)) {
    connect(a, &QAction::triggered, this, Guarded([this, a, handler] { (this->*handler)(a); }));
  };

  QMenu* file = bar->addMenu(Q("文件(&F)"));
  N6 = AddItem(file, "N6", "新建(&N)", Qt::Key_F2);
  N3 = AddItem(file, "N3", "打开(&O)", Qt::Key_F3);
  NSave = AddItem(file, "NSave", "存盘(&S)", Qt::Key_F4);
  N14 = AddItem(file, "N14", "另存为...");
  file->addSeparator();
  NBmpOut = AddItem(file, "NBmpOut", "以位图文件输出");
  N19 = AddItem(file, "N19", "配置数据库");
  file->addSeparator();
  N20 = AddItem(file, "N20", "页面设置(&G)", Qt::Key_F5);
  N4 = AddItem(file, "N4", "预览", QKeySequence(Qt::CTRL | Qt::Key_F6));
  NPrint = AddItem(file, "NPrint", "打印", Qt::Key_F6);
  file->addSeparator();
  X1 = AddItem(file, "X1", "关闭(&X)", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_X));
  hook(N6, &TForm1::TBNewClick);
  hook(N3, &TForm1::TBOpenClick);
  hook(NSave, &TForm1::TBSaveClick);
  hook(N14, &TForm1::N14Click);
  hook(N20, &TForm1::TBPageSetClick);
  hook(X1, &TForm1::TBExitClick);
  hook(NBmpOut, &TForm1::NBmpOutClick);
  hook(N4, &TForm1::TBPreviewClick);
  hook(NPrint, &TForm1::TBPrintClick);

  QMenu* edit = bar->addMenu(Q("编辑(&E)"));
  NUndo = AddItem(edit, "NUndo", "撤消", QKeySequence(Qt::CTRL | Qt::Key_Z));
  NRedo = AddItem(edit, "NRedo", "重做", QKeySequence(Qt::CTRL | Qt::Key_Y));
  edit->addSeparator();
  NCut = AddItem(edit, "NCut", "剪切(&T)", QKeySequence(Qt::CTRL | Qt::Key_X));
  NCopy = AddItem(edit, "NCopy", "复制(&C)", QKeySequence(Qt::CTRL | Qt::Key_C));
  NPaste = AddItem(edit, "NPaste", "粘贴&P)", QKeySequence(Qt::CTRL | Qt::Key_V));
  NBmpCopy = AddItem(edit, "NBmpCopy", "以位图形式复制", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
  edit->addSeparator();
  NBitmap = AddItem(edit, "NBitmap", "读取位图文件");
  edit->addSeparator();
  N40 = AddItem(edit, "N40", "锁住组件");
  N42 = AddItem(edit, "N42", "组件解锁");
  edit->addSeparator();
  NSelectNo = AddItem(edit, "NSelectNo", "不选...", QKeySequence(Qt::CTRL | Qt::Key_N));
  NSelectAll = AddItem(edit, "NSelectAll", "全选...", QKeySequence(Qt::CTRL | Qt::Key_A));
  NUndo->setEnabled(false);
  NRedo->setEnabled(false);
  hook(NUndo, &TForm1::NUndoClick);
  hook(NRedo, &TForm1::NRedoClick);
  hook(NCut, &TForm1::TBCutClick);
  hook(NCopy, &TForm1::TBCopyClick);
  hook(NPaste, &TForm1::TBPasteClick);
  hook(NBitmap, &TForm1::SBBitmapClick);
  hook(NBmpCopy, &TForm1::NBmpCopyClick);
  hook(N40, &TForm1::N40Click);
  hook(N42, &TForm1::N42Click);
  hook(NSelectNo, &TForm1::NSelectNoClick);
  hook(NSelectAll, &TForm1::NSelectAllClick);

  QMenu* view = bar->addMenu(Q("显示(&V)"));
  VBar1 = AddItem(view, "VBar1", "工具条1");
  VBar2 = AddItem(view, "VBar2", "工具条2");
  VBar3 = AddItem(view, "VBar3", "工具条3");
  VBar4 = AddItem(view, "VBar4", "调色板");
  view->addSeparator();
  NList = AddItem(view, "NList", "标签列表框");
  NPreview = AddItem(view, "NPreview", "预览时显示标签边框");
  view->addSeparator();
  VGrid = AddItem(view, "VGrid", "显示与隐藏坐标格");
  for (QAction* a : {VBar1, VBar2, VBar3, VBar4, NList, NPreview}) {
    a->setCheckable(true);
    a->setChecked(true);
  }
  hook(NList, &TForm1::NListClick);
  hook(NPreview, &TForm1::NPreviewClick);
  hook(VGrid, &TForm1::TBGridClick);

  QMenu* units = bar->addMenu(Q("组件(&U)"));
  for (int n = 1; n <= 12; ++n) {
    NUnit[n] = AddItem(units, kTools[n].MenuName, kTools[n].MenuCaption);
    NUnit[n]->setIcon(ToolIconOf(n));
    connect(NUnit[n], &QAction::triggered, this, Guarded([this, n] { TBUnitClick(n); }));
    if (n == 3 || n == 6 || n == 9) units->addSeparator();
  }

  QMenu* format = bar->addMenu(Q("格式(&P)"));
  NLeft = AddItem(format, "NLeft", "居左");
  NCenter = AddItem(format, "NCenter", "居中");
  NRight = AddItem(format, "NRight", "居右");
  format->addSeparator();
  NStretch = AddItem(format, "NStretch", "伸展");
  NOrient = AddItem(format, "NOrient", "纵向文字");
  NSeries = AddItem(format, "NSeries", "设置为连续号");
  NHideCaption = AddItem(format, "NHideCaption", "隐藏与显示条码号");
  format->addSeparator();
  NFormat = AddItem(format, "NFormat", "设置数据与日期格式");
  hook(NLeft, &TForm1::TBLeftClick);
  hook(NCenter, &TForm1::TBCenterClick);
  hook(NRight, &TForm1::TBRightClick);
  hook(NStretch, &TForm1::TBStretchClick);
  hook(NOrient, &TForm1::TBOrientClick);
  hook(NSeries, &TForm1::TBSeriesClick);
  hook(NHideCaption, &TForm1::TBHideCaptionClick);
  NFormat->setEnabled(false);

  QMenu* help = bar->addMenu(Q("帮助(&H)"));
  H2 = AddItem(help, "H2", "帮助(&H)");
  A1 = AddItem(help, "A1", "关于(&A)");
  hook(H2, &TForm1::H2Click);
  hook(A1, &TForm1::A1Click);
  // F1, the window's help request, shows the same help window.
  QAction* helpKey = new QAction(this);
  helpKey->setObjectName(QStringLiteral("FormHelp"));
  helpKey->setShortcut(Qt::Key_F1);
  helpKey->setShortcutContext(Qt::WindowShortcut);
  addAction(helpKey);
  connect(helpKey, &QAction::triggered, this, Guarded([this] {
            bool callHelp = false;
            FormHelp(0, 1, callHelp);
          }));

  PNUndo = AddItem(PopupMenu1, "PNUndo", "撤消");
  PNRedo = AddItem(PopupMenu1, "PNRedo", "重做");
  PopupMenu1->addSeparator();
  PNCut = AddItem(PopupMenu1, "PNCut", "剪切");
  PNCopy = AddItem(PopupMenu1, "PNCopy", "复制");
  PNPaste = AddItem(PopupMenu1, "PNPaste", "粘帖");
  PopupMenu1->addSeparator();
  PNSelectNo = AddItem(PopupMenu1, "PNSelectNo", "不选");
  N26 = AddItem(PopupMenu1, "N26", "全选");
  PopupMenu1->addSeparator();
  NEdCaption = AddItem(PopupMenu1, "NEdCaption", "编辑", Qt::Key_F9);
  PNUndo->setEnabled(false);
  PNRedo->setEnabled(false);
  hook(PNUndo, &TForm1::NUndoClick);
  hook(PNRedo, &TForm1::NRedoClick);
  hook(PNCut, &TForm1::TBCutClick);
  hook(PNCopy, &TForm1::TBCopyClick);
  hook(PNPaste, &TForm1::TBPasteClick);
  hook(PNSelectNo, &TForm1::NSelectNoClick);
  hook(N26, &TForm1::NSelectAllClick);
  hook(NEdCaption, &TForm1::NEdCaptionClick);

  N11 = AddItem(PopupMenu2, "N11", "删除", Qt::Key_F7);
  N25 = AddItem(PopupMenu2, "N25", "隐藏");
  hook(N11, &TForm1::N11Click);
  hook(N25, &TForm1::NListClick);
  // The pop-up items' shortcuts work anywhere in the window.
  addAction(NEdCaption);
  addAction(N11);
}

void TForm1::BuildToolBars() {
  auto click = [this](QAbstractButton* b, void (TForm1::*handler)(QObject*)) {
    connect(b, &QAbstractButton::clicked, this, Guarded([this, b, handler] { (this->*handler)(b); }));
  };

  // ---- ToolBar1: file and clipboard commands, code type, z-order, close
  ToolBar1 = new QToolBar(Q("工具条1"), this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  TBNew = AddButton(ToolBar1, "TBNew", ToolIcon(TIconId::New), "新建标签");
  TBOpen = AddButton(ToolBar1, "TBOpen", ToolIcon(TIconId::Open), "打开标签");
  TBSave = AddButton(ToolBar1, "TBSave", ToolIcon(TIconId::Save), "保存标签");
  ToolBar1->addSeparator();
  TBCut = AddButton(ToolBar1, "TBCut", ToolIcon(TIconId::Cut), "剪切");
  TBCopy = AddButton(ToolBar1, "TBCopy", ToolIcon(TIconId::Copy), "复制");
  TBPaste = AddButton(ToolBar1, "TBPaste", ToolIcon(TIconId::Paste), "粘贴");
  TBUndo = AddButton(ToolBar1, "TBUndo", ToolIcon(TIconId::Undo), "撤消当前操作");
  TBRedo = AddButton(ToolBar1, "TBRedo", ToolIcon(TIconId::Redo), "重做被撤消的操作");
  ToolBar1->addSeparator();
  TBPageSet = AddButton(ToolBar1, "TBPageSet", ToolIcon(TIconId::PageSet), "页面设置");
  TBPreview = AddButton(ToolBar1, "TBPreview", ToolIcon(TIconId::Preview), "预览");
  TBPrint = AddButton(ToolBar1, "TBPrint", ToolIcon(TIconId::Print), "打印");
  ToolBar1->addSeparator();
  PnCodeType = new QWidget(ToolBar1);
  PnCodeType->setObjectName(QStringLiteral("PnCodeType"));
  {
    auto* lay = new QHBoxLayout(PnCodeType);
    lay->setContentsMargins(2, 0, 2, 0);
    lay->addWidget(new QLabel(Q(" 条码类型"), PnCodeType));
    CBCodeType = new QComboBox(PnCodeType);
    CBCodeType->setObjectName(QStringLiteral("CBCodeType"));
    CBCodeType->setEditable(true);
    CBCodeType->setInsertPolicy(QComboBox::NoInsert);
    CBCodeType->setToolTip(Q("选择条码类型"));
    for (const char* t : kCodeTypes) CBCodeType->addItem(Q(t));
    CBCodeType->setCurrentText(Q("EAN-13码"));
    CBCodeType->setMinimumWidth(150);
    lay->addWidget(CBCodeType);
  }
  ToolBar1->addWidget(PnCodeType);
  Panel2 = new QWidget(ToolBar1);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  {
    auto* lay = new QHBoxLayout(Panel2);
    lay->setContentsMargins(2, 0, 2, 0);
    SBFront = new QToolButton(Panel2);
    SBFront->setObjectName(QStringLiteral("SBFront"));
    SBFront->setIcon(ToolIcon(TIconId::Front));
    SBFront->setText(Q("到最前面"));
    SBFront->setToolTip(Q("放在所有组件之前"));
    SBFront->setAutoRaise(true);
    SBBack = new QToolButton(Panel2);
    SBBack->setObjectName(QStringLiteral("SBBack"));
    SBBack->setIcon(ToolIcon(TIconId::Back));
    SBBack->setText(Q("到最后面"));
    SBBack->setToolTip(Q("放在所有组件之后"));
    SBBack->setAutoRaise(true);
    lay->addWidget(SBFront);
    lay->addWidget(SBBack);
  }
  ToolBar1->addWidget(Panel2);
  ToolBar1->addSeparator();
  TBExit = AddButton(ToolBar1, "TBExit", ToolIcon(TIconId::Exit), "关闭");
  TBUndo->setEnabled(false);
  TBRedo->setEnabled(false);
  click(TBNew, &TForm1::TBNewClick);
  click(TBOpen, &TForm1::TBOpenClick);
  click(TBSave, &TForm1::TBSaveClick);
  click(TBCut, &TForm1::TBCutClick);
  click(TBCopy, &TForm1::TBCopyClick);
  click(TBPaste, &TForm1::TBPasteClick);
  click(TBUndo, &TForm1::NUndoClick);
  click(TBRedo, &TForm1::NRedoClick);
  click(TBPageSet, &TForm1::TBPageSetClick);
  click(TBPreview, &TForm1::TBPreviewClick);
  click(TBPrint, &TForm1::TBPrintClick);
  click(TBExit, &TForm1::TBExitClick);
  click(SBFront, &TForm1::SBFrontClick);
  click(SBBack, &TForm1::SBBackClick);
  connect(CBCodeType, &QComboBox::currentTextChanged, this,
          Guarded([this] { CBCodeTypeChange(CBCodeType); }));

  // ---- ToolBar2: font and the other properties
  ToolBar2 = new QToolBar(Q("工具条2"), this);
  ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
  FontName = new QComboBox(ToolBar2);
  FontName->setObjectName(QStringLiteral("FontName"));
  FontName->setEditable(true);
  FontName->setInsertPolicy(QComboBox::NoInsert);
  FontName->setToolTip(Q("字体"));
  FontName->setMinimumWidth(150);
  ToolBar2->addWidget(FontName);
  FontSize = new QComboBox(ToolBar2);
  FontSize->setObjectName(QStringLiteral("FontSize"));
  FontSize->setEditable(true);
  FontSize->setInsertPolicy(QComboBox::NoInsert);
  FontSize->setCompleter(nullptr);  // "1" stays "1" while typed, not "10"
  FontSize->setToolTip(Q("字号"));
  for (const char* s : kFontSizes) FontSize->addItem(Q(s));
  FontSize->setCurrentText(Q("五号"));
  FontSize->setMinimumWidth(64);
  ToolBar2->addWidget(FontSize);
  CSpinButton1 = new TCSpinButton(ToolBar2);
  CSpinButton1->setObjectName(QStringLiteral("CSpinButton1"));
  CSpinButton1->setToolTip(Q("加大或减小字号"));
  CSpinButton1->setFixedSize(15, 22);
  ToolBar2->addWidget(CSpinButton1);
  ToolBar2->addSeparator();
  TBB = AddButton(ToolBar2, "TBB", ToolIcon(TIconId::Bold), "加粗", true);
  TBI = AddButton(ToolBar2, "TBI", ToolIcon(TIconId::Italic), "倾斜", true);
  TBU = AddButton(ToolBar2, "TBU", ToolIcon(TIconId::Underline), "下划线", true);
  ToolBar2->addSeparator();
  TBLeft = AddButton(ToolBar2, "TBLeft", ToolIcon(TIconId::AlignLeft), "左对齐", true);
  TBCenter = AddButton(ToolBar2, "TBCenter", ToolIcon(TIconId::AlignCenter), "居中", true);
  TBRight = AddButton(ToolBar2, "TBRight", ToolIcon(TIconId::AlignRight), "右对齐", true);
  TBStretch = AddButton(ToolBar2, "TBStretch", ToolIcon(TIconId::Stretch), "伸展", true);
  TBOrient = AddButton(ToolBar2, "TBOrient", ToolIcon(TIconId::Orient), "文字纵向排列", true);
  ToolBar2->addSeparator();
  LineStyle = new TLineStyleBox(ToolBar2);
  LineStyle->setObjectName(QStringLiteral("LineStyle"));
  LineStyle->setToolTip(Q("线型"));
  LineStyle->OnDrawItem = [this](int index, const QRect& r, QPainter& p) { LineStyleDrawItem(index, r, p); };
  ToolBar2->addWidget(LineStyle);
  TBLine = AddButton(ToolBar2, "TBLine", LineWidthIcon(1), "线宽");
  LineMenu = new QMenu(TBLine);
  LineMenu->setObjectName(QStringLiteral("LineMenu"));
  for (int n = 1; n <= 6; ++n) {
    const std::string caption = std::to_string(n);
    MILine[n - 1] = AddItem(LineMenu, ("MILine" + caption).c_str(), caption.c_str());
    MILine[n - 1]->setIcon(LineWidthIcon(n));
    connect(MILine[n - 1], &QAction::triggered, this, Guarded([this, n] { MILineClick(n); }));
  }
  TBLine->setMenu(LineMenu);
  TBLine->setPopupMode(QToolButton::MenuButtonPopup);
  TBSeries = AddButton(ToolBar2, "TBSeries", ToolIcon(TIconId::Series), "设置为连续号", true);
  SBBitmap = AddButton(ToolBar2, "SBBitmap", ToolIcon(TIconId::Bitmap), "读取位图文件");
  TBGrid = AddButton(ToolBar2, "TBGrid", ToolIcon(TIconId::Grid), "显示与隐藏坐标格");
  TBHideCaption = AddButton(ToolBar2, "TBHideCaption", ToolIcon(TIconId::HideCaption), "隐藏/显示条码号", true);
  click(TBB, &TForm1::TBBClick);
  click(TBI, &TForm1::TBIClick);
  click(TBU, &TForm1::TBUClick);
  click(TBLeft, &TForm1::TBLeftClick);
  click(TBCenter, &TForm1::TBCenterClick);
  click(TBRight, &TForm1::TBRightClick);
  click(TBStretch, &TForm1::TBStretchClick);
  click(TBOrient, &TForm1::TBOrientClick);
  click(TBLine, &TForm1::TBLineClick);
  click(TBSeries, &TForm1::TBSeriesClick);
  click(SBBitmap, &TForm1::SBBitmapClick);
  click(TBGrid, &TForm1::TBGridClick);
  click(TBHideCaption, &TForm1::TBHideCaptionClick);
  connect(FontName, &QComboBox::currentTextChanged, this, Guarded([this] { FontNameChange(FontName); }));
  // A size is applied when its text is complete: Enter, leaving the box, or a
  // pick from the list; never digit by digit while it is typed.
  connect(FontSize->lineEdit(), &QLineEdit::editingFinished, this, Guarded([this] { FontSizeChange(FontSize); }));
  connect(FontSize, &QComboBox::textActivated, this, Guarded([this] { FontSizeChange(FontSize); }));
  connect(LineStyle, &QComboBox::activated, this, Guarded([this] { LineStyleChange(LineStyle); }));
  CSpinButton1->OnUpClick = [this](QObject* s) { RunGuarded([&] { CSpinButton1UpClick(s); }); };
  CSpinButton1->OnDownClick = [this](QObject* s) { RunGuarded([&] { CSpinButton1DownClick(s); }); };

  // ---- ToolBar3: the select tool, the twelve drawing tools, lock, caption, field
  ToolBar3 = new QToolBar(Q("工具条3"), this);
  ToolBar3->setObjectName(QStringLiteral("ToolBar3"));
  ToolGroup = new QButtonGroup(this);
  ToolGroup->setExclusive(true);
  for (int n = 0; n <= 12; ++n) {
    const std::string name = "TBUnit" + std::to_string(n);
    TBUnit[n] = AddButton(ToolBar3, name.c_str(), ToolIconOf(n), kTools[n].Hint, true);
    ToolGroup->addButton(TBUnit[n], n);
    connect(TBUnit[n], &QAbstractButton::clicked, this, Guarded([this, n] { TBUnitClick(n); }));
    if (n == 0 || n == 3 || n == 6) ToolBar3->addSeparator();
  }
  TBUnit[0]->setChecked(true);
  ToolBar3->addSeparator();
  TBLocked = AddButton(ToolBar3, "TBLocked", ToolIcon(TIconId::Lock), "加锁与解锁", true);
  click(TBLocked, &TForm1::TBLockedClick);
  PnEdit = new QWidget(ToolBar3);
  PnEdit->setObjectName(QStringLiteral("PnEdit"));
  {
    auto* lay = new QHBoxLayout(PnEdit);
    lay->setContentsMargins(2, 0, 2, 0);
    PnEditCaption = new QLabel(Q(" 编辑"), PnEdit);
    PnEditCaption->setObjectName(QStringLiteral("PnEditCaption"));
    lay->addWidget(PnEditCaption);
    EdCaption = new QLineEdit(PnEdit);
    EdCaption->setObjectName(QStringLiteral("EdCaption"));
    EdCaption->setMinimumWidth(200);
    EdCaption->setValidator(new TLengthValidator(EdCaption));
    EdCaption->installEventFilter(this);
    lay->addWidget(EdCaption);
  }
  ToolBar3->addWidget(PnEdit);
  TBSelField = AddButton(ToolBar3, "TBSelField", ToolIcon(TIconId::Field), "选择字段名");
  TBSelField->setText(QStringLiteral("..."));
  TBSelField->setEnabled(false);  // enabled by UpdateToolState once a table is bound

  addToolBar(Qt::TopToolBarArea, ToolBar1);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, ToolBar2);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, ToolBar3);
  for (QToolBar* bar : {ToolBar1, ToolBar2, ToolBar3}) {
    bar->setMouseTracking(true);
    bar->installEventFilter(this);
  }
  connect(VBar1, &QAction::triggered, this, Guarded([this] { VBarClick(VBar1, ToolBar1); }));
  connect(VBar2, &QAction::triggered, this, Guarded([this] { VBarClick(VBar2, ToolBar2); }));
  connect(VBar3, &QAction::triggered, this, Guarded([this] { VBarClick(VBar3, ToolBar3); }));
}

void TForm1::BuildPalette() {
  ToolBar4 = new QToolBar(Q("调色板"), this);
  ToolBar4->setObjectName(QStringLiteral("ToolBar4"));
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  for (int n = 1; n <= 16; ++n) {
    auto* b = new TSpeedButton(ToolBar4);
    b->setObjectName(QStringLiteral("PColor%1").arg(n));
    b->SetGlyph(ColorGlyph(RGBColor(kPalette[n - 1][0], kPalette[n - 1][1], kPalette[n - 1][2])));
    b->setCheckable(true);
    b->setAutoRaise(true);
    group->addButton(b);
    ToolBar4->addWidget(b);
    PColor[n] = b;
    connect(b, &QAbstractButton::clicked, this, Guarded([this, n] { PColorClick(n); }));
  }
  auto* other = new TSpeedButton(ToolBar4);
  other->setObjectName(QStringLiteral("PColor0"));
  other->setText(Q("其它颜色"));
  other->setToolTip(Q("其它颜色"));
  other->setCheckable(true);
  other->setAutoRaise(true);
  group->addButton(other);
  ToolBar4->addWidget(other);
  PColor[0] = other;
  connect(other, &QAbstractButton::clicked, this, Guarded([this, other] { PColor0Click(other); }));
  addToolBar(Qt::BottomToolBarArea, ToolBar4);
  connect(VBar4, &QAction::triggered, this, Guarded([this] { VBarClick(VBar4, ToolBar4); }));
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
  FrmHelp->show();
  FrmHelp->raise();
  FrmHelp->activateWindow();
}

bool TForm1::FormHelp(uint16_t, intptr_t, bool&) {
  H2Click(this);
  return true;
}

void TForm1::FormCloseQuery(QObject*, bool& CanClose) { CanClose = AskSave() != mrCancel; }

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
  const std::string path = SettingsPath();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  // A file that cannot be read counts as absent: the start goes on.
  try {
    TFileStream stream(path, TFileMode::fmOpenRead);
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
  SaveFileAtomically(SettingsPath(), stream.Bytes());
}

void TForm1::WriteSettings(TStream* stream) {
  WriteNameValue(stream, "CurPath", ListBox1->Directory());
  WriteNameValue(stream, "CurMask", ListBox1->Mask());
  if (ListBox1->isHidden()) WriteNameValue(stream, "blListBox", "False");
  if (!NPreview->isChecked()) WriteNameValue(stream, "blNoPreviewBox", "False");
  if (PrintDpi != kDefaultPrintDpi) WriteNameValue(stream, "PrintDpi", IntToStr(PrintDpi));
}

// ---------------------------------------------------------------- file commands

std::string TForm1::ExtractDir(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string TForm1::MaskOfFilter(int filterIndex) {
  switch (filterIndex) {
    case 1: return "*.tag";
    case 2: return "*.txt";
    default: return "*.*";
  }
}

void TForm1::SetCaptionFor(const std::string& path) {
  setWindowTitle(ToQ(path.empty() ? G("Quillo[未命名]") : std::string(kTitle) + "[" + path + "]"));
}

void TForm1::TBNewClick(QObject*) {
  if (AskSave() == mrCancel) return;
  Paper->New();
  UpdateToolState();
  FileName.clear();
  SetCaptionFor(FileName);
}

void TForm1::TBOpenClick(QObject*) {
  if (AskSave() == mrCancel) return;
  if (!OpenDialog1.Execute()) return;
  OpenLabelFile(OpenDialog1.FileName);
}

bool TForm1::ReadLabelFile(const std::string& path) {
  try {
    Paper->OpenFile(path);
  } catch (const ENotLabelFile& e) {
    // The current label stays, file name and title included.
    MessageBox(e.what(), G("提示"), TMsgButtons::OK, TMsgIcon::Warning);
    return false;
  }
  FileName = path;
  TBSave->setEnabled(false);
  NSave->setEnabled(false);
  SetCaptionFor(path);
  return true;
}

void TForm1::OpenLabelFile(const std::string& path) {
  if (!ReadLabelFile(path)) return;
  ListBox1->SetDirectory(ExtractDir(path));
  ListBox1->SetMask(MaskOfFilter(OpenDialog1.FilterIndex));
}

void TForm1::ListBox1Change(QObject*) {
  const std::string path = ListBox1->FileName();
  if (path.empty()) return;
  if (AskSave() == mrCancel) return;
  ReadLabelFile(path);
}

void TForm1::TBSaveClick(QObject*) { SaveLabel(); }

void TForm1::N14Click(QObject*) { SaveLabelAs(); }

bool TForm1::SaveLabel() {
  if (FileName.empty()) return SaveLabelAs();
  if (!WriteLabelFile(FileName)) return false;
  TBSave->setEnabled(false);
  NSave->setEnabled(false);
  return true;
}

bool TForm1::WriteLabelFile(const std::string& path) {
  try {
    Paper->SaveToFile(path);
    return true;
  } catch (const std::exception&) {
    MessageBox(G("无法保存文件 ") + path + G("：") + WriteFailureReason(path), G("提示"), TMsgButtons::OK,
               TMsgIcon::Error);
    return false;
  }
}

bool TForm1::SaveLabelAs() {
  if (!SaveDialog1.Execute()) return false;
  // The file name the next Save uses, and the title, change only once the
  // label was written.
  const std::string target = SaveDialog1.FileName;
  if (!WriteLabelFile(target)) return false;
  FileName = target;
  SetCaptionFor(FileName);
  ListBox1->SetDirectory(ExtractDir(FileName));
  ListBox1->SetMask(MaskOfFilter(SaveDialog1.FilterIndex));
  TBSave->setEnabled(false);
  NSave->setEnabled(false);
  return true;
}

void TForm1::TBExitClick(QObject*) { close(); }

void TForm1::N11Click(QObject*) {
  const std::string path = ListBox1->FileName();
  if (path.empty()) return;
  if (MessageBox(G("一定要删除[") + path + "]?", G("提示"), TMsgButtons::YesNo, TMsgIcon::Question) != mrYes)
    return;
  std::error_code ec;
  std::filesystem::remove(GbkToUtf8(path), ec);  // a file that cannot be deleted stays
  const int index = ListBox1->currentRow();
  ListBox1->Update();
  if (ListBox1->count() > 0) ListBox1->SelectIndex(std::min(index, ListBox1->count() - 1));
}

void TForm1::TBPageSetClick(QObject*) {
  FrmPageDlg->PutPageBlock(PageBlockOf(*Paper));
  if (FrmPageDlg->ShowModal() != mrOk) return;
  ApplyPageBlock(FrmPageDlg->ReadPageBlock(), *Paper);
  Paper->SetPaperOrient(Paper->PrintOrient);
  Paper->Modified = true;
  Paper->JudgeSize();
  UpdateToolState();
}

void TForm1::SBBitmapClick(QObject*) {
  if (!OpenPDialog.Execute()) return;
  const std::string path = OpenPDialog.FileName;
  if (HasJpegExtension(path)) {
    // Decoded in memory; the picture objects read a private temporary BMP.
    std::string bmp;
    if (!JpegToBmpBytes(LoadFile(GbkToUtf8(path)), bmp))
      throw std::runtime_error(GbkToUtf8(G("不是有效的JPEG图像: ") + path));
    const TPrivateTempFile temp(bmp);
    Paper->LoadBitmapFile(Utf8ToGbk(temp.Path()));
  } else {
    Paper->LoadBitmapFile(path);
  }
}

// ---------------------------------------------------------------- tool state

namespace {

bool IsAllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void TForm1::SetText(QComboBox* box, const std::string& gbk) {
  const QSignalBlocker block(box);
  box->setCurrentText(ToQ(gbk));
}

void TForm1::SetText(QLineEdit* edit, const std::string& gbk) {
  const QSignalBlocker block(edit);
  edit->setText(ToQ(gbk));
}

namespace {

void SetCaptionLimit(QLineEdit* edit, int limit) {
  if (auto* v = dynamic_cast<const TLengthValidator*>(edit->validator()))
    const_cast<TLengthValidator*>(v)->Limit = std::max(0, limit);
}

}  // namespace

int TForm1::CaptionLimit() const {
  const auto* v = dynamic_cast<const TLengthValidator*>(EdCaption->validator());
  return v ? v->Limit : 0;
}

void TForm1::UpdateToolState() {
  Updating = true;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{Updating};

  // 1. code type
  const std::string codeType = Paper->GetCodeType();
  SetText(CBCodeType, codeType);
  const bool barcode = !codeType.empty();
  PnCodeType->setEnabled(barcode);
  TBHideCaption->setEnabled(barcode);
  NHideCaption->setEnabled(barcode);
  if (barcode) SetText(CBCodeType, codeType);
  // 2. caption and its limit
  SetText(EdCaption, Paper->GetCaption());
  SetCaptionLimit(EdCaption, Paper->GetMaxTextLength());
  // 3. lock
  Toggles.TBLocked = Paper->GetLocked();
  TBLocked->setChecked(Toggles.TBLocked);
  // 4. line style and width
  const bool lineStyle = Paper->CanLineStyle();
  TBLine->setEnabled(lineStyle);
  LineStyle->setEnabled(lineStyle);
  // 5. texts and barcodes
  const bool series = Paper->CanSeries();
  for (QAction* a : {NFormat, NSeries, NEdCaption}) a->setEnabled(series);
  for (QWidget* w : std::initializer_list<QWidget*>{TBSeries, FontName, FontSize, TBB, TBI, TBU, EdCaption,
                                                    TBSelField})
    w->setEnabled(series);
  // 6. series and hidden number
  Toggles.TBSeries = Paper->GetSeries();
  TBSeries->setChecked(Toggles.TBSeries);
  Toggles.TBHideCaption = Paper->GetHideCaption();
  TBHideCaption->setChecked(Toggles.TBHideCaption);
  // 7. stretch
  const bool canStretch = Paper->CanStretch();
  TBStretch->setEnabled(canStretch);
  NStretch->setEnabled(canStretch);
  Toggles.TBStretch = Paper->GetStretch();
  TBStretch->setChecked(Toggles.TBStretch);
  // 8. alignment: not for a spread text
  const bool align = canStretch && !Toggles.TBStretch;
  for (QToolButton* b : {TBLeft, TBCenter, TBRight}) b->setEnabled(align);
  for (QAction* a : {NLeft, NCenter, NRight}) a->setEnabled(align);
  // 9. vertical text
  const bool orient = Paper->CanOrientDown();
  TBOrient->setEnabled(orient);
  NOrient->setEnabled(orient);
  Toggles.TBOrient = Paper->GetOrientDown();
  TBOrient->setChecked(Toggles.TBOrient);
  // 10. font
  SetText(FontName, Paper->GetFontName());
  ShowFontSize();
  // 11. styles
  const TFontStyles styles = Paper->GetFontStyle();
  Toggles.TBB = (styles & fsBold) != 0;
  Toggles.TBI = (styles & fsItalic) != 0;
  Toggles.TBU = (styles & fsUnderline) != 0;
  TBB->setChecked(Toggles.TBB);
  TBI->setChecked(Toggles.TBI);
  TBU->setChecked(Toggles.TBU);
  // 12. alignment buttons (nothing applied while Updating)
  const int a = Paper->GetAlign();
  SetAlignButtons(a != 1 && a != 2, a == 1, a == 2);
  // 13. pictures
  const bool bitmap = Paper->NeedBitmap();
  SBBitmap->setEnabled(bitmap);
  NBitmap->setEnabled(bitmap);
  if (bitmap) TBSelField->setEnabled(true);
  // 14. cut and copy
  const bool cutCopy = Paper->ifClipCutCopy();
  for (QToolButton* b : {TBCut, TBCopy}) b->setEnabled(cutCopy);
  for (QAction* x : {NCut, NCopy, PNCut, PNCopy, NSelectNo, PNSelectNo}) x->setEnabled(cutCopy);
  // 15. paste
  const bool paste = Paper->ifClipPaste();
  TBPaste->setEnabled(paste);
  NPaste->setEnabled(paste);
  PNPaste->setEnabled(paste);
  // 16. save
  TBSave->setEnabled(Paper->Modified);
  NSave->setEnabled(Paper->Modified);
  // 17. undo and redo
  UpdateUndoState();
  // 18. caption of the edit panel
  PnEditCaption->setText(ToQ(Paper->isField() ? G("字段") : G("编辑")));
  // 19. no column can be chosen without a table
  if (Paper->DatabaseName.empty() || Paper->TableName.empty()) {
    TBSelField->setEnabled(false);
    NFormat->setEnabled(false);
  }
}

void TForm1::UpdateUndoState() {
  const bool undo = Paper->CanUndo(), redo = Paper->CanRedo();
  TBUndo->setEnabled(undo);
  NUndo->setEnabled(undo);
  PNUndo->setEnabled(undo);
  TBRedo->setEnabled(redo);
  NRedo->setEnabled(redo);
  PNRedo->setEnabled(redo);
}

void TForm1::SetAlignButtons(bool left, bool centre, bool right) {
  Toggles.TBLeft = left;
  Toggles.TBCenter = centre;
  Toggles.TBRight = right;
  TBLeft->setChecked(left);
  TBCenter->setChecked(centre);
  TBRight->setChecked(right);
  if (!Updating) Paper->SetAlign(left ? 0 : centre ? 1 : 2);
}

void TForm1::ApplyFontStyles(bool bold, bool italic, bool underline) {
  TFontStyles styles = 0;
  if (bold) styles |= fsBold;
  if (italic) styles |= fsItalic;
  if (underline) styles |= fsUnderline;
  Paper->SetFontStyles(styles);
}

TColor TForm1::GetButtonColor(TSpeedButton* button) const {
  if (!button || button->Glyph.isNull()) return clBlack;
  const QColor c = button->Glyph.pixelColor(10, 10);
  return RGBColor(c.red(), c.green(), c.blue());
}

// ---------------------------------------------------------------- tools and placing

void TForm1::TBUnitClick(int tool) {
  if (tool < 0 || tool > 12) return;
  CurrentTool = tool;
  Paper->ToolCursor = static_cast<int16_t>(tool == 0 ? crDefault : ToolCursors[tool - 1]);
}

void TForm1::PaperMouseDown(TCustomControl*, TMouseButton, TShiftState, int X, int Y) {
  if (CurrentTool == 0) return;
  Paper->PlaceNewUnit(CurrentTool, X, Y);
  if (FieldArmed) {
    Paper->SetField(ArmedField);
    FieldArmed = false;
  }
  CurrentTool = 0;
  TBUnit[0]->setChecked(true);
  Paper->ToolCursor = crDefault;
}

void TForm1::PaperMouseUp(TCustomControl*, TMouseButton, TShiftState, int, int) { UpdateToolState(); }

void TForm1::PaperModified(TBarDesign*) { UpdateToolState(); }

void TForm1::PaperDblClick(TCustomControl*) {
  if (Paper->ifBmpExists()) SBBitmapClick(Paper->Widget());
}

void TForm1::SBoxMouseDown(QObject*) { Paper->SetClearSelect(); }

void TForm1::ResetCursorOnMove(QObject*) {
  if (ScreenCursor() != crDefault) SetScreenCursor(crDefault);
}

// ---------------------------------------------------------------- toggles

void TForm1::TBLockedClick(QObject*) {
  Toggles.TBLocked = !Toggles.TBLocked;
  TBLocked->setChecked(Toggles.TBLocked);
  if (!Updating) Paper->SetLocked(Toggles.TBLocked);
}

void TForm1::TBStretchClick(QObject*) {
  Toggles.TBStretch = !Toggles.TBStretch;
  TBStretch->setChecked(Toggles.TBStretch);
  if (!Updating) Paper->SetStretch(Toggles.TBStretch);
}

void TForm1::TBOrientClick(QObject*) {
  Toggles.TBOrient = !Toggles.TBOrient;
  TBOrient->setChecked(Toggles.TBOrient);
  if (!Updating) Paper->SetOrientDown(Toggles.TBOrient);
}

void TForm1::TBSeriesClick(QObject*) {
  Toggles.TBSeries = !Toggles.TBSeries;
  TBSeries->setChecked(Toggles.TBSeries);
  if (Updating) return;
  Paper->SetSeries(Toggles.TBSeries);
  UpdateToolState();
}

void TForm1::TBHideCaptionClick(QObject*) {
  Toggles.TBHideCaption = !Toggles.TBHideCaption;
  TBHideCaption->setChecked(Toggles.TBHideCaption);
  if (Updating) return;
  Paper->SetHideCaption(Toggles.TBHideCaption);
  UpdateToolState();
}

void TForm1::TBBClick(QObject*) {
  Toggles.TBB = !Toggles.TBB;
  TBB->setChecked(Toggles.TBB);
  if (!Updating) ApplyFontStyles(TBB->isChecked(), TBI->isChecked(), TBU->isChecked());
}

void TForm1::TBIClick(QObject*) {
  Toggles.TBI = !Toggles.TBI;
  TBI->setChecked(Toggles.TBI);
  if (!Updating) ApplyFontStyles(TBB->isChecked(), TBI->isChecked(), TBU->isChecked());
}

void TForm1::TBUClick(QObject*) {
  Toggles.TBU = !Toggles.TBU;
  TBU->setChecked(Toggles.TBU);
  if (!Updating) ApplyFontStyles(TBB->isChecked(), TBI->isChecked(), TBU->isChecked());
}

void TForm1::TBLeftClick(QObject*) { SetAlignButtons(true, false, false); }
void TForm1::TBCenterClick(QObject*) { SetAlignButtons(false, true, false); }
void TForm1::TBRightClick(QObject*) { SetAlignButtons(false, false, true); }

// ---------------------------------------------------------------- property controls

void TForm1::FontNameChange(QObject*) { Paper->SetFontName(FromQ(FontName->currentText())); }

void TForm1::FontSizeChange(QObject*) {
  const std::string text = FromQ(FontSize->currentText());
  // Enter both finishes the edit and picks the matching list entry: one apply.
  if (text == FontSizeApplied) return;
  FontSizeApplied = text;
  FontSize->lineEdit()->setModified(false);
  Paper->SetFontSize(text);
}

void TForm1::ShowFontSize() {
  // The text being typed is never overwritten, and a size typed or picked as
  // a number keeps showing as that number rather than its Chinese name.
  if (FontSize->lineEdit()->isModified()) return;
  const std::string shown = FromQ(FontSize->currentText());
  const int size = Paper->GetFontSize();
  if (size > 0 && IsAllDigits(shown) && ReadLeadingInt(shown) == size) {
    FontSizeApplied = shown;
    return;
  }
  FontSizeApplied = Paper->GetFontSizeS();
  SetText(FontSize, FontSizeApplied);
}

void TForm1::CSpinButton1UpClick(QObject*) { Paper->FontSizeUpDown(true); }
void TForm1::CSpinButton1DownClick(QObject*) { Paper->FontSizeUpDown(false); }

void TForm1::LineStyleChange(QObject*) {
  const int index = LineStyle->currentIndex();
  if (index < 0) return;
  Paper->SetLineStyle(index);
}

void TForm1::LineStyleDrawItem(int index, const QRect& rect, QPainter& painter) {
  painter.fillRect(rect, painter.brush());
  if (index < 0 || index >= LineStyle->count()) return;
  const QPixmap picture = LineStyle->itemData(index).value<QPixmap>();
  if (!picture.isNull()) painter.drawPixmap(rect.left() + 2, rect.top(), picture);
}

void TForm1::MILineClick(int width) {
  LineWidthIndex = width - 1;
  TBLineImage = 24 + width;
  TBLine->setIcon(LineWidthIcon(width));
  Paper->SetLineWidth(width);
}

void TForm1::TBLineClick(QObject*) { Paper->SetLineWidth(LineWidthIndex + 1); }

void TForm1::CBCodeTypeChange(QObject*) {
  Paper->SetCodeType(FromQ(CBCodeType->currentText()));
  SetCaptionLimit(EdCaption, Paper->GetMaxTextLength());
  SetText(EdCaption, std::string());
}

void TForm1::SBFrontClick(QObject*) { Paper->SetOrderFront(); }
void TForm1::SBBackClick(QObject*) { Paper->SetOrderBack(); }

void TForm1::EdCaptionKeyPress(QObject*, char& Key) {
  if (Key != 13) return;
  Key = 0;
  ApplyCaption();
  EdCaption->selectAll();
}

void TForm1::EdCaptionExit(QObject*) { ApplyCaption(); }

void TForm1::ApplyCaption() {
  const std::string text = FromQ(EdCaption->text());
  if (Paper->SetCaption(text)) {
    RejectedCaption.clear();
    return;
  }
  const std::string error = Paper->GetCodeError();
  if (error.empty()) return;  // not a barcode's refusal: nothing was selected, or a bound object
  // The barcode holds the rejected text and draws no symbol: the surface
  // shows that rather than the previous code.
  Paper->PrePaint();
  if (text == RejectedCaption) return;  // told once per rejected text (Enter, then leaving the edit)
  RejectedCaption = text;
  MessageBox(error, G("提示"), TMsgButtons::OK, TMsgIcon::Warning);
}

void TForm1::NEdCaptionClick(QObject*) {
  if (EdCaption->isEnabled()) EdCaption->setFocus();
}

void TForm1::PColorClick(int n) {
  if (n < 1 || n > 16) return;
  Paper->SetFontColor(GetButtonColor(PColor[n]));
}

void TForm1::PColor0Click(QObject*) {
  if (ColorDialog1.Execute()) Paper->SetFontColor(ColorDialog1.Color);
}

// ---------------------------------------------------------------- edit and view commands

void TForm1::NUndoClick(QObject*) {
  Paper->Undo();
  UpdateUndoState();
}

void TForm1::NRedoClick(QObject*) {
  Paper->Redo();
  UpdateUndoState();
}

void TForm1::TBCutClick(QObject*) { Paper->ClipCut(); }
void TForm1::TBCopyClick(QObject*) { Paper->ClipCopy(); }
void TForm1::TBPasteClick(QObject*) { Paper->ClipPaste(); }
void TForm1::N40Click(QObject*) { Paper->SetLocked(true); }
void TForm1::N42Click(QObject*) { Paper->SetLocked(false); }
void TForm1::NSelectNoClick(QObject*) { Paper->SetClearSelect(); }
void TForm1::NSelectAllClick(QObject*) { Paper->SelectAll(); }

void TForm1::VBarClick(QAction* item, QToolBar* bar) {
  // The item flips its own check mark when it is triggered.
  bar->setVisible(item->isChecked());
}

void TForm1::NListClick(QObject* Sender) {
  if (Sender != NList) NList->setChecked(!NList->isChecked());
  ListBox1->setVisible(NList->isChecked());
}

void TForm1::NPreviewClick(QObject* Sender) {
  if (Sender != NPreview) NPreview->setChecked(!NPreview->isChecked());
}

void TForm1::TBGridClick(QObject*) { Paper->SetRuler(); }

// ---------------------------------------------------------------- print, preview and export

void TForm1::TBPrintClick(QObject*) {
  FrmPrintDlg->SetDpi(PrintDpi);
  if (FrmPrintDlg->ShowModal() != mrOk) return;
  PrintDpi = FrmPrintDlg->GetDpi();
  // No printer configured: the sheets or plates go into a PDF file the user names.
  if (!PdfOutput.Prepare(*Printer(), PdfNameFor(FileName))) return;
  const TFrmPrintDlg& d = *FrmPrintDlg;
  if (!d.CB->isChecked()) {
    Paper->Print(d.CSPages->Value(), d.CBCut->isChecked());
  } else {
    Paper->PrintB(d.CBC->isChecked(), d.CBM->isChecked(), d.CBY->isChecked(), d.CBK->isChecked(),
                  d.CBZX->isChecked(), d.CBFZ->isChecked(), d.CBJS->isChecked(), d.CBJX->isChecked(),
                  ReadLeadingInt(FromQ(d.CBDPI->currentText())));
  }
  PdfOutput.Tell();
}

std::string TForm1::PdfNameFor(const std::string& label) const {
  if (label.empty()) return JoinPath(ProgramDir, "Quillo.pdf");
  std::filesystem::path p(GbkToUtf8(label));
  p.replace_extension(".pdf");
  return Utf8ToGbk(p.string());
}

void TForm1::TBPreviewClick(QObject*) {
  FrmPreview->Panel1->setText(ToQ(Paper->GetPageNote()));
  TCustomPreview& page = *FrmPreview->Paper;
  page.SetSize(Paper->GetPageWidth(), Paper->GetPageHeight());
  page.PrePaint();
  Paper->PreviewPage(&page.Bitmap.Canvas(), NPreview->isChecked());
  FrmPreview->ShowModal();
}

void TForm1::NBmpOutClick(QObject*) {
  if (!SavePDialog.Execute()) return;
  if (FrmDpi->ShowModal() != mrOk) return;
  // Always a Windows bitmap, whatever extension was chosen.
  Paper->SavePicture(FrmDpi->GetDpi(), SavePDialog.FileName);
}

void TForm1::NBmpCopyClick(QObject*) {
  if (FrmDpi->ShowModal() != mrOk) return;
  Paper->SavePictureToClip(FrmDpi->GetDpi());
}

void TForm1::A1Click(QObject*) { About->ShowModal(); }

}  // namespace quillo
