// The print command and its dialog on the real main window: the dialog's
// controls and modes, sheets with crop marks, colour-separated plates chosen
// in the dialog, a real PDF job, the resolution flowing between the dialog
// and Quillo.ini, the resolution dialog's bounds, the windows of start-up and
// the About box; cancelled dialogs print nothing.
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>

#include "app/About.h"
#include "app/Dpi.h"
#include "app/Help.h"
#include "app/Preview.h"
#include "app/Printdlg.h"
#include "formhelpers.h"
#include "label/Unitkinds.h"
#include "platform/print/printer.h"
#include "platform/draw/qtcanvas.h"

using namespace formtest;

namespace {

// Typed key by key so the combo box sees the same edits as from a user; an empty text sends no
// keys and leaves the box blank. A disabled line edit ignores key events, so print dialog tests
// that read the typed value back must switch to separation mode first.
void Type(QComboBox* box, const char* text) {
  box->lineEdit()->clear();
  QTest::keyClicks(box->lineEdit(), QString::fromUtf8(text));
}

std::string Text(QComboBox* box) { return FromQ(box->currentText()); }

// The sample label as the program opens it.
void OpenSample(TForm1& f, const char* name) {
  // The program's strings are GBK, so the UTF-8 path is converted first. FileName is set as well
  // as passed on, as the PDF test expects the offered file name to follow the label's name.
  f.FileName = Utf8ToGbk((SourceDir() / "samples" / name).string());
  f.OpenLabelFile(f.FileName);
}

// A label with one solid block of colour at (l, t, r, b) in screen pixels.
void BlockLabel(TBarDesign& d, TColor color, int l, int t, int r, int b) {
  // The sizes are in millimetres and must be settled by JudgeSize and ReSize before a unit is made
  // on the buffer canvas. At 96 dpi a 40 x 20 mm label is about 151 x 75 pixels, so a block ending
  // at x = 36 stays inside its left quarter.
  d.New();
  d.DeleteAllUnit();
  d.TagWidth = 40;
  d.TagHeight = 20;
  d.TagLeft = d.TagTop = 10;
  d.TagRows = d.TagCols = 1;
  d.JudgeSize();
  d.ReSize();
  // The new unit goes into the slot just past the last one; PlaceNewUnitBase then takes it in and
  // gives the index through which it is coloured below.
  d.Units.Put(d.UnitCount, CreateUnit(G("标签"), d.BufferCanvas(), l, t, r, b));
  TBaseUnit* u = d.Units[d.PlaceNewUnitBase()];
  // Without a caption the solid block is the unit's only ink, which the pixel counts and the list
  // of printed texts rely on.
  u->Caption.clear();
  u->BackgroundColor = color;
  u->BackgroundStyle = bgSolid;
  d.ClearSelect();
}

// Page objects of a PDF ("/Type /Page", not "/Type /Pages").
int PdfPageCount(const std::string& pdf) {
  // Each hit is judged by the character after it. A two-page file with one page tree node holds
  // the key three times, but the node's hit is followed by "s" and is skipped, which gives 2. The
  // search needs exactly this spacing and page objects that are not compressed.
  const std::string key = "/Type /Page";
  int n = 0;
  for (size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1)) {
    const size_t next = at + key.size();
    if (next >= pdf.size() || pdf[next] != 's') ++n;
  }
  return n;
}

// Device pixels of millimetres, truncated as printing truncates.
int Dev(double mm, int dpi) { return static_cast<int>(mm * dpi / 25.4); }

}  // namespace

