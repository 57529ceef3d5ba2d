// The help window: the help file's contents tree and index, topic look-up,
// history, index search, truncated and malformed files, the shipped help
// file, the window reached through the main window's help command, and a
// long topic laid out in parts as it is shown (the renderer itself:
// test_helprenderer.cpp).
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <fstream>

#include "app/Customhelp.h"
#include "app/Help.h"
#include "formhelpers.h"
#include "helprender.h"
#include "platform/draw/qtcanvas.h"

using namespace formtest;

namespace {

// ---------------------------------------------------------------- help file helpers

// Lines joined with an end of line; text given as UTF-8, written as GBK.
std::string HelpBytes(std::initializer_list<const char*> lines, const char* eol = "\r\n") {
  std::string s;
  for (const char* l : lines) s += G(l) + eol;
  return s;
}

// A small help file: a book with two pages, a page at the top, topics.
std::string ExampleFile() {
  return HelpBytes({"TITLE=使用说明", "BOOK=入门", "SUBPAPER=新建标签", "PAPER=打开标签", "ENDSUB", "PAPER=打印",
                    "ENDBOOK", "@@CONTENT@@=新建标签", "单击新建按钮。", "", "#[CLRED]注意#[/CL]：先存盘。",
                    "@@ENDCONTENT@@", "@@CONTENT@@=打开标签", "按F3打开。", "@@ENDCONTENT@@", "@@CONTENT@@=打印",
                    "按F6打印。", "@@ENDCONTENT@@", "@@ENDALL@@"});
}

// "B:" book or "P:" page, the name, children in brackets.
std::string Describe(const QModelIndex& n) {
  std::string s = (TFrmHelp::ImageIndexOf(n) == 2 ? "P:" : "B:") + GbkToUtf8(TFrmHelp::NodeText(n));
  const QAbstractItemModel* m = n.model();
  if (m->rowCount(n) > 0) {
    s += "(";
    for (int i = 0; i < m->rowCount(n); ++i) s += (i ? "," : "") + Describe(m->index(i, 0, n));
    s += ")";
  }
  return s;
}

std::string TreeOf(const TFrmHelp& h) {
  std::string s;
  const QAbstractItemModel* m = h.TreeView1->model();
  for (int i = 0; i < m->rowCount(); ++i) s += (i ? "," : "") + Describe(m->index(i, 0));
  return s;
}

std::string IndexOf(const TFrmHelp& h) {
  std::string s;
  for (int i = 0; i < h.IndexCount(); ++i) s += (i ? "|" : "") + GbkToUtf8(h.IndexEntry(i));
  return s;
}

QModelIndex FindNode(const TFrmHelp& h, const std::string& utf8) {
  const QAbstractItemModel* m = h.TreeView1->model();
  const QModelIndexList found =
      m->match(m->index(0, 0), Qt::DisplayRole, ToQ(G(utf8)), 1, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? QModelIndex() : found.first();
}

// A help window over a help file in a private folder.
struct THelpWindow {
  TScopedUiHooks ui;
  TTempDir dir;
  TFrmHelp help;
  std::string Path() const { return (dir.Path() / "help.hlp").string(); }
  void Open(const std::string& bytes) {
    std::ofstream(Path(), std::ios::binary | std::ios::trunc) << bytes;
    help.HelpFile = Utf8ToGbk(Path());
    help.FormShow(&help);
  }
  // Opens from the tree as a double-click does.
  void DoubleClickNode(const char* utf8) {
    const QModelIndex node = FindNode(help, utf8);
    ASSERT_TRUE(node.isValid()) << utf8;
    help.TreeView1->setCurrentIndex(node);
    help.TreeView1DblClick(help.TreeView1);
  }
  std::string Shown() const { return help.Paper->Caption; }
};

}  // namespace

// ---------------------------------------------------------------- the help file

TEST(HelpFile, ContentsTreeAndIndex) {
  struct Case {
    const char* Name;
    std::string File;
    std::string Tree;
    std::string Index;
  };
  const Case cases[] = {
      {"the example", ExampleFile(), "B:入门(P:新建标签,P:打开标签),P:打印", "新建标签|打开标签|打印"},
      {"LF line ends", HelpBytes({"BOOK=A", "SUBPAPER=a", "PAPER=b", "ENDSUB=", "PAPER=c"}, "\n"),
       "B:A(P:a,P:b),P:c", "a|b|c"},
      {"ROOT goes back to the top level",
       HelpBytes({"BOOK=A", "SUBBOOK=B", "SUBPAPER=x", "ROOT", "BOOK=C"}), "B:A(B:B(P:x)),B:C", "x"},
      {"ENDSUB at level 0 is ignored", HelpBytes({"ENDSUB", "PAPER=a", "ENDSUB", "PAPER=b"}), "P:a,P:b", "a|b"},
      {"a child of no node goes to the top level", HelpBytes({"SUBPAPER=a", "PAPER=b"}), "P:a,P:b", "a|b"},
      {"other records are skipped", HelpBytes({"XYZ=1", "book=lower", "PAPER=a", "Paper=b"}), "P:a", "a"},
      {"duplicates stay, unsorted", HelpBytes({"PAPER=z", "PAPER=a", "PAPER=z"}), "P:z,P:a,P:z", "z|a|z"},
      {"nothing after ENDBOOK", HelpBytes({"PAPER=a", "ENDBOOK", "PAPER=b"}), "P:a", "a"},
      {"no ENDBOOK: to the end of the file", HelpBytes({"PAPER=a", "@@CONTENT@@=a", "text", "PAPER=b"}),
       "P:a,P:b", "a|b"},
      {"six levels; SUBBOOK at level 5 is ignored",
       HelpBytes({"BOOK=0", "SUBBOOK=1", "SUBBOOK=2", "SUBBOOK=3", "SUBBOOK=4", "SUBBOOK=5", "SUBBOOK=6",
                  "SUBPAPER=deep", "PAPER=p5", "ENDSUB", "PAPER=p4"}),
       "B:0(B:1(B:2(B:3(B:4(B:5,P:p5),P:p4))))", "p5|p4"},
      {"empty file", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    THelpWindow w;
    w.Open(c.File);
    EXPECT_TRUE(w.help.FileOpen);
    EXPECT_EQ(TreeOf(w.help), c.Tree);
    EXPECT_EQ(IndexOf(w.help), c.Index);
    EXPECT_TRUE(w.ui.Messages.empty());
  }
}

TEST(HelpFile, TitleShownFirstInLargeRedType) {
  THelpWindow w;
  w.Open(ExampleFile());
  EXPECT_EQ(w.Shown(), "#[T1]#[CLRED]" + G("使用说明") + "#[/T]#[/CL]\n");
  // The first record's text is what the renderer draws, at 18 points in red.
  TRender r;
  const auto drawn = r.Paint(w.Shown());
  ASSERT_EQ(Joined(drawn), G("使用说明"));
  TMetrics m;
  EXPECT_EQ(drawn[0].FontHeight, m.FontHeight(18));
  EXPECT_EQ(drawn[0].Color, RGBColor(255, 0, 0));
}

TEST(HelpFile, PlaceholdersUntilAFileIsThereThenTriedAgainAtTheNextShowing) {
  THelpWindow w;
  EXPECT_EQ(TreeOf(w.help), "B:帮助1,B:帮助2(P:帮助22)");
  EXPECT_EQ(w.Shown(), G("系统帮助"));
  EXPECT_EQ(w.help.HelpFile, "Help.hlp");
  // No file, and a folder in its place, count as no help file.
  w.help.HelpFile = Utf8ToGbk(w.Path());
  w.help.FormShow(&w.help);
  fs::create_directory(w.Path());
  w.help.FormShow(&w.help);
  EXPECT_FALSE(w.help.FileOpen);
  w.DoubleClickNode("帮助22");
  EXPECT_EQ(w.Shown(), G("系统帮助"));
  EXPECT_EQ(w.help.History[0], "");
  fs::remove(w.Path());
  w.Open(ExampleFile());
  EXPECT_TRUE(w.help.FileOpen);
  EXPECT_EQ(TreeOf(w.help), "B:入门(P:新建标签,P:打开标签),P:打印");
}

TEST(HelpFile, OpenedOnceAndKeptOpen) {
  THelpWindow w;
  w.Open(ExampleFile());
  ASSERT_TRUE(w.help.HelpStream);
  // A later path or a rewritten file does not read the contents again; topics
  // still come from the open file.
  const fs::path other = w.dir.Path() / "other.hlp";
  WriteFile(other, HelpBytes({"PAPER=other"}));
  w.help.HelpFile = Utf8ToGbk(other.string());
  fs::remove(w.Path());
  w.help.FormShow(&w.help);
  EXPECT_EQ(IndexOf(w.help), "新建标签|打开标签|打印");
  w.help.FindTopic(G("打印"));
  EXPECT_EQ(w.help.CurrentText, G("按F6打印。") + "\n");
}

TEST(HelpFile, TopicLookUp) {
  struct Case {
    const char* Name;
    std::string File;
    std::string Topic;
    std::string Text;  // CurrentText afterwards; empty: not found
  };
  const std::string abc = HelpBytes({"PAPER=abc", "ENDBOOK", "@@CONTENT@@=abc", "line 1", "", "line 3",
                                     "@@ENDCONTENT@@", "@@CONTENT@@=second", "2", "@@ENDCONTENT@@"});
  const Case cases[] = {
      {"every line ends with LF, blank lines kept", abc, "abc", "line 1\n\nline 3\n"},
      {"second topic", abc, "second", "2\n"},
      {"names compare case-sensitively", abc, "ABC", ""},
      {"no partial match", abc, "ab", ""},
      {"the typed name is not trimmed", abc, " abc", ""},
      {"empty name", abc, "", ""},
      {"unknown topic", abc, "missing", ""},
      {"GBK names", ExampleFile(), G("打开标签"), G("按F3打开。") + "\n"},
      {"mark-up kept in the text", ExampleFile(), G("新建标签"),
       G("单击新建按钮。") + "\n\n" + G("#[CLRED]注意#[/CL]：先存盘。") + "\n"},
      {"missing end line: the rest of the file",
       HelpBytes({"@@CONTENT@@=t", "one", "@@CONTENT@@=u", "two"}), "t", "one\n@@CONTENT@@=u\ntwo\n"},
      {"last line without a line end", HelpBytes({"@@CONTENT@@=t"}) + "tail", "t", "tail\n"},
      {"@@ENDALL@@ ends a topic", HelpBytes({"@@CONTENT@@=t", "one", "@@ENDALL@@", "two"}), "t", "one\n"},
      {"nothing after @@ENDALL@@ is found", HelpBytes({"@@ENDALL@@", "@@CONTENT@@=t", "one"}), "t", ""},
      {"the end line must be exact", HelpBytes({"@@CONTENT@@=t", " @@ENDCONTENT@@", "x", "@@ENDCONTENT@@"}), "t",
       " @@ENDCONTENT@@\nx\n"},
      {"CR dropped, LF-only topics", std::string("@@CONTENT@@=t\nA\r\nB\n@@ENDCONTENT@@\n"), "t", "A\nB\n"},
      {"the first matching topic wins",
       HelpBytes({"@@CONTENT@@=t", "first", "@@ENDCONTENT@@", "@@CONTENT@@=t", "second", "@@ENDCONTENT@@"}), "t",
       "first\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    THelpWindow w;
    w.Open(c.File);
    w.help.CurrentText = "stale";
    w.help.FindTopic(c.Topic);
    EXPECT_EQ(w.help.CurrentText, c.Text);
    // Only a found topic enters the history.
    EXPECT_EQ(w.help.History[0], c.Text.empty() ? "" : c.Topic);
  }
}

TEST(HelpFile, TruncatedAndMalformedFilesAreReadWithoutHarm) {
  const std::string full = ExampleFile();
  const std::vector<std::string> topics = {G("新建标签"), G("打开标签"), G("打印"), "", "x"};
  THelpWindow w;
  // Every prefix of the example file, cut anywhere, also inside a double-byte character.
  for (size_t n = 0; n <= full.size(); ++n) {
    SCOPED_TRACE(n);
    w.help.HelpStream.reset();
    w.help.FileOpen = false;
    w.Open(full.substr(0, n));
    ASSERT_TRUE(w.help.FileOpen);
    for (const std::string& t : topics) {
      w.help.FindTopic(t);
      // A found topic's text is made of lines the file holds.
      const std::string& text = w.help.CurrentText;
      for (size_t a = 0, e; a < text.size(); a = e + 1) {
        e = text.find('\n', a);
        ASSERT_NE(e, std::string::npos);
        EXPECT_NE(full.find(text.substr(a, e - a)), std::string::npos);
      }
      w.help.Paper->ShowText(w.help.CurrentText);
    }
  }
  // Odd bytes: NULs, lone CRs, lead bytes before separators, no line ends at all.
  const std::string odd[] = {
      std::string("PA\0PER=a\0b\r\n", 12),
      "\r\r\r=\n==\n\x81=\x81\r\n\xFE",
      std::string(100000, 'A'),
      "@@CONTENT@@=" + std::string(5000, '\x81'),
      "SUBBOOK\nSUBBOOK\nSUBBOOK\nSUBBOOK\nSUBBOOK\nSUBBOOK\nSUBBOOK\nENDSUB\nENDSUB",
  };
  for (const std::string& bytes : odd) {
    w.help.HelpStream.reset();
    w.help.FileOpen = false;
    w.Open(bytes);
    w.help.FindTopic("a");
    w.help.FindTopic(std::string(5000, '\x81'));
    w.help.Paper->ShowText(w.help.CurrentText);
  }
  EXPECT_TRUE(w.ui.Messages.empty());
}

// A file of 10^5 topics is read in parts from the event loop, each of a
// bounded number of records; the views make the texts of the rows they show,
// not of the 10^5 entries, whatever is opened, scrolled and searched; a
// look-up while the file is still being read reads the rest at once.
TEST(HelpFile, ALargeFileIsReadInPartsAndItsEntriesMadeAsShown) {
  constexpr int kTopics = 100000;
  std::string file = "TITLE=Help\r\nBOOK=Topics\r\n";
  for (int i = 1; i <= kTopics; ++i) file += (i == 1 ? "SUBPAPER=T" : "PAPER=T") + std::to_string(i) + "\r\n";
  file += "ENDSUB\r\nPAPER=after\r\nENDBOOK\r\n";
  for (int i = 1; i <= kTopics; ++i)
    file += "@@CONTENT@@=T" + std::to_string(i) + "\r\ntopic " + std::to_string(i) + "\r\n@@ENDCONTENT@@\r\n";
  file += "@@CONTENT@@=after\r\nlast\r\n@@ENDALL@@\r\n";
  const size_t records = 3 + kTopics + 3 + 3 * kTopics + 3;  // the file's records to its end
  THelpWindow w;
  TFrmHelp& h = w.help;
  h.resize(544, 375);
  h.show();
  w.Open(file);
  ASSERT_TRUE(h.FileOpen);
  EXPECT_TRUE(h.Loading());
  EXPECT_EQ(h.LoadParts(), 1u);
  // Read on from the event loop, a part at a time, until the file is read.
  for (int turns = 0; h.Loading() && turns < 100000; ++turns) QCoreApplication::processEvents();
  ASSERT_FALSE(h.Loading());
  EXPECT_LE(h.MostRecordsInAPart(), TFrmHelp::kPartRecords);
  EXPECT_GE(h.LoadParts(), records / TFrmHelp::kPartRecords);
  // The contents as a reading at once gives them.
  EXPECT_EQ(h.IndexCount(), kTopics + 1);
  EXPECT_EQ(h.IndexEntry(kTopics - 1), "T100000");
  EXPECT_EQ(h.IndexEntry(kTopics), "after");
  const QAbstractItemModel* m = h.TreeView1->model();
  ASSERT_EQ(m->rowCount(), 2);
  EXPECT_EQ(m->rowCount(m->index(0, 0)), kTopics);
  EXPECT_EQ(TFrmHelp::NodeText(m->index(kTopics - 1, 0, m->index(0, 0))), "T100000");
  EXPECT_EQ(w.Shown(), "#[T1]#[CLRED]Help#[/T]#[/CL]\n");

  // Opened whole, scrolled to the end, the index shown and scrolled, a name
  // typed and looked up: texts for the rows shown, not for the entries.
  const auto end = [](QAbstractScrollArea* a) { a->verticalScrollBar()->setValue(a->verticalScrollBar()->maximum()); };
  h.TreeView1->expandAll();
  Pump();
  end(h.TreeView1);
  Pump();
  h.Page->setCurrentIndex(1);
  Pump();
  end(h.ListBox1);
  Pump();
  h.EdN->setText("T99999");
  Pump();
  EXPECT_EQ(h.IndexRow(), kTopics - 2);
  h.Bn1Click(h.Bn1);
  EXPECT_EQ(w.Shown(), "topic 99999\n");
  const int shownRows = h.ListBox1->viewport()->height() / std::max(1, h.ListBox1->sizeHintForRow(0)) + 1;
  EXPECT_LT(h.Contents->TextsMade(), static_cast<uint64_t>(40 * shownRows)) << shownRows;
  EXPECT_LT(h.Contents->TextsMade(), static_cast<uint64_t>(kTopics / 20));
  const QModelIndex lastPage = m->index(kTopics - 1, 0, m->index(0, 0));
  EXPECT_FALSE(h.TreeView1->visualRect(lastPage).isEmpty());  // scrolled into view

  // A look-up right after the showing reads the rest of the file first.
  THelpWindow early;
  early.Open(file);
  ASSERT_TRUE(early.help.Loading());
  early.help.FindTopic("after");
  EXPECT_FALSE(early.help.Loading());
  EXPECT_EQ(early.help.CurrentText, "last\n");
  EXPECT_EQ(early.help.IndexCount(), kTopics + 1);
}

// A file cut short while its bytes are being read into memory: the reading
// goes on from the file as it now is, and finds what it now holds.
TEST(HelpFile, AFileCutShortWhileItIsReadIsReadAsItIsNow) {
  const std::string head = HelpBytes({"PAPER=a", "PAPER=b", "ENDBOOK", "@@CONTENT@@=a", "text of a", "@@ENDCONTENT@@"});
  std::string file = head;
  while (file.size() < 3 * static_cast<size_t>(TFrmHelp::kPartBytes))
    file += "@@CONTENT@@=b\r\n" + std::string(1000, 'x') + "\r\n";
  THelpWindow w;
  w.Open(file);
  ASSERT_TRUE(w.help.Loading());
  fs::resize_file(w.Path(), head.size());
  for (int turns = 0; w.help.Loading() && turns < 1000; ++turns) QCoreApplication::processEvents();
  ASSERT_FALSE(w.help.Loading());
  EXPECT_EQ(IndexOf(w.help), "a|b");
  w.help.FindTopic("a");
  EXPECT_EQ(w.help.CurrentText, "text of a\n");
  w.help.FindTopic("b");  // its start record was cut off
  EXPECT_EQ(w.help.CurrentText, "");
  EXPECT_TRUE(w.ui.Messages.empty());
}

// ---------------------------------------------------------------- history and search

TEST(HelpHistory, BackAndForwardAsTheExampleGoes) {
  THelpWindow w;
  w.Open(ExampleFile());
  TFrmHelp& h = w.help;
  EXPECT_FALSE(h.SpeedButton2->isEnabled());
  EXPECT_FALSE(h.SpeedButton3->isEnabled());

  w.DoubleClickNode("新建标签");
  EXPECT_EQ(h.History[0], G("新建标签"));
  EXPECT_EQ(w.Shown(), h.CurrentText);
  EXPECT_FALSE(h.SpeedButton2->isEnabled());
  EXPECT_FALSE(h.SpeedButton3->isEnabled());

  w.DoubleClickNode("打印");
  EXPECT_EQ(w.Shown(), G("按F6打印。") + "\n");
  EXPECT_TRUE(h.SpeedButton2->isEnabled());
  EXPECT_FALSE(h.SpeedButton3->isEnabled());

  h.SpeedButton2->click();
  EXPECT_EQ(h.HistoryPos, 1);
  EXPECT_EQ(w.Shown(), G("单击新建按钮。") + "\n\n" + G("#[CLRED]注意#[/CL]：先存盘。") + "\n");
  EXPECT_TRUE(h.SpeedButton3->isEnabled());
  EXPECT_FALSE(h.SpeedButton2->isEnabled());
  EXPECT_EQ(h.History[0], G("打印"));  // navigating adds nothing

  h.SpeedButton3->click();
  EXPECT_EQ(h.HistoryPos, 0);
  EXPECT_EQ(w.Shown(), G("按F6打印。") + "\n");
  EXPECT_FALSE(h.SpeedButton3->isEnabled());

  // A topic opened after going back goes to entry 0; the newer ones stay behind.
  h.SpeedButton2->click();
  w.DoubleClickNode("打开标签");
  EXPECT_EQ(h.HistoryPos, 0);
  EXPECT_EQ(h.History[0], G("打开标签"));
  EXPECT_EQ(h.History[1], G("打印"));
  EXPECT_EQ(h.History[2], G("新建标签"));

  // A topic the file does not hold changes nothing.
  const auto history = h.History;
  const std::string shown = w.Shown();
  h.FindTopic(G("没有"));
  h.Bn1Click(h.Bn1);
  EXPECT_EQ(h.History, history);
  EXPECT_EQ(w.Shown(), shown);
  EXPECT_TRUE(h.SpeedButton2->isEnabled());

  // Double-clicking a book opens nothing.
  w.DoubleClickNode("入门");
  EXPECT_EQ(h.History, history);
  EXPECT_EQ(h.SelectedTopic(), "");
}

TEST(HelpHistory, TenEntries) {
  std::vector<std::string> names;
  for (int i = 0; i < 11; ++i) names.push_back("t" + std::to_string(i));
  std::string file;
  for (const std::string& n : names) file += "PAPER=" + n + "\r\n";
  file += "ENDBOOK\r\n";
  for (const std::string& n : names) file += "@@CONTENT@@=" + n + "\r\ntext " + n + "\r\n@@ENDCONTENT@@\r\n";
  THelpWindow w;
  w.Open(file);
  TFrmHelp& h = w.help;
  for (const std::string& n : names) {
    h.EdN->setText(ToQ(n));
    h.Bn1->click();
  }
  EXPECT_EQ(h.History[0], "t10");
  EXPECT_EQ(h.History[9], "t1");  // t0 is gone
  for (int i = 1; i <= 9; ++i) {
    ASSERT_TRUE(h.SpeedButton2->isEnabled()) << i;
    h.SpeedButton2->click();
    EXPECT_EQ(w.Shown(), "text t" + std::to_string(10 - i) + "\n");
  }
  EXPECT_EQ(h.HistoryPos, 9);
  EXPECT_FALSE(h.SpeedButton2->isEnabled());
  EXPECT_TRUE(h.SpeedButton3->isEnabled());
  // A topic shown twice in a row takes two entries.
  h.EdN->setText("t5");
  h.Bn1->click();
  h.Bn1->click();
  EXPECT_EQ(h.History[0], "t5");
  EXPECT_EQ(h.History[1], "t5");
  EXPECT_EQ(h.History[2], "t10");
}

TEST(HelpIndex, SearchFieldSelectsByPrefix) {
  THelpWindow w;
  w.Open(ExampleFile());
  TFrmHelp& h = w.help;
  struct Case {
    const char* Typed;
    int Row;  // selected entry afterwards
  };
  const Case cases[] = {
      {"打", 1},         // 打开标签, the first with that prefix in file order
      {"打印", 2},
      {"新", 0},
      {"  打印 ", 2},    // trimmed
      {"没有", 2},       // no match leaves the selection
      {"", 0},           // empty selects the first
      {"打开标签啊", 0},  // longer than every entry: no match
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    h.EdN->setText(ToQ(G(c.Typed)));
    EXPECT_EQ(h.IndexRow(), c.Row);
  }
  // Clicking an entry copies it into the field, which selects it.
  h.EdN->setText(ToQ(G("打")));
  h.SetIndexRow(2);
  h.ListBox1Click(h.ListBox1);
  EXPECT_EQ(FromQ(h.EdN->text()), G("打印"));
  EXPECT_EQ(h.IndexRow(), 2);
  // Leaving the field copies the selected entry back into it.
  h.EdN->setText(ToQ(G(" 打开")));
  h.EdNExit(h.EdN);
  EXPECT_EQ(FromQ(h.EdN->text()), G("打开标签"));
  // Enter in the field and the button show the typed topic.
  char key = 13;
  h.EdNKeyPress(h.EdN, key);
  EXPECT_EQ(w.Shown(), G("按F3打开。") + "\n");
  h.SetIndexRow(0);
  h.ListBox1DblClick(h.ListBox1);
  EXPECT_EQ(h.History[0], G("新建标签"));
}

// ---------------------------------------------------------------- the shipped help file

TEST(HelpFile, TheShippedHelpFile) {
  const std::string bytes = LoadFile((SourceDir() / "samples" / "help.hlp").string());
  // GBK throughout, CR LF line ends.
  EXPECT_EQ(Utf8ToGbk(GbkToUtf8(bytes)), bytes);
  EXPECT_EQ(GbkToUtf8(bytes).find("\xEF\xBF\xBD"), std::string::npos);
  for (size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1))
    ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << i;

  THelpWindow w;
  w.Open(bytes);
  ASSERT_GT(w.help.IndexCount(), 5);
  EXPECT_GT(w.help.TreeView1->model()->rowCount(), 1);
  EXPECT_NE(w.Shown().find("#[T1]#[CLRED]"), std::string::npos);
  // Every topic of the index has its text, and its mark-up holds only known tags:
  // nothing of a tag is drawn.
  for (int i = 0; i < w.help.IndexCount(); ++i) {
    const std::string topic = w.help.IndexEntry(i);
    SCOPED_TRACE(GbkToUtf8(topic));
    w.help.FindTopic(topic);
    ASSERT_FALSE(w.help.CurrentText.empty());
    TRender r(400);
    const std::string drawn = Joined(r.Paint(w.help.CurrentText));
    EXPECT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.find('#'), std::string::npos);
    EXPECT_EQ(drawn.find('['), std::string::npos);
  }
}

// ---------------------------------------------------------------- the window in the program

TEST(HelpWindow, CreatedAsTheFormDescribes) {
  THelpWindow w;
  TFrmHelp& h = w.help;
  EXPECT_EQ(FromQ(h.windowTitle()), G("Ostran帮助"));
  EXPECT_EQ(h.size(), QSize(544, 375));
  const std::tuple<QToolButton*, const char*, const char*> buttons[] = {
      {h.SpeedButton1, "隐藏", "隐藏目录窗口"}, {h.SpeedButton2, "后退", "向后显示"},
      {h.SpeedButton3, "前进", "向前显示"},     {h.SpeedButton5, "关闭", "关闭帮助"},
      {h.SpeedButton6, "显示", "显示目录窗口"},
  };
  for (const auto& [b, caption, hint] : buttons) {
    EXPECT_EQ(FromQ(b->text()), G(caption));
    EXPECT_EQ(FromQ(b->toolTip()), G(hint));
    EXPECT_EQ(b->size(), QSize(40, 40));
  }
  EXPECT_FALSE(h.SpeedButton6->isVisibleTo(&h));
  EXPECT_EQ(h.SpeedButton6->pos(), h.SpeedButton1->pos());
  EXPECT_EQ(FromQ(h.Page->tabText(0)), G("目录(&C)"));
  EXPECT_EQ(FromQ(h.Page->tabText(1)), G("索引(&N)"));
  EXPECT_EQ(FromQ(h.Bn1->text()), G("显示(&D)"));
  EXPECT_EQ(h.TreeView1->indentation(), 19);
  EXPECT_EQ(h.Paper->Widget()->pos(), QPoint(0, 0));
}

TEST(HelpWindow, ShownThroughTheMainWindowsHelpCommand) {
  TProgram p;
  fs::copy_file(SourceDir() / "samples" / "help.hlp", p.folder.Path() / "help.hlp");
  TForm1& f = p.Start();
  ASSERT_NE(FrmHelp, nullptr);
  EXPECT_EQ(FrmHelp->parentWidget(), &f);
  f.show();
  f.FormActivate(&f);
  EXPECT_EQ(FrmHelp->HelpFile, p.folder.Gbk() + "/help.hlp");
  ASSERT_TRUE(f.H2->isEnabled());
  f.H2->trigger();
  Pump();
  ASSERT_TRUE(FrmHelp->isVisible());
  EXPECT_TRUE(FrmHelp->FileOpen);
  EXPECT_GT(FrmHelp->IndexCount(), 5);

  // A double-click on a page of the tree shows its topic in the text area.
  FrmHelp->TreeView1->expandAll();
  Pump();
  const QModelIndex page = FindNode(*FrmHelp, "条码");
  ASSERT_TRUE(page.isValid());
  const QRect at = FrmHelp->TreeView1->visualRect(page);
  QTest::mouseClick(FrmHelp->TreeView1->viewport(), Qt::LeftButton, {}, at.center());
  QTest::mouseDClick(FrmHelp->TreeView1->viewport(), Qt::LeftButton, {}, at.center());
  EXPECT_EQ(FrmHelp->History[0], G("条码"));
  EXPECT_NE(FrmHelp->Paper->Caption.find(G("库德巴码")), std::string::npos);

  // The text area is as wide as the scroll box's client area and scrolls
  // through the whole topic.
  Pump();
  EXPECT_EQ(FrmHelp->Paper->Width(), FrmHelp->ScrollBox1->viewport()->width());
  EXPECT_EQ(FrmHelp->ScrollClient->height(), FrmHelp->Paper->Height());
  const QImage shot = FrmHelp->Paper->Widget()->grab().toImage();
  int dark = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixelColor(x, y).lightness() < 100) ++dark;
  EXPECT_GT(dark, 100);

