/*
 * Turns the program's requests for message boxes, modal forms and file, colour and printer dialogs
 * into Qt dialogs. Each request asks the shared UiHooks set first: a hook answers in place of the
 * dialog, and RefuseRealDialogs without a hook throws TUnhookedDialog. Besides, one screen cursor
 * and a count of wait cursors are kept in step with Qt's override stack. Exceptions from event
 * handlers pass from TApplication::notify through NotifyGuarded to RunGuarded, which shows them by
 * ShowException in the same MessageBox. This state is global and has no lock, so it belongs to the
 * GUI thread.
 */
#include "platform/ui/ui.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QGridLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QEventLoop>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "platform/draw/fonts.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/qtext.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/qtui.h"
#include "platform/ui/session.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

QWidget* DialogParent() { return QApplication::activeWindow(); }

void Refuse(const char* what, const std::string& detail = {}) {
  throw TUnhookedDialog(std::string("no UI hook for ") + what +
                        (detail.empty() ? "" : ": " + GbkToUtf8(detail)));
}

std::string& TitleStore() {
  static std::string title = "Quillo";
  return title;
}

// Program cursors; kept for the whole run (never destroyed, so no cursor
// outlives the application object at exit).
std::map<int, QCursor>& CursorStore() {
  static auto* store = new std::map<int, QCursor>;
  return *store;
}

int g_screenCursor = crDefault;
// True exactly while an entry of the screen cursor lies on Qt's override stack, also beneath a
// wait cursor; it keeps pushes and restores paired.
bool g_overridePushed = false;
int g_waits = 0;  // wait cursors shown (TWaitCursor)

}  // namespace

// ---------------------------------------------------------------------------

TUiHooks& UiHooks() {
  static TUiHooks hooks;
  return hooks;
}

// The old set is copied into saved_ before the shared one is cleared, so nested scopes must end in
// reverse order. The message hook holds this, so the object must stay where it is while it lives.
TScopedUiHooks::TScopedUiHooks() : saved_(UiHooks()) {
  TUiHooks& h = UiHooks();
  h = TUiHooks{};
  h.RefuseRealDialogs = true;
  h.MessageBox = [this](const TMessageRecord& m) {
    Messages.push_back(m);
    // Prepared answers are used up in order. After the last one a box with only OK gets mrOk and
    // every other box mrYes: with Answers {mrNo}, the first box gets mrNo and a second Yes/No box
    // mrYes.
    if (next_ < Answers.size()) return Answers[next_++];
    return m.Buttons == TMsgButtons::OK ? mrOk : mrYes;
  };
}

TScopedUiHooks::~TScopedUiHooks() { UiHooks() = saved_; }

// ---------------------------------------------------------------------------
// Message boxes

std::unique_ptr<QMessageBox> NewMessageBox(const TMessageRecord& m) {
  const TMsgButtons buttons = m.Buttons;
  QMessageBox::StandardButtons qbuttons = QMessageBox::Ok;
  if (buttons == TMsgButtons::YesNo) qbuttons = QMessageBox::Yes | QMessageBox::No;
  if (buttons == TMsgButtons::YesNoCancel)
    qbuttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  QMessageBox::Icon qicon = QMessageBox::NoIcon;
  switch (m.Icon) {
    case TMsgIcon::None: break;
    case TMsgIcon::Information: qicon = QMessageBox::Information; break;
    case TMsgIcon::Question: qicon = QMessageBox::Question; break;
    case TMsgIcon::Warning: qicon = QMessageBox::Warning; break;
    case TMsgIcon::Error: qicon = QMessageBox::Critical; break;
  }
  // The text names files, tables and printers: shown as it stands, and cut
  // where it would make the box wider or taller than a screen.
  auto box = std::make_unique<QMessageBox>(qicon, ToQ(m.Caption), QString(), qbuttons, DialogParent());
  // The box was made with an empty text, so that the real one is set only once the format is plain
  // and Qt does not guess whether it is markup.
  box->setTextFormat(Qt::PlainText);
  box->setText(ShownText(ToQ(m.Text)));
  // MakePlain also takes away links and mouse selection, which setTextFormat leaves as they are.
  // The label is looked up by Qt's internal object name, so a null result is simply skipped.
  if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) MakePlain(label);
  // Esc and the close box of the frame press the escape button: No for a Yes/No box, Cancel for
  // one with three buttons.
  if (buttons == TMsgButtons::YesNo) box->setEscapeButton(QMessageBox::No);
  if (buttons == TMsgButtons::YesNoCancel) box->setEscapeButton(QMessageBox::Cancel);
  return box;
}