// Checks a freshly made dialog that was never shown, so every value here comes from its
// construction and not from an earlier print.
TEST(PrintDialog, StartsInOrdinaryModeWithTheSeparationOptionsSet) {
  TFrmPrintDlg dlg;
  EXPECT_EQ(FromQ(dlg.windowTitle()), G("打印设置"));
  EXPECT_EQ(dlg.size(), QSize(329, 386));
  EXPECT_EQ(dlg.CSPages->MinValue(), 1);
  EXPECT_EQ(dlg.CSPages->MaxValue(), 100000);
  EXPECT_EQ(dlg.CSPages->Value(), 1);
  EXPECT_EQ(Text(dlg.CBDPI), "175dpi");
  std::vector<std::string> items;
  for (int i = 0; i < dlg.CBDPI->count(); ++i) items.push_back(FromQ(dlg.CBDPI->itemText(i)));
  EXPECT_EQ(items, (std::vector<std::string>{"96dpi", "110dpi", "150dpi", "175dpi", "200dpi", "250dpi", "300dpi"}));
  ASSERT_EQ(dlg.RG->Count(), 4);
  EXPECT_EQ(dlg.RG->ItemIndex(), 0);
  EXPECT_EQ(dlg.RG->Columns(), 4);
  struct Case {
    QCheckBox* Box;
    const char* Caption;
    bool Checked;
    bool Enabled;
  };
  const Case boxes[] = {
      {dlg.CBCut, "打印剪切基准线", false, true}, {dlg.CB, "分色打印", false, true},
      {dlg.CBC, "青", true, false},               {dlg.CBM, "品", true, false},
      {dlg.CBY, "黄", true, false},               {dlg.CBK, "黑", true, false},
      {dlg.CBFZ, "反转", false, false},           {dlg.CBJX, "镜像", false, false},
      {dlg.CBZX, "打印准星记号", true, false},    {dlg.CBJS, "打印彩色校色列", false, false},
  };
  for (const Case& c : boxes) {
    EXPECT_EQ(FromQ(c.Box->text()), G(c.Caption));
    EXPECT_EQ(c.Box->isChecked(), c.Checked) << c.Caption;
    EXPECT_EQ(c.Box->isEnabled(), c.Enabled) << c.Caption;
  }
  EXPECT_TRUE(dlg.CSPages->isEnabled());
  // The resolution, the plate choice and the preview button belong to separation mode and stay
  // disabled until CB is checked.
  for (QWidget* w : std::initializer_list<QWidget*>{dlg.CBDPI, dlg.RG, dlg.BnPvw}) EXPECT_FALSE(w->isEnabled());
  EXPECT_TRUE(dlg.Button2->isEnabled());
}

// The mode switch may change only what is enabled. A mark lost here would silently change which
// plates come out after a user toggles the mode.
TEST(PrintDialog, ModeSwitchEnablesTheSeparationOptionsAndKeepsEveryCheckMark) {
  TFrmPrintDlg dlg;
  QCheckBox* const boxes[] = {dlg.CBCut, dlg.CBC, dlg.CBM, dlg.CBY, dlg.CBK, dlg.CBFZ, dlg.CBJX, dlg.CBZX, dlg.CBJS};
  // Some unusual marks first: the switch must leave them alone.
  dlg.CBC->setChecked(false);
  dlg.CBJS->setChecked(true);
  dlg.CBCut->setChecked(true);
  std::vector<bool> before;
  for (QCheckBox* b : boxes) before.push_back(b->isChecked());
  // CBCut and the button Button2 are left out on purpose: they serve both modes and are checked
  // below to stay enabled in each.
  QWidget* const options[] = {dlg.CBC, dlg.CBM, dlg.CBY, dlg.CBK, dlg.CBJX, dlg.CBFZ,
                              dlg.CBJS, dlg.CBZX, dlg.CBDPI, dlg.RG, dlg.BnPvw};
  // CB starts unchecked, so the first click of each round turns separation on and the second turns
  // it off. The second round shows that going back and forth leaves nothing behind.
  for (int round = 0; round < 2; ++round) {
    for (bool on : {true, false}) {
      dlg.CB->click();
      EXPECT_EQ(dlg.CB->isChecked(), on);
      EXPECT_EQ(dlg.CSPages->isEnabled(), !on);
      for (QWidget* w : options) EXPECT_EQ(w->isEnabled(), on) << w->objectName().toStdString();
      EXPECT_TRUE(dlg.CBCut->isEnabled());
      EXPECT_TRUE(dlg.Button2->isEnabled());
    }
  }
  for (size_t i = 0; i < std::size(boxes); ++i)
    EXPECT_EQ(boxes[i]->isChecked(), before[i]) << boxes[i]->objectName().toStdString();
}

