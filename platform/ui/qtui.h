// Qt-facing side of the UI seams (platform/ui/ui.h): the base class of our modal
// dialogs, the printer set-up form, the radio group control, cursor shapes, form fonts and the
// application class whose event delivery shows escaped exceptions.
#pragma once

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFont>
#include <QGroupBox>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QFileDialog;
class QMessageBox;
class QPushButton;
class QRadioButton;

namespace quillo {

// The box MessageBox shows for a message (not yet shown): its text plain,
// cut to kMaxShownChars (platform/ui/plaintext.h).
std::unique_ptr<QMessageBox> NewMessageBox(const TMessageRecord& message);

// The detail view of Qt's own file dialog (once shown): the size, type and
// date columns as wide as what they show, the name column taking the rest.
// Nothing for a platform's own dialog.
void FitFileDialogColumns(QFileDialog& dialog);

// A modal form: answers through its modal result. Buttons given a result end
// the showing with it; Enter presses the default button and Esc the cancel
// button, and only when the form has one; closing the window frame answers
// mrCancel. No button becomes a default on its own.
class TModalForm : public QDialog {
 public:
  explicit TModalForm(QWidget* parent = nullptr);

  // A non-zero result ends the modal showing with it; mrNone does nothing.
  void SetModalResult(int result);
  int ModalResult() const { return result(); }
  // Clicking the button sets the modal result (mrNone: the button only runs its handlers).
  void SetButtonResult(QAbstractButton* button, int result);
  void SetDefaultButton(QPushButton* button);
  void SetCancelButton(QPushButton* button);
  // Fixed dialog border with a client area of the given size.
  void SetFixedClientSize(int width, int height);
  // Centres the form on the screen it would show on.
  void CenterOnScreen();

  int ShowModal() { return quillo::ShowModal(*this); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 public:
  void reject() override;  // window frame: mrCancel

 private:
  QPushButton* default_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// A radio group: a captioned box of radio buttons laid out
// in columns (filled down each column first), addressed by item index.
class TRadioGroup : public QGroupBox {
 public:
  explicit TRadioGroup(const QString& caption = {}, QWidget* parent = nullptr);

  void SetItems(const QStringList& items);
  void SetColumns(int columns);
  int Columns() const { return columns_; }
  int Count() const { return static_cast<int>(buttons_.size()); }
  // -1 when no item is checked.
  int ItemIndex() const;
  // Checks one item; an index past the last item
  // checks the last, and one below 0 unchecks all (-1).
  void SetItemIndex(int index);
  QRadioButton* Button(int index) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Arrange();
  std::vector<QRadioButton*> buttons_;
  int columns_ = 1;
};

// A form font: face (GBK) and character height in pixels, as a form resource gives it.
QFont FormFont(const std::string& face, int pixelHeight);

// Qt shape of a built-in cursor number (unknown numbers: the arrow).
Qt::CursorShape CursorShapeOf(int cursor);
// The cursor of a number: a registered program cursor or a built-in shape.
QCursor CursorOf(int cursor);
// Installs a program cursor under a number (20 and above by convention).
void RegisterScreenCursor(int cursor, const QCursor& shape);

// Delivers an event as QApplication does, showing an exception that escapes
// the receiver in the exception box (the event then counts as not handled).
bool NotifyGuarded(QApplication& app, QObject* receiver, QEvent* event);

// The application object of our programs: sets the title and guards every
// event delivery with NotifyGuarded.
// Loads Qt's own Chinese translations (qtbase_zh_CN from Qt's translations
// folder) into the application, so that Qt's dialogs and standard buttons
// speak Chinese (with the file types the catalogue lacks: "文件夹" for
// "Folder"). False when they are not installed; the texts stay English.
bool LoadQtTranslations(QCoreApplication& app);

// The set-up dialog itself (PrinterSetup shows it modally). Its controls:
// "printers", "type" (make and model), "paperSize", "portrait",
// "landscape".
class TPrinterSetupForm : public QDialog {
 public:
  TPrinterSetupForm(TPrinterSetupSource& printer, QWidget* parent);
  // The choice as the controls have it.
  TPrinterSetupData Chosen() const { return data_; }

 private:
  TPrinterSetupSource& printer_;
  TPrinterSetupData data_;
  QComboBox* printers_;
  QLabel* type_;
  QComboBox* papers_;
  QRadioButton* portrait_;
  QRadioButton* landscape_;
  void QueueChosen(int index);
  void FillPapers();
};

// The application object of Quillo, Setup and Remova: the exception box
// around every event, and Qt's Chinese translations loaded.
class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv, const std::string& title);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quillo
