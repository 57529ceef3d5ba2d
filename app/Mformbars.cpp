// The main window's menus, tool bars and palette, built once by the
// constructor and hooked to the command handlers, with the small controls
// they hold: the palette's colour buttons and the owner-drawn line-style box.
#include "app/Mform.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMenuBar>
#include <string>

#include "platform/ui/plaintext.h"
#include "platform/ui/pictures.h"
#include "app/Mformshared.h"
#include "platform/base/qtext.h"
#include "platform/ui/qtui.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// The sixteen palette colours (red, green, blue) of PColor1 .. PColor16.
constexpr int kPalette[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0},  {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

// The drawing tools: hint of the button, menu item name and caption.
struct TToolEntry {
  // Passed through Q before use, so the Chinese text becomes a QString; it is shown as the tool
  // tip of the tool's button on ToolBar3.
  const char* Hint;
  // Object name of the item in the units menu. It is empty for entry 0, the select tool, because
  // the menu loop starts at 1 and never reads that entry.
  const char* MenuName;
  const char* MenuCaption;
};
// The index is the tool number: it picks the icon through ToolIconOf, fills NUnit[n] and
// TBUnit[n], and is the argument of TBUnitClick. Moving a row therefore gives a tool the wrong
// hint and menu caption, while its icon and action stay where they were.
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

// Numeric sizes come first, then the named Chinese sizes. An entry is therefore not always a
// number, and code that reads the box has to accept both forms. The starting text 五号 is one of the
// names in this list.
constexpr const char* kFontSizes[] = {
    "8",  "9",  "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72",
    "初号", "小初", "一号", "小一", "二号", "小二", "三号", "小三", "四号", "小四", "五号", "小五",
    "六号", "小六", "七号",
};

// Fills CBCodeType in this order. The starting text set in BuildToolBars has to match an entry
// exactly, as the box is editable and would accept any other text without selecting an item.
constexpr const char* kCodeTypes[] = {
    "EAN-13码", "EAN-8码", "UPC-A码", "UPC-C码", "工业二五码", "交叉二五码", "EAN-128码",
    "EAN-128码(纯数字)", "三九码", "九三码", "库德巴码",
};

// Creates a flat button owned by the bar and returns it so that the caller can store and connect
// it. The name is copied into a QString, so a pointer into a short-lived std::string is enough. No
// handler is attached here.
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

// Creates an action owned by the menu and appends it, so the order of the calls is the order of
// the items. The default shortcut is an empty sequence, which is not set. As in AddButton, the
// name is copied and connecting is left to the caller.
QAction* AddItem(QMenu* menu, const char* name, const char* caption, const QKeySequence& shortcut = {}) {
  auto* a = new QAction(Q(caption), menu);
  a->setObjectName(QLatin1String(name));
  if (!shortcut.isEmpty()) a->setShortcut(shortcut);
  menu->addAction(a);
  return a;
}

}  // namespace

// ---------------------------------------------------------------- small controls

void TSpeedButton::SetGlyph(const TBitmap& glyph) {
  // Keeps the bitmap next to the icon made from it. Changing the picture through this method keeps
  // the two in step; a plain setIcon would leave Glyph holding the old picture.
  Glyph = glyph;
  setIcon(IconOf(glyph));
}

// Items of 66 x 16 pixels: a 60-pixel line picture with its margins.
TLineStyleBox::TLineStyleBox(QWidget* parent) : TPictureComboBox(66, 16, parent) { setMinimumWidth(84); }