TEST(PrintDialog, OneEffectIconForTheNegativeAndMirrorPair) {
  TFrmPrintDlg dlg;
  dlg.CB->setChecked(true);
  struct Case {
    bool Negative, Mirror;
    int Shown;  // 1..4
  };
  // Each step changes one box only, and the last returns to the start. The icon's number is 1,
  // plus 1 for negative, plus 2 for mirror: negative and mirror together give 4, mirror alone
  // gives 3.
  const Case cases[] = {{false, false, 1}, {true, false, 2}, {true, true, 4}, {false, true, 3}, {false, false, 1}};
  QLabel* const icons[] = {dlg.Img1, dlg.Img2, dlg.Img3, dlg.Img4};
  for (const Case& c : cases) {
    dlg.CBFZ->setChecked(c.Negative);
    dlg.CBJX->setChecked(c.Mirror);
    for (int i = 0; i < 4; ++i) {
      // The dialog is never shown, so isVisible would be false for all four icons; isVisibleTo
      // tells whether an icon would appear once its dialog does.
      EXPECT_EQ(icons[i]->isVisibleTo(&dlg), i + 1 == c.Shown) << c.Negative << c.Mirror << " Img" << i + 1;
      EXPECT_EQ(icons[i]->pos(), dlg.Img1->pos());  // one place for all
    }
  }
  // The icons differ as their effects do: negative pages are dark, mirrored Es differ.
  auto dark = [](QLabel* l) {
    // Counts the pixels that are both dark and not fully transparent. The alpha test is needed
    // because a transparent pixel usually reads as black and would count as ink.
    const QImage img = l->pixmap().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) < 128 && qAlpha(img.pixel(x, y)) > 0;
    return n;
  };
  EXPECT_GT(dark(dlg.Img2), 2 * dark(dlg.Img1));
  // The two pictures must differ first: a symmetric picture would pass the mirror check on the
  // next line even if the third icon were just a copy of the first.
  EXPECT_NE(dlg.Img1->pixmap().toImage(), dlg.Img3->pixmap().toImage());
  EXPECT_EQ(dlg.Img1->pixmap().toImage().mirrored(true, false), dlg.Img3->pixmap().toImage());
}

TEST(PrintDialog, ResolutionTextReadByItsLeadingNumber) {
  TFrmPrintDlg dlg;
  dlg.CB->click();  // the resolution is typed in separation mode
  dlg.SetDpi(175);
  EXPECT_EQ(Text(dlg.CBDPI), "175dpi");
  dlg.SetDpi(0);
  EXPECT_EQ(Text(dlg.CBDPI), "0dpi");
  // Leading blanks and a sign are accepted, reading stops at the first character that is not a
  // digit, and a text without a leading number gives 0. Nothing is bounded here: -5 and 5000 come
  // back as typed, unlike in the picture export's resolution dialog.
  const std::pair<const char*, int> cases[] = {
      {"175dpi", 175}, {"600", 600}, {"  300 dpi", 300}, {"+250dpi", 250}, {"-5dpi", -5},
      {"dpi", 0},      {"", 0},      {"abc300", 0},      {"5000dpi", 5000},
  };
  for (const auto& [text, dpi] : cases) {
    Type(dlg.CBDPI, text);
    EXPECT_EQ(dlg.GetDpi(), dpi) << text;
  }
}

TEST(PrintDialog, SeparationPreviewPageIsThePrintersPageAtScreenResolution) {
  struct Case {
    int Dpi, Width, Height;
    int PreviewWidth, PreviewHeight;
  };
  // The extent is scaled by 96 / dpi and rounded up, so no device pixel falls off the page: 4800
  // at 600 dpi gives exactly 768, 4801 gives 768.16 and so 769, and 2480 at 300 dpi gives 793.6
  // and so 794. At 96 dpi the size stays as it is.
  const Case cases[] = {
      {600, 4800, 6600, 768, 1056}, {600, 4801, 6600, 769, 1056}, {300, 2480, 3508, 794, 1123},
      {96, 794, 1123, 794, 1123},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TFrmPrintDlg::PreviewExtent(c.Width, c.Dpi), c.PreviewWidth);
    EXPECT_EQ(TFrmPrintDlg::PreviewExtent(c.Height, c.Dpi), c.PreviewHeight);
  }
}

TEST(ResolutionDialog, GivesTheLeadingNumberWithinTenTo3000) {
  TFrmDpi dlg;
  EXPECT_EQ(FromQ(dlg.windowTitle()), G("位图解析度设置"));
  EXPECT_EQ(dlg.size(), QSize(433, 109));
  EXPECT_EQ(Text(dlg.CB), "300dpi");
  EXPECT_EQ(dlg.GetDpi(), 300);
  ASSERT_EQ(dlg.CB->count(), 10);
  dlg.CB->setCurrentIndex(9);
  EXPECT_EQ(Text(dlg.CB), "720dpi");
  EXPECT_EQ(dlg.GetDpi(), 720);
  // The leading number is read first and then bounded, so a text without a number counts as 0 and
  // ends at the lower bound of 10, as -40 does.
  const std::pair<const char*, int> cases[] = {
      {"5dpi", 10}, {"5000dpi", 3000}, {"", 10}, {"abc", 10}, {"10dpi", 10}, {"3000", 3000}, {" 96dpi", 96},
      {"-40dpi", 10},
  };
  for (const auto& [text, dpi] : cases) {
    Type(dlg.CB, text);
    EXPECT_EQ(dlg.GetDpi(), dpi) << text;
  }
}