int MessageBox(const std::string& text, const std::string& caption, TMsgButtons buttons,
               TMsgIcon icon) {
  const TMessageRecord record{text, caption, buttons, icon};
  if (UiHooks().MessageBox) return UiHooks().MessageBox(record);
  if (UiHooks().RefuseRealDialogs) Refuse("message box", text);
  // The program is ending on a signal: nobody answers a box, and what it asks
  // is answered as a close that does not save answers it.
  if (TerminationRequested()) {
    std::fprintf(stderr, "%s\n", GbkToUtf8(text).c_str());
    return buttons == TMsgButtons::OK ? mrOk : mrNo;
  }
  const std::unique_ptr<QMessageBox> owned = NewMessageBox(record);
  QMessageBox& box = *owned;
  box.exec();
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return mrOk;
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::Cancel: return mrCancel;
    default: break;
  }
  // clickedButton is null when the event loop ended without a press, as after
  // QCoreApplication::exit; the answer is then the one Esc would give.
  return buttons == TMsgButtons::OK ? mrOk : buttons == TMsgButtons::YesNo ? mrNo : mrCancel;
}

// ---------------------------------------------------------------------------
// Modal dialogs

int ShowModal(QDialog& dialog) {
  dialog.setResult(mrNone);
  int result;
  if (UiHooks().ShowModal) {
    dialog.show();
    result = UiHooks().ShowModal(dialog);
    if (dialog.isVisible()) dialog.hide();
  } else {
    if (UiHooks().RefuseRealDialogs) Refuse("modal dialog", FromQ(dialog.windowTitle()));
    result = dialog.exec();
  }
  // Both ways can end with no result, for example when the event loop is ended from outside;
  // callers then get mrCancel.
  return result == mrNone ? mrCancel : result;
}

TModalForm::TModalForm(QWidget* parent) : QDialog(parent) { setModal(true); }

void TModalForm::SetModalResult(int result) {
  if (result != mrNone) done(result);
}

void TModalForm::SetButtonResult(QAbstractButton* button, int result) {
  if (result == mrNone) return;
  QObject::connect(button, &QAbstractButton::clicked, this, [this, result] { SetModalResult(result); });
}

void TModalForm::SetDefaultButton(QPushButton* button) {
  default_ = button;
  if (button) button->setDefault(true);
}

void TModalForm::SetCancelButton(QPushButton* button) { cancel_ = button; }

void TModalForm::SetFixedClientSize(int width, int height) {
  setFixedSize(width, height);
  // Changing window flags hides a window already shown, so this belongs before the showing.
  setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) &
                 ~(Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint));
}

void TModalForm::CenterOnScreen() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Half the current size is taken off the centre, so the size must be set first.
  // availableGeometry leaves out task bars and panels.
  move(area.center() - QPoint(width() / 2, height() / 2));
}

void TModalForm::keyPressEvent(QKeyEvent* event) {
  // Shift and the keypad flag count as no modifier, since the Enter key of the number pad carries
  // the latter; Ctrl, Alt and Meta combinations go to QDialog.
  if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
    QDialog::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Without a usable default button Enter does nothing. The key is not handed to QDialog,
      // which would look for a default button of its own.
      if (default_ && default_->isVisible() && default_->isEnabled()) default_->click();
      else event->ignore();
      return;
    case Qt::Key_Escape:
      // The cancel button where there is one; otherwise as the close box does.
      if (cancel_ && cancel_->isVisible() && cancel_->isEnabled()) cancel_->click();
      else close();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

// Runs at each showing, so buttons added after the constructor are covered as well.
void TModalForm::showEvent(QShowEvent* event) {
  // Only the button named default is one: no push button takes Enter because it
  // happens to be the first in the focus chain.
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b != default_) b->setAutoDefault(false);
  QDialog::showEvent(event);
}

