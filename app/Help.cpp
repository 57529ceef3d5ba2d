/*
 * Shows a help file as a tree of books and pages, a keyword index and a text pane. Opening the
 * file starts a reading that runs in parts between events: first the bytes go into memory, then
 * the contents into a tree, then the topics into topics_. A look-up goes through FindTopic, which
 * finishes any reading, seeks the topic in HelpStream and fills CurrentText; ShowCurrentText then
 * hands that to Paper. The reading and the look-ups share HelpStream and its position, so a
 * look-up must not start before the reading has ended.
 */
#include "app/Help.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "common/namevalue.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/pictures.h"
#include "platform/ui/ui.h"

namespace quillo {

TFrmHelp* FrmHelp = nullptr;

namespace {

QString Q(const char* utf8) { return ToQ(G(utf8)); }

// A line equal to either marker ends a topic's text in ReadTopicText.
constexpr const char* kEndContent = "@@ENDCONTENT@@";
constexpr const char* kEndAll = "@@ENDALL@@";

QToolButton* SpeedButton(QWidget* parent, const char* name, const char* caption, const char* hint,
                         THelpGlyph glyph, int left) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(Q(caption));
  b->setToolTip(Q(hint));
  b->setIcon(HelpGlyphIcon(glyph));
  b->setIconSize(QSize(16, 16));
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setAutoRaise(true);
  b->setGeometry(left, 1, 40, 40);
  return b;
}

// The byte must be unsigned: as a signed char, the high bytes of GBK text would be negative and
// count as blanks.
bool IsTrimByte(unsigned char b) { return b <= ' '; }

// Text made up of blanks alone brings both ends together and gives an empty string.
std::string Trimmed(const std::string& s) {
  size_t a = 0, e = s.size();
  while (a < e && IsTrimByte(static_cast<unsigned char>(s[a]))) ++a;
  while (e > a && IsTrimByte(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(a, e - a);
}

// The length comes from the array and not from a terminator, so zero bytes inside a name survive.
std::string BytesOf(const QVariant& v) {
  const QByteArray b = v.toByteArray();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

}  // namespace

TFrmHelp::TFrmHelp(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("FrmHelp"));
  setWindowTitle(Q("Ostran帮助"));
  resize(544, 375);
  ImageList1 = {HelpTreeImage(0), HelpTreeImage(1), HelpTreeImage(2)};
  // Books open their cover while selected; pages look the same either way.
  std::array<QIcon, 3> icons;
  // Image 1 is the selected look of image 0, so no node carries it as its own number and its icon
  // stays empty.
  for (const int image : {0, 2}) {
    icons[static_cast<size_t>(image)] = QIcon(ImageList1[static_cast<size_t>(image)]);
    icons[static_cast<size_t>(image)].addPixmap(ImageList1[image == 0 ? 1 : 2], QIcon::Selected);
  }
  Contents = std::make_unique<THelpContents>(icons);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedHeight(42);
  SpeedButton1 = SpeedButton(Panel1, "SpeedButton1", "隐藏", "隐藏目录窗口", THelpGlyph::Hide, 1);
  SpeedButton2 = SpeedButton(Panel1, "SpeedButton2", "后退", "向后显示", THelpGlyph::Back, 41);
  SpeedButton3 = SpeedButton(Panel1, "SpeedButton3", "前进", "向前显示", THelpGlyph::Forward, 81);
  SpeedButton5 = SpeedButton(Panel1, "SpeedButton5", "关闭", "关闭帮助", THelpGlyph::Close, 121);
  SpeedButton6 = SpeedButton(Panel1, "SpeedButton6", "显示", "显示目录窗口", THelpGlyph::Show, 161);
  SpeedButton2->setEnabled(false);
  SpeedButton3->setEnabled(false);
  SpeedButton6->hide();
  // The two buttons share one place, as just one of them is visible at a time.
  SpeedButton6->move(SpeedButton1->pos());
  layout->addWidget(Panel1);

  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setChildrenCollapsible(false);
  layout->addWidget(Splitter1, 1);

  Page = new QTabWidget(Splitter1);
  Page->setObjectName(QStringLiteral("Page"));
  Page->setMinimumWidth(120);
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  auto* sheet1 = new QVBoxLayout(TabSheet1);
  sheet1->setContentsMargins(2, 2, 2, 2);
  TreeView1 = new QTreeView(TabSheet1);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setModel(Contents.get());
  TreeView1->setHeaderHidden(true);
  // Rows of one height: the view lays out a book of 10^5 pages without
  // asking each for its size.
  TreeView1->setUniformRowHeights(true);
  TreeView1->setRootIsDecorated(false);
  TreeView1->setIndentation(19);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
  TreeView1->setIconSize(QSize(16, 16));
  sheet1->addWidget(TreeView1);
  Page->addTab(TabSheet1, Q("目录(&C)"));

  TabSheet2 = new QWidget;
  TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  Label1 = PlainLabel(Q("请输入要查找的关键字："), TabSheet2);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->move(8, 8);
  EdN = new QLineEdit(TabSheet2);
  EdN->setObjectName(QStringLiteral("EdN"));
  EdN->setGeometry(8, 28, 200, 22);
  ListBox1 = new QListView(TabSheet2);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setModel(Contents->IndexModel());
  ListBox1->setUniformItemSizes(true);
  ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBox1->setGeometry(8, 56, 200, 200);
  Bn1 = new QPushButton(Q("显示(&D)"), TabSheet2);
  Bn1->setObjectName(QStringLiteral("Bn1"));
  Bn1->resize(75, 25);
  Page->addTab(TabSheet2, Q("索引(&N)"));
  Label1->setBuddy(EdN);

  ScrollBox1 = new QScrollArea(Splitter1);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  // The scroll area must not size its widget itself: PaperResize gives ScrollClient the size of
  // Paper, and the vertical scroll range follows from that.
  ScrollBox1->setWidgetResizable(false);
  ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette white = ScrollBox1->palette();
  white.setColor(QPalette::Window, Qt::white);
  ScrollBox1->setPalette(white);
  ScrollBox1->viewport()->setPalette(white);
  ScrollBox1->viewport()->setAutoFillBackground(true);
  ScrollClient = new QWidget;
  ScrollClient->setObjectName(QStringLiteral("ScrollClient"));
  ScrollClient->setPalette(white);
  ScrollClient->setAutoFillBackground(true);
  ScrollBox1->setWidget(ScrollClient);

  // Paper is held by a plain pointer and deleted in the destructor.
  Paper = new TCustomHelp;
  Paper->SetParentWidget(ScrollClient);
  Paper->Widget()->setObjectName(QStringLiteral("Paper"));
  Paper->Caption = G("系统帮助");
  Paper->SetBounds(0, 0, Paper->Width(), Paper->Height());
  Paper->Show();
  // Hooked up after the first SetBounds, so ScrollClient gets its first size by hand below.
  Paper->OnResize = [this](TCustomControl* s) { RunGuarded([&] { PaperResize(s); }); };
  ScrollClient->resize(Paper->Width(), Paper->Height());

  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  // The two widths add up to the window's starting width of 544.
  Splitter1->setSizes({257, 544 - 257});

  // The placeholder contents shown until a help file has been read.
  THelpTree placeholders;
  AddNode(placeholders, THelpTree::kRoot, G("帮助1"), 0);
  const TNode second = AddNode(placeholders, THelpTree::kRoot, G("帮助2"), 0);
  AddChildNode(placeholders, second, G("帮助22"), 2);
  Contents->Show(std::move(placeholders));

  connect(TreeView1, &QTreeView::doubleClicked, this, Guarded([this] { TreeView1DblClick(TreeView1); }));
  connect(ListBox1, &QListView::clicked, this, Guarded([this] { ListBox1Click(ListBox1); }));
  connect(ListBox1, &QListView::doubleClicked, this, Guarded([this] { ListBox1DblClick(ListBox1); }));
  connect(Bn1, &QPushButton::clicked, this, Guarded([this] { Bn1Click(Bn1); }));
  connect(EdN, &QLineEdit::textChanged, this, Guarded([this] { EdNChange(EdN); }));
  connect(EdN, &QLineEdit::returnPressed, this, Guarded([this] {
            char key = 13;
            EdNKeyPress(EdN, key);
          }));
  connect(SpeedButton1, &QToolButton::clicked, this, Guarded([this] { SpeedButton1Click(SpeedButton1); }));
  connect(SpeedButton2, &QToolButton::clicked, this, Guarded([this] { SpeedButton2Click(SpeedButton2); }));
  connect(SpeedButton3, &QToolButton::clicked, this, Guarded([this] { SpeedButton3Click(SpeedButton3); }));
  connect(SpeedButton5, &QToolButton::clicked, this, Guarded([this] { SpeedButton5Click(SpeedButton5); }));
  connect(SpeedButton6, &QToolButton::clicked, this, Guarded([this] { SpeedButton6Click(SpeedButton6); }));
  // Installed last, because eventFilter compares with and moves widgets that must all exist by
  // then.
  EdN->installEventFilter(this);
  Page->installEventFilter(this);
  TabSheet2->installEventFilter(this);
  ScrollBox1->viewport()->installEventFilter(this);
}

TFrmHelp::~TFrmHelp() {
  // Paper goes while ScrollClient, the parent of its widget, still exists; the child widgets are
  // deleted later, by the base class.
  delete Paper;
  Paper = nullptr;
  HelpStream.reset();
  // Another window may have taken the global pointer, so it is cleared only when it points here.
  if (FrmHelp == this) FrmHelp = nullptr;
}

// ---------------------------------------------------------------- tree and index

THelpTree::TNode TFrmHelp::AddNode(THelpTree& tree, TNode after, const std::string& text, int image) {
  // Adds a sibling of the given node, by way of its parent. The tree is a parameter because a
  // reading fills its own copy and not the one on display.
  return tree.AddChild(tree.ParentOf(after), text, image);
}

THelpTree::TNode TFrmHelp::AddChildNode(THelpTree& tree, TNode parent, const std::string& text, int image) {
  return tree.AddChild(parent, text, image);
}

// Without a node the answer is -1, which matches neither a book (0) nor a page (2).
int TFrmHelp::ImageIndexOf(const QModelIndex& node) {
  return node.isValid() ? node.data(THelpContents::kImageRole).toInt() : -1;
}

// Takes the name's bytes from the model instead of the displayed text, so a topic look-up needs no
// conversion back from Unicode.
std::string TFrmHelp::NodeText(const QModelIndex& node) {
  return node.isValid() ? BytesOf(node.data(THelpContents::kNameRole)) : std::string();
}

std::string TFrmHelp::IndexEntry(int row) const { return std::string(Contents->IndexName(row)); }

int TFrmHelp::IndexCount() const { return Contents->IndexCount(); }

int TFrmHelp::IndexRow() const {
  const QModelIndex current = ListBox1->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TFrmHelp::SetIndexRow(int row) { ListBox1->setCurrentIndex(Contents->IndexModel()->index(row, 0)); }

void TFrmHelp::ClearContents() {
  // Dropping the reading also stops its pending timer call, since ContinueLoading returns when
  // reading_ is null.
  reading_.reset();
  Page->unsetCursor();
  Contents->Show(THelpTree());
}

// ---------------------------------------------------------------- the help file

void TFrmHelp::FormShow(QObject*) {
  // Runs at each showing by the program, but once a file is open OpenHelpFile returns at once.
  OpenHelpFile();
  ShowCurrentText();
}

void TFrmHelp::OpenHelpFile() {
  if (FileOpen) return;
  const std::string path = GbkToUtf8(HelpFile);
  std::error_code ec;
  // A missing file leaves the placeholders in place and FileOpen false, so the next showing tries
  // again.
  if (!std::filesystem::is_regular_file(path, ec)) return;
  topics_.Clear();
  HelpStream = std::make_unique<TFileStream>(path, TFileMode::fmOpenRead);
  // Set after the stream was created: if opening throws, the window does not count as open.
  FileOpen = true;
  // The placeholders must go before StartReading, which copies the tree shown and would otherwise
  // add the file's nodes to them.
  ClearContents();
  // Held in memory up to this size (read in parts too), so that the
  // readings after go at memory speed.
  constexpr int64_t kHeldHelpFile = 256 << 20;
  const int64_t size = HelpStream->Size();
  // A file of exactly 256 MiB is still held in memory; for a larger one, -1 means that it is read
  // from disk throughout.
  StartReading(size <= kHeldHelpFile ? size : -1);
}

void TFrmHelp::LoadContents(TStream* stream) {
  // Accepts just the stream already open here, and reads on from its present position, adding to
  // the contents shown.
  if (!FileOpen || !stream || stream != HelpStream.get()) return;
  StartReading(-1);
}

void TFrmHelp::StartReading(int64_t held) {
  // The nodes are added to a copy of the tree shown, which the views show
  // once it is read to its end (also when reading fails).
  reading_ = std::make_unique<TReading>();
  reading_->Tree = Contents->Tree();
  // Records at level 0 are added as siblings of this node.
  reading_->Nodes[0] = reading_->Tree.FirstNode();
  reading_->Position = HelpStream->Position();
  reading_->Held = held;
  // Reserving the full size once spares the buffer from being moved as the parts arrive.
  if (held >= 0) reading_->Bytes.reserve(static_cast<size_t>(held));
  parts_ = mostRecords_ = 0;
  topics_.Clear();
  Page->setCursor(Qt::BusyCursor);
  // The first part is read within this call, the others from the event loop.
  ContinueLoading();
}

void TFrmHelp::ContinueLoading() {
  if (!reading_) return;
  ReadPart(kPartRecords, kPartBytes);
  // A timer of 0 ms lets waiting events run before the next part, so the window keeps reacting.
  // Having this window as its context, the call lapses if the window is deleted.
  if (reading_) QTimer::singleShot(0, this, Guarded([this] { ContinueLoading(); }));
}

// Ends the reading at once for callers that need the full index. It loops because a part can also
// stop early, at a record without a name, and the next call then goes on behind it.
void TFrmHelp::FinishLoading() {
  while (reading_) ReadPart(SIZE_MAX, INT64_MAX);
}

void TFrmHelp::EndLoading() {
  // Contents is still set only if the tree has not been shown yet, as after a failure; otherwise
  // the tree was already moved into the model.
  if (reading_ && reading_->Contents) Contents->Show(std::move(reading_->Tree));
  reading_.reset();
  Page->unsetCursor();
}

// Carries the reading on by at most the given records and bytes. The three stages stand one after
// another, and what one leaves of the limits goes to the next within the same call, so a small
// file can be finished in a single part.
void TFrmHelp::ReadPart(size_t records, int64_t bytes) {
  TStream* stream = HelpStream.get();
  if (!reading_ || !stream) return EndLoading();
  // EndLoading destroys what r refers to, so r must not be used after it.
  TReading& r = *reading_;
  ++parts_;
  size_t read = 0;
  try {
    if (r.Held >= 0) {
      // The file's bytes into memory: as many as it had when opened.
      const size_t at = r.Bytes.size();
      // The rest of the file, but no more than this part may take: with 1000 bytes held for, 856
      // already read and a limit of 256, want is 144.
      const size_t want = static_cast<size_t>(std::min<int64_t>(r.Held - static_cast<int64_t>(at), bytes));
      // The buffer starts at the file's first byte, so its size is also the next offset, and
      // r.Position means the same place in the file and in memory.
      stream->SetPosition(static_cast<int64_t>(at));
      r.Bytes.resize(at + want);
      const size_t got = stream->Read(r.Bytes.data() + at, want);
      r.Bytes.resize(at + got);
      bytes -= static_cast<int64_t>(got);
      if (got < want) {  // it shrank meanwhile: read on from the file as it is
        r.Held = -1;
        r.Bytes = std::string();
      } else if (static_cast<int64_t>(r.Bytes.size()) == r.Held) {
        // The assignment destroys the file stream that stream pointed to, so the local pointer has
        // to be fetched anew. With Held at -1 the next stage can begin in this same call.
        HelpStream = std::make_unique<TMemoryStream>(std::move(r.Bytes));
        stream = HelpStream.get();
        r.Held = -1;
      }
    }
    if (r.Held < 0 && r.Contents && bytes > 0) {
      stream->SetPosition(r.Position);
      // Guards the sum against overflow: FinishLoading passes nearly INT64_MAX, and then the end
      // mark is INT64_MAX itself.
      const int64_t enough = bytes < INT64_MAX - r.Position ? r.Position + bytes : INT64_MAX;
      bool ended = false;
      // nodes[level] is the node added last at each level. BOOK A, SUBPAPER p, PAPER q, ENDSUB,
      // BOOK B runs like this: A is stored at level 0, p becomes its child at level 1, q a sibling
      // of p, then the level drops to 0 and B becomes a sibling of A.
      auto& nodes = r.Nodes;
      int& level = r.Level;
      // The limit is tested before a record and not within it, so a part may run past its bytes by
      // the rest of one record.
      while (!ended && read < records && stream->Position() < enough) {
        ++read;
        const std::string name = ReadName(stream);
        if (name.empty()) break;
        // Read for every named record, also for names that nothing below handles, so that the
        // stream stands at the next record.
        const std::string value = ReadValue(stream);
        if (name == "ENDBOOK") {
          ended = true;
        } else if (name == "TITLE") {
          // Goes straight to Paper while the reading is still running, without passing through
          // CurrentText.
          Paper->ShowText("#[T1]#[CLRED]" + value + "#[/T]#[/CL]\n");
        } else if (name == "ROOT") {
          level = 0;
          nodes[0] = r.Tree.FirstNode();
        } else if (name == "BOOK") {
          nodes[level] = AddNode(r.Tree, nodes[level], value, 0);
        } else if (name == "PAPER") {
          nodes[level] = AddNode(r.Tree, nodes[level], value, 2);
          // Pages enter the keyword index and books do not.
          r.Tree.AddIndexEntry(nodes[level]);
        } else if (name == "SUBBOOK" || name == "SUBPAPER") {
          // Keeps level + 1 at or below kDeepestLevel, the highest index written in nodes. A
          // record nested deeper is passed over.
          if (level >= kDeepestLevel) continue;
          const bool page = name == "SUBPAPER";
          nodes[level + 1] = AddChildNode(r.Tree, nodes[level], value, page ? 2 : 0);
          if (page) r.Tree.AddIndexEntry(nodes[level + 1]);
          ++level;
        } else if (name == "ENDSUB") {
          // An ENDSUB at the top level is ignored, which keeps the index from going below 0.
          if (level > 0) --level;
        }
      }
      // The end of the file ends the contents too.
      ended = ended || stream->Position() >= stream->Size();
      // Can fall to 0 or below after an overrun, and the topic stage then waits for the next part.
      bytes -= stream->Position() - r.Position;
      r.Position = stream->Position();
      if (ended) {
        // The views get the finished tree in one step. Clearing Contents afterwards tells
        // EndLoading that the moved tree must not be shown again.
        Contents->Show(std::move(r.Tree));
        r.Contents = false;
        topics_.BeginBuild();
      }
    }
    if (r.Held < 0 && !r.Contents && read < records && bytes > 0) {
      // Works with what the contents stage left of both limits.
      read += topics_.ContinueBuild(stream, records - read, bytes);
      if (topics_.Built()) EndLoading();
    }
  } catch (...) {
    // What was read is shown; no topic is found.
    topics_.Clear();
    EndLoading();
    // Passed on to the guarded caller. reading_ is already empty, so neither the timer chain nor
    // FinishLoading goes on.
    throw;
  }
  mostRecords_ = std::max(mostRecords_, read);
}

void TFrmHelp::FindTopic(const std::string& topic) {
  // Cleared before any test, so a look-up that fails leaves an empty text and not the previous
  // topic.
  CurrentText.clear();
  if (!FileOpen || !HelpStream || topic.empty()) return;
  // topics_ is complete only when the reading has ended, and the seek below moves the stream that
  // the reading uses.
  FinishLoading();
  if (!FindTopicStart(topic)) return;
  // Back and forward pass a reference into History itself. Skipping PushHistory then keeps the
  // order of the entries and also the text behind topic.
  if (!Navigating) PushHistory(topic);
  Navigating = false;
  UpdateHistoryButtons();
  ReadTopicText();
}

bool TFrmHelp::FindTopicStart(const std::string& topic) { return topics_.Seek(HelpStream.get(), topic); }

void TFrmHelp::ReadTopicText() {
  if (!HelpStream) return;
  TStream* s = HelpStream.get();
  // Reading starts where the seek left the stream. A topic without an end marker runs to the end
  // of the file.
  const int64_t size = s->Size();
  // Each line is read onto the end of the text, and taken off again when it
  // ends the topic: no string a line.
  while (s->Position() < size) {
    const size_t from = CurrentText.size();
    AppendValue(s, CurrentText);
    // The view is taken after the append, which may have moved the string's memory. With "abc" and
    // its line break already there, from is 4, and a marker line is cut off again at 4.
    const std::string_view line = std::string_view(CurrentText).substr(from);
    if (line == kEndContent || line == kEndAll) {
      CurrentText.resize(from);
      break;
    }
    CurrentText += '\n';
  }
}

std::string TFrmHelp::SelectedTopic() const {
  const QModelIndex node = TreeView1->currentIndex();
  // A book, or a row that is current but not selected, gives an empty topic, which FindTopic
  // answers with an empty text.
  if (!node.isValid() || !TreeView1->selectionModel()->isSelected(node) || ImageIndexOf(node) != 2) return {};
  return NodeText(node);
}

void TFrmHelp::ShowCurrentText() { Paper->ShowText(CurrentText); }

// ---------------------------------------------------------------- history

void TFrmHelp::PushHistory(const std::string& topic) {
  // Shifts from the back, so that each entry is copied before it is overwritten; the oldest one
  // falls out. With C, B, A stored, a new D gives D, C, B, A and position 0.
  for (size_t i = History.size() - 1; i > 0; --i) History[i] = History[i - 1];
  History[0] = topic;
  HistoryPos = 0;
}

void TFrmHelp::UpdateHistoryButtons() {
  // Index 0 is the newest topic, so forward needs a position above 0 and back a filled entry
  // behind the present one. After the very first topic both buttons are off. The test against 9
  // comes first and keeps the index at 9 or below.
  SpeedButton3->setEnabled(HistoryPos != 0);
  SpeedButton2->setEnabled(HistoryPos < 9 && !History[static_cast<size_t>(HistoryPos) + 1].empty());
}

void TFrmHelp::SpeedButton2Click(QObject*) {
  // Must be set before FindTopic, or the revisited topic would be pushed to the front as a new
  // one.
  Navigating = true;
  if (HistoryPos < 9) {
    ++HistoryPos;
    FindTopic(History[static_cast<size_t>(HistoryPos)]);
    ShowCurrentText();
  }
  // A step that found nothing must not keep the next look-up out of the history.
  Navigating = false;
}

void TFrmHelp::SpeedButton3Click(QObject*) {
  Navigating = true;
  if (HistoryPos > 0) {
    // Forward means towards index 0, the newest entry.
    --HistoryPos;
    FindTopic(History[static_cast<size_t>(HistoryPos)]);
    ShowCurrentText();
  }
  Navigating = false;
}

// ---------------------------------------------------------------- handlers

void TFrmHelp::TreeView1DblClick(QObject*) {
  FindTopic(SelectedTopic());
  ShowCurrentText();
}

void TFrmHelp::ListBox1Click(QObject*) {
  const int row = IndexRow();
  // Changing the text also runs EdNChange, which looks the new text up in the index.
  if (row >= 0) EdN->setText(ToQ(IndexEntry(row)));
}

void TFrmHelp::ListBox1DblClick(QObject*) {
  const int row = IndexRow();
  if (row < 0) return;
  FindTopic(IndexEntry(row));
  ShowCurrentText();
}

void TFrmHelp::Bn1Click(QObject*) {
  FindTopic(FromQ(EdN->text()));
  ShowCurrentText();
}

void TFrmHelp::EdNKeyPress(QObject* Sender, char& Key) {
  if (Key == 13) Bn1Click(Sender);
}

void TFrmHelp::EdNChange(QObject*) {
  FinishLoading();  // the whole index is searched
  const std::string search = Trimmed(FromQ(EdN->text()));
  for (int row = 0; row < IndexCount(); ++row) {
    // Compares bytes, so letter case counts. An empty search text fits the first row, and when
    // nothing fits, the present row stays.
    if (Contents->IndexName(row).starts_with(search)) {
      SetIndexRow(row);
      return;
    }
  }
}

void TFrmHelp::EdNExit(QObject*) {
  const QModelIndex current = ListBox1->currentIndex();
  // Leaving the edit completes a typed beginning to the whole selected entry, for example "pri" to
  // "print".
  if (current.isValid() && ListBox1->selectionModel()->isSelected(current))
    EdN->setText(ToQ(IndexEntry(current.row())));
}

void TFrmHelp::SpeedButton1Click(QObject*) {
  // Measured before hiding. The window loses this width and moves right by it, so its right edge
  // stays: x 100 and width 544 with a page of 257 become x 357 and width 287, both ending at 644.
  const int w = Page->width();
  hiddenPageWidth_ = w;
  Page->hide();
  resize(width() - w, height());
  move(x() + w, y());
  SpeedButton1->hide();
  SpeedButton6->show();
}

void TFrmHelp::SpeedButton6Click(QObject*) {
  // Reverses the hiding with the width saved then, and the left edge moves back out.
  const int w = hiddenPageWidth_;
  resize(width() + w, height());
  move(x() - w, y());
  Page->show();
  QList<int> sizes = Splitter1->sizes();
  // Gives the page its old width and the text pane the rest: {200, 344} with 257 becomes {257,
  // 287}. The pane keeps at least 1.
  if (sizes.size() == 2) Splitter1->setSizes({w, std::max(1, sizes[0] + sizes[1] - w)});
  SpeedButton6->hide();
  SpeedButton1->show();
}

void TFrmHelp::SpeedButton5Click(QObject*) { close(); }

void TFrmHelp::PageResize(QObject*) {
  // For a page 257 wide the 75 wide button goes to x 166, leaving 16 at its right, and the edit
  // becomes 233 wide.
  Bn1->move(Page->width() - Bn1->width() - 16, Bn1->y());
  EdN->resize(Page->width() - 24, EdN->height());
}

// The paper follows the visible width, so the horizontal scroll bar is not needed. If that resizes
// Paper, its OnResize brings ScrollClient along through PaperResize.
void TFrmHelp::ScrollBox1Resize(QObject*) { Paper->SetWidth(ScrollBox1->viewport()->width()); }

void TFrmHelp::PaperResize(TCustomControl*) { ScrollClient->resize(Paper->Width(), Paper->Height()); }

// ---------------------------------------------------------------- events

void TFrmHelp::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored, and must not reset the text shown.
  if (!event->spontaneous()) RunGuarded([this] { FormShow(this); });
}

bool TFrmHelp::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
      if (watched == Page) {
        RunGuarded([this] { PageResize(Page); });
      } else if (watched == TabSheet2) {
        // The index list fills the sheet between the edit and the button.
        const int h = TabSheet2->height();
        // For a sheet 300 high the 25 high button goes to y 267. The list starts at 56 and is 203
        // high, so it ends at 259, 8 above the button.
        Bn1->move(Bn1->x(), std::max(56, h - Bn1->height() - 8));
        ListBox1->setGeometry(8, 56, std::max(20, Page->width() - 24), std::max(20, h - 56 - Bn1->height() - 16));
      } else if (watched == ScrollBox1->viewport()) {
        RunGuarded([this] { ScrollBox1Resize(ScrollBox1); });
      }
      break;
    case QEvent::FocusOut:
      if (watched == EdN) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Switching to another window or opening a popup menu does not count as leaving the edit,
        // so a half-typed keyword stays as it is.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
          RunGuarded([this] { EdNExit(EdN); });
      }
      break;
    default:
      break;
  }
  // The filter just watches: the base class returns false, and the widget still handles its own
  // event.
  return QWidget::eventFilter(watched, event);
}

}  // namespace quillo