// Has to run before BuildToolBars and BuildPalette, which connect to VBar1 .. VBar4 created here.
// PopupMenu1 and PopupMenu2 are filled but not created here, so they must exist before the call.
void TForm1::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  // Connects an action to a handler that takes its sender. The action and the member pointer are
  // captured by value, because the local variables are gone when the signal arrives. With the form
  // as context object, Qt drops the connection when the form is destroyed.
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
  // These items share their handlers with the buttons of ToolBar1, but the argument differs: the
  // action from here, the tool button from there. A handler must not cast its sender to one fixed
  // type.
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
  // Undo and redo exist three times: here, in PopupMenu1 and on ToolBar1. All three pairs start
  // disabled and are separate objects, so code that enables one pair has to update the others too.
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
  // The marks are set before the handlers are connected, and setChecked emits toggled rather than
  // triggered, so no view handler runs while the window is built. On a later click Qt flips the
  // mark first, so the handler already sees the new state. VGrid is left out and carries no mark.
  for (QAction* a : {VBar1, VBar2, VBar3, VBar4, NList, NPreview}) {
    a->setCheckable(true);
    a->setChecked(true);
  }
  // N25 in PopupMenu2 runs this handler as well. A click on NList has already flipped its mark by
  // then, while a click on N25 leaves that mark as it was.
  hook(NList, &TForm1::NListClick);
  hook(NPreview, &TForm1::NPreviewClick);
  hook(VGrid, &TForm1::TBGridClick);

  QMenu* units = bar->addMenu(Q("组件(&U)"));
  // Starts at 1 because the select tool has no menu item. For n = 3 the item is named N46,
  // captioned 图形, gets ToolIconOf(3) and calls TBUnitClick(3). The number is captured by value, so
  // each item keeps its own.
  for (int n = 1; n <= 12; ++n) {
    NUnit[n] = AddItem(units, kTools[n].MenuName, kTools[n].MenuCaption);
    NUnit[n]->setIcon(ToolIconOf(n));
    connect(NUnit[n], &QAction::triggered, this, Guarded([this, n] { TBUnitClick(n); }));
    // Splits the tools into text, bar code and picture (1-3), lines (4-6), hollow shapes (7-9) and
    // filled shapes (10-12).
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
  // This action sits in no menu, so it has to be added to the window itself; Qt would otherwise
  // have no widget through which to deliver the key.
  addAction(helpKey);
  connect(helpKey, &QAction::triggered, this, Guarded([this] {
            // FormHelp needs a variable for its last argument; its value is not looked at after
            // the call.
            bool callHelp = false;
            FormHelp(0, 1, callHelp);
          }));

  // Separate actions from those of the Edit menu, though they run the same handlers. They are
  // given no shortcuts, which leaves Ctrl+Z, Ctrl+X and the rest to the Edit menu alone and avoids
  // two actions claiming one key.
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
  // Both actions otherwise belong only to pop-up menus, and Qt does not deliver the keys of a menu
  // that is attached to no window. Adding them here makes F9 and F7 work while the menus are
  // closed.
  addAction(N11);
}

