// The sample labels shipped in samples/, built through the design surface's
// own operations (placing with the tools, then setting the selection's
// properties) so that SaveToFile writes them exactly as the program would.
#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "label/design/Bardesign.h"
#include "platform/draw/canvas.h"
#include "platform/base/qtext.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"

namespace samples {

using namespace quillo;

// Tool codes of PlaceNewUnit.
enum Tool {
  kText = 1, kBarcode = 2, kPicture = 3, kHLine = 4, kVLine = 5, kDLine = 6, kEllipse = 7, kRoundRect = 8,
  kRect = 9, kFillEllipse = 10, kFillRoundRect = 11, kFillRect = 12,
};

// Places one object with a tool and shapes it: the new object is the selection.
class TBuilder {
 public:
  explicit TBuilder(TBarDesign& d) : d_(d) {}

  void Page(double w, double h, double left, double top, double rowGap, double colGap, int rows, int cols) {
    d_.TagWidth = w;
    d_.TagHeight = h;
    d_.TagLeft = left;
    d_.TagTop = top;
    d_.TagRowHeight = rowGap;
    d_.TagColWidth = colGap;
    d_.TagRows = rows;
    d_.TagCols = cols;
    d_.JudgeSize();
    d_.ReSize();
  }

  TBuilder& Place(int tool, int x, int y) {
    d_.PlaceNewUnit(tool, x, y);
    return *this;
  }
  // The box's size, set last (a new font size fits a text's box to its text).
  TBuilder& Box(int w, int h) {
    d_.SetWidth(w);
    d_.SetHeight(h);
    return *this;
  }
  // A barcode's bar height, set as the user sets it: dragging the bottom handle.
  TBuilder& BarHeight(int h) {
    for (int i = 0; i < d_.UnitCount; ++i) {
      TBaseUnit* u = d_.Units[i];
      if (!u->Selected()) continue;
      const TPoint handle = u->HandlePoints[1];
      const int cx = handle.X + TBarDesign::FrameWidth, cy = handle.Y + TBarDesign::FrameWidth;
      d_.MouseDown(TMouseButton::mbLeft, ssLeft, cx, cy);
      d_.MouseMove(ssLeft, cx, u->Top + h + TBarDesign::FrameWidth);
      d_.MouseUp(TMouseButton::mbLeft, 0, cx, u->Top + h + TBarDesign::FrameWidth);
      break;
    }
    return *this;
  }
  TBuilder& Text(const char* utf8) {
    d_.SetCaption(G(utf8));
    return *this;
  }
  TBuilder& Size(const char* utf8) {
    d_.SetFontSize(G(utf8));
    return *this;
  }
  TBuilder& Face(const char* utf8) {
    d_.SetFontName(G(utf8));
    return *this;
  }
  TBuilder& Styles(TFontStyles s) {
    d_.SetFontStyles(s);
    return *this;
  }
  TBuilder& Align(int a) {
    d_.SetAlign(a);
    return *this;
  }
  TBuilder& Color(int r, int g, int b) {
    d_.SetFontColor(RGBColor(r, g, b));
    return *this;
  }
  TBuilder& LineWidth(int w) {
    d_.SetLineWidth(w);
    return *this;
  }
  TBuilder& LineStyle(int s) {
    d_.SetLineStyle(s);
    return *this;
  }
  TBuilder& Code(const char* utf8Type, const char* code) {
    d_.SetCodeType(G(utf8Type));
    d_.SetCaption(code);
    return *this;
  }
  // Binds the selection to a column of the label's table, with a display format.
  TBuilder& Field(const char* name, const char* utf8Format = "") {
    d_.SetField(name);
    d_.SetFormat(G(utf8Format));
    return *this;
  }
  // The label's table: a database name (a folder beside the program) and a table.
  void Table(const char* database, const char* table) {
    d_.DatabaseName = database;
    d_.TableName = table;
  }
  TBuilder& Picture(const QImage& image) {
    const std::string path = (std::filesystem::temp_directory_path() / "quillo-sample-picture.bmp").string();
    image.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(path), "BMP");
    d_.LoadBitmapFile(Utf8ToGbk(path));
    std::filesystem::remove(path);
    return *this;
  }

