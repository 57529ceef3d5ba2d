// The menu face controls: reading their face texts (exact keys, any case,
// "End"), colours, system values, the hover and the presses, and what they
// paint.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "common/namevalue.h"
#include "edithelpers.h"
#include "platform/base/qtext.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "platform/ui/plaintext.h"
#include "views/Face.h"

namespace quillo {
namespace {

using namespace testing_views;

// Name=Value lines (UTF-8 source) as a GBK stream.
std::string FaceText(std::initializer_list<const char*> lines) {
  // The last line gets its CR LF as well, so several runs can be put into one text and read one
  // after another from the same stream.
  std::string out;
  for (const char* l : lines) out += G(l) + "\r\n";
  return out;
}

// Collects what a control reports, in the order it comes. The handlers keep the address of this
// object, so it must stay where it is after Attach and must still exist whenever the control
// raises an event.
struct Events {
  std::vector<std::string> selects;  // "x,y,z,msg" (msg GBK)
  std::vector<int> mains, details;
  // A template because it needs just the three handler members by name; the label and the image
  // can both be attached without a common base.
  template <class Control>
  void Attach(Control& c) {
    c.OnSelect = [this](int x, int y, int z, const std::string& msg) {
      selects.push_back(std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "," + msg);
    };
    c.OnMainClick = [this](int key) { mains.push_back(key); };
    c.OnDetailClick = [this](int key) { details.push_back(key); };
  }
};

TEST(FaceLabel, ColoursByNameOrRgb) {
  // A colour number has red in the low byte, then green, then blue: "1,2,3" gives 3 * 65536 + 2 *
  // 256 + 1 = 0x030201. A missing part counts as 0, so "0,128" is 128 * 256 = 32768. Parts out of
  // range are cut to one byte: 300 becomes 44 and -1 becomes 255. A part with a letter, or a
  // fourth part, ends in 0 here. Names must be in capitals, so "navy" is 0 as well.
  struct Case {
    const char* text;
    TColor color;
  } cases[] = {
      {"RED", 255},         {"AQUA", 16776960},  {"BLUE", 16711680},   {"DKGRAY", 8421504},
      {"FUCHSIA", 16711935}, {"GRAY", 8421504},  {"GREEN", 32768},     {"LIME", 65280},
      {"LTGRAY", 12632256}, {"MAROON", 128},     {"NAVY", 8388608},    {"OLIVE", 32896},
      {"PURPLE", 8388736},  {"SILVER", 12632256}, {"TEAL", 8421376},   {"WHITE", 16777215},
      {"YELLOW", 65535},    {"navy", 0},   {"BLACK", 0},         {"255,0", 255},
      {"0,128", 32768},     {"1,2,3", 0x030201}, {"300,0,0", 44},      {" 255, 255, 0", 65535},
      {"12a,0,0", 0},       {"-1,0,0", 255},     {"0,0,255,9", 0},     {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TFaceLabel::GetColor(c.text), c.color) << c.text;
}

TEST(FaceLabel, ReadsItsKeysInAnyCaseUpToEnd) {
  TFaceLabel label;
  // "END=ignored" has to be passed over, because a bare End is what closes a run; WIDTH and ALIGN
  // behind it prove that reading went on. The unknown name must not stop the run either.
  TMemoryStream s(FaceText({"left=15", "Top=30", "CAPTION=进货单", "FontName=黑体", "FONTSIZE=14",
                            "FONTCOLOR=navy", "COLOR=255,255,0", "BOXCOLOR=RED", "KEY=101", "HINT=录入进货单",
                            "END=ignored", "WIDTH=120", "ALIGN=right", "Unknown=1", "End", "CAPTION=next"}));
  label.Read(&s);
  EXPECT_EQ(label.x(), 15);
  EXPECT_EQ(label.y(), 30);
  EXPECT_EQ(label.Caption(), G("进货单"));
  EXPECT_EQ(label.FontName(), G("黑体"));
  EXPECT_EQ(label.FontSize(), 14);
  // GetColor alone gives 0 for the lower-case "navy", so the case of the value has to be folded
  // before it is looked up. The caption read further down keeps its small letters.
  EXPECT_EQ(label.FontColor(), 8388608u);
  EXPECT_EQ(label.HoverColor, 65535u);
  EXPECT_EQ(label.BoxColor, 255u);
  EXPECT_EQ(label.Key, 101);
  EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(label.toolTip(), PlainToolTip(ToQ(G("录入进货单"))));  // the hint quoted as plain text
  EXPECT_TRUE(label.ShowHint);
  EXPECT_FALSE(label.AutoSize());
  EXPECT_EQ(label.width(), 120);
  // The mask drops the vertical flags, which share the same value.
  EXPECT_EQ(label.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_TRUE(label.Transparent());
  EXPECT_EQ(label.Tag, 0);
  // The next run follows in the same stream.
  TFaceLabel second;
  // Works only if the first Read consumed its End line and nothing more. This second run has no
  // End; the end of the stream closes it.
  second.Read(&s);
  EXPECT_EQ(second.Caption(), "next");
}

TEST(FaceLabel, SetNameValueKnowsItsKeys) {
  TFaceLabel label;
  // The result says whether the name is known. Names are compared exactly here, so "left" fails
  // although Read accepts it: folding the case of names is done before this call. END is no key of
  // the label, since it belongs to the reading loop.
  struct Case {
    const char* name;
    const char* value;
    bool known;
  } cases[] = {{"LEFT", "1", true},    {"CAPTION", "x", true}, {"SYS", "x", true},
               {"ALIGN", "LEFT", true}, {"BMPFILE", "a", false}, {"left", "1", false},
               {"END", "", false}};
  for (const Case& c : cases) EXPECT_EQ(label.SetNameValue(nullptr, c.name, c.value), c.known) << c.name;
  struct Align {
    const char* value;
    Qt::Alignment h;
  } aligns[] = {{"LEFT", Qt::AlignLeft}, {"right", Qt::AlignRight}, {"middle", Qt::AlignHCenter}};
  for (const Align& a : aligns) {
    // The joined string is a temporary, but it lives until the end of this full expression, and
    // FaceText has copied it by then.
    TMemoryStream s(FaceText({(std::string("ALIGN=") + a.value).c_str()}));
    label.Read(&s);
    EXPECT_EQ(label.alignment() & Qt::AlignHorizontal_Mask, a.h) << a.value;
  }
}

TEST(FaceLabel, WithoutKeyItNeverLightsUp) {
  TFaceLabel label;
  TMemoryStream s(FaceText({"CAPTION=报表", "COLOR=YELLOW", "End"}));
  label.Read(&s);
  Events ev;
  ev.Attach(label);
  // Without a KEY line neither the move nor the press is reported, and the colour given by COLOR
  // stays unused.
  MouseMoveTo(&label, 2, 2);
  MousePress(&label, 2, 2);
  EXPECT_TRUE(label.Transparent());
  EXPECT_TRUE(ev.selects.empty());
  EXPECT_TRUE(ev.mains.empty());
  EXPECT_TRUE(ev.details.empty());
}

TEST(FaceLabel, AKeyedLabelLightsUpUntilTheHostClearsIt) {
  QWidget parent;
  parent.resize(200, 100);
  // The parent widget owns the label and deletes it.
  auto* label = new TFaceLabel(&parent);
  TMemoryStream s(FaceText({"CAPTION=进货单", "COLOR=YELLOW", "KEY=7", "End"}));
  label->Read(&s);
  label->SelectX = 3;
  label->SelectY = 1;
  Events ev;
  ev.Attach(*label);
  MouseMoveTo(label, 1, 1);
  MouseMoveTo(label, 2, 1);
  EXPECT_FALSE(label->Transparent());
  EXPECT_EQ(label->BackColor(), 65535u);
  // A lit label still reports further moves, so two moves give two equal events and a host has to
  // put up with repeats. The first two numbers are the SelectX and SelectY set above, the third is
  // 0.
  EXPECT_EQ(ev.selects, (std::vector<std::string>(2, "3,1,0," + G("标签"))));
  // Painted yellow behind the text.
  const QImage lit = Grab(label);
  EXPECT_EQ(Px(lit, lit.width() - 1, lit.height() - 1), 65535u);
  label->ClearSelect();
  EXPECT_TRUE(label->Transparent());
}

TEST(FaceLabel, PressesReportTheKeyByMenuLevel) {
  // A label with SelectY 1 reports to OnMainClick, those with 0 and 2 to OnDetailClick. The mouse
  // button makes no difference.
  struct Case {
    int selectY;
    Qt::MouseButton button;
    std::vector<int> mains, details;
  } cases[] = {{1, Qt::LeftButton, {5}, {}},
               {1, Qt::RightButton, {5}, {}},
               {0, Qt::LeftButton, {}, {5}},
               {2, Qt::MiddleButton, {}, {5}}};
  for (const Case& c : cases) {
    TFaceLabel label;
    label.Key = 5;
    label.SelectY = c.selectY;
    Events ev;
    ev.Attach(label);
    MousePress(&label, 1, 1, c.button);
    EXPECT_EQ(ev.mains, c.mains);
    EXPECT_EQ(ev.details, c.details);
  }
}

TEST(FaceLabel, SystemValues) {
  TFaceLabel label;
  // SYS comes after CAPTION and replaces it at once, even while the text of the system value is
  // still empty.
  TMemoryStream s(FaceText({"CAPTION=x", "SYS=期间", "End"}));
  label.Read(&s);
  EXPECT_EQ(label.SysKind, 3);
  EXPECT_EQ(label.Caption(), "");  // the period's text, not yet given
  label.SetSysString(G("期间"), G("2024年3月"));
  EXPECT_EQ(label.Caption(), G("2024年3月"));
  // A text for another system value must not touch this label: the caption stays and slot 0
  // remains empty.
  label.SetSysString(G("单位"), G("某公司"));
  EXPECT_EQ(label.Caption(), G("2024年3月"));
  EXPECT_EQ(label.SysTexts[0], "");

  // The date text stays with the label: reading SYS=日期 again shows it.
  TFaceLabel date;
  TMemoryStream d1(FaceText({"SYS=日期", "End"}));
  date.Read(&d1);
  EXPECT_EQ(date.SysKind, 4);
  date.SetSysString(G("日期"), "2024-03-01");
  // The caption line is read first, then SYS puts the remembered date over it, so the label need
  // not be given its date again after the menu is reloaded.
  TMemoryStream d2(FaceText({"CAPTION=other", "SYS=日期", "End"}));
  date.Read(&d2);
  EXPECT_EQ(date.Caption(), "2024-03-01");
  // Any other value: no system value, the caption stays.
  TMemoryStream d3(FaceText({"CAPTION=plain", "SYS=部门", "End"}));
  date.Read(&d3);
  // The kind must fall back from 4 to 0. If it stayed at 4, the next date handed to SetSysString
  // would overwrite "plain".
  EXPECT_EQ(date.SysKind, 0);
  EXPECT_EQ(date.Caption(), "plain");
  date.SetSysString(G("日期"), "2025-01-01");
  EXPECT_EQ(date.Caption(), "plain");
}

// A folder with two pictures: in.bmp (red, 30 x 20) and in_on.bmp (blue, 30 x 20).
struct Pictures {
  // The folder and its files are deleted together with this object, so it has to outlive the
  // reading of the pictures.
  QTemporaryDir dir;
  std::string base;  // GBK
  Pictures() {
    base = FromQ(dir.path());
    TBitmap(30, 20, clRed).SaveToFile(dir.filePath("in.bmp").toStdString());
    TBitmap(30, 20, clBlue).SaveToFile(dir.filePath("in_on.bmp").toStdString());
    // The third picture, key.bmp, is green up to its corners with one yellow pixel at (5, 5),
    // which lets a test tell the key colour from the rest.
    TBitmap green(10, 10, clGreen);
    green.SetPixel(5, 5, clYellow);
    green.SaveToFile(dir.filePath("key.bmp").toStdString());
  }
};

TEST(FaceImage, ReadsTheExampleTextAfterALabel) {
  Pictures pics;
  TMemoryStream s(FaceText({"LEFT=40", "TOP=30", "CAPTION=进货单", "FONTNAME=黑体", "FONTSIZE=14",
                            "FONTCOLOR=NAVY", "COLOR=255,255,0", "KEY=101", "HINT=录入进货单", "End",
                            "LEFT=200", "TOP=30", "BMPFILE=in.bmp", "BKBMPFILE=in_on.bmp", "KEY=102", "End"}));
  TFaceLabel label;
  label.Read(&s);
  TFaceImage image;
  // Must be set before Read, which loads the pictures while it goes through the lines and looks
  // for them in this folder.
  image.BaseDir = pics.base;
  image.Read(&s);
  EXPECT_EQ(label.Key, 101);
  EXPECT_EQ(image.x(), 200);
  EXPECT_EQ(image.y(), 30);
  EXPECT_EQ(image.Key, 102);
  EXPECT_TRUE(image.HasHover);
  EXPECT_FALSE(image.HoverShown);
  // Tag tells the two kinds of control apart: 1 for an image, 0 for a label.
  EXPECT_EQ(image.Tag, 1);
  EXPECT_EQ(image.size(), QSize(30, 20));  // takes the picture's size
  const QImage shown = Grab(&image);
  EXPECT_EQ(Px(shown, 15, 10), clRed);
}

TEST(FaceImage, HoverPictureOncePerHover) {
  Pictures pics;
  TFaceImage image;
  image.BaseDir = pics.base;
  TMemoryStream s(FaceText({"BMPFILE=in.bmp", "BKBMPFILE=in_on.bmp", "KEY=9", "End"}));
  image.Read(&s);
  image.SelectX = 4;
  Events ev;
  ev.Attach(image);
  // The first move shows the hover picture and reports; the second finds HoverShown already set
  // and stays silent. ClearSelect resets the flag, so the move after it is the second event.
  MouseMoveTo(&image, 1, 1);
  MouseMoveTo(&image, 2, 2);
  EXPECT_EQ(ev.selects, std::vector<std::string>{"4,0,0," + G("位图")});
  EXPECT_TRUE(image.HoverShown);
  EXPECT_EQ(Px(Grab(&image), 15, 10), clBlue);
  image.ClearSelect();
  EXPECT_FALSE(image.HoverShown);
  EXPECT_EQ(Px(Grab(&image), 15, 10), clRed);
  MouseMoveTo(&image, 3, 3);
  EXPECT_EQ(ev.selects.size(), 2u);
  MousePress(&image, 3, 3);
  // SelectY was left alone and is 0, as the event text shows, so the press goes to the details.
  EXPECT_EQ(ev.details, std::vector<int>{9});

  // Without a hover picture: every move reports.
  TFaceImage plain;
  plain.BaseDir = pics.base;
  TMemoryStream p(FaceText({"BMPFILE=in.bmp", "KEY=3", "End"}));
  plain.Read(&p);
  Events pe;
  pe.Attach(plain);
  // With no hover picture there is no shown state to hold back repeats, so three moves give three
  // events.
  for (int i = 0; i < 3; ++i) MouseMoveTo(&plain, i, i);
  EXPECT_EQ(pe.selects.size(), 3u);
  plain.ClearSelect();
  EXPECT_EQ(Px(Grab(&plain), 15, 10), clRed);
}

// A template naming a FIFO, a folder or a device shows no picture and does
// not wait for a writer.
TEST(FaceImage, OnlyRegularFilesAreRead) {
  Pictures pics;
  // Opening a FIFO for reading waits until someone opens it for writing. A reader that does not
  // look at the file type first would hang this test instead of failing it.
  ASSERT_EQ(mkfifo(pics.dir.filePath("pipe.bmp").toLocal8Bit().constData(), 0600), 0);
  QDir(pics.dir.path()).mkdir("folder.bmp");
  for (const char* name : {"pipe.bmp", "folder.bmp", "/dev/zero"}) {
    SCOPED_TRACE(name);
    TFaceImage image;
    image.BaseDir = name[0] == '/' ? std::string() : pics.base;
    // With an empty BaseDir the path becomes "/" + "../dev/zero". The parent of the root is the
    // root itself, so this reaches /dev/zero.
    const std::string file = name[0] == '/' ? std::string("../") + (name + 1) : name;
    TMemoryStream s(FaceText({("BMPFILE=" + file).c_str(), ("BKBMPFILE=" + file).c_str(), "End"}));
    image.Read(&s);
    EXPECT_TRUE(image.Picture.Empty());
    EXPECT_FALSE(image.HasHover);
  }
  // The regular picture beside them still loads.
  TFaceImage image;
  image.BaseDir = pics.base;
  TMemoryStream s(FaceText({"BMPFILE=in.bmp", "End"}));
  image.Read(&s);
  EXPECT_EQ(image.size(), QSize(30, 20));
}

TEST(FaceImage, MissingFilesAndKeys) {
  Pictures pics;
  TFaceImage image;
  Events ev;
  ev.Attach(image);
  image.BaseDir = pics.base;
  TMemoryStream s(FaceText({"BMPFILE=none.bmp", "BKBMPFILE=none.bmp", "TRANSPARENT=false", "End"}));
  image.Read(&s);
  EXPECT_TRUE(image.Picture.Empty());
  EXPECT_TRUE(image.NormalPicture.Empty());
  EXPECT_FALSE(image.HasHover);
  EXPECT_FALSE(image.Transparent);
  MouseMoveTo(&image, 1, 1);
  MousePress(&image, 1, 1);
  EXPECT_TRUE(ev.selects.empty());
  EXPECT_TRUE(ev.details.empty());
  // With an empty folder the name is looked for at the root.
  TFaceImage root;
  EXPECT_EQ(root.PicturePath("in.bmp"), "/in.bmp");
  // Templates may write folders with a backslash; it is turned into a slash.
  EXPECT_EQ(image.PicturePath("sub\\in.bmp"), pics.dir.path().toStdString() + "/sub/in.bmp");

  struct Case {
    const char* name;
    bool known;
  } cases[] = {{"HINT", true},   {"CAPTION", false}, {"LEFT", true},        {"TOP", true},
               {"KEY", true},    {"BMPFILE", true},  {"TRANSPARENT", true}, {"FONTNAME", false}};
  // Known is about the name alone: "x" is no number for LEFT and no existing file for BMPFILE, yet
  // both return true. CAPTION and FONTNAME are keys of the label and refused here.
  for (const Case& c : cases) EXPECT_EQ(image.SetNameValue(nullptr, c.name, "x"), c.known) << c.name;
}

TEST(FaceImage, TransparentLeavesOutTheBottomLeftColour) {
  Pictures pics;
  QWidget parent;
  parent.resize(50, 50);
  parent.setAutoFillBackground(true);
  QPalette pal = parent.palette();
  pal.setColor(QPalette::Window, QColor(0, 0, 0));
  parent.setPalette(pal);
  auto* image = new TFaceImage(&parent);
  image->BaseDir = pics.base;
  TMemoryStream s(FaceText({"BMPFILE=key.bmp", "TRANSPARENT=True", "End"}));
  image->Read(&s);
  ASSERT_TRUE(image->Transparent);
  // The parent is grabbed, not the image, because a pixel left out can be recognised only by what
  // lies behind it. The parent is filled black for that.
  const QImage shot = Grab(&parent);
  EXPECT_EQ(Px(shot, 1, 1), clBlack);  // green, the key colour, left out
  EXPECT_EQ(Px(shot, 5, 5), clYellow);
}

}  // namespace
}  // namespace quillo
