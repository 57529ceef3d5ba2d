// The preview window and the picture export on the real main window: the
// page control's size at every zoom, the zoom box, centring with the shadow,
// closing, the sheet preview with and without label frames, the print
// dialog's plate preview, and the label written as a BMP file or put on the
// clipboard at the resolution dialog's dpi; cancelled dialogs write nothing.
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>

#include "app/Dpi.h"
#include "app/Preview.h"
#include "app/Printdlg.h"
#include "formhelpers.h"
#include "label/Unitkinds.h"
#include "platform/ui/clipboard.h"
#include "platform/print/printer.h"
#include "platform/draw/qtcanvas.h"

using namespace formtest;

namespace {

// The file dialogs answer one path each (empty: cancelled).
struct TFileAnswers {
  std::vector<std::string> Paths;
  std::vector<TFileDialog> Shown;
  TFileAnswers() {
    UiHooks().FileDialog = [this](TFileDialog& d) {
      Shown.push_back(d);
      if (Shown.size() > Paths.size() || Paths[Shown.size() - 1].empty()) return false;
      d.FileName = Paths[Shown.size() - 1];
      return true;
    };
  }
  ~TFileAnswers() { UiHooks().FileDialog = nullptr; }
};

void Type(QComboBox* box, const char* text) {
  box->lineEdit()->clear();
  QTest::keyClicks(box->lineEdit(), QString::fromUtf8(text));
}

QSize ControlSize(const TCustomPreview& p) { return {p.Width(), p.Height()}; }

// A sheet of labels (40 x 20 mm, 10 mm margins) with one solid block each.
void BlockSheet(TBarDesign& d, TColor color, int rows, int cols) {
  d.New();
  d.DeleteAllUnit();
  d.TagWidth = 40;
  d.TagHeight = 20;
  d.TagLeft = d.TagTop = 10;
  d.TagRowHeight = d.TagColWidth = 0;
  d.TagRows = rows;
  d.TagCols = cols;
  d.JudgeSize();
  d.ReSize();
  d.Units.Put(d.UnitCount, CreateUnit(G("标签"), d.BufferCanvas(), 4, 4, 36, 60));
  TBaseUnit* u = d.Units[d.PlaceNewUnitBase()];
  u->Caption.clear();
  u->BackgroundColor = color;
  u->BackgroundStyle = bgSolid;
  d.ClearSelect();
}

int CountPixels(const QImage& img, const QRect& r, const std::function<bool(QRgb)>& pred) {
  int n = 0;
  const QRect area = r.isNull() ? img.rect() : r.intersected(img.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += pred(img.pixel(x, y));
  return n;
}
bool Grey(QRgb c) { return qRed(c) == 128 && qGreen(c) == 128 && qBlue(c) == 128; }
bool Dark(QRgb c) { return qGray(c) < 100; }

// Screen pixels of millimetres (96 dpi), truncated.
int Px(double mm) { return static_cast<int>(mm * 96 / 25.4); }

}  // namespace

TEST(PreviewPage, ControlIsTheZoomedPagePlusItsFrame) {
  TFrmPreview form;
  TCustomPreview& p = *form.Paper;
  EXPECT_EQ(ControlSize(p), QSize(120, 80));
  EXPECT_EQ(p.Bitmap.Width(), 120);
  EXPECT_EQ(p.Bitmap.Height(), 80);
  p.SetSize(200, 100);
  EXPECT_EQ(ControlSize(p), QSize(202, 102));
  struct Case {
    const char* Typed;
    int Percent;
    QSize Control;
  };
  const Case cases[] = {
      {"25%", 25, {52, 27}},   {"400%", 400, {802, 402}}, {"55", 55, {112, 57}},   {"1000", 400, {802, 402}},
      {"5", 10, {22, 12}},     {"", 10, {22, 12}},        {"abc", 10, {22, 12}},   {" +150%", 150, {302, 152}},
      {"100%", 100, {202, 102}},
  };
  for (const Case& c : cases) {
    Type(form.CBR, c.Typed);
    EXPECT_EQ(p.ScaleNum, c.Percent) << c.Typed;
    EXPECT_EQ(p.ScaleDen, 100) << c.Typed;
    EXPECT_EQ(ControlSize(p), c.Control) << c.Typed;
  }
  // A choice from the list; then a new page keeps the zoom.
  form.CBR->setCurrentIndex(2);  // "50%"
  EXPECT_EQ(ControlSize(p), QSize(102, 52));
  p.SetSize(300, 51);
  EXPECT_EQ(ControlSize(p), QSize(152, 27));
  EXPECT_EQ(p.Bitmap.Width(), 300);
}

TEST(PreviewPage, ZoomStretchesThePageWithoutDrawingItAgain) {
  TFrmPreview form;
  TCustomPreview& p = *form.Paper;
  p.SetSize(40, 20);
  p.PrePaint();
  TCanvas& c = p.Bitmap.Canvas();
  // Text drawn after PrePaint leaves the background as it is.
  EXPECT_EQ(c.Brush.Style, TBrushStyle::bsClear);
  c.Brush = {clBlack, TBrushStyle::bsSolid};
  c.FillRect({0, 0, 10, 20});  // the left quarter black
  form.CBR->setCurrentText(QStringLiteral("200%"));
  const QImage& shown = ImageOf(p.WindowImage());
  ASSERT_EQ(shown.size(), QSize(82, 42));
  // The frame, then the page twice its size inside it.
  EXPECT_EQ(CountPixels(shown, QRect(0, 0, 82, 1), Dark), 82);
  EXPECT_EQ(CountPixels(shown, QRect(0, 41, 82, 1), Dark), 82);
  EXPECT_EQ(CountPixels(shown, QRect(81, 0, 1, 42), Dark), 42);
  EXPECT_EQ(CountPixels(shown, QRect(1, 1, 20, 40), Dark), 800);
  EXPECT_EQ(CountPixels(shown, QRect(21, 1, 60, 40), Dark), 0);
}

TEST(PreviewPage, SizesBeyondAnyPageAreBounded) {
  TFrmPreview form;
  TCustomPreview& p = *form.Paper;
  p.SetSize(100000, 50);
  EXPECT_EQ(p.Bitmap.Width(), TCustomPreview::MaxPageSide);
  EXPECT_EQ(p.Bitmap.Height(), 50);
  p.SetSize(-5, 30);
  EXPECT_EQ(p.Bitmap.Width(), 0);
  EXPECT_EQ(p.Width(), 2);
  p.SetSize(4000, 4000);
  form.CBR->setCurrentText(QStringLiteral("400%"));
  EXPECT_LE(static_cast<long long>(p.Width()) * p.Height(), TCustomPreview::MaxControlArea);
  EXPECT_NEAR(p.Width(), p.Height(), 1);
}

TEST(PreviewWindow, PageCentredWithItsShadowAndScrollRange) {
  TModals modals;
  TFrmPreview form;
  TCustomPreview& p = *form.Paper;
  struct Case {
    int PageWidth;
    int Left, ShadowLeft, Range;
  };
  const Case cases[] = {{200, 299, 307, 517}, {1000, 8, 16, 1026}, {790, 8, 16, 816}, {770, 14, 22, 802}};
  std::vector<std::string> failures;
  modals.On(&form, [&](QDialog&) {
    EXPECT_TRUE(form.isMaximized());
    EXPECT_EQ(FromQ(form.windowTitle()), G("预览"));
    Pump();
    form.SBox->setGeometry(0, 30, 800, 500);
    ASSERT_EQ(form.SBox->viewport()->size(), QSize(800, 500));
    // Down: (500 - 102) / 2.
    p.SetSize(200, 100);
    EXPECT_EQ(p.Top(), 199);
    EXPECT_EQ(form.VertScrollRange(), 317);
    p.SetSize(10, 10);
    for (const Case& c : cases) {
      form.SBox->horizontalScrollBar()->setValue(5);
      p.SetSize(c.PageWidth, 100);
      EXPECT_EQ(p.Left(), c.Left) << c.PageWidth;
      EXPECT_EQ(form.PaperBk->x(), c.ShadowLeft) << c.PageWidth;
      EXPECT_EQ(form.PaperBk->y(), p.Top() + 8);
      EXPECT_EQ(form.PaperBk->size(), QSize(p.Width(), p.Height()));
      EXPECT_EQ(form.HorzScrollRange(), c.Range) << c.PageWidth;
      EXPECT_EQ(form.VertScrollRange(), form.PaperBk->y() + p.Height() + 8);
      EXPECT_EQ(form.SBox->horizontalScrollBar()->value(), 0);
      p.SetSize(c.PageWidth, 100);  // no size change: stays put
      EXPECT_EQ(p.Left(), c.Left);
    }
    form.close();
  });
  form.ShowModal();
  EXPECT_EQ(modals.Count(&form), 1);
}

TEST(PreviewWindow, EscapeInTheZoomBoxAndTheCloseButtonClose) {
  TModals modals;
  TFrmPreview form;
  struct Case {
    const char* Name;
    std::function<void()> Act;
    bool Closes;
  };
  const Case cases[] = {
      {"escape in the zoom box", [&] { QTest::keyClick(form.CBR->lineEdit(), Qt::Key_Escape); }, true},
      {"close button", [&] { form.SB_Exit->click(); }, true},
      {"another key in the zoom box", [&] { QTest::keyClick(form.CBR->lineEdit(), Qt::Key_5); }, false},
  };
  for (const Case& c : cases) {
    bool open = true;
    modals.On(&form, [&](QDialog&) {
      c.Act();
      open = form.isVisible();
    });
    EXPECT_EQ(form.ShowModal(), mrCancel) << c.Name;
    EXPECT_EQ(open, !c.Closes) << c.Name;
  }
  EXPECT_EQ(FromQ(form.SB_Exit->toolTip()), G("关闭"));
  EXPECT_EQ(FromQ(form.CBR->toolTip()), G("显示比例"));
}

// Escape closes the window wherever the focus is, not only in the zoom box.
TEST(PreviewWindow, EscapeClosesWhereverTheFocusIs) {
  TModals modals;
  TFrmPreview form;
  struct Case {
    const char* Name;
    std::function<QWidget*()> Target;
  } cases[] = {
      {"the window itself, nothing focused", [&]() -> QWidget* { return &form; }},
      {"the page", [&]() -> QWidget* { return form.Paper->Widget(); }},
      {"the scroll box", [&]() -> QWidget* { return form.SBox; }},
      {"the close button", [&]() -> QWidget* { return form.SB_Exit; }},
  };
  for (const Case& c : cases) {
    bool open = true;
    modals.On(&form, [&](QDialog&) {
      QWidget* target = c.Target();
      target->setFocus();
      QTest::keyClick(target, Qt::Key_Escape);
      open = form.isVisible();
    });
    EXPECT_EQ(form.ShowModal(), mrCancel) << c.Name;
    EXPECT_FALSE(open) << c.Name;
  }
}

// Enter in the resolution box confirms the dialog with the typed resolution;
// Escape cancels it.
TEST(ResolutionDialog, EnterConfirmsAndEscapeCancels) {
  TModals modals;
  TFrmDpi form;
  struct Case {
    const char* Name;
    Qt::Key Key;
    int Result;
  } cases[] = {
      {"Enter", Qt::Key_Return, mrOk},
      {"the keypad's Enter", Qt::Key_Enter, mrOk},
      {"Escape", Qt::Key_Escape, mrCancel},
  };
  for (const Case& c : cases) {
    modals.On(&form, [&](QDialog&) {
      form.CB->lineEdit()->setFocus();
      Type(form.CB, "150dpi");
      QTest::keyClick(form.CB->lineEdit(), c.Key);
    });
    EXPECT_EQ(form.ShowModal(), c.Result) << c.Name;
    if (c.Result == mrOk) {
      EXPECT_EQ(form.GetDpi(), 150) << c.Name;
    }
  }
}

TEST(PreviewCommand, OneSheetWithOrWithoutLabelFrames) {
  TMainWindow w;
  TBarDesign& d = w.d();
  BlockSheet(d, clBlack, 2, 3);
  TModals modals;
  struct TSeen {
    std::string Note;
    QSize Page;
    QImage Bitmap, Shown;
    bool Visible = false;
  } seen;
  modals.On(FrmPreview, [&](QDialog& dlg) {
    seen.Visible = dlg.isVisible();
    seen.Note = FromQ(FrmPreview->Panel1->text());
    seen.Page = {FrmPreview->Paper->Bitmap.Width(), FrmPreview->Paper->Bitmap.Height()};
    seen.Bitmap = ImageOf(FrmPreview->Paper->Bitmap).copy();
    FrmPreview->CBR->setCurrentText(QStringLiteral("100%"));
    Pump();
    seen.Shown = ImageOf(FrmPreview->Paper->WindowImage()).copy();
    FrmPreview->SB_Exit->click();
  });
  ASSERT_TRUE(w.f.TBPreview->isEnabled());
  ASSERT_TRUE(w.f.NPreview->isChecked());
  w.f.TBPreview->click();
  ASSERT_EQ(modals.Count(FrmPreview), 1);
  EXPECT_TRUE(seen.Visible);
  EXPECT_EQ(seen.Note, G("打印纸要求最小尺寸：130毫米×50毫米"));
  EXPECT_EQ(seen.Page, QSize(d.GetPageWidth(), d.GetPageHeight()));
  EXPECT_EQ(seen.Page, QSize(Px(140), Px(60)));
  // Every label of the sheet, with its block and its grey frame.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      const int x = Px(10 + 40 * c), y = Px(10 + 20 * r);
      EXPECT_GT(CountPixels(seen.Bitmap, QRect(x + 6, y + 6, 28, 50), Dark), 28 * 50 * 9 / 10) << r << c;
      EXPECT_GT(CountPixels(seen.Bitmap, QRect(x, y, Px(40) - 1, 1), Grey), Px(40) / 2) << r << c;
    }
  EXPECT_EQ(CountPixels(seen.Bitmap, QRect(0, 0, Px(10) - 1, seen.Page.height()), Dark), 0);  // margin
  // The window shows that bitmap inside its frame.
  ASSERT_EQ(seen.Shown.size(), seen.Page + QSize(2, 2));
  EXPECT_EQ(seen.Shown.copy(1, 1, seen.Page.width(), seen.Page.height()), seen.Bitmap);