TEST(PrintCommand, SheetsWithTheDialogsPageCountAndCropMarks) {
  TMainWindow w;
  OpenSample(w.f, "workcard.tag");  // 2 across, 5 down
  TBarDesign& d = w.d();
  TModals modals;
  TRecordingPrinter printer;  // 600 dpi
  TPrinterOverride use(printer);
  for (const bool cut : {true, false}) {
    SCOPED_TRACE(cut);
    modals.On(FrmPrintDlg, [&](QDialog&) {
      FrmPrintDlg->CSPages->SetValue(3);
      FrmPrintDlg->CBCut->setChecked(cut);
      FrmPrintDlg->Button1->click();
    });
    w.f.TBPrint->click();
    // Three pages in the second round too, not six: the recording holds the pages of the latest
    // job only.
    ASSERT_EQ(printer.Pages.size(), 3u);
    // Crop marks: 8 mm lines outside the block of labels, one pair per
    // column edge and per row edge.
    const int left = Dev(d.TagLeft, 600), top = Dev(d.TagTop, 600);
    // The index one past the last column or row gives the far edge of the last label, so the block
    // of labels runs from the first label's corner to this point.
    const int right = Dev(d.TagLeftAt(d.TagCols), 600), bottom = Dev(d.TagTopAt(d.TagRows), 600);
    for (const auto& page : printer.Pages) {
      int outside = 0, texts = 0;
      for (const TRecordingTarget::Op& op : page) {
        texts += op.Kind == "TextOut";
        if (op.Kind != "Line") continue;
        // A line may be recorded in either direction, so its ends are sorted before they are
        // compared with the block.
        const int x1 = std::min(op.Rect.Left, op.Rect.Right), x2 = std::max(op.Rect.Left, op.Rect.Right);
        const int y1 = std::min(op.Rect.Top, op.Rect.Bottom), y2 = std::max(op.Rect.Top, op.Rect.Bottom);
        // The two-pixel margin allows for rounding, so that a line lying on the block's own edge
        // is not taken for a crop mark.
        if (x1 < left - 2 || y1 < top - 2 || x2 > right + 2 || y2 > bottom + 2) {
          ++outside;
          EXPECT_NEAR(std::max(x2 - x1, y2 - y1), Dev(8, 600), 2);
        }
      }
      // Each column edge has a mark above and below, each row edge one on the left and right. With
      // 2 columns and 5 rows that makes 2 * 3 + 2 * 6 = 18 marks.
      EXPECT_EQ(outside, cut ? 2 * (d.TagCols + 1) + 2 * (d.TagRows + 1) : 0);
      EXPECT_GT(texts, 0);  // the labels themselves
    }
  }
  EXPECT_EQ(printer.JobsFinished, 2);
}

