// Clipboard exchange (the marker text, copy, paste, cut, the bitmap paste,
// through an in-memory clipboard and through the offscreen QClipboard) and
// the undo ring of ten snapshots.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <functional>
#include <vector>

#include "label/design/Bardesign.h"
#include "label/Bbitmap.h"
#include "platform/ui/clipboard.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"

namespace quillo {
namespace {

struct Clip : testing::Test {
  TMemoryClipboard board;
  TBarDesign d;
  int modified = 0;

  Clip() {
    d.ClipboardObject = &board;
    d.JudgeSize();
    d.ReSize();
    d.OnModified = [this](TBarDesign*) { ++modified; };
  }
  TBaseUnit* Add(int code, int x, int y) {
    EXPECT_TRUE(d.PlaceNewUnitB(code, x, y));
    return d.Units[d.UnitCount - 1];
  }
  static std::string Record(TBaseUnit* u) {
    TMemoryStream s;
    u->WriteUnit(&s);
    return s.Bytes();
  }
  // Everything the surface would save of its objects.
  std::string State() {
    TMemoryStream s;
    d.CopyToMemory(&s);
    return s.Bytes();
  }
};

// ---------------------------------------------------------------- clipboard text

TEST_F(Clip, CopyOneTextAndPasteIt) {
  TBaseUnit* u = Add(1, 20, 30);
  u->Caption = G("茶");
  u->Field = G("品名");
  u->Alias = "a";
  u->FontSize = 3;
  u->SelectState = 1;
  d.ClipCopy();
  EXPECT_EQ(board.AsText().rfind("Clip=JovDesign\r\nUnitName=", 0), 0u);
  EXPECT_EQ(board.AsText().substr(board.AsText().size() - 13), "UnitEnd=End\r\n");
  EXPECT_EQ(modified, 0);  // copying changes nothing

  d.ClipPaste();
  ASSERT_EQ(d.UnitCount, 2);
  TBaseUnit* p = d.Units[1];
  EXPECT_EQ(u->SelectState, 0);
  EXPECT_EQ(p->SelectState, 1);
  EXPECT_EQ(p->Left, 24);
  EXPECT_EQ(p->Top, 34);
  EXPECT_EQ(p->Right, u->Right + 4);
  EXPECT_EQ(p->Bottom, u->Bottom + 4);
  EXPECT_EQ(p->Field, "");
  EXPECT_EQ(p->Alias, "");
  EXPECT_EQ(p->FontSize, 3);
  EXPECT_EQ(p->Caption, G("茶"));
  // Same keys otherwise.
  p->SetBounds(u->Left, u->Top, u->Right, u->Bottom);
  p->Field = u->Field;
  p->Alias = u->Alias;
  EXPECT_EQ(Record(p), Record(u));
  EXPECT_EQ(modified, 1);
  EXPECT_TRUE(d.Modified);
  EXPECT_EQ(d.UndoPos, 1);
}

TEST_F(Clip, ThreeObjectsPasteAsAGroupInTableOrder) {
  TBaseUnit* a = Add(1, 10, 10);
  TBaseUnit* b = Add(4, 60, 10);
  TBaseUnit* c = Add(6, 110, 10);
  Add(1, 10, 100);  // not selected
  d.SetOrderFrontOne(0);  // z-order differs from the table: b c d a
  a->SelectState = b->SelectState = c->SelectState = 2;
  d.ClipCopy();
  d.ClipPaste();
  ASSERT_EQ(d.UnitCount, 7);
  const std::string kinds[3] = {G("标签"), G("形状"), G("直线")};
  for (int i = 0; i < 3; ++i) {
    TBaseUnit* p = d.Units[4 + i];
    EXPECT_EQ(p->UnitName, kinds[i]);
    EXPECT_EQ(p->SelectState, 2);
    EXPECT_EQ(d.ZOrder[4 + i], 4 + i);  // in front of all others, in table order
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.Units[i]->SelectState, 0);

  // The same text again lands on the same place.
  d.ClipPaste();
  ASSERT_EQ(d.UnitCount, 10);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Record(d.Units[7 + i]), Record(d.Units[4 + i]));
  EXPECT_EQ(d.Units[7]->Left, 14);
}

TEST_F(Clip, PasteCases) {
  struct Case {
    const char* Name;
    std::function<void()> Fill;
    int Added;
    bool Commits;
  };
  const std::string text = G("标签");
  const Case cases[] = {
      {"marker alone", [&] { board.SetAsText("Clip=JovDesign\r\n"); }, 0, true},
      {"foreign text", [&] { board.SetAsText("UnitName=" + text + "\r\nUnitEnd=End\r\n"); }, 0, false},
      {"marker in other case", [&] { board.SetAsText("clip=JovDesign\r\nUnitName=" + text + "\r\n"); }, 0, false},
      {"marker value differs", [&] { board.SetAsText("Clip=JovDesign2\r\nUnitName=" + text + "\r\n"); }, 0, false},
      {"empty clipboard", [&] { board.Clear(); }, 0, false},
      {"cut short", [&] { board.SetAsText("Clip=JovDesign\r\nUnitName=" + text + "\r\nCaption=x\r\nLef"); }, 1,
       true},
      {"End stops", [&] {
         board.SetAsText("Clip=JovDesign\r\nUnitName=" + text + "\r\nUnitEnd=End\r\nEnd=\r\nUnitName=" + text + "\r\n");
       }, 1, true},
      {"unknown kind", [&] { board.SetAsText(G("Clip=JovDesign\r\nUnitName=圆\r\nUnitEnd=End\r\n")); }, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    d.New();
    Add(1, 10, 10);
    d.ResetUndo();
    modified = 0;
    c.Fill();
    d.ClipPaste();
    EXPECT_EQ(d.UnitCount, 1 + c.Added);
    EXPECT_EQ(modified, c.Commits ? 1 : 0);
    EXPECT_EQ(d.Modified, c.Commits);
    EXPECT_EQ(d.CanUndo(), c.Added > 0) << "a paste that adds nothing stores no undo step";
    EXPECT_FALSE(d.Pasting);
  }
}

TEST_F(Clip, CopyWithNothingSelectedPutsTheMarkerAlone) {
  Add(1, 10, 10);
  board.SetAsText("something");
  d.ClipCopy();
  EXPECT_EQ(board.AsText(), "Clip=JovDesign\r\n");
  EXPECT_TRUE(d.ifClipPaste());
}

TEST_F(Clip, CutCopiesThenDeletesAndCommits) {
  TBaseUnit* a = Add(1, 10, 10);
  TBaseUnit* b = Add(1, 10, 60);
  d.ResetUndo();
  a->SelectState = 1;
  d.ClipCut();
  EXPECT_TRUE(a->Deleted);
  EXPECT_FALSE(b->Deleted);
  EXPECT_EQ(modified, 1);
  EXPECT_NE(board.AsText().find("UnitName="), std::string::npos);
  // A deleted object writes nothing: copying it again gives the marker alone.
  d.ClipCopy();
  EXPECT_EQ(board.AsText(), "Clip=JovDesign\r\n");
  // Undo brings it back.
  d.Undo();
  EXPECT_EQ(d.UnitCount, 2);
}

TEST_F(Clip, PictureTravelsAsHexLines) {
  auto* pic = dynamic_cast<TBBitmap*>(Add(3, 10, 10));
  ASSERT_NE(pic, nullptr);
  TBitmap image(9, 4, clWhite);
  for (int x = 0; x < 9; ++x) image.SetPixel(x, x % 4, RGBColor(0, 13, 10));
  pic->SetPicture(image);
  pic->SelectState = 1;
  d.ClipCopy();
  const std::string text = board.AsText();
  EXPECT_EQ(text.find('\0'), std::string::npos);
  const size_t data = text.find("DATA=");
  ASSERT_NE(data, std::string::npos);
  const size_t firstLine = text.find("\r\n", data) + 2;
  EXPECT_EQ(text.find("\r\n", firstLine) - firstLine, 82u);

  d.ClipPaste();
  ASSERT_EQ(d.UnitCount, 2);
  auto* copy = dynamic_cast<TBBitmap*>(d.Units[1]);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->PictureBytes(), pic->PictureBytes());
  EXPECT_EQ(copy->Picture().Pixel(5, 1), RGBColor(0, 13, 10));
}

TEST_F(Clip, BitmapPasteMakesAPictureObject) {
  TBitmap image(300, 20, clRed);
  board.SetBoth("Clip=JovDesign\r\n", image);  // the bitmap wins over the text
  Add(1, 10, 10)->SelectState = 1;
  d.ResetUndo();
  d.ClipPaste();
  ASSERT_EQ(d.UnitCount, 2);
  auto* pic = dynamic_cast<TBBitmap*>(d.Units[1]);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->Left, 80);
  EXPECT_EQ(pic->Top, 80);
  EXPECT_EQ(pic->Right, 160);
  EXPECT_EQ(pic->Bottom, 160);
  EXPECT_EQ(pic->SelectState, 1);
  EXPECT_EQ(d.Units[0]->SelectState, 0);
  EXPECT_EQ(d.ZOrder[1], 1);
  EXPECT_EQ(pic->Picture().Width(), 300);
  EXPECT_EQ(pic->Picture().Pixel(150, 10), clRed);
  EXPECT_EQ(modified, 1);
  // Its snapshot holds the picture: undo and redo bring it back whole.
  d.Undo();
  EXPECT_EQ(d.UnitCount, 1);
  d.Redo();
  ASSERT_EQ(d.UnitCount, 2);
  EXPECT_EQ(dynamic_cast<TBBitmap*>(d.Units[1])->Picture().Pixel(150, 10), clRed);
}