 private:
  TBarDesign& d_;
};

// A head-and-shoulders silhouette on a pale blue ground: the photo of the work card.
inline QImage PortraitImage() {
  QImage img(72, 90, QImage::Format_RGB32);
  img.fill(QColor(214, 230, 245));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(70, 90, 130));
  p.drawEllipse(QRectF(8, 58, 56, 50));
  p.setBrush(QColor(236, 200, 170));
  p.drawEllipse(QRectF(22, 18, 28, 34));
  p.setBrush(QColor(40, 40, 50));
  p.drawChord(QRectF(20, 14, 32, 24), 0, 180 * 16);
  return img;
}

// A square badge with a stylised Q: the logo of the business card.
inline QImage LogoImage() {
  QImage img(56, 56, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 56, 56);
  g.setColorAt(0, QColor(0, 150, 136));
  g.setColorAt(1, QColor(0, 77, 64));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(2, 2, 52, 52), 10, 10);
  p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(13, 12, 28, 28));
  p.drawLine(QPointF(32, 34), QPointF(43, 45));
  return img;
}

// A work card: title band, photo, four lines of text, a Code 39 number.
inline void BuildWorkCard(TBarDesign& d) {
  TBuilder b(d);
  b.Page(90, 54, 12, 7.5, 3, 6, 5, 2);  // 198 x 289.5 mm: A4 with even margins
  // The frame lies at the bottom, so that a click on any text selects the text.
  b.Place(kRect, 0, 0).Color(0, 51, 128).LineWidth(2).Box(339, 203);
  b.Place(kFillRect, 0, 0).Color(0, 51, 128).Box(339, 42);
  b.Place(kText, 8, 6).Text("工  作  证").Face("黑体").Size("二号").Styles(fsBold).Align(1).Color(255, 255, 255).Box(324, 32);
  b.Place(kPicture, 14, 54).Picture(PortraitImage()).Box(72, 90);
  b.Place(kRect, 13, 53).Color(0, 51, 128).Box(74, 92);
  b.Place(kText, 102, 52).Text("姓  名：张  明").Size("小四").Styles(fsBold).Box(230, 22);
  b.Place(kText, 102, 76).Text("部  门：生产技术部").Size("小四").Box(230, 22);
  b.Place(kText, 102, 100).Text("职  务：高级工程师").Size("小四").Box(230, 22);
  b.Place(kText, 102, 124).Text("编  号：QL-2024-0086").Size("小四").Box(230, 22);
  b.Place(kHLine, 102, 150).Color(0, 51, 128).LineStyle(1).Box(230, 4);
  b.Place(kBarcode, 118, 155).Code("三九码", "QL0086").BarHeight(30);
  b.Place(kText, 8, 160).Text("启络标签科技").Size("小五").Color(0, 51, 128).Box(100, 20);
  b.Place(kText, 8, 180).Text("Quillo Labels").Size("8").Styles(fsItalic).Color(0, 51, 128).Box(100, 18);
}