// The work card's 5 x 2 sheet fits A4 upright; across, rows 4 and 5 would be
// cut or lost: the user is told before anything prints.
TEST(PrintCommand, ASheetPastThePageIsToldBeforePrinting) {
  TMainWindow w;
  OpenSample(w.f, "workcard.tag");
  TModals modals;
  TRecordingPrinter printer;  // A4 at 600 dpi
  TPrinterOverride use(printer);
  // Registered once for all four cases; it confirms ordinary printing of a single sheet, so the
  // outcomes differ only by the orientation and by the answer to the warning.
  modals.On(FrmPrintDlg, [&](QDialog&) {
    FrmPrintDlg->CSPages->SetValue(1);
    FrmPrintDlg->CB->setChecked(false);
    FrmPrintDlg->Button1->click();
  });
  struct Case {
    const char* why;
    TPrinterOrientation orientation;
    int answer;  // to the warning; 0: none expected
    bool printed, pageSetUp;
  } cases[] = {
      {"upright it fits: no question", TPrinterOrientation::poPortrait, 0, true, false},
      {"across, printed anyway", TPrinterOrientation::poLandscape, mrYes, true, false},
      {"across, back to the page set-up", TPrinterOrientation::poLandscape, mrNo, false, true},
      {"across, not printed", TPrinterOrientation::poLandscape, mrCancel, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    printer.SetOrientation(c.orientation);
    w.program.ui.Messages.clear();
    if (c.answer != 0) w.program.ui.Answers.push_back(c.answer);  // answered in order
    // Both counters run on through the cases, so each case is judged by the difference from these
    // starting values.
    const int jobs = printer.JobsFinished, pageDialogs = modals.Count(FrmPageDlg);
    w.f.TBPrint->click();
    if (c.answer == 0) {
      EXPECT_TRUE(w.program.ui.Messages.empty());
    } else {
      ASSERT_EQ(w.program.ui.Messages.size(), 1u);
      const std::string text = w.program.ui.Messages[0].Text;
      // The warning must name the rows that do not fit, here 4 to 5. The search is done in GBK, as
      // the message is; UTF-8 is used only to make a failure readable.
      EXPECT_NE(text.find(G("第4至5行")), std::string::npos) << GbkToUtf8(text);
      EXPECT_EQ(w.program.ui.Messages[0].Buttons, TMsgButtons::YesNoCancel);
    }
    EXPECT_EQ(printer.JobsFinished - jobs, c.printed ? 1 : 0);
    EXPECT_EQ(modals.Count(FrmPageDlg) - pageDialogs, c.pageSetUp ? 1 : 0);
  }
}

TEST(PrintCommand, ColourPlatesChosenInTheDialog) {
  TMainWindow w;
  // A cyan block in the left quarter of the label: ink on the cyan plate only.
  BlockLabel(w.d(), RGBColor(0, 255, 255), 4, 4, 36, 60);
  TModals modals;
  constexpr int kDpi = 150;
  // At 150 dpi these pixels are an A4 page: 210 mm gives 1240 and 297 mm gives 1754. The pages are
  // kept as bitmaps, so ink can be counted.
  TBitmapPrinter printer(kDpi, 1240, 1754);
  TPrinterOverride use(printer);
  struct Case {
    bool C, M, Y, K, Negative, Mirror;
    std::vector<bool> Inked;  // per page: the block shows as ink
  };
  // Only the checked plates are printed, in the order C, M, Y, K, one page each. With cyan and
  // yellow checked there are two pages, the first with the block and the second empty.
  const Case cases[] = {
      {true, false, true, false, false, false, {true, false}},
      {true, true, true, true, false, false, {true, false, false, false}},
      {false, false, false, true, false, false, {false}},
      {true, false, false, false, true, false, {true}},
      {true, false, false, false, false, true, {true}},
  };
  // The label's place on the plate: 10 mm from the corner, 40 x 20 mm.
  const int L = Dev(10, kDpi), T = Dev(10, kDpi), W = Dev(40, kDpi), H = Dev(20, kDpi);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.C << c.M << c.Y << c.K << " neg " << c.Negative << " mirror " << c.Mirror);
    modals.On(FrmPrintDlg, [&](QDialog&) {
      TFrmPrintDlg& p = *FrmPrintDlg;
      if (!p.CB->isChecked()) p.CB->click();
      p.CBC->setChecked(c.C);
      p.CBM->setChecked(c.M);
      p.CBY->setChecked(c.Y);
      p.CBK->setChecked(c.K);
      p.CBFZ->setChecked(c.Negative);
      p.CBJX->setChecked(c.Mirror);
      // The registration marks and the colour bar are switched off so that the ink counted below
      // is the label's own.
      p.CBZX->setChecked(false);
      p.CBJS->setChecked(false);
      // Deliberately unlike the printer's 150 dpi: the label's place is still measured at the
      // printer's resolution, while the typed 200 ends up in PrintDpi, as checked at the end.
      Type(p.CBDPI, "200dpi");
      p.Button1->click();
    });
    w.f.TBPrint->click();
    ASSERT_EQ(printer.Pages.size(), c.Inked.size());
    for (size_t i = 0; i < c.Inked.size(); ++i) {
      const QImage& page = ImageOf(printer.Pages[i]);
      // Dark pixels in the left and the right half of the label's place.
      int leftInk = 0, rightInk = 0, all = 0;
      for (int y = T + 2; y < T + H - 2; ++y)
        for (int x = L + 2; x < L + W - 2; ++x) {
          // A plate shows its ink as dark, not in the ink's own colour: plain cyan has a grey
          // value of 167 and would not pass this test.
          const bool ink = qGray(page.pixel(x, y)) < 128;
          (x < L + W / 2 ? leftInk : rightInk) += ink;
          ++all;
        }
      // In a negative the block is the part left blank. It covers about a third of the left half,
      // so that half must stay clearly below full ink, while the right half may miss only a few
      // pixels.
      if (c.Negative) {
        // Everything but the block is full ink.
        EXPECT_GT(rightInk, all / 2 - 10);
        EXPECT_LT(leftInk, all / 2 * 9 / 10);
      } else if (!c.Inked[i]) {
        EXPECT_EQ(leftInk + rightInk, 0) << "page " << i;
      } else {
        // The block covers some 50 x 87 pixels at 150 dpi, so 100 is a low bar that only proves it
        // is there. Mirroring moves it to the right half of the label's own place, and the other
        // half must then be empty.
        EXPECT_GT(c.Mirror ? rightInk : leftInk, 100) << "page " << i;
        EXPECT_EQ(c.Mirror ? leftInk : rightInk, 0) << "page " << i;
      }
    }
  }
  EXPECT_EQ(w.f.PrintDpi, 200);
}