  // Without the menu item's check mark: the same sheet without frames, and
  // the window shows the new drawing although the page size did not change.
  w.f.NPreview->trigger();
  ASSERT_FALSE(w.f.NPreview->isChecked());
  w.f.N4->trigger();
  ASSERT_EQ(modals.Count(FrmPreview), 2);
  EXPECT_EQ(CountPixels(seen.Bitmap, QRect(), Grey), 0);
  EXPECT_GT(CountPixels(seen.Bitmap, QRect(), Dark), 6 * 28 * 50);
  EXPECT_EQ(CountPixels(seen.Shown, QRect(), Grey), 0);
  EXPECT_EQ(seen.Shown.copy(1, 1, seen.Page.width(), seen.Page.height()), seen.Bitmap);
}

TEST(PreviewCommand, ThePrintDialogShowsOnePlateOnThePrintersPage) {
  TMainWindow w;
  BlockSheet(w.d(), RGBColor(0, 255, 255), 1, 1);  // cyan: ink on the cyan plate alone
  TModals modals;
  TRecordingPrinter printer(600, 600, 4800, 6600);
  TPrinterOverride use(printer);
  FrmPreview->Panel1->setText(QStringLiteral("kept"));
  struct Case {
    int Plate;
    bool Negative;
    int Inked;  // dark pixels in the block's place: 0 none, 1 most
  };
  const Case cases[] = {{0, false, 1}, {2, false, 0}, {1, false, 0}, {2, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Plate);
    QImage page;
    bool printDialogOpen = false;
    std::string note;
    modals.On(FrmPreview, [&](QDialog&) {
      printDialogOpen = FrmPrintDlg->isVisible();
      note = FromQ(FrmPreview->Panel1->text());
      page = ImageOf(FrmPreview->Paper->Bitmap).copy();
      FrmPreview->close();
    });
    modals.On(FrmPrintDlg, [&](QDialog&) {
      TFrmPrintDlg& p = *FrmPrintDlg;
      if (!p.CB->isChecked()) p.CB->click();
      p.RG->SetItemIndex(c.Plate);
      p.CBFZ->setChecked(c.Negative);
      p.CBJX->setChecked(false);
      p.BnPvw->click();
      p.Button3->click();
    });
    w.f.TBPrint->click();
    EXPECT_TRUE(printDialogOpen);
    EXPECT_EQ(note, "kept");
    EXPECT_EQ(page.size(), QSize(768, 1056));
    // The label sits 10 mm from the corner; its block at (4, 4)-(36, 60).
    const QRect block(Px(10) + 8, Px(10) + 8, 24, 48);
    const int dark = CountPixels(page, block, Dark);
    EXPECT_EQ(dark > 24 * 48 / 2, c.Inked == 1) << dark;
  }
  EXPECT_EQ(printer.JobsFinished, 0);  // previews print nothing; the dialog was cancelled
  // The preview page follows the printer.
  printer.SetResolution(300, 300);
  modals.On(FrmPreview, [](QDialog& d) { d.close(); });
  modals.On(FrmPrintDlg, [](QDialog&) {
    FrmPrintDlg->BnPvw->click();
    FrmPrintDlg->Button3->click();
  });
  w.f.TBPrint->click();
  EXPECT_EQ(FrmPreview->Paper->Bitmap.Width(), 1536);
  EXPECT_EQ(FrmPreview->Paper->Bitmap.Height(), 2112);
}