// QDialog's close handling calls reject for a visible form, so the frame and the Esc path through
// close() both end here, with mrCancel in place of QDialog's own code for rejection.
void TModalForm::reject() { done(mrCancel); }

// ---------------------------------------------------------------------------
// Radio group

TRadioGroup::TRadioGroup(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

void TRadioGroup::SetItems(const QStringList& items) {
  // Deleting the old buttons drops the checked state too, so after SetItems ItemIndex is -1 until
  // an item is checked.
  for (QRadioButton* b : buttons_) delete b;
  buttons_.clear();
  for (const QString& text : items) {
    auto* b = new QRadioButton(text, this);
    b->show();
    buttons_.push_back(b);
  }
  Arrange();
}

void TRadioGroup::SetColumns(int columns) {
  // At least 1, because Arrange divides by it.
  columns_ = columns < 1 ? 1 : columns;
  Arrange();
}

int TRadioGroup::ItemIndex() const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->isChecked()) return static_cast<int>(i);
  return -1;
}

void TRadioGroup::SetItemIndex(int index) {
  if (index < -1) index = -1;
  if (index >= Count()) index = Count() - 1;
  // Radio buttons of one parent exclude each other, so unchecking needs the
  // exclusivity lifted for a moment.
  for (size_t i = 0; i < buttons_.size(); ++i) {
    QRadioButton* b = buttons_[i];
    const bool on = static_cast<int>(i) == index;
    if (b->isChecked() == on) continue;
    b->setAutoExclusive(false);
    b->setChecked(on);
    b->setAutoExclusive(true);
  }
}

QRadioButton* TRadioGroup::Button(int index) const {
  return index >= 0 && index < Count() ? buttons_[static_cast<size_t>(index)] : nullptr;
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  Arrange();
}

void TRadioGroup::Arrange() {
  if (buttons_.empty()) return;
  // Items fill the columns top to bottom, then left to right.
  const int n = Count();
  // Rounded up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, so item 5 goes to column 5 / 3 =
  // 1, row 5 % 3 = 2, and the last column holds item 6 alone.
  const int rows = (n + columns_ - 1) / columns_;
  const QRect inner = contentsRect().adjusted(8, fontMetrics().height() / 2 + 4, -4, -4);
  const int colWidth = inner.width() / columns_;
  const int rowHeight = rows ? inner.height() / rows : inner.height();
  for (int i = 0; i < n; ++i) {
    const int col = i / rows, row = i % rows;
    const int h = qMin(rowHeight, buttons_[static_cast<size_t>(i)]->sizeHint().height());
    buttons_[static_cast<size_t>(i)]->setGeometry(inner.left() + col * colWidth,
                                                  inner.top() + row * rowHeight + (rowHeight - h) / 2,
                                                  colWidth, h);
  }
}

// ---------------------------------------------------------------------------
// Common dialogs

