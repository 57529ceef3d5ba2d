// User-interface seams: message boxes, modal dialogs, file, colour and printer
// set-up dialogs, screen cursors and the exception box. Every seam goes through
// UiHooks(): a test sets a hook, which then answers instead of a real dialog and
// can record what would have been shown.
// This header includes no Qt header, so model code may set the screen cursor or
// ask a question; the Qt-facing side (dialog base class, cursor shapes, the
// application class) is in platform/ui/qtui.h.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/draw/canvas.h"  // TColor
#include "platform/base/text.h"

class QDialog;

namespace quillo {

// Modal results and message-box answers; the numbers are fixed (forms and
// their callers compare them, OK 1, Cancel 2, Yes 6, No 7).
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrClear = 3;  // our choosers: "remove the field or format"
constexpr int mrYes = 6;
constexpr int mrNo = 7;

// ---------------------------------------------------------------------------
// Message boxes

enum class TMsgButtons { OK, YesNo, YesNoCancel };
enum class TMsgIcon { None, Information, Question, Warning, Error };

// What a message box shows (GBK texts).
struct TMessageRecord {
  std::string Text;
  std::string Caption;
  TMsgButtons Buttons = TMsgButtons::OK;
  TMsgIcon Icon = TMsgIcon::None;
};

// Shows a message box and returns the button pressed: mrOk, mrYes, mrNo or
// mrCancel. Closing the box without a button answers mrOk for OK, mrNo for
// Yes/No and mrCancel for Yes/No/Cancel.
int MessageBox(const std::string& text, const std::string& caption = G("提示"),
               TMsgButtons buttons = TMsgButtons::OK, TMsgIcon icon = TMsgIcon::None);

// ---------------------------------------------------------------------------
// Modal dialogs

// Shows the dialog modally and returns its modal result (mrOk, mrCancel, mrClear
// ...). The result is reset to mrNone first; a dialog closed by its window frame
// or Esc without a result answers mrCancel. With a ShowModal hook set, the
// dialog is shown without blocking, the hook answers (it may set controls and
// press buttons before it returns) and the dialog is hidden again.
int ShowModal(QDialog& dialog);

// ---------------------------------------------------------------------------
// Common dialogs. They keep their state between showings, as the class
// library's dialog components do. Paths and texts are GBK.

class TFileDialog {
 public:
  enum TKind { Open, Save };
  explicit TFileDialog(TKind kind = Open) : Kind(kind) {}

  TKind Kind;
  std::string Title;       // empty: the system's title
  // "description|pattern|description|pattern", patterns separated by ";".
  std::string Filter;
  int FilterIndex = 1;     // 1-based; updated to the filter chosen
  std::string DefaultExt;  // without the point ("TAG"); appended to a name typed without one
  std::string InitialDir;  // empty: the current folder
  std::string FileName;    // initial name; the chosen path after Execute
  bool OverwritePrompt = false;  // save: ask before replacing an existing file

  // True when the user chose a file (FileName, FilterIndex set); false on cancel.
  bool Execute();

  // Filter split into (description, patterns) pairs.
  struct TFilterItem {
    std::string Description;
    std::vector<std::string> Patterns;  // "*.tag", "*.*"
  };
  static std::vector<TFilterItem> ParseFilter(const std::string& filter);
  // FileName with ".DefaultExt" appended when its last path element has no
  // extension (and DefaultExt is not empty).
  static std::string WithDefaultExt(const std::string& path, const std::string& defaultExt);
};

class TColorDialog {
 public:
  TColor Color = clBlack;  // initial colour; the chosen colour after Execute
  bool Execute();          // false: cancelled, Color unchanged
};

// What the printer set-up shows and changes: the queues, the chosen one's
// papers, the orientation. Texts are GBK.
struct TPrinterSetupData {
  std::vector<std::string> Queues;
  int Queue = -1;  // -1: none (the pages go into a PDF file)
  std::vector<std::string> Papers;
  int Paper = -1;
  bool Landscape = false;
};

// The printer behind the set-up: it knows the queues and their papers (its
// look-ups keep the window going) and takes the choice.
class TPrinterSetupSource {
 public:
  virtual ~TPrinterSetupSource() = default;
  // The queues and the current choice.
  virtual TPrinterSetupData SetupNow() = 0;
  // The papers of d.Queue and the one it prints on at first.
  virtual void PapersOf(TPrinterSetupData& d) = 0;
  virtual void Apply(const TPrinterSetupData& d) = 0;
};

// The printer set-up dialog on a printer (the choice takes effect at once on
// confirmation): the printer, its paper and orientation, confirmed with 确定;
// beside the chosen printer it names the printer's make and model as
// PrinterModelOf gives them (where it gives any). True when confirmed; false
// without a printer.
bool PrinterSetup(TPrinterSetupSource* printer);
// The make and model (GBK) of a configured printer named by its queue name
// (GBK), empty when unknown. Set by the printer layer, which knows them.
std::function<std::string(const std::string&)>& PrinterModelOf();

// The printer set-up dialog component: runs PrinterSetup on its printer.
class TPrinterSetupDialog {
 public:
  TPrinterSetupSource* Printer = nullptr;  // the shared printer, set by the window that owns it
  bool Execute() { return PrinterSetup(Printer); }
};

// ---------------------------------------------------------------------------
// Screen cursors, numbered from 0 (the default) down to -22; 20 and above
// are the program's own cursors (RegisterScreenCursor in qtui.h).

constexpr int crDefault = 0;
constexpr int crNone = -1;
constexpr int crArrow = -2;
constexpr int crCross = -3;
constexpr int crIBeam = -4;
constexpr int crSizeNESW = -6;
constexpr int crSizeNS = -7;
constexpr int crSizeNWSE = -8;
constexpr int crSizeWE = -9;
constexpr int crUpArrow = -10;
constexpr int crHourGlass = -11;
constexpr int crDrag = -12;
constexpr int crNoDrop = -13;
constexpr int crHSplit = -14;
constexpr int crVSplit = -15;
constexpr int crMultiDrag = -16;
constexpr int crSQLWait = -17;
constexpr int crNo = -18;
constexpr int crAppStart = -19;
constexpr int crHelp = -20;
constexpr int crHandPoint = -21;
constexpr int crSizeAll = -22;

// The cursor shown over the whole application: crDefault lets every window
// show its own; any other number overrides them all until set back.
void SetScreenCursor(int cursor);
int ScreenCursor();

// Shows the wait cursor over the whole application while it lives, above the
// screen cursor, for a job that holds the event loop (a print, opening a
// large table). Nested ones show one cursor.
class TWaitCursor {
 public:
  TWaitCursor();
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