// Creates the three upper bars, connects their controls and only then places them in the window.
// Starting values are set before the matching signals are connected, so building the bars does not
// run the change handlers.
void TForm1::BuildToolBars() {
  // The counterpart of hook for buttons. It listens to clicked, which setChecked does not emit, so
  // code can press or release a button to show the current state without running its handler. On a
  // user's click a checkable button has already changed when the handler runs.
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
  // The label and the box share one panel, so the bar treats them as a single item and they can be
  // shown or hidden together.
  PnCodeType = new QWidget(ToolBar1);
  PnCodeType->setObjectName(QStringLiteral("PnCodeType"));
  {
    auto* lay = new QHBoxLayout(PnCodeType);
    lay->setContentsMargins(2, 0, 2, 0);
    lay->addWidget(PlainLabel(Q(" 条码类型"), PnCodeType));
    CBCodeType = new QComboBox(PnCodeType);
    CBCodeType->setObjectName(QStringLiteral("CBCodeType"));
    CBCodeType->setEditable(true);
    // Text typed into the box and confirmed with Enter is not added to the list, which stays
    // limited to the types in kCodeTypes.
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
    // Built by hand because AddButton would put the button straight on the bar, while these two
    // belong in the layout of Panel2.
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
  // currentTextChanged also fires while the user types and when code sets the text. The handler
  // can thus meet an unfinished name such as "EAN-1", and code that updates the box must expect
  // the handler to run.
  connect(CBCodeType, &QComboBox::currentTextChanged, this,
          Guarded([this] { CBCodeTypeChange(CBCodeType); }));

  // ---- ToolBar2: font and the other properties
  ToolBar2 = new QToolBar(Q("工具条2"), this);
  ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
  // No font names are added here; the box starts empty.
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
  // The alignment buttons are checkable but belong to no button group, unlike the tools on
  // ToolBar3. Qt does not release one when another is pressed, so that is left to the code that
  // handles the clicks.
  TBLeft = AddButton(ToolBar2, "TBLeft", ToolIcon(TIconId::AlignLeft), "左对齐", true);
  TBCenter = AddButton(ToolBar2, "TBCenter", ToolIcon(TIconId::AlignCenter), "居中", true);
  TBRight = AddButton(ToolBar2, "TBRight", ToolIcon(TIconId::AlignRight), "右对齐", true);
  TBStretch = AddButton(ToolBar2, "TBStretch", ToolIcon(TIconId::Stretch), "伸展", true);
  TBOrient = AddButton(ToolBar2, "TBOrient", ToolIcon(TIconId::Orient), "文字纵向排列", true);
  ToolBar2->addSeparator();
  LineStyle = new TLineStyleBox(ToolBar2);
  LineStyle->setObjectName(QStringLiteral("LineStyle"));
  LineStyle->setToolTip(Q("线型"));
  ToolBar2->addWidget(LineStyle);
  TBLine = AddButton(ToolBar2, "TBLine", LineWidthIcon(1), "线宽");
  LineMenu = new QMenu(TBLine);
  LineMenu->setObjectName(QStringLiteral("LineMenu"));
  // Widths run from 1 to 6 but the array from 0 to 5. For n = 3 the item is named MILine3,
  // captioned 3, stored in MILine[2], and calls MILineClick(3).
  for (int n = 1; n <= 6; ++n) {
    const std::string caption = std::to_string(n);
    MILine[n - 1] = AddItem(LineMenu, ("MILine" + caption).c_str(), caption.c_str());
    MILine[n - 1]->setIcon(LineWidthIcon(n));
    connect(MILine[n - 1], &QAction::triggered, this, Guarded([this, n] { MILineClick(n); }));
  }
  TBLine->setMenu(LineMenu);
  // Splits the button in two: its face emits clicked and runs TBLineClick, while the arrow opens
  // LineMenu, whose items run MILineClick. Another pop-up mode could make the face open the menu
  // instead.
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
  // Unlike the size box below, this one reports each change of its text, including partly typed
  // names and text set by code.
  connect(FontName, &QComboBox::currentTextChanged, this, Guarded([this] { FontNameChange(FontName); }));
  // A size is applied when its text is complete: Enter, leaving the box, or a
  // pick from the list; never digit by digit while it is typed.
  connect(FontSize->lineEdit(), &QLineEdit::editingFinished, this, Guarded([this] { FontSizeChange(FontSize); }));
  // Picking a size and then leaving the box can run FontSizeChange for both signals, so applying
  // the same size twice has to be harmless. Neither signal is emitted when code merely sets the
  // text.
  connect(FontSize, &QComboBox::textActivated, this, Guarded([this] { FontSizeChange(FontSize); }));
  // activated reports a user's choice, even of the line style already shown, and stays silent when
  // code changes the index.
  connect(LineStyle, &QComboBox::activated, this, Guarded([this] { LineStyleChange(LineStyle); }));
  // The spin button reports through callback members instead of Qt signals, so the guard is
  // applied inside the callback. There is no context object here: the callback holds a bare
  // pointer to the form and must not be called once the form is gone.
  CSpinButton1->OnUpClick = [this](QObject* s) { RunGuarded([&] { CSpinButton1UpClick(s); }); };
  CSpinButton1->OnDownClick = [this](QObject* s) { RunGuarded([&] { CSpinButton1DownClick(s); }); };

  // ---- ToolBar3: the select tool, the twelve drawing tools, lock, caption, field
  ToolBar3 = new QToolBar(Q("工具条3"), this);
  ToolBar3->setObjectName(QStringLiteral("ToolBar3"));
  ToolGroup = new QButtonGroup(this);
  ToolGroup->setExclusive(true);
  // Starts at 0, unlike the menu loop, because the select tool has a button too. For n = 4 the
  // button is named TBUnit4, has the hint 画横线 and calls TBUnitClick(4).
  for (int n = 0; n <= 12; ++n) {
    const std::string name = "TBUnit" + std::to_string(n);
    TBUnit[n] = AddButton(ToolBar3, name.c_str(), ToolIconOf(n), kTools[n].Hint, true);
    // The group id equals the tool number, so the id of the pressed button names the current tool.
    // The group keeps one button down; clicking that button again still emits clicked and calls
    // TBUnitClick.
    ToolGroup->addButton(TBUnit[n], n);
    connect(TBUnit[n], &QAbstractButton::clicked, this, Guarded([this, n] { TBUnitClick(n); }));
    // Sets the select tool apart, then groups 1-3 and 4-6. The hollow and filled shapes, 7-12,
    // stay in one run here, whereas the menu separates them after 9.
    if (n == 0 || n == 3 || n == 6) ToolBar3->addSeparator();
  }
  // Presses the select tool without calling TBUnitClick, as setChecked emits no click. With this
  // line left out, the exclusive group would start with no tool pressed.
  TBUnit[0]->setChecked(true);
  ToolBar3->addSeparator();
  TBLocked = AddButton(ToolBar3, "TBLocked", ToolIcon(TIconId::Lock), "加锁与解锁", true);
  click(TBLocked, &TForm1::TBLockedClick);
  PnEdit = new QWidget(ToolBar3);
  PnEdit->setObjectName(QStringLiteral("PnEdit"));
  {
    auto* lay = new QHBoxLayout(PnEdit);
    lay->setContentsMargins(2, 0, 2, 0);
    PnEditCaption = PlainLabel(Q(" 编辑"), PnEdit);
    PnEditCaption->setObjectName(QStringLiteral("PnEditCaption"));
    lay->addWidget(PnEditCaption);
    EdCaption = new QLineEdit(PnEdit);
    EdCaption->setObjectName(QStringLiteral("EdCaption"));
    EdCaption->setMinimumWidth(200);
    EdCaption->setValidator(new TLengthValidator(EdCaption));
    // The form's eventFilter sees the events of this field before the field does and can consume
    // them.
    EdCaption->installEventFilter(this);
    lay->addWidget(EdCaption);
  }
  ToolBar3->addWidget(PnEdit);
  TBSelField = AddButton(ToolBar3, "TBSelField", ToolIcon(TIconId::Field), "选择字段名");
  TBSelField->setText(QStringLiteral("..."));
  TBSelField->setEnabled(false);  // enabled by UpdateToolState once a table is bound

  // The breaks put each bar on a row of its own; without them Qt would line the three up side by
  // side in the top area.
  addToolBar(Qt::TopToolBarArea, ToolBar1);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, ToolBar2);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, ToolBar3);
  for (QToolBar* bar : {ToolBar1, ToolBar2, ToolBar3}) {
    // With tracking on, the bar gets mouse moves even when no button is held, and the event filter
    // passes them to the form. Moves over a child control go to that control, not to this filter.
    bar->setMouseTracking(true);
    bar->installEventFilter(this);
  }
  // The pairs of view item and bar are fixed here, so VBarClick needs no knowledge of which bar it
  // serves. The item's mark has already flipped when it is called.
  connect(VBar1, &QAction::triggered, this, Guarded([this] { VBarClick(VBar1, ToolBar1); }));
  connect(VBar2, &QAction::triggered, this, Guarded([this] { VBarClick(VBar2, ToolBar2); }));
  connect(VBar3, &QAction::triggered, this, Guarded([this] { VBarClick(VBar3, ToolBar3); }));
}

