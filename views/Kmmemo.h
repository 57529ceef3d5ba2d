// TKMMemo: a text field of a hand-laid-out form. At rest it shows its text
// in a read-only, borderless memo; when it receives the focus it turns into
// a one-line edit with a small "..." button at its right end, whose click the
// host handles (OnClick). The control never copies text between the edit and
// the memo: the host moves text between them (EditText, SetEditText, MemoText).
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quillo {

class TKMMemo : public QWidget {
 public:
  explicit TKMMemo(QWidget* parent = nullptr);

  QPushButton* Button = nullptr;  // "...", hidden at rest
  QLineEdit* Edit = nullptr;      // the one-line edit, hidden at rest
  QPlainTextEdit* Memo = nullptr;  // the read-only text shown at rest
  uint8_t PressedButton = 0;      // which button raised the last click: 0 the "..." button
  bool EditAllowed = true;        // the control may switch to editing

  std::function<void(TKMMemo* sender)> OnClick;      // the "..." button was clicked
  std::function<void(TKMMemo* sender)> OnDblClick;   // the edit was double-clicked
  std::function<void(TKMMemo* sender)> OnEnter;      // the focus came into the control
  std::function<void(TKMMemo* sender)> OnExit;       // the focus left the control
  std::function<void(TKMMemo* sender)> OnFocusMove;  // Enter in the edit

  // The children's texts (GBK).
  std::string EditText() const;
  void SetEditText(const std::string& gbk);
  std::string MemoText() const;
  bool Editing() const;  // the edit and the button are shown

  void MyEnter();
  void MyExit();
  void MemoOnEnter();
  void EditOnExit();
  void EditDblClick();
  void ButtonOnClick();
  void EditKeyPress(char& key);
  // A second button's click, and two unconnected handlers kept for hosts.
  void ButtonBOnClick();
  void EditKeyDown() {}
  void EditBOnClick() {}
  // The control's own click raises nothing: only the "..." button does.
  void Click() {}
  // Lays the children out for the control's size.
  void LayOut();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool Owns(const QWidget* w) const;
  void FocusGone();
  bool inside_ = false;  // the focus is on the control or a child (OnEnter raised)
};

}  // namespace quillo
