// The main window with a sample label as a person sees it: the label's texts
// and barcodes are drawn inside the window. With QUILLO_SCREENSHOT=<file.png>
// the window's picture is saved there (the README's screenshot), showing
// samples/workcard.tag or the sample named by QUILLO_SCREENSHOT_LABEL.
#include <QImage>
#include <QPixmap>
#include <cstdlib>

#include "formhelpers.h"

using namespace formtest;

TEST(Screenshot, SampleLabelInTheMainWindow) {
  TProgram program;
  TForm1& form = program.Start();
  const char* label = std::getenv("QUILLO_SCREENSHOT_LABEL");
  form.CommandLine = {Utf8ToGbk((SourceDir() / "samples" / (label ? label : "workcard.tag")).string())};
  form.resize(1040, 640);
  form.show();
  form.FormActivate(&form);
  ASSERT_GT(program.Paper().UnitCount, 0);
  // Select the barcode, as a user who clicked it would see the tools.
  for (int i = 0; i < program.Paper().UnitCount; ++i)
    if (program.Paper().Units[i]->UnitName == G("条码")) program.Paper().Units[i]->SelectState = 1;
  program.Paper().PrePaint();
  form.UpdateToolState();
  Pump();
  const QImage shot = form.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  if (const char* out = std::getenv("QUILLO_SCREENSHOT")) {
    EXPECT_TRUE(shot.save(QString::fromLocal8Bit(out), "PNG"));
  }

  // The paper shows in the window: its white with dark drawing on it.
  const QWidget* paper = program.Paper().Widget();
  const QPoint origin = paper->mapTo(&form, QPoint(0, 0));
  const QImage area = shot.copy(QRect(origin, paper->size()));
  int dark = 0, white = 0;
  for (int y = 0; y < area.height(); ++y)
    for (int x = 0; x < area.width(); ++x) {
      const QColor c = area.pixelColor(x, y);
      if (c.lightness() < 80) ++dark;
      if (c == Qt::white) ++white;
    }
  EXPECT_GT(dark, area.width() * area.height() / 50);
  EXPECT_GT(white, area.width() * area.height() / 4);
}