TEST(PrintCommand, PlateResolutionIsTheTextsLeadingNumber) {
  TMainWindow w;
  BlockLabel(w.d(), clBlack, 4, 4, 36, 60);
  TModals modals;
  TRecordingPrinter printer;
  TPrinterOverride use(printer);
  struct Case {
    const char* Typed;
    int Stored;        // PrintDpi afterwards
    const char* Mark;  // the resolution printed beside the plate
  };
  // PrintDpi keeps the number as typed, while the resolution used for the plate is bounded from 70
  // to 2000. So "abc" stores 0 but prints 70dpi, and 5000 is stored in full but prints 2000dpi.
  const Case cases[] = {{"300dpi", 300, "300dpi"}, {" 250 dots", 250, "250dpi"}, {"abc", 0, "70dpi"},
                        {"5000dpi", 5000, "2000dpi"}};
  for (const Case& c : cases) {
    modals.On(FrmPrintDlg, [&](QDialog&) {
      TFrmPrintDlg& p = *FrmPrintDlg;
      if (!p.CB->isChecked()) p.CB->click();
      p.CBC->setChecked(false);
      p.CBM->setChecked(false);
      p.CBY->setChecked(false);
      p.CBK->setChecked(true);
      p.CBZX->setChecked(true);
      Type(p.CBDPI, c.Typed);
      p.Button1->click();
    });
    w.f.TBPrint->click();
    EXPECT_EQ(w.f.PrintDpi, c.Stored) << c.Typed;
    ASSERT_EQ(printer.Pages.size(), 1u);
    std::vector<std::string> texts;
    for (const auto& op : printer.Pages[0])
      if (op.Kind == "TextOut" && !op.Text.empty()) texts.push_back(op.Text);
    // The whole list is compared: the block has no caption, so the resolution and then the plate's
    // name are the only texts on the page.
    EXPECT_EQ(texts, (std::vector<std::string>{c.Mark, G("黑K")})) << c.Typed;
  }
}

TEST(PrintCommand, WithoutAPrinterThePdfFileIsAskedForAndTold) {
  TMainWindow w;
  OpenSample(w.f, "businesscard.tag");
  TModals modals;
  // No printer behind the printer object: it writes a PDF file.
  TQtPrinter printer;
  // The fallback name is a decoy: were the job to run without a file being chosen, this file would
  // appear, and the checks below would catch it.
  const std::string fallback = (w.program.folder.Path() / "fallback.pdf").string();
  printer.SetOutputFileName(fallback);
  printer.SetResolution(300);
  TPrinterOverride use(printer);
  const fs::path out = w.program.folder.Path() / "out";
  fs::create_directories(out);
  std::vector<TFileDialog> shown;
  // One answer for each print command in this test, in order: a path without an extension, then
  // two cancels. A further print command needs an answer added here, as the hook indexes this list
  // by the number of dialogs shown.
  std::vector<std::string> answers = {Utf8ToGbk((out / "labels").string()), "", ""};
  UiHooks().FileDialog = [&](TFileDialog& d) {
    shown.push_back(d);
    const std::string a = answers[shown.size() - 1];
    if (a.empty()) return false;
    d.FileName = a;
    return true;
  };
  // The handler below captures this by reference, so setting it to true later turns the third
  // print into a separation without registering the handler anew.
  bool separate = false;
  modals.On(FrmPrintDlg, [&](QDialog&) {
    FrmPrintDlg->CB->setChecked(separate);
    FrmPrintDlg->CSPages->SetValue(2);
    FrmPrintDlg->CBCut->setChecked(true);
    FrmPrintDlg->Button1->click();
  });
  w.program.ui.Messages.clear();
  w.f.NPrint->trigger();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Title, G("打印到文件 (PDF)"));
  EXPECT_TRUE(shown[0].OverwritePrompt);  // an existing file is replaced only when confirmed
  EXPECT_EQ(shown[0].DefaultExt, "pdf");
  EXPECT_EQ(shown[0].FileName, "businesscard.pdf");  // the label's name offered
  const fs::path written = out / "labels.pdf";       // the extension added
  const std::string pdf = LoadFile(written.string());
  ASSERT_GE(pdf.size(), 5u);
  EXPECT_EQ(pdf.substr(0, 4), "%PDF");
  EXPECT_EQ(PdfPageCount(pdf), 2);
  EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
  EXPECT_FALSE(fs::exists(fallback));  // nothing written where the user was not asked
  ASSERT_EQ(w.program.ui.Messages.size(), 1u);
  EXPECT_EQ(w.program.ui.Messages[0].Caption, G("提示"));
  EXPECT_EQ(w.program.ui.Messages[0].Text, G("已打印到文件：") + Utf8ToGbk(written.string()));

  // Cancelled: no output, nothing told; the last folder is offered again.
  w.program.ui.Messages.clear();
  // The cancelled job must leave the finished file alone; an unchanged write time shows that it
  // was not even rewritten with the same content.
  const auto before = fs::last_write_time(written);
  w.f.NPrint->trigger();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].InitialDir, Utf8ToGbk(out.string()));
  EXPECT_TRUE(w.program.ui.Messages.empty());
  EXPECT_EQ(fs::last_write_time(written), before);
  EXPECT_FALSE(fs::exists(fallback));

  // Colour separation asks the same way.
  separate = true;
  w.f.NPrint->trigger();
  EXPECT_EQ(shown.size(), 3u);
  EXPECT_TRUE(w.program.ui.Messages.empty());
}

