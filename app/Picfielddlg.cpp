/*
 * Edits one bitmap held by a TImage inside a scroll area. Loading and pasting replace it through
 * SetPicture, lay it out again with CenterImage and set Modified; cutting empties it and sets
 * Modified too, while copying just reads it. The caller puts its picture into Img before showing
 * the form, because the show event centres what is there and resets Modified, so that earlier
 * changes do not count as the user's.
 */
#include "app/Picfielddlg.h"

#include <QScrollBar>

#include "common/bmpfile.h"
#include "platform/ui/pictures.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/clipboard.h"
#include "platform/draw/jpeg.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/qtext.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"

namespace quillo {

TFrmBmpFieldEdit* FrmBmpFieldEdit = nullptr;

TImage::TImage(QWidget* parent) : QLabel(parent) {
  MakePlain(this);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  resize(0, 0);
}

// Keeps the bitmap beside the pixmap, since Picture() hands it to the clipboard code. The widget
// must take the picture's size because CenterImage measures Img, not the bitmap.
void TImage::SetPicture(const TBitmap& picture) {
  picture_ = picture;
  if (picture_.Empty()) {
    clear();
    resize(0, 0);
  } else {
    setPixmap(PixmapOf(picture_));
    resize(picture_.Width(), picture_.Height());
  }
}

TFrmBmpFieldEdit::TFrmBmpFieldEdit(QWidget* parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("FrmBmpFieldEdit"));
  setWindowTitle(ToQ(G("图像编辑")));
  setWindowIcon(ToolIcon(TIconId::Bitmap));
  SetFixedClientSize(417, 325);
  setFont(FormFont(G("宋体"), 12));

  SBox = new QScrollArea(this);
  SBox->setObjectName(QStringLiteral("SBox"));
  SBox->setFrameShape(QFrame::NoFrame);
  // With automatic resizing on, the scroll area would override the size that CenterImage gives
  // SBoxClient, and with it the scroll range.
  SBox->setWidgetResizable(false);
  SBox->setGeometry(0, 0, 297, 325);
  SBoxClient = new QWidget;
  SBoxClient->resize(297, 325);
  // SBoxClient is made without a parent; setWidget hands its ownership to the scroll area.
  SBox->setWidget(SBoxClient);
  Img = new TImage(SBoxClient);
  Img->setObjectName(QStringLiteral("Img"));

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(297, 0, 120, 325);
  auto button = [this](const char* caption, int y) {
    auto* b = new QPushButton(ToQ(G(caption)), Panel1);
    b->setGeometry(16, y, 88, 26);
    return b;
  };
  Button1 = button("读图形文件", 16);
  Button2 = button("剪 切", 56);
  Button3 = button("复 制", 92);
  Button4 = button("粘 贴", 128);
  Button5 = button("确 定", 240);
  Button6 = button("取 消", 280);
  SetButtonResult(Button5, mrOk);
  SetButtonResult(Button6, mrCancel);
  connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(Button1); }));
  connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(Button2); }));
  connect(Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(Button3); }));
  connect(Button4, &QPushButton::clicked, this, Guarded([this] { Button4Click(Button4); }));

  // Only the formats the picture loader reads: metafiles (.emf, .wmf) are not offered.
  OpenDlg.Filter =
      "All (*.jpg;*.jpeg;*.bmp;*.ico)|*.jpg;*.jpeg;*.bmp;*.ico|"
      "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|"
      "Icons (*.ico)|*.ico";
}

void TFrmBmpFieldEdit::showEvent(QShowEvent* event) {
  TModalForm::showEvent(event);
  FormShow(this);
}

void TFrmBmpFieldEdit::FormShow(QObject*) {
  CenterImage();
  Modified = false;
}

// The file is decoded into a local bitmap, and Img is touched only after that succeeded. A
// cancelled dialog or an unreadable file therefore leaves both the shown picture and Modified as
// they were.
void TFrmBmpFieldEdit::Button1Click(QObject*) {
  if (!OpenDlg.Execute()) return;
  const std::string path = OpenDlg.FileName;
  std::string bytes;
  TBitmap picture;
  // A failed read skips the decoding. After a good one the name picks the decoder: "a.jpg" goes to
  // DecodeJpeg, "a.bmp" to LoadFromBytes.
  const bool read = ReadPictureFile(path, &bytes) &&
                    (HasJpegExtension(path) ? DecodeJpeg(bytes, picture) : picture.LoadFromBytes(bytes));
  if (!read) throw TStreamError(G("不能读取图形文件：") + path);
  Img->SetPicture(picture);
  CenterImage();
  Modified = true;
}

void TFrmBmpFieldEdit::Button2Click(QObject*) {
  // An empty picture is not sent, so cutting with nothing shown keeps the clipboard's present
  // content.
  if (!Img->Picture().Empty()) Clipboard()->SetBitmap(Img->Picture());
  ClearImage();
  Modified = true;
}

void TFrmBmpFieldEdit::Button3Click(QObject*) {
  if (!Img->Picture().Empty()) Clipboard()->SetBitmap(Img->Picture());
}

void TFrmBmpFieldEdit::Button4Click(QObject*) {
  TBitmap picture;
  // Both the format test and the fetch must succeed before the shown picture is replaced.
  if (!Clipboard()->HasBitmap() || !Clipboard()->GetBitmap(picture)) {
    MessageBox(G("不是位图格式！"));
    return;
  }
  Img->SetPicture(picture);
  CenterImage();
  Modified = true;
}

void TFrmBmpFieldEdit::ClearImage() { Img->ClearPicture(); }

// Treats the two directions separately. With a viewport 297 wide, a picture 100 wide gets x = (297
// - 100) / 2 = 98 and range 297; one 500 wide gets x = 0 and range 500. Both scroll bars go back
// to 0, so a new picture starts at its top left corner.
void TFrmBmpFieldEdit::CenterImage() {
  const QSize client = SBox->viewport()->size();
  int x, y, rangeX, rangeY;
  SBox->horizontalScrollBar()->setValue(0);
  if (client.width() < Img->width()) {
    x = 0;
    rangeX = Img->width();
  } else {
    x = (client.width() - Img->width()) / 2;
    rangeX = client.width();
  }
  SBox->verticalScrollBar()->setValue(0);
  if (client.height() < Img->height()) {
    y = 0;
    rangeY = Img->height();
  } else {
    y = (client.height() - Img->height()) / 2;
    rangeY = client.height();
  }
  SBoxClient->resize(rangeX, rangeY);
  Img->move(x, y);
}

QPoint TFrmBmpFieldEdit::ImagePos() const { return Img->pos(); }
int TFrmBmpFieldEdit::HorzRange() const { return SBoxClient->width(); }
int TFrmBmpFieldEdit::VertRange() const { return SBoxClient->height(); }

}  // namespace quillo