  // Closing only hides the window; F1 shows it again with the same topic.
  FrmHelp->SpeedButton5->click();
  EXPECT_FALSE(FrmHelp->isVisible());
  QAction* f1 = f.findChild<QAction*>(QStringLiteral("FormHelp"));
  ASSERT_NE(f1, nullptr);
  EXPECT_EQ(f1->shortcut(), QKeySequence(Qt::Key_F1));
  f1->trigger();
  EXPECT_TRUE(FrmHelp->isVisible());
  EXPECT_EQ(FrmHelp->History[0], G("条码"));
  bool callHelp = true;
  EXPECT_TRUE(f.FormHelp(0, 1, callHelp));
  EXPECT_TRUE(callHelp);
  EXPECT_TRUE(p.ui.Messages.empty());
}

TEST(HelpWindow, HidingAndShowingTheContentsPane) {
  THelpWindow w;
  TFrmHelp& h = w.help;
  h.move(300, 100);
  h.show();
  Pump();
  const QRect before = h.geometry();
  const int pageWidth = h.Page->width();
  h.SpeedButton1->click();
  Pump();
  EXPECT_FALSE(h.Page->isVisible());
  EXPECT_EQ(h.geometry().width(), before.width() - pageWidth);
  EXPECT_EQ(h.geometry().left(), before.left() + pageWidth);
  EXPECT_FALSE(h.SpeedButton1->isVisible());
  EXPECT_TRUE(h.SpeedButton6->isVisible());
  h.SpeedButton6->click();
  Pump();
  EXPECT_TRUE(h.Page->isVisible());
  EXPECT_EQ(h.geometry().width(), before.width());
  EXPECT_EQ(h.geometry().left(), before.left());
  EXPECT_TRUE(h.SpeedButton1->isVisible());
  EXPECT_FALSE(h.SpeedButton6->isVisible());
  // The index sheet follows the pane's width.
  EXPECT_EQ(h.EdN->width(), h.Page->width() - 24);
  EXPECT_EQ(h.Bn1->x(), h.Page->width() - h.Bn1->width() - 16);
}