 private:
  bool shown_ = false;
};

// Runs long work in slices from a nested event loop, so that the windows
// answer (repaint, move, take timers) between them: slice() does a bounded
// part of the work and returns true while some remains. An exception a slice
// raises ends the work and is raised again here. Without an application
// object the slices simply run one after another.
void RunInSlices(const std::function<bool()>& slice);

// ---------------------------------------------------------------------------
// The application's standard exception box

// Caption of the exception box (GBK); "Quillo" unless a program sets its own.
void SetApplicationTitle(const std::string& title);
const std::string& ApplicationTitle();

// Shows the exception's message in the exception box (caption: the application
// title, OK button, error icon). what() is GBK text, as every exception of
// the suite raises it; a std::system_error's (a file system error's too) is
// the system's UTF-8 and is converted.
void ShowException(const std::exception& e);
// Runs fn; an exception escaping it is shown in the exception box and the
// result is false (TUnhookedDialog is passed on).
bool RunGuarded(const std::function<void()>& fn);
// Wraps an event handler so that an escaping exception is shown in the
// exception box instead of unwinding into the event loop:
//   connect(button, &QPushButton::clicked, Guarded([this] { Button1Click(this); }));
// The handler may take the signal's arguments or none.
namespace detail {
// The choice is made in a template of its own: inside Guarded's lambda a call
// fn() without dependent arguments would be checked at once by clang even in
// the branch not taken.
template <class F, class... A>
void CallHandler(F& fn, A&&... args) {
  if constexpr (std::is_invocable_v<F&, A...>)
    fn(std::forward<A>(args)...);
  else
    fn();
}
}  // namespace detail

template <class F>
auto Guarded(F fn) {
  return [fn = std::move(fn)](auto&&... args) mutable {
    RunGuarded([&] { detail::CallHandler(fn, std::forward<decltype(args)>(args)...); });
  };
}

// ---------------------------------------------------------------------------
// Test seam

// Thrown by a seam without its hook while RefuseRealDialogs is on. RunGuarded
// and Guarded pass it on rather than showing it, so it reaches the test.
class TUnhookedDialog : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

struct TUiHooks {
  std::function<int(const TMessageRecord&)> MessageBox;
  std::function<int(QDialog&)> ShowModal;
  std::function<bool(TFileDialog&)> FileDialog;    // may set FileName / FilterIndex
  std::function<bool(TColorDialog&)> ColorDialog;  // may set Color
  std::function<bool(TPrinterSetupSource*)> PrinterSetup;
  // When true, a seam without its hook throws TUnhookedDialog instead of
  // opening a real (blocking) dialog: a test that forgets a hook fails at once.
  bool RefuseRealDialogs = false;
};

TUiHooks& UiHooks();

// Installs hooks for one scope (RefuseRealDialogs on) and puts the previous
// ones back afterwards; records every message box shown meanwhile.
class TScopedUiHooks {
 public:
  TScopedUiHooks();
  ~TScopedUiHooks();
  TScopedUiHooks(const TScopedUiHooks&) = delete;
  TScopedUiHooks& operator=(const TScopedUiHooks&) = delete;

  // Answers given to the message boxes in order; when they run out, a box
  // answers its first button (mrOk or mrYes).
  std::vector<int> Answers;
  std::vector<TMessageRecord> Messages;  // every message box, in order

 private:
  TUiHooks saved_;
  size_t next_ = 0;
};

}  // namespace quillo