TEST(PrintCommand, APrinterThatPrintsIsNotAskedForAFile) {
  TMainWindow w;
  OpenSample(w.f, "businesscard.tag");
  TModals modals;
  TRecordingPrinter printer;
  TPrinterOverride use(printer);
  int dialogs = 0;
  // Counts the call and then answers as cancelled, so an unwanted file dialog would show both in
  // the count and as a missing job.
  UiHooks().FileDialog = [&](TFileDialog&) { return ++dialogs, false; };
  modals.On(FrmPrintDlg, [&](QDialog&) { FrmPrintDlg->Button1->click(); });
  w.program.ui.Messages.clear();
  w.f.NPrint->trigger();
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(printer.JobsFinished, 1);
  EXPECT_TRUE(w.program.ui.Messages.empty());
}

TEST(PrintCommand, CancelledDialogPrintsNothingAndKeepsTheResolution) {
  TMainWindow w;
  OpenSample(w.f, "workcard.tag");
  TModals modals;
  TRecordingPrinter printer;
  TPrinterOverride use(printer);
  modals.On(FrmPrintDlg, [&](QDialog&) {
    Type(FrmPrintDlg->CBDPI, "600dpi");
    FrmPrintDlg->CSPages->SetValue(4);
    FrmPrintDlg->Button3->click();
  });
  w.f.TBPrint->click();
  EXPECT_EQ(modals.Count(FrmPrintDlg), 1);
  // Closed by its frame: cancelled too.
  modals.On(FrmPrintDlg, [](QDialog& d) { d.close(); });
  w.f.NPrint->trigger();
  EXPECT_EQ(modals.Count(FrmPrintDlg), 2);
  EXPECT_EQ(printer.JobsFinished, 0);
  // No aborted job either: the dialog comes before the job starts, so cancelling leaves nothing to
  // abort.
  EXPECT_EQ(printer.JobsAborted, 0);
  // The resolution is taken over only when the dialog is confirmed, so the start value stays.
  EXPECT_EQ(w.f.PrintDpi, 175);
}

