// Outside texts in the program's windows: every widget that shows a printer's,
// a queue's, a file's or a template's words shows them as the characters they
// are (the text format plain, a picture the text names never read) and a long
// one never makes a window wider than the screen.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTextDocument>
#include <functional>
#include <memory>

#include "app/Printdlg.h"
#include "app/Printstatus.h"
#include "formhelpers.h"
#include "platform/print/jobfollow.h"
#include "platform/print/printer.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/qtui.h"
#include "views/Face.h"
#include "views/Tabcell.h"

using namespace formtest;

namespace {

// A printer whose queue is named by the test.
class TNamedPrinter : public TRecordingPrinter {
 public:
  TNamedPrinter() : TRecordingPrinter(96, 96, 800, 1100) {}
  std::string Name;
  std::string Destination() const override { return Name; }
};

int RedPixels(QWidget* w) {
  const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == qRgb(255, 0, 0)) ++red;
  return red;
}

// What one widget shows of an outside text: the label that shows it (and its
// tool tip, when it has one), and the window it is in.
struct TShown {
  QLabel* Label = nullptr;
  QWidget* Window = nullptr;
  bool ToolTip = false;
};

}  // namespace

TEST(OutsideText, EveryWidgetShowsItAsItsOwnCharacters) {
  TTempDir dir;
  // A picture the text names: drawn, it would be red pixels in the window.
  const fs::path red = dir.Path() / "red.png";
  QImage picture(40, 40, QImage::Format_RGB32);
  picture.fill(qRgb(255, 0, 0));
  ASSERT_TRUE(picture.save(QString::fromStdString(red.string())));
  const std::string image = "<img src=file://" + red.string() + "> Ready";
  const std::string bold = "<b>BIG</b> & <h1>queue</h1>";
  const std::string longText(100 * 1024, 'W');
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

  TProgram program;  // the windows as the program makes them, the seams hooked
  program.Start();
  TNamedPrinter printer;
  TPrinterOverride usePrinter(printer);
  // The set-up's printer: one queue, whose model is the text.
  struct TOneQueue : TPrinterSetupSource {
    TPrinterSetupData SetupNow() override {
      TPrinterSetupData d;
      d.Queues = {"q"};
      d.Queue = 0;
      return d;
    }
    void PapersOf(TPrinterSetupData&) override {}
    void Apply(const TPrinterSetupData&) override {}
  } setupPrinter;

  // The widgets shown, each replaced by the next one of its kind.
  std::unique_ptr<QMessageBox> box;
  std::unique_ptr<TFrmPrintStatus> status;
  std::unique_ptr<TPrinterSetupForm> dlg;
  std::unique_ptr<TTabCell> cell;
  std::unique_ptr<TFaceLabel> face;
  struct Widget {
    const char* Name;
    std::function<TShown(const std::string& gbk)> Show;
  };
  const Widget widgets[] = {
      {"a message box (file and table names, exception texts)",
       [&](const std::string& text) {
         box.reset();  // the box is made over the active window: not the last one
         box = NewMessageBox({G("不是标签文件：") + text, G("提示"), TMsgButtons::OK, TMsgIcon::Warning});
         box->show();
         return TShown{box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")), box.get(), false};
       }},
      {"the print status's printer and detail lines",
       [&](const std::string& text) {
         status = std::make_unique<TFrmPrintStatus>(nullptr);
         auto job = std::make_unique<TJobFollower>("q", text, 7, 1);
         TCupsJobFacts facts;
         facts.Reached = facts.Found = facts.QueueFound = true;
         facts.State = 5;
         facts.JobMessage = facts.PrinterMessage = GbkToUtf8(text);
         job->Take(facts);
         status->Follow(std::move(job));
         status->Timer.stop();  // no server is asked
         status->adjustSize();
         QLabel* detail = nullptr;
         for (QLabel* l : status->findChildren<QLabel*>())
           if (l->text().startsWith(ToQ(G("打印服务：")))) detail = l;
         return TShown{detail, status.get(), false};
       }},
      {"the print dialog's printer line and its tool tip",
       [&](const std::string& text) {
         printer.Name = text;
         FrmPrintDlg->show();
         FrmPrintDlg->ShowPrinter();
         return TShown{FrmPrintDlg->LPrinter, FrmPrintDlg, true};
       }},
      {"the printer set-up's type line (make and model) and its tool tip",
       [&](const std::string& text) {
         dlg.reset();
         PrinterModelOf() = [text](const std::string&) { return text; };
         dlg = std::make_unique<TPrinterSetupForm>(setupPrinter, nullptr);
         dlg->show();
         dlg->adjustSize();
         return TShown{dlg->findChild<QLabel*>(QStringLiteral("type")), dlg.get(), true};
       }},
      {"a table view's text cell",
       [&](const std::string& text) {
         cell = std::make_unique<TTabCell>();
         cell->SetCaption(text);
         cell->show();
         return TShown{cell.get(), nullptr, false};
       }},
      {"a face's label and its hint",
       [&](const std::string& text) {
         face = std::make_unique<TFaceLabel>();
         face->SetCaption(text);
         face->SetNameValue(nullptr, "HINT", text);
         face->show();
         return TShown{face.get(), nullptr, true};
       }},
  };
  const struct {
    const char* Name;
    const std::string& Text;
  } texts[] = {{"a picture tag", image}, {"markup", bold}, {"100 KB", longText}};

  for (const Widget& w : widgets) {
    for (const auto& t : texts) {
      SCOPED_TRACE(std::string(w.Name) + ", " + t.Name);
      const TShown shown = w.Show(t.Text);
      ASSERT_NE(shown.Label, nullptr);
      EXPECT_EQ(shown.Label->textFormat(), Qt::PlainText);
      // Its own characters. In a window a long text is cut, marked with "…",
      // at the bound; a view's cell keeps its text whole (it is the cell's).
      const QString given = ToQ(t.Text);
      const QString text = shown.Label->text();
      if (!shown.Window) EXPECT_EQ(text, given);
      else if (given.size() < kMaxShownChars - 20) EXPECT_TRUE(text.endsWith(given)) << FromQ(text);
      else EXPECT_TRUE(text.size() <= kMaxShownChars && text.contains(given.left(kMaxShownChars / 2)));
      if (shown.ToolTip) {
        // A tool tip is rich text in Qt: read back as rich text, it is the
        // characters given (cut as a window cuts them).
        QTextDocument tip;
        tip.setHtml(shown.Label->toolTip());
        EXPECT_EQ(tip.toPlainText().simplified(), ShownText(text).simplified());
        EXPECT_FALSE(shown.Label->toolTip().contains(QStringLiteral("<img")));
      }
      Pump();
      EXPECT_EQ(RedPixels(shown.Window ? shown.Window : shown.Label), 0) << "the picture was not read";
      if (shown.Window) {
        EXPECT_LE(shown.Window->width(), screen.width()) << "the window fits the screen";
        EXPECT_LE(shown.Window->height(), screen.height());
      }
    }
  }
  FrmPrintDlg->hide();
  PrinterModelOf() = nullptr;
}
