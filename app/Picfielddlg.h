// TFrmBmpFieldEdit: the picture-field editor. It shows the picture of a
// picture column of the current record (put into Img by the caller), lets the
// user load a picture file, cut, copy and paste through the clipboard, and
// tells the caller through Modified whether the picture changed.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include "platform/draw/canvas.h"
#include "platform/ui/qtui.h"
#include "platform/ui/ui.h"

namespace quillo {

class TFrmBmpFieldEdit;
extern TFrmBmpFieldEdit* FrmBmpFieldEdit;

// An image control that sizes itself to its picture; an empty picture leaves
// it 0 x 0.
class TImage : public QLabel {
 public:
  explicit TImage(QWidget* parent = nullptr);
  const TBitmap& Picture() const { return picture_; }
  void SetPicture(const TBitmap& picture);
  void ClearPicture() { SetPicture(TBitmap()); }

 private:
  TBitmap picture_;
};

class TFrmBmpFieldEdit : public TModalForm {
 public:
  explicit TFrmBmpFieldEdit(QWidget* parent = nullptr);

  QScrollArea* SBox;
  QWidget* SBoxClient;  // the scrolled area: its size is the scroll range
  TImage* Img;
  QWidget* Panel1;
  QPushButton* Button1;  // "读图形文件"
  QPushButton* Button2;  // "剪 切"
  QPushButton* Button3;  // "复 制"
  QPushButton* Button4;  // "粘 贴"
  QPushButton* Button5;  // "确 定": mrOk
  QPushButton* Button6;  // "取 消": mrCancel
  TFileDialog OpenDlg{TFileDialog::Open};

  bool Modified = false;  // the picture changed since the dialog was shown

  void FormShow(QObject* Sender);
  // Loads a picture file: JPEG (by extension, any letter case) through the
  // JPEG decoder, other files as what they contain (BMP, PNG, ICO ...). A
  // file that cannot be read raises TStreamError.
  void Button1Click(QObject* Sender);
  void Button2Click(QObject* Sender);  // cut
  void Button3Click(QObject* Sender);  // copy
  // Paste: the clipboard's bitmap, or "不是位图格式！" when it holds none.
  void Button4Click(QObject* Sender);
  // Centres the picture in the scroll box in each direction where it is
  // smaller than the box; where it is larger it sits at 0 and the scroll
  // range is the picture's extent.
  void CenterImage();
  void ClearImage();

  // The picture's place in the scroll box and the scroll ranges.
  QPoint ImagePos() const;
  int HorzRange() const;
  int VertRange() const;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace quillo