TEST_F(Clip, TheLimitHoldsForPastes) {
  for (int i = 0; i < TBarDesign::MaxUnits - 1; ++i) Add(1, 10, 10);
  TBaseUnit* last = Add(1, 10, 10);
  last->SelectState = 2;
  d.Units[0]->SelectState = 2;
  d.ClipCopy();
  d.ClipPaste();  // both records read and dropped
  EXPECT_EQ(d.UnitCount, TBarDesign::MaxUnits);
  board.SetBitmap(TBitmap(4, 4));
  modified = 0;
  d.ClipPaste();
  EXPECT_EQ(d.UnitCount, TBarDesign::MaxUnits);
  EXPECT_EQ(modified, 0);
}

// ---------------------------------------------------------------- the system clipboard

TEST(SystemClipboard, CopyAndPasteThroughQClipboard) {
  TBarDesign a, b;
  ASSERT_EQ(a.ClipboardObject, SystemClipboard());
  a.JudgeSize();
  b.JudgeSize();
  ASSERT_TRUE(a.PlaceNewUnitB(1, 15, 25));
  a.Units[0]->Caption = G("条码标签 😀");  // no GBK form: "?" after the round trip
  a.Units[0]->SelectState = 1;
  a.ClipCopy();
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("Clip=JovDesign\r\n"));
  EXPECT_TRUE(b.ifClipPaste());
  b.ClipPaste();
  ASSERT_EQ(b.UnitCount, 1);
  EXPECT_EQ(b.Units[0]->Caption, G("条码标签 ?"));
  EXPECT_EQ(b.Units[0]->Left, 19);

  // Text from another program is ignored.
  QGuiApplication::clipboard()->setText(QStringLiteral("hello"));
  EXPECT_FALSE(b.ifClipPaste());
  b.ClipPaste();
  EXPECT_EQ(b.UnitCount, 1);

  // An image from another program pastes as a picture.
  QImage image(12, 8, QImage::Format_RGB32);
  image.fill(QColor(0, 0, 255));
  QGuiApplication::clipboard()->setImage(image);
  EXPECT_TRUE(b.ifClipPaste());
  b.ClipPaste();
  ASSERT_EQ(b.UnitCount, 2);
  auto* pic = dynamic_cast<TBBitmap*>(b.Units[1]);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->Picture().Width(), 12);
  EXPECT_EQ(pic->Picture().Pixel(3, 3), RGBColor(0, 0, 255));

  // The seam: a scoped clipboard is what a new surface takes.
  TMemoryClipboard mem;
  TScopedClipboard scope(&mem);
  TBarDesign c;
  EXPECT_EQ(c.ClipboardObject, &mem);
  EXPECT_EQ(Clipboard(), &mem);
}

