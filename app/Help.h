// TFrmHelp: the program's own help viewer (modeless). It shows the contents
// tree of books and topic pages and the index of topic names read from the
// help file, one topic at a time in the text area Paper (TCustomHelp), and a
// history of the last ten topics with back and forward buttons.
//
// Help file: GBK lines read with the Name=Value reader. The contents section
// comes first: TITLE=text (shown at once in large red type), ROOT, BOOK=title,
// SUBBOOK=title, ENDSUB, PAPER=topic, SUBPAPER=topic (six levels, 0..5), and
// ENDBOOK (or the end of the file) ends it. Topics follow anywhere after it:
// "@@CONTENT@@=topic", the topic's text as plain lines, and a line that is
// exactly "@@ENDCONTENT@@"; a line "@@ENDALL@@" ends all topics. Topic names
// compare byte for byte.
//
// The file is opened at the first showing at which it exists and stays open
// for reading while the window lives; its contents are read only then, and
// where each topic starts is noted after them: a look-up reads its topic's
// text from the open file without scanning the file. Both readings go in
// parts of a bounded number of records from the event loop, so that a file
// of 10^5 topics does not stop the window; the contents appear whole when
// read, and a look-up meanwhile reads the rest at once. The tree and the
// index are item models over the nodes read (app/Helpcontents.h), whose
// views make the rows they show only.
#pragma once

#include <QIcon>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/Customhelp.h"
#include "app/Helpcontents.h"
#include "common/helpindex.h"
#include "platform/base/stream.h"
#include "platform/ui/pictures.h"  // the tree images

class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QToolButton;
class QTreeView;

namespace quillo {

class TFrmHelp;
// The help window, created once at start-up.
extern TFrmHelp* FrmHelp;

class TFrmHelp : public QWidget {
 public:
  explicit TFrmHelp(QWidget* parent = nullptr);
  ~TFrmHelp() override;

  // ---- controls
  QWidget* Panel1;             // tool bar
  QToolButton* SpeedButton1;   // "隐藏": hide the contents pane
  QToolButton* SpeedButton2;   // "后退"
  QToolButton* SpeedButton3;   // "前进"
  QToolButton* SpeedButton5;   // "关闭"
  QToolButton* SpeedButton6;   // "显示": show the contents pane (in SpeedButton1's place)
  QTabWidget* Page;            // contents pane
  QWidget* TabSheet1;          // "目录(&C)"
  QTreeView* TreeView1;        // over Contents
  QWidget* TabSheet2;          // "索引(&N)"
  QLabel* Label1;
  QLineEdit* EdN;              // search text
  QListView* ListBox1;         // index of topic names, in file order (Contents' index)
  QPushButton* Bn1;            // "显示(&D)"
  QSplitter* Splitter1;
  QScrollArea* ScrollBox1;     // text area
  QWidget* ScrollClient;       // the scrolled area holding Paper
  TCustomHelp* Paper;          // owned
  // Tree images: 0 closed book, 1 open book, 2 page.
  std::array<QPixmap, 3> ImageList1;

  // ---- members
  // The contents tree and the index, shown by TreeView1 and ListBox1.
  std::unique_ptr<THelpContents> Contents;
  // A part of the reading: at most this many records, and it ends once past
  // this many bytes.
  static constexpr size_t kPartRecords = 16384;
  static constexpr int64_t kPartBytes = 1 << 20;
  static constexpr int kDeepestLevel = 5;
  std::string HelpFile = "Help.hlp";  // GBK path
  // The open help file: its bytes in memory when it is of a size to hold,
  // else the file itself.
  std::unique_ptr<TStream> HelpStream;
  bool FileOpen = false;
  std::string CurrentText;  // text of the topic found last
  std::array<std::string, 10> History;  // entry 0 the newest
  int HistoryPos = 0;
  bool Navigating = false;  // the look-up comes from back or forward