TEST(PictureExport, BmpFileAtTheResolutionDialogsDpi) {
  TMainWindow w;
  TBarDesign& d = w.d();
  BlockSheet(d, clBlack, 1, 1);
  TModals modals;
  TFileAnswers files;
  struct Case {
    const char* Name;   // as chosen in the save dialog
    const char* Typed;  // in the resolution dialog
    const char* Written;
    int Dpi;
  };
  const Case cases[] = {
      {"plain", "192dpi", "plain.BMP", 192},
      {"photo.jpg", "96", "photo.jpg", 96},
      {"tiny.bmp", "5dpi", "tiny.bmp", 10},
      {"again.bmp", nullptr, "again.bmp", 10},  // the dialog keeps the last resolution
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    files.Paths.push_back(w.program.folder.Gbk(c.Name));
    modals.On(FrmDpi, [&](QDialog&) {
      if (c.Typed) Type(FrmDpi->CB, c.Typed);
      FrmDpi->Button1->click();
    });
    w.f.NBmpOut->trigger();
    const fs::path path = w.program.folder.Path() / c.Written;
    ASSERT_TRUE(fs::exists(path));
    const std::string bytes = LoadFile(path.string());
    EXPECT_EQ(bytes.substr(0, 2), "BM");  // a Windows bitmap whatever the extension
    QImage img;
    ASSERT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "BMP"));
    EXPECT_EQ(img.width(), d.Width() * c.Dpi / 96);
    EXPECT_EQ(img.height(), d.Height() * c.Dpi / 96);
    // The block at (4, 4)-(36, 60) at that resolution.
    const int s = c.Dpi;
    const QRect block(5 * s / 96 + 1, 5 * s / 96 + 1, 30 * s / 96 - 2, 54 * s / 96 - 2);
    EXPECT_EQ(CountPixels(img, block, Dark), block.width() * block.height());
    EXPECT_EQ(CountPixels(img, QRect(40 * s / 96, 0, img.width() - 40 * s / 96, img.height()), Dark), 0);
  }
  ASSERT_FALSE(files.Shown.empty());
  const TFileDialog& dlg = files.Shown[0];
  EXPECT_EQ(dlg.Kind, TFileDialog::Save);
  EXPECT_EQ(dlg.DefaultExt, "BMP");
  EXPECT_TRUE(dlg.OverwritePrompt);
  EXPECT_EQ(dlg.Filter,
            "All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|JPEG Image File "
            "(*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|Enhanced "
            "Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf");
}