// A topic of 10^5 lines: the look-up lays out a screen's worth before the
// event loop has control again, each pass of the loop after it a part, and
// the text area grows with them to the whole topic, whose end shows its
// last line as that line shows alone.
TEST(HelpWindow, ALongTopicIsLaidOutAScreenAtOnceAndTheRestInPartsToItsLastLine) {
  constexpr int kLines = 100000;
  const std::string line = "Line 100000 of the long topic, with some words.";
  std::string file = "PAPER=long\r\nENDBOOK\r\n@@CONTENT@@=long\r\n";
  for (int i = 1; i <= kLines; ++i) file += "Line " + std::to_string(i) + " of the long topic, with some words.\r\n";
  const std::string last = "#[CLRED]The last line.";
  file += last + "\r\n@@ENDCONTENT@@\r\n@@ENDALL@@\r\n";
  THelpWindow w;
  TFrmHelp& h = w.help;
  w.Open(file);
  h.show();
  h.FinishLoading();
  Pump();
  TCustomHelp& paper = *h.Paper;
  TMetrics m;
  const int pitch = m.Height(10) + paper.LineSpacing;
  // The rows the window shows, and the band's margins: every text line
  // takes a row at least, so no more lines than rows are laid out, and
  // they are laid out, then drawn.
  const size_t screen = 2 * ((h.height() + 2 * TCustomControl::kBandMargin) / pitch + 2) * line.size();

  const size_t before = paper.CharsLaidOut();
  h.EdN->setText(QStringLiteral("long"));
  h.Bn1Click(h.Bn1);
  ASSERT_GT(h.CurrentText.size(), kLines * line.size() * 3 / 4);
  EXPECT_TRUE(paper.LayingOut());
  EXPECT_GT(paper.CharsLaidOut() - before, 0u);
  EXPECT_LE(paper.CharsLaidOut() - before, screen);

  // Each pass of the loop: a part, and the band shown again at the height grown.
  const int screenHeight = paper.Height();
  size_t passes = 0, most = 0;
  for (size_t at = paper.CharsLaidOut(); paper.LayingOut() && passes < h.CurrentText.size() / 1000; ++passes) {
    QCoreApplication::processEvents();
    most = std::max(most, paper.CharsLaidOut() - at);
    at = paper.CharsLaidOut();
  }
  ASSERT_FALSE(paper.LayingOut());
  EXPECT_GT(passes, kLines * line.size() / TCustomHelp::kPartChars / 2);
  EXPECT_LE(most, TCustomHelp::kPartChars + screen);
  EXPECT_GT(paper.Height(), screenHeight + kLines * pitch);
  EXPECT_EQ(h.ScrollClient->height(), paper.Height());
  // The image holds a band of the rows shown, not of the topic.
  EXPECT_LE(paper.WindowImage().Height(), h.height() + 2 * TCustomControl::kBandMargin);

  QScrollBar* bar = h.ScrollBox1->verticalScrollBar();
  bar->setValue(bar->maximum());
  Pump();
  TCustomHelp alone;
  alone.SetBounds(0, 0, paper.Width(), 100);
  alone.ShowText(last + "\n");
  ASSERT_FALSE(alone.LayingOut());
  // Where it ends, a paragraph below its last line as below the line alone.
  const int lastTop = paper.PenY - (alone.PenY - alone.TopMargin);
  const QImage shown = h.ScrollBox1->viewport()->grab(QRect(0, lastTop - bar->value(), paper.Width(), pitch)).toImage();
  const QImage expected = alone.Widget()->grab(QRect(0, alone.TopMargin, paper.Width(), pitch)).toImage();
  EXPECT_EQ(shown, expected);
  int red = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QColor c = shown.pixelColor(x, y);
      red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
    }
  EXPECT_GT(red, 20);
  EXPECT_GE(lastTop - bar->value(), 0);
  EXPECT_LE(lastTop - bar->value() + pitch, h.ScrollBox1->viewport()->height());
}