TEST(PrintCommand, ResolutionFlowsBetweenTheDialogAndTheSettingsFile) {
  TProgram program;
  TModals modals;
  TRecordingPrinter printer;
  TPrinterOverride use(printer);
  std::vector<std::string> offered;
  // Runs one print command through the dialog and notes the resolution offered before anything is
  // typed. The handler is registered on each call because every start of the program creates a new
  // FrmPrintDlg; a null text keeps the offered resolution.
  auto confirmWith = [&](const char* typed, bool separate) {
    modals.On(FrmPrintDlg, [&, typed, separate](QDialog&) {
      offered.push_back(Text(FrmPrintDlg->CBDPI));
      // Typed in separation mode, then the mode to print in.
      if (!FrmPrintDlg->CB->isChecked()) FrmPrintDlg->CB->click();
      if (typed) Type(FrmPrintDlg->CBDPI, typed);
      // The mode is switched last, as the box accepts typing only in separation mode; for an
      // ordinary print the typed text must survive being disabled again.
      if (FrmPrintDlg->CB->isChecked() != separate) FrmPrintDlg->CB->click();
      FrmPrintDlg->Button1->click();
    });
    Form1->TBPrintClick(nullptr);
  };
  const std::string ini = (program.folder.Path() / "Quillo.ini").string();

  program.Start();
  EXPECT_EQ(Form1->PrintDpi, 175);
  confirmWith("300dpi", false);  // ordinary print: the resolution is still taken
  EXPECT_EQ(Form1->PrintDpi, 300);
  confirmWith(nullptr, true);  // the next separation is offered 300 and prints at it
  EXPECT_EQ(offered, (std::vector<std::string>{"175dpi", "300dpi"}));
  // The settings file is read only after the program has been destroyed, as closing down is what
  // has to have saved the new value.
  program.Destroy();
  EXPECT_NE(LoadFile(ini).find("PrintDpi=300\r\n"), std::string::npos);

  program.Start();
  EXPECT_EQ(Form1->PrintDpi, 300);
  // Zero passes through the dialog and into the file without a bound; only reading it back at the
  // next start turns it down, in favour of 175.
  confirmWith("0dpi", false);
  EXPECT_EQ(Form1->PrintDpi, 0);
  EXPECT_EQ(offered.back(), "300dpi");
  program.Destroy();
  EXPECT_NE(LoadFile(ini).find("PrintDpi=0\r\n"), std::string::npos);

  // A stored value outside the settings file's range is ignored at the next start.
  program.Start();
  EXPECT_EQ(Form1->PrintDpi, 175);
  modals.On(FrmPrintDlg, [&](QDialog& d) {
    offered.push_back(Text(FrmPrintDlg->CBDPI));
    d.close();
  });
  Form1->TBPrintClick(nullptr);
  EXPECT_EQ(offered.back(), "175dpi");
  program.Destroy();
}

TEST(StartUp, TheOutputWindowsAreCreatedInTheirOrder) {
  TProgram program;
  program.Start();
  const std::vector<QObject*> expected = {FrmPageDlg, FrmPrintDlg, FrmHelp, About, FrmPreview, FrmDpi};
  for (QObject* o : expected) ASSERT_NE(o, nullptr);
  std::vector<QObject*> order;
  // A parent lists its children in the order they were added, so picking the expected windows out
  // of that list gives their order of creation and ignores any other child of the main window.
  for (QObject* child : Form1->children())
    if (std::find(expected.begin(), expected.end(), child) != expected.end()) order.push_back(child);
  EXPECT_EQ(order, expected);
  program.Destroy();
  // Destroying the program must also clear the global pointers, so that nothing reaches a deleted
  // window and a later start begins anew.
  EXPECT_EQ(FrmPrintDlg, nullptr);
  EXPECT_EQ(FrmPreview, nullptr);
  EXPECT_EQ(FrmDpi, nullptr);
  EXPECT_EQ(About, nullptr);
}

TEST(AboutBox, ShownModallyFromTheHelpMenu) {
  TMainWindow w;
  TModals modals;
  std::vector<std::string> texts;
  // Starts at a value no button gives, so the check for mrOk fails if the handler never ran.
  int result = -1;
  modals.On(About, [&](QDialog& d) {
    EXPECT_TRUE(d.isVisible());
    for (QLabel* l : {About->ProductName, About->Series, About->Description, About->Version})
      texts.push_back(FromQ(l->text()));
    About->Button1->click();
    result = d.result();
  });
  // Triggering a disabled action does nothing, so this is asserted first to give a clear failure
  // instead of a missing dialog.
  ASSERT_TRUE(w.f.A1->isEnabled());
  w.f.A1->trigger();
  EXPECT_EQ(modals.Count(About), 1);
  EXPECT_EQ(result, mrOk);
  EXPECT_FALSE(About->isVisible());
  EXPECT_EQ(FromQ(About->windowTitle()), G("关于......"));
  EXPECT_EQ(FromQ(About->Button1->text()), G("关 闭"));
  EXPECT_EQ(texts, (std::vector<std::string>{"Quillo", G("Ostran软件系列"),
                                             G("(通用条码标签、证卡、名片、号牌等设计与制作系统)"),
                                             G("版本：第三版")}));
  // A font sized in points reports a pixel size of -1, so this holds only while the product name's
  // font is set in pixels.
  EXPECT_GT(About->ProductName->font().pixelSize(), About->Series->font().pixelSize());
}