// A membership card: coloured upper half with the card's name, a gold badge,
// and the member's name, balance, joining date and number (EAN-13) from the
// sample table data/members.dbf beside the program, one card per member.
inline void BuildMemberCard(TBarDesign& d) {
  TBuilder b(d);
  b.Page(85.6, 54, 12, 7.5, 3, 6, 5, 2);  // 189.2 x 289.5 mm: on A4
  b.Table("data", "members.dbf");
  b.Place(kFillRoundRect, 0, 0).Color(128, 0, 0).Box(322, 203);
  b.Place(kFillRect, 2, 92).Color(255, 255, 255).Box(318, 100);
  b.Place(kText, 16, 12).Text("会 员 卡").Face("黑体").Size("一号").Styles(fsBold).Color(255, 255, 0).Box(200, 40);
  b.Place(kText, 16, 54).Text("MEMBERSHIP CARD").Size("10").Styles(fsBold).Color(255, 255, 255).Box(200, 20);
  b.Place(kFillEllipse, 246, 14).Color(255, 255, 0).Box(60, 60);
  b.Place(kEllipse, 252, 20).Color(128, 0, 0).LineWidth(2).Box(48, 48);
  b.Place(kText, 252, 30).Text("金卡").Face("黑体").Size("小三").Styles(fsBold).Align(1).Color(128, 0, 0).Box(48, 28);
  b.Place(kText, 16, 98).Text("会员：").Size("小四").Styles(fsBold).Box(48, 20);
  b.Place(kText, 64, 98).Text("王  芳").Size("小四").Styles(fsBold).Field("NAME").Box(102, 20);
  b.Place(kText, 16, 120).Text("余额：").Size("五号").Box(48, 20);
  b.Place(kText, 64, 120).Text("￥0.00").Size("五号").Field("BALANCE", "人民币[￥1,234.56]").Box(102, 20);
  b.Place(kText, 16, 140).Text("入会：").Size("小五").Box(48, 20);
  b.Place(kText, 64, 140).Text("2026年12月31日").Size("小五").Field("JOINED", "日期型[XXXX年XX月XX日]").Box(102, 20);
  b.Place(kText, 16, 168).Text("签名：").Size("小五").Box(40, 20);
  b.Place(kDLine, 56, 170).Color(128, 0, 0).Box(90, 14);
  b.Place(kBarcode, 170, 104).Code("EAN-13码", "690123456789").Field("CODE").BarHeight(56);
}

// A business card: logo and company, name and title, contact lines, a
// vertical rule and an EAN-8 number.
inline void BuildBusinessCard(TBarDesign& d) {
  TBuilder b(d);
  b.Page(90, 54, 10, 10, 0, 0, 5, 2);
  b.Place(kPicture, 14, 14).Picture(LogoImage()).Box(56, 56);
  b.Place(kText, 80, 18).Text("启络标签科技有限公司").Face("黑体").Size("四号").Styles(fsBold).Color(0, 128, 128).Box(250, 24);
  b.Place(kText, 80, 44).Text("QUILLO LABEL TECHNOLOGY CO., LTD.").Size("8").Color(128, 128, 128).Box(250, 18);
  b.Place(kHLine, 14, 78).Color(0, 128, 128).LineWidth(2).Box(312, 4);
  b.Place(kText, 14, 92).Text("李晓红").Face("楷体_GB2312").Size("二号").Styles(fsBold).Box(120, 36);
  b.Place(kText, 14, 130).Text("市场部经理").Size("小五").Color(128, 128, 128).Box(120, 18);
  b.Place(kVLine, 140, 92).Color(0, 128, 128).Box(4, 100);
  b.Place(kText, 152, 92).Text("电话：021-5555 0188").Size("小五").Box(180, 18);
  b.Place(kText, 152, 112).Text("手机：139 0000 1234").Size("小五").Box(180, 18);
  b.Place(kText, 152, 132).Text("邮箱：lixh@quillo.example").Size("小五").Box(180, 18);
  b.Place(kText, 152, 152).Text("地址：上海市浦东新区张江路88号").Size("小五").Box(180, 18);
  b.Place(kBarcode, 18, 152).Code("EAN-8码", "6901234").BarHeight(30);
}

struct TSample {
  const char* File;
  std::function<void(TBarDesign&)> Build;
};

inline const std::vector<TSample>& Samples() {
  static const std::vector<TSample> all = {
      {"workcard.tag", BuildWorkCard},
      {"membercard.tag", BuildMemberCard},
      {"businesscard.tag", BuildBusinessCard},
  };
  return all;
}

}  // namespace samples