TEST(PictureExport, CancelledDialogsWriteNothing) {
  TMainWindow w;
  BlockSheet(w.d(), clBlack, 1, 1);
  TModals modals;
  TFileAnswers files;
  modals.On(FrmDpi, [](QDialog&) { FrmDpi->Button2->click(); });
  // The save dialog cancelled: the resolution is not asked.
  files.Paths = {"", w.program.folder.Gbk("never.bmp")};
  w.f.NBmpOut->trigger();
  EXPECT_EQ(modals.Count(FrmDpi), 0);
  // A file chosen, the resolution dialog cancelled.
  w.f.NBmpOut->trigger();
  EXPECT_EQ(modals.Count(FrmDpi), 1);
  EXPECT_FALSE(fs::exists(w.program.folder.Path() / "never.bmp"));
  EXPECT_EQ(files.Shown.size(), 2u);
}

TEST(PictureExport, ClipboardPictureAtTheResolutionDialogsDpi) {
  TMainWindow w;
  TBarDesign& d = w.d();
  BlockSheet(d, clBlack, 1, 1);
  TMemoryClipboard clip;
  d.ClipboardObject = &clip;
  TModals modals;
  // Cancelled: the clipboard stays as it was.
  clip.SetAsText("before");
  modals.On(FrmDpi, [](QDialog&) {
    Type(FrmDpi->CB, "48dpi");
    FrmDpi->Button2->click();
  });
  ASSERT_TRUE(w.f.NBmpCopy->isEnabled());
  w.f.NBmpCopy->trigger();
  EXPECT_FALSE(clip.HasBitmap());
  EXPECT_EQ(clip.AsText(), "before");
  // Confirmed: the text typed before the cancel is still there and is used.
  modals.On(FrmDpi, [](QDialog&) {
    EXPECT_EQ(FromQ(FrmDpi->CB->currentText()), "48dpi");
    FrmDpi->Button1->click();
  });
  w.f.NBmpCopy->trigger();
  TBitmap bmp;
  ASSERT_TRUE(clip.GetBitmap(bmp));
  EXPECT_EQ(bmp.Width(), d.Width() * 48 / 96);
  EXPECT_EQ(bmp.Height(), d.Height() * 48 / 96);
  EXPECT_EQ(CountPixels(ImageOf(bmp), QRect(3, 3, 12, 24), Dark), 12 * 24);
  d.ClipboardObject = nullptr;
}