std::vector<TFileDialog::TFilterItem> TFileDialog::ParseFilter(const std::string& filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= filter.size(); ++i) {
    // The index also runs to filter.size(), which closes the last part without a '|' after it. An
    // empty filter gives one empty part and so no items.
    if (i == filter.size() || filter[i] == '|') {
      parts.push_back(filter.substr(start, i - start));
      start = i + 1;
    } else {
      i += GbkCharLen(filter, i) - 1;  // a trail byte is never taken for '|'
    }
  }
  std::vector<TFilterItem> items;
  // Parts go in pairs of description and patterns, and a description without a partner is dropped:
  // "A|*.a;*.b|B" gives one item, A with two patterns.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    TFilterItem item{parts[i], {}};
    const std::string& p = parts[i + 1];
    size_t s = 0;
    for (size_t k = 0; k <= p.size(); ++k) {
      // GBK trail bytes start at 0x40, above ';', so this split can go byte by byte, unlike the
      // one at '|' (0x7C).
      if (k == p.size() || p[k] == ';') {
        std::string one = p.substr(s, k - s);
        while (!one.empty() && one.front() == ' ') one.erase(0, 1);
        while (!one.empty() && one.back() == ' ') one.pop_back();
        if (!one.empty()) item.Patterns.push_back(one);
        s = k + 1;
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::string TFileDialog::WithDefaultExt(const std::string& path, const std::string& defaultExt) {
  if (defaultExt.empty() || path.empty()) return path;
  size_t nameStart = 0;
  ForEachGbkChar(path, [&](size_t i, size_t n) {
    if (n == 1 && (path[i] == '/' || path[i] == '\\')) nameStart = i + 1;
  });
  const std::string name = path.substr(nameStart);
  if (name.empty()) return path;
  bool hasExt = false;
  ForEachGbkChar(name, [&](size_t i, size_t n) {
    // The search covers the name alone, and a dot at its start does not count: with "tag",
    // "/a.b/x" becomes "/a.b/x.tag" and ".x" becomes ".x.tag", while "x." stays as it is.
    if (n == 1 && name[i] == '.' && i > 0) hasExt = true;
  });
  return hasExt ? path : path + "." + defaultExt;
}

namespace {

// A pattern matching letters of either case ("*.tag" -> "*.[tT][aA][gG]"), as
// file names are matched on the platform the dialogs come from.
QString CaseFreePattern(const QString& pattern) {
  QString out;
  for (const QChar c : pattern) {
    // A letter without case, such as a Chinese character, goes in unchanged: brackets would only
    // repeat it.
    if (c.isLetter() && c.toLower() != c.toUpper())
      out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
    else
      out += c;
  }
  return out;
}

}  // namespace

void FitFileDialogColumns(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!view) return;  // the platform's own dialog
  QHeaderView* header = view->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int column = 1; column < header->count(); ++column)
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

bool TFileDialog::Execute() {
  if (UiHooks().FileDialog) {
    if (!UiHooks().FileDialog(*this)) return false;
    // The real dialog does this through setDefaultSuffix; a path given by a hook gets its
    // extension here.
    if (Kind == Save) FileName = WithDefaultExt(FileName, DefaultExt);
    return true;
  }
  if (UiHooks().RefuseRealDialogs) Refuse("file dialog", Title);

  QFileDialog dlg(DialogParent(), ToQ(Title));
  dlg.setAcceptMode(Kind == Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setFileMode(Kind == Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dlg.setOption(QFileDialog::DontConfirmOverwrite, !(Kind == Save && OverwritePrompt));
  dlg.setOption(QFileDialog::HideNameFilterDetails, true);
  dlg.resize(std::max(dlg.width(), 760), std::max(dlg.height(), 460));
  // Qt's own dialog makes its widgets when it is shown.
  QTimer::singleShot(0, &dlg, [&dlg] { FitFileDialogColumns(dlg); });
  if (!DefaultExt.empty()) dlg.setDefaultSuffix(ToQ(DefaultExt));
  if (!InitialDir.empty()) dlg.setDirectory(ToQ(InitialDir));
  QStringList filters;
  for (const TFilterItem& item : ParseFilter(Filter)) {
    QStringList patterns;
    for (const std::string& p : item.Patterns) patterns << CaseFreePattern(ToQ(p));
    filters << ToQ(item.Description) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                   QLatin1Char(')');
  }
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    // FilterIndex counts from 1; a number outside the list selects the first filter.
    const int index = FilterIndex >= 1 && FilterIndex <= filters.size() ? FilterIndex : 1;
    dlg.selectNameFilter(filters[index - 1]);
  }
  // Comes after setDirectory, because an absolute path moves Qt's own dialog to the folder of the
  // file, past InitialDir.
  if (!FileName.empty()) dlg.selectFile(ToQ(FileName));
  // FileName and FilterIndex change only past this point, so a cancelled dialog leaves the request
  // as it was.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
  FileName = FromQ(dlg.selectedFiles().first());
  const int chosen = static_cast<int>(filters.indexOf(dlg.selectedNameFilter()));
  if (chosen >= 0) FilterIndex = chosen + 1;
  return true;
}

bool TColorDialog::Execute() {
  if (UiHooks().ColorDialog) return UiHooks().ColorDialog(*this);
  if (UiHooks().RefuseRealDialogs) Refuse("colour dialog");
  const QColor chosen = QColorDialog::getColor(ToQColor(Color), DialogParent());
  if (!chosen.isValid()) return false;
  Color = FromQColor(chosen);
  return true;
}

bool PrinterSetup(TPrinterSetupSource* printer) {
  if (UiHooks().PrinterSetup) return UiHooks().PrinterSetup(printer);
  if (UiHooks().RefuseRealDialogs) Refuse("printer set-up dialog");
  if (!printer) return false;
  TPrinterSetupForm dlg(*printer, DialogParent());
  if (dlg.exec() != QDialog::Accepted) return false;
  // The form works on its own copy of the settings; only OK brings them to the source.
  printer->Apply(dlg.Chosen());
  return true;
}

TPrinterSetupForm::TPrinterSetupForm(TPrinterSetupSource& printer, QWidget* parent)
    : QDialog(parent), printer_(printer), data_(printer.SetupNow()) {
  setObjectName(QStringLiteral("PrinterSetup"));
  setWindowTitle(ToQ(G("打印机设置")));
  auto* grid = new QGridLayout(this);
  printers_ = new QComboBox(this);
  printers_->setObjectName(QStringLiteral("printers"));
  for (const std::string& q : data_.Queues) printers_->addItem(ToQ(q));
  if (data_.Queues.empty()) printers_->addItem(ToQ(G("PDF 文件")));
  printers_->setCurrentIndex(std::max(0, data_.Queue));
  printers_->setEnabled(!data_.Queues.empty());
  type_ = new QLabel(this);
  type_->setObjectName(QStringLiteral("type"));
  // The printer's own words: shown as they stand, in the width the dialog has.
  MakePlain(type_);
  TakeWidthFromPlace(type_);
  papers_ = new QComboBox(this);
  papers_->setObjectName(QStringLiteral("paperSize"));
  portrait_ = new QRadioButton(ToQ(G("纵向")), this);
  portrait_->setObjectName(QStringLiteral("portrait"));
  landscape_ = new QRadioButton(ToQ(G("横向")), this);
  landscape_->setObjectName(QStringLiteral("landscape"));
  (data_.Landscape ? landscape_ : portrait_)->setChecked(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(ToQ(G("确定")));
  buttons->button(QDialogButtonBox::Cancel)->setText(ToQ(G("取消")));
  grid->addWidget(new QLabel(ToQ(G("打印机：")), this), 0, 0);
  grid->addWidget(printers_, 0, 1, 1, 2);
  grid->addWidget(new QLabel(ToQ(G("型号：")), this), 1, 0);
  grid->addWidget(type_, 1, 1, 1, 2);
  grid->addWidget(new QLabel(ToQ(G("纸张：")), this), 2, 0);
  grid->addWidget(papers_, 2, 1, 1, 2);
  grid->addWidget(new QLabel(ToQ(G("方向：")), this), 3, 0);
  grid->addWidget(portrait_, 3, 1);
  grid->addWidget(landscape_, 3, 2);
  grid->addWidget(buttons, 4, 0, 1, 3);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    data_.Paper = papers_->currentIndex();
    data_.Landscape = landscape_->isChecked();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Filled before the signal is connected, so that QueueChosen answers only to changes made after
  // the form is set up.
  FillPapers();
  connect(printers_, &QComboBox::currentIndexChanged, this, [this](int i) { QueueChosen(i); });
}

void TPrinterSetupForm::QueueChosen(int index) {
  // Index -1 means no selection, and the present queue needs no new list, which would lose the
  // paper chosen in the box.
  if (data_.Queues.empty() || index < 0 || index == data_.Queue) return;
  data_.Queue = index;
  // Queue is set first, as the source gets it inside data_; FillPapers then shows the papers data_
  // holds.
  printer_.PapersOf(data_);
  FillPapers();
}

void TPrinterSetupForm::FillPapers() {
  papers_->clear();
  for (const std::string& p : data_.Papers) papers_->addItem(ToQ(p));
  papers_->setCurrentIndex(data_.Paper);
  std::string model;
  // Queue can point at nothing when there are no queues, and no lookup may be set; the model then
  // stays empty, which also clears the label and tip of the queue shown before.
  if (data_.Queue >= 0 && data_.Queue < static_cast<int>(data_.Queues.size()) && PrinterModelOf())
    model = PrinterModelOf()(data_.Queues[data_.Queue]);
  SetPlainText(type_, ToQ(model));
  SetPlainToolTip(type_, ToQ(model));
}

std::function<std::string(const std::string&)>& PrinterModelOf() {
  // Empty until a program assigns a lookup through the returned reference; FillPapers tests for
  // that before calling it.
  static std::function<std::string(const std::string&)> lookup;
  return lookup;
}

// ---------------------------------------------------------------------------
// Cursors

Qt::CursorShape CursorShapeOf(int cursor) {
  switch (cursor) {
    case crDefault: return Qt::ArrowCursor;
    case crNone: return Qt::BlankCursor;
    case crArrow: return Qt::ArrowCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case -5: return Qt::SizeAllCursor;  // the older number of the four-way cursor
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crDrag: return Qt::DragMoveCursor;
    case crNoDrop: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crMultiDrag: return Qt::DragCopyCursor;
    case crSQLWait: return Qt::BusyCursor;
    case crNo: return Qt::ForbiddenCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

QCursor CursorOf(int cursor) {
  const auto& store = CursorStore();
  const auto it = store.find(cursor);
  return it != store.end() ? it->second : QCursor(CursorShapeOf(cursor));
}

void RegisterScreenCursor(int cursor, const QCursor& shape) {
  CursorStore()[cursor] = shape;
  // changeOverrideCursor replaces the top of Qt's stack, so it may run only while that top is
  // ours. Under a wait cursor the new shape is just stored, and ApplyScreenCursor finds it when
  // the last one goes.
  if (cursor == g_screenCursor && g_overridePushed && g_waits == 0) QGuiApplication::changeOverrideCursor(shape);
}

namespace {

// Brings Qt's override cursor in line with the screen cursor. While a wait
// cursor is shown it sits on top of Qt's stack: the screen cursor is applied
// when the last wait cursor goes.
void ApplyScreenCursor() {
  // Before there is a GUI application Qt has no stack to change: the number is kept and applied at
  // a later call.
  if (g_waits > 0 || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  // crDefault means no override at all, so that each widget shows its own cursor again.
  if (g_screenCursor == crDefault) {
    if (g_overridePushed) QGuiApplication::restoreOverrideCursor();
    g_overridePushed = false;
  } else if (g_overridePushed) {
    // Replaces our entry; a second push would need a second restore.
    QGuiApplication::changeOverrideCursor(CursorOf(g_screenCursor));
  } else {
    QGuiApplication::setOverrideCursor(CursorOf(g_screenCursor));
    g_overridePushed = true;
  }
}

}  // namespace

void SetScreenCursor(int cursor) {
  g_screenCursor = cursor;
  ApplyScreenCursor();
}

TWaitCursor::TWaitCursor() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  shown_ = true;
  // Only the first of nested wait cursors pushes one: with two alive g_waits is 2, the inner
  // destructor takes it to 1 and leaves the display alone, the outer one takes it to 0 and
  // restores.
  if (g_waits++ > 0) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // The job that follows holds the event loop: the new cursor goes to the
  // display now, not when the loop next runs.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TWaitCursor::~TWaitCursor() {
  if (!shown_ || --g_waits > 0) return;
  QGuiApplication::restoreOverrideCursor();
  ApplyScreenCursor();
}

int ScreenCursor() { return g_screenCursor; }

void RunInSlices(const std::function<bool()>& slice) {
  if (!QCoreApplication::instance()) {
    while (slice()) {
    }
    return;
  }
  // Painting, timers and user input are handled between slices, so a slice must expect that other
  // handlers have changed shared data since the last one.
  QEventLoop loop;
  QTimer timer;
  std::exception_ptr failure;
  bool more = true;
  // A zero timer fires once the loop has handled what is pending.
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    try {
      more = slice();
    } catch (...) {
      // An exception must not travel through Qt's event loop, and NotifyGuarded would show it in a
      // box. It is kept here and thrown again after exec has returned, to the caller of
      // RunInSlices.
      failure = std::current_exception();
      more = false;
    }
    if (!more) {
      timer.stop();
      loop.quit();
    }
  });
  timer.start(0);
  loop.exec();
  if (failure) std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------
// Fonts

QFont FormFont(const std::string& face, int pixelHeight) {
  InstallFontSubstitutions();  // the Chinese Windows faces map to an installed CJK family
  QFont font(ToQ(face));
  // Qt does not accept a pixel size of 0 or less, so such heights become 1.
  font.setPixelSize(pixelHeight > 0 ? pixelHeight : 1);
  font.setStyleHint(QFont::AnyStyle, QFont::PreferMatch);
  return font;
}

// ---------------------------------------------------------------------------
// Exception box

void SetApplicationTitle(const std::string& title) { TitleStore() = title; }
const std::string& ApplicationTitle() { return TitleStore(); }

void ShowException(const std::exception& e) {
  const char* what = e.what();
  std::string text = what ? what : "";
  // The standard library's system errors carry the system's words and paths
  // in UTF-8; every exception of the suite's own carries GBK.
  if (dynamic_cast<const std::system_error*>(&e)) text = Utf8ToGbk(text);
  // Under RefuseRealDialogs without a message hook this throws TUnhookedDialog, which then leaves
  // RunGuarded as well, out of its handler.
  MessageBox(text, ApplicationTitle(), TMsgButtons::OK, TMsgIcon::Error);
}

bool RunGuarded(const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (const TUnhookedDialog&) {
    // Not shown in a box: it reports that no dialog may be shown, so it has to reach the code that
    // set RefuseRealDialogs.
    throw;
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(std::runtime_error("unknown error"));
  }
  return false;
}

bool NotifyGuarded(QApplication& app, QObject* receiver, QEvent* event) {
  bool handled = false;
  // The call names QApplication's own notify: the virtual one can be TApplication::notify, which
  // calls this function and would recurse without end.
  RunGuarded([&] { handled = app.QApplication::notify(receiver, event); });
  return handled;
}

namespace {

// The words of Qt's file dialogs that its Chinese catalogue lacks: the type
// of a folder, a drive and a file ("Folder", "%1 File").
class TFileTypeWords : public QTranslator {
 public:
  using QTranslator::QTranslator;
  // No catalogue is loaded into this object, so QTranslator's own answer would be true.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override {
    // A null string tells Qt to go on to the next translator, so other texts still come from the
    // catalogue.
    if (!context || !source || std::strcmp(context, "QAbstractFileIconProvider") != 0) return {};
    static const struct {
      const char* English;
      const char* Chinese;
    } kWords[] = {{"Folder", "文件夹"}, {"Drive", "驱动器"}, {"File", "文件"}, {"%1 File", "%1 文件"}};
    for (const auto& w : kWords)
      if (std::strcmp(source, w.English) == 0) return ToQ(G(w.Chinese));
    return {};
  }
};

}  // namespace

bool LoadQtTranslations(QCoreApplication& app) {
  // One translator for the life of the process, installed once.
  static QTranslator* translator = nullptr;
  if (translator) return true;
  auto* t = new QTranslator(&app);
  if (!t->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // The static pointer stays null after a failure, so a later call tries again.
    delete t;
    return false;
  }
  app.installTranslator(t);
  // Qt asks the translator installed last first, so these words come before the catalogue.
  app.installTranslator(new TFileTypeWords(&app));
  translator = t;
  return true;
}

TApplication::TApplication(int& argc, char** argv, const std::string& title)
    : QApplication(argc, argv) {
  SetApplicationTitle(title);
  setApplicationName(ToQ(title));
  LoadQtTranslations(*this);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  return NotifyGuarded(*this, receiver, event);
}

}  // namespace quillo