TEST(SystemClipboard, TextEndsAtTheFirstNul) {
  struct Case {
    const char* Name;
    TClipboard* Board;
  };
  TMemoryClipboard mem;
  const Case cases[] = {{"memory", &mem}, {"system", SystemClipboard()}};
  for (const Case& c : cases) {
    c.Board->SetAsText(std::string("ab\0cd", 5));
    EXPECT_EQ(c.Board->AsText(), "ab") << c.Name;
    EXPECT_TRUE(c.Board->HasText()) << c.Name;
    EXPECT_FALSE(c.Board->HasBitmap()) << c.Name;
    c.Board->SetBitmap(TBitmap(2, 2, clGreen));
    EXPECT_TRUE(c.Board->HasBitmap()) << c.Name;
    TBitmap out;
    ASSERT_TRUE(c.Board->GetBitmap(out)) << c.Name;
    EXPECT_EQ(out.Pixel(1, 1), clGreen) << c.Name;
    c.Board->Clear();
    EXPECT_FALSE(c.Board->HasText() || c.Board->HasBitmap()) << c.Name;
    EXPECT_FALSE(c.Board->GetBitmap(out)) << c.Name;
  }
}

// ---------------------------------------------------------------- undo

// Change i: a new text object with caption "c<i>".
void Change(TBarDesign& d, int i) {
  ASSERT_TRUE(d.PlaceNewUnitB(1, i, i));
  d.Units[d.UnitCount - 1]->Caption = "c" + std::to_string(i);
  d.MPrePaint();
}

