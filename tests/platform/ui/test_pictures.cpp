// Icons written as files: the same icon gives the same bytes on every run,
// and Qt's own image reader reads back the pixels that were drawn.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/pictures.h"

using namespace quillo;
namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An icon with transparent, half-transparent and opaque pixels, of a width
// whose mask rows need padding.
QIcon TestIcon(int w, int h) {
  QPixmap pm(w, h);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.fillRect(1, 1, w / 2, h / 2, QColor(200, 30, 40));
  p.fillRect(w / 2, h / 2, w / 2, h / 2, QColor(10, 120, 250, 128));
  p.end();
  return QIcon(pm);
}

}  // namespace

TEST(IconFile, TheSameIconGivesTheSameBytesAndReadsBackAsDrawn) {
  const fs::path dir = fs::temp_directory_path() / ("quillo_icons_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct TCase {
    QIcon icon;
    int size;
  };
  const TCase cases[] = {{ToolIcon(TIconId::Barcode), 48}, {TestIcon(20, 20), 20}, {TestIcon(33, 7), 33},
                         {TestIcon(256, 256), 256}};
  int n = 0;
  for (const TCase& c : cases) {
    const std::string first = (dir / ("a" + std::to_string(n) + ".ico")).string();
    const std::string second = (dir / ("b" + std::to_string(n) + ".ico")).string();
    ++n;
    // Heap blocks of the first write freed and taken again by the second.
    ASSERT_TRUE(SaveIcon(c.icon, c.size, first, "ICO", false));
    ASSERT_TRUE(SaveIcon(c.icon, c.size, second, "ICO", false));
    const std::string bytes = ReadBytes(first);
    EXPECT_EQ(bytes, ReadBytes(second)) << "case " << n;

    const QImage drawn = c.icon.pixmap(c.size, c.size).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage read(QString::fromStdString(first), "ICO");
    ASSERT_FALSE(read.isNull()) << "case " << n;
    read = read.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(read.size(), drawn.size()) << "case " << n;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x)
        ASSERT_EQ(read.pixel(x, y), drawn.pixel(x, y)) << "case " << n << " at " << x << "," << y;
  }
  // Larger than an icon file can say, and a file that cannot be made.
  EXPECT_FALSE(SaveIcon(TestIcon(300, 10), 300, (dir / "big.ico").string(), "ICO", false));
  EXPECT_FALSE(SaveIcon(TestIcon(20, 20), 20, (dir / "no/such/folder/x.ico").string(), "ICO", false));
  fs::remove_all(dir);
}