  void FormShow(QObject* Sender);
  // Opens the help file and starts reading it (its bytes into memory, the
  // contents, the topics noted; see LoadContents), once: nothing when it is
  // open already or no file is there.
  void OpenHelpFile();
  // Starts reading the contents of the help file (stream: HelpStream, read
  // from where it stands) and then noting where the topics start, in parts: the first at
  // once, each next one from the event loop.
  void LoadContents(TStream* stream);
  // Parts of the reading are still to come.
  bool Loading() const { return reading_ != nullptr; }
  // Reads the rest at once.
  void FinishLoading();
  // The parts of the last reading so far, and the most records one read.
  size_t LoadParts() const { return parts_; }
  size_t MostRecordsInAPart() const { return mostRecords_; }
  // Looks a topic up; when found its text becomes CurrentText (else CurrentText
  // is empty). Shows nothing.
  void FindTopic(const std::string& topic);
  void ReadTopicText();
  // The selected tree node's name when it is a page, else "".
  std::string SelectedTopic() const;
  void PushHistory(const std::string& topic);
  void UpdateHistoryButtons();

  // ---- handlers
  void TreeView1DblClick(QObject* Sender);
  void ListBox1Click(QObject* Sender);
  void ListBox1DblClick(QObject* Sender);
  void Bn1Click(QObject* Sender);
  void EdNKeyPress(QObject* Sender, char& Key);
  void EdNChange(QObject* Sender);
  void EdNExit(QObject* Sender);
  void SpeedButton2Click(QObject* Sender);
  void SpeedButton3Click(QObject* Sender);
  void SpeedButton1Click(QObject* Sender);
  void SpeedButton6Click(QObject* Sender);
  void SpeedButton5Click(QObject* Sender);
  void PageResize(QObject* Sender);
  void ScrollBox1Resize(QObject* Sender);
  void PaperResize(TCustomControl* Sender);

  // ---- tree and index access (GBK names)
  // The tree image of a node of TreeView1: 0 book, 2 page; -1 for none.
  static int ImageIndexOf(const QModelIndex& node);
  static std::string NodeText(const QModelIndex& node);
  std::string IndexEntry(int row) const;
  int IndexCount() const;
  // The index list's current row (-1: none) and making a row current (and
  // selected), as a click does.
  int IndexRow() const;
  void SetIndexRow(int row);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using TNode = THelpContents::TNode;
  // Into tree: a node appended after the last node of after's level (the
  // top level for none), and one appended as the last child of parent (none:
  // the top level).
  static TNode AddNode(THelpTree& tree, TNode after, const std::string& text, int image);
  static TNode AddChildNode(THelpTree& tree, TNode parent, const std::string& text, int image);
  // Moves the help file to the text of the topic's first start record; false
  // when the topics end first.
  bool FindTopicStart(const std::string& topic);
  void ShowCurrentText();
  void ClearContents();
  // One part of the reading: at most records records, ending past bytes
  // bytes; the contents are shown when read to their end.
  void ReadPart(size_t records, int64_t bytes);
  // Starts the reading from the help file's start: first its bytes into
  // memory when held is 0 or more (its size), then the contents.
  void StartReading(int64_t held);
  void ContinueLoading();  // a part, then the next one queued
  void EndLoading();
  // The reading: the file's bytes read so far while it is being read into
  // memory (Held, its size, is -1 after), then the contents: the tree being
  // built, the current node of each level and the level, where it reads on;
  // Contents false once the topics are being noted.
  struct TReading {
    int64_t Held = -1;
    std::string Bytes;
    THelpTree Tree;
    std::array<TNode, kDeepestLevel + 1> Nodes{};
    int Level = 0;
    int64_t Position = 0;
    bool Contents = true;
  };
  std::unique_ptr<TReading> reading_;
  size_t parts_ = 0, mostRecords_ = 0;
  int hiddenPageWidth_ = 0;  // the contents pane's width when it was hidden
  THelpTopicIndex topics_;  // where the topics start, noted when the file is opened
};

}  // namespace quillo