TEST_F(Clip, AStepThatChangesNothingIsNotStored) {
  TBaseUnit* a = Add(1, 10, 10);
  Add(6, 40, 40);
  d.ResetUndo();
  const std::string atStart = State();
  struct Case {
    const char* Name;
    std::function<void()> Step;
  };
  const Case cases[] = {
      {"a commit with no change", [&] { d.MPrePaint(); }},
      {"selecting an object", [&] { a->SelectState = 1; d.MPrePaint(); }},
      {"moving it to where it is", [&] { a->SelectState = 1; d.SetLeft(a->Left); }},
      {"pasting the marker alone", [&] { board.SetAsText("Clip=JovDesign\r\n"); d.ClipPaste(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Step();
    EXPECT_FALSE(d.CanUndo());
    EXPECT_EQ(d.UndoPos, 0);
    EXPECT_EQ(State(), atStart);
  }
  // After a real change one undo is enough to go back, however many empty
  // steps came after it.
  Change(d, 1);
  d.MPrePaint();
  d.MPrePaint();
  EXPECT_EQ(d.UndoPos, 1);
  d.Undo();
  EXPECT_EQ(State(), atStart);
  EXPECT_FALSE(d.CanUndo());
  // Redo positions survive an empty step: nothing has changed since the undo.
  d.MPrePaint();
  EXPECT_TRUE(d.CanRedo());
}

TEST_F(Clip, TenChangesNineUndos) {
  std::vector<std::string> states{State()};
  for (int i = 1; i <= 10; ++i) {
    Change(d, i);
    states.push_back(State());
  }
  EXPECT_TRUE(d.CanUndo());
  EXPECT_FALSE(d.CanRedo());
  EXPECT_EQ(d.UndoPos, 9);
  for (int k = 9; k >= 1; --k) {
    d.Undo();
    EXPECT_EQ(State(), states[k]) << k;  // back to the state after change k
  }
  EXPECT_FALSE(d.CanUndo());
  EXPECT_EQ(d.UnitCount, 1);
  modified = 0;
  d.Undo();  // the oldest position is gone
  EXPECT_EQ(State(), states[1]);
  EXPECT_EQ(d.UndoPos, 0);
  EXPECT_EQ(modified, 0);
  // And all the way forward again.
  for (int k = 2; k <= 10; ++k) {
    EXPECT_TRUE(d.CanRedo());
    d.Redo();
    EXPECT_EQ(State(), states[k]) << k;
  }
  EXPECT_FALSE(d.CanRedo());
  d.Redo();
  EXPECT_EQ(State(), states[10]);
  EXPECT_EQ(modified, 0);  // undo and redo do not fire OnModified
}

TEST_F(Clip, RedoPositionsAreDroppedAndBuffersNeverShared) {
  // Three changes, two undos, eight further changes (the ring wraps), then
  // undo as far as possible: every step shows the state of its own change.
  std::vector<std::string> states{State()};
  for (int i = 1; i <= 3; ++i) {
    Change(d, i);
    states.push_back(State());
  }
  d.Undo();
  d.Undo();
  EXPECT_TRUE(d.CanRedo());
  std::vector<std::string> line{states[0], states[1]};  // positions now kept
  for (int i = 4; i <= 11; ++i) {
    Change(d, i);
    EXPECT_FALSE(d.CanRedo());
    line.push_back(State());
  }
  // 10 positions are kept at most: the last ten states of the line.
  const int kept = std::min<int>(line.size(), TBarDesign::UndoDepth);
  EXPECT_EQ(d.UndoPos, kept - 1);
  for (int p = 0; p < kept; ++p)
    for (int q = p + 1; q < kept; ++q) EXPECT_NE(d.UndoMap[p], d.UndoMap[q]) << p << " " << q;
  for (int k = static_cast<int>(line.size()) - 2; k >= static_cast<int>(line.size()) - kept; --k) {
    d.Undo();
    EXPECT_EQ(State(), line[k]) << k;
  }
  EXPECT_FALSE(d.CanUndo());
}

TEST_F(Clip, UndoRestoresObjectsExactly) {
  TBaseUnit* t = Add(1, 0, 0);
  t->SetBounds(-12, -7, 60, 20);
  t->FontSize = 3;
  t->Caption = G("负位置");
  t->Locked = true;
  Add(4, 100, 100)->SetBounds(90, 95, 140, 150);
  d.SetOrderFrontOne(0);
  d.ResetUndo();
  const std::string records[2] = {Record(d.UnitAtZ(0)), Record(d.UnitAtZ(1))};
  const std::string state = State();
  t->SelectState = 1;
  ASSERT_TRUE(d.SetLeft(30));
  const std::string moved = State();
  ASSERT_TRUE(d.SetFontSize("12"));
  d.Undo();
  EXPECT_EQ(State(), moved);
  EXPECT_EQ(d.Units[1]->FontSize, 3);
  EXPECT_EQ(d.Units[1]->Left, 30);
  d.Undo();
  EXPECT_EQ(State(), state);
  ASSERT_EQ(d.UnitCount, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Record(d.Units[i]), records[i]) << i;  // table order = former z-order
    EXPECT_EQ(d.Units[i]->SelectState, 0);
    EXPECT_FALSE(d.Units[i]->Locked);
  }
  EXPECT_EQ(d.Units[1]->Left, -12);
  EXPECT_EQ(d.Units[1]->Top, -7);
  EXPECT_EQ(d.Units[1]->FontSize, 3);
  EXPECT_TRUE(d.Modified);
  EXPECT_EQ(modified, 2);  // the two edits only
}

TEST_F(Clip, OpenSaveAndNewResetTheHistory) {
  const std::string path = std::string(testing::TempDir()) + "/undo.tag";
  struct Case {
    const char* Name;
    std::function<void()> Reset;
  };
  const Case cases[] = {
      {"save", [&] { d.SaveToFile(Utf8ToGbk(path)); }},
      {"open", [&] { d.OpenFile(Utf8ToGbk(path)); }},
      {"new", [&] { d.New(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Change(d, 1);
    Change(d, 2);
    c.Reset();
    EXPECT_FALSE(d.CanUndo());
    EXPECT_FALSE(d.CanRedo());
    const std::string atReset = State();
    Change(d, 3);
    d.Undo();
    EXPECT_EQ(State(), atReset);
    EXPECT_FALSE(d.CanUndo());
  }
}

// The owner refreshes its undo button from OnModified: the step must be
// stored by then, also for the first change after a reset of the history.
TEST_F(Clip, TheFirstChangeAfterAResetIsUndoableWhenTheOwnerIsTold) {
  const std::string path = std::string(testing::TempDir()) + "/first.tag";
  auto deleteFirst = [&] {
    // As the Delete key does it: the first object selected, then deleted.
    d.Units[0]->SelectState = 1;
    uint16_t key = vkDelete;
    d.KeyDown(key, 0);
    EXPECT_TRUE(d.Units[0]->Deleted);
  };
  struct Case {
    const char* Name;
    std::function<void()> Reset, Act;
  };
  const Case cases[] = {
      {"Delete after saving", [&] { d.SaveToFile(Utf8ToGbk(path)); }, deleteFirst},
      {"Delete after opening", [&] { d.OpenFile(Utf8ToGbk(path)); }, deleteFirst},
      {"placing on a new label", [&] { d.New(); }, [&] { d.PlaceNewUnit(2, 10, 10); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Change(d, 1);
    c.Reset();
    ASSERT_FALSE(d.CanUndo());
    const std::string atReset = State();
    bool undoShown = false;
    d.OnModified = [&](TBarDesign* s) { undoShown = s->CanUndo(); };
    c.Act();
    EXPECT_TRUE(undoShown);
    d.Undo();
    EXPECT_EQ(State(), atReset);  // what the change did is undone
    d.OnModified = [this](TBarDesign*) { ++modified; };
  }
}

TEST_F(Clip, UndoLeavesThePageBlock) {
  Change(d, 1);
  d.TagWidth = 70;
  d.JudgeSize();
  Change(d, 2);
  d.Undo();
  EXPECT_EQ(d.TagWidth, 70);
  EXPECT_EQ(d.UnitCount, 1);
  // Objects wholly off the label are not in snapshots.
  TBaseUnit* u = d.Units[0];
  u->SetBounds(-100, 5, -50, 40);
  d.MPrePaint();
  d.Undo();
  d.Redo();
  EXPECT_EQ(d.UnitCount, 0);
}

}  // namespace
}  // namespace quillo