// Builds the bottom bar and needs VBar4 from BuildMenus. PColor[1] .. PColor[16] hold the fixed
// colours, and PColor[0] the button for other colours. No button is pressed at the start.
void TForm1::BuildPalette() {
  ToolBar4 = new QToolBar(Q("调色板"), this);
  ToolBar4->setObjectName(QStringLiteral("ToolBar4"));
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  for (int n = 1; n <= 16; ++n) {
    auto* b = new TSpeedButton(ToolBar4);
    b->setObjectName(QStringLiteral("PColor%1").arg(n));
    // The buttons count from 1 and the table from 0: PColor10 takes kPalette[9], which is {255, 0,
    // 0}, pure red.
    b->SetGlyph(ColorGlyph(RGBColor(kPalette[n - 1][0], kPalette[n - 1][1], kPalette[n - 1][2])));
    b->setCheckable(true);
    b->setAutoRaise(true);
    // No id is given, so Qt assigns negative ones, and the group's ids do not tell the colour
    // number. That number reaches PColorClick through the captured n.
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
  // Joins the same exclusive group as the fixed colours, so choosing another colour releases the
  // pressed one and the reverse. It has a caption in place of a glyph, and its handler receives
  // the button itself rather than a number.
  group->addButton(other);
  ToolBar4->addWidget(other);
  PColor[0] = other;
  connect(other, &QAbstractButton::clicked, this, Guarded([this, other] { PColor0Click(other); }));
  addToolBar(Qt::BottomToolBarArea, ToolBar4);
  connect(VBar4, &QAction::triggered, this, Guarded([this] { VBarClick(VBar4, ToolBar4); }));
}

}  // namespace quillo
