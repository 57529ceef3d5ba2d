// The main window's drawing tools and edit commands: placing a new object,
// the toggles and property controls of the tool bars (font, size, style,
// alignment, line, code type, z-order, caption, colour), undo and redo, the
// clipboard, locking, selection and the view menu.
#include "app/Mform.h"

#include <QLineEdit>
#include <algorithm>

#include "platform/ui/pictures.h"
#include "app/Mformshared.h"
#include "platform/base/numtext.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

bool IsAllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// ---------------------------------------------------------------- tools and placing

void TForm1::TBUnitClick(int tool) {
  if (tool < 0 || tool > 12) return;
  CurrentTool = tool;
  Paper->ToolCursor = static_cast<int16_t>(tool == 0 ? crDefault : ToolCursors[tool - 1]);
}

void TForm1::PaperMouseDown(TCustomControl*, TMouseButton, TShiftState, int X, int Y) {
  if (CurrentTool == 0) return;
  Paper->PlaceNewUnit(CurrentTool, X, Y);
  if (FieldArmed) {
    Paper->SetField(ArmedField);
    FieldArmed = false;
  }
  CurrentTool = 0;
  TBUnit[0]->setChecked(true);
  Paper->ToolCursor = crDefault;
}

void TForm1::PaperMouseUp(TCustomControl*, TMouseButton, TShiftState, int, int) { UpdateToolState(); }

void TForm1::PaperModified(TBarDesign*) { UpdateToolState(); }

void TForm1::PaperDblClick(TCustomControl*) {
  if (Paper->ifBmpExists()) SBBitmapClick(Paper->Widget());
}

void TForm1::SBoxMouseDown(QObject*) { Paper->SetClearSelect(); }

void TForm1::ResetCursorOnMove(QObject*) {
  if (ScreenCursor() != crDefault) SetScreenCursor(crDefault);
}

// ---------------------------------------------------------------- toggles

void TForm1::TBLockedClick(QObject*) {
  Toggles.TBLocked = !Toggles.TBLocked;
  TBLocked->setChecked(Toggles.TBLocked);
  if (!Updating) Paper->SetLocked(Toggles.TBLocked);
}

void TForm1::TBStretchClick(QObject*) {
  Toggles.TBStretch = !Toggles.TBStretch;
  TBStretch->setChecked(Toggles.TBStretch);
  if (!Updating) Paper->SetStretch(Toggles.TBStretch);
}

void TForm1::TBOrientClick(QObject*) {
  Toggles.TBOrient = !Toggles.TBOrient;
  TBOrient->setChecked(Toggles.TBOrient);
  if (!Updating) Paper->SetOrientDown(Toggles.TBOrient);
}

void TForm1::TBSeriesClick(QObject*) {
  Toggles.TBSeries = !Toggles.TBSeries;
  TBSeries->setChecked(Toggles.TBSeries);
  if (Updating) return;
  Paper->SetSeries(Toggles.TBSeries);
  UpdateToolState();
}

void TForm1::TBHideCaptionClick(QObject*) {
  Toggles.TBHideCaption = !Toggles.TBHideCaption;
  TBHideCaption->setChecked(Toggles.TBHideCaption);
  if (Updating) return;
  Paper->SetHideCaption(Toggles.TBHideCaption);
  UpdateToolState();
}

void TForm1::TBBClick(QObject*) {
  Toggles.TBB = !Toggles.TBB;
  TBB->setChecked(Toggles.TBB);
  if (!Updating) ApplyFontStyles(TBB->isChecked(), TBI->isChecked(), TBU->isChecked());
}

void TForm1::TBIClick(QObject*) {
  Toggles.TBI = !Toggles.TBI;
  TBI->setChecked(Toggles.TBI);
  if (!Updating) ApplyFontStyles(TBB->isChecked(), TBI->isChecked(), TBU->isChecked());
}

void TForm1::TBUClick(QObject*) {
  Toggles.TBU = !Toggles.TBU;
  TBU->setChecked(Toggles.TBU);
  if (!Updating) ApplyFontStyles(TBB->isChecked(), TBI->isChecked(), TBU->isChecked());
}

void TForm1::TBLeftClick(QObject*) { SetAlignButtons(true, false, false); }
void TForm1::TBCenterClick(QObject*) { SetAlignButtons(false, true, false); }
void TForm1::TBRightClick(QObject*) { SetAlignButtons(false, false, true); }

// ---------------------------------------------------------------- property controls

void TForm1::FontNameChange(QObject*) { Paper->SetFontName(FromQ(FontName->currentText())); }

void TForm1::FontSizeChange(QObject*) {
  const std::string text = FromQ(FontSize->currentText());
  // Enter both finishes the edit and picks the matching list entry: one apply.
  if (text == FontSizeApplied) return;
  FontSizeApplied = text;
  FontSize->lineEdit()->setModified(false);
  Paper->SetFontSize(text);
}

void TForm1::ShowFontSize() {
  // The text being typed is never overwritten, and a size typed or picked as
  // a number keeps showing as that number rather than its Chinese name.
  if (FontSize->lineEdit()->isModified()) return;
  const std::string shown = FromQ(FontSize->currentText());
  const int size = Paper->GetFontSize();
  if (size > 0 && IsAllDigits(shown) && ReadLeadingInt(shown) == size) {
    FontSizeApplied = shown;
    return;
  }
  FontSizeApplied = Paper->GetFontSizeS();
  SetText(FontSize, FontSizeApplied);
}

void TForm1::CSpinButton1UpClick(QObject*) { Paper->FontSizeUpDown(true); }
void TForm1::CSpinButton1DownClick(QObject*) { Paper->FontSizeUpDown(false); }

void TForm1::LineStyleChange(QObject*) {
  const int index = LineStyle->currentIndex();
  if (index < 0) return;
  Paper->SetLineStyle(index);
}

void TForm1::MILineClick(int width) {
  LineWidthIndex = width - 1;
  TBLineImage = 24 + width;
  TBLine->setIcon(LineWidthIcon(width));
  Paper->SetLineWidth(width);
}

void TForm1::TBLineClick(QObject*) { Paper->SetLineWidth(LineWidthIndex + 1); }

void TForm1::CBCodeTypeChange(QObject*) {
  Paper->SetCodeType(FromQ(CBCodeType->currentText()));
  SetCaptionLimit(EdCaption, Paper->GetMaxTextLength());
  SetText(EdCaption, std::string());
}

void TForm1::SBFrontClick(QObject*) { Paper->SetOrderFront(); }
void TForm1::SBBackClick(QObject*) { Paper->SetOrderBack(); }

void TForm1::EdCaptionKeyPress(QObject*, char& Key) {
  if (Key != 13) return;
  Key = 0;
  ApplyCaption();
  EdCaption->selectAll();
}

void TForm1::EdCaptionExit(QObject*) { ApplyCaption(); }

void TForm1::ApplyCaption() {
  const std::string text = FromQ(EdCaption->text());
  if (Paper->SetCaption(text)) {
    RejectedCaption.clear();
    return;
  }
  const std::string error = Paper->GetCodeError();
  if (error.empty()) return;  // not a barcode's refusal: nothing was selected, or a bound object
  // Told once: the message box may take the focus from the edit, which
  // applies the same text again while the box is open.
  if (text == RejectedCaption) return;
  RejectedCaption = text;
  MessageBox(error, G("提示"), TMsgButtons::OK, TMsgIcon::Warning);
  // The barcode kept its code: the edit shows it again.
  SetText(EdCaption, Paper->GetCaption());
  RejectedCaption.clear();
}

void TForm1::NEdCaptionClick(QObject*) {
  if (EdCaption->isEnabled()) EdCaption->setFocus();
}

void TForm1::PColorClick(int n) {
  if (n < 1 || n > 16) return;
  Paper->SetFontColor(GetButtonColor(PColor[n]));
}

void TForm1::PColor0Click(QObject*) {
  if (ColorDialog1.Execute()) Paper->SetFontColor(ColorDialog1.Color);
}

// ---------------------------------------------------------------- edit and view commands

void TForm1::NUndoClick(QObject*) {
  Paper->Undo();
  UpdateUndoState();
}

void TForm1::NRedoClick(QObject*) {
  Paper->Redo();
  UpdateUndoState();
}

void TForm1::TBCutClick(QObject*) { Paper->ClipCut(); }
void TForm1::TBCopyClick(QObject*) { Paper->ClipCopy(); }
void TForm1::TBPasteClick(QObject*) { Paper->ClipPaste(); }
void TForm1::N40Click(QObject*) { Paper->SetLocked(true); }
void TForm1::N42Click(QObject*) { Paper->SetLocked(false); }
void TForm1::NSelectNoClick(QObject*) { Paper->SetClearSelect(); }
void TForm1::NSelectAllClick(QObject*) { Paper->SelectAll(); }

void TForm1::VBarClick(QAction* item, QToolBar* bar) {
  // The item flips its own check mark when it is triggered.
  bar->setVisible(item->isChecked());
}

void TForm1::NListClick(QObject* Sender) {
  if (Sender != NList) NList->setChecked(!NList->isChecked());
  ListBox1->setVisible(NList->isChecked());
}

void TForm1::NPreviewClick(QObject* Sender) {
  if (Sender != NPreview) NPreview->setChecked(!NPreview->isChecked());
}

void TForm1::TBGridClick(QObject*) { Paper->SetRuler(); }

}  // namespace quillo
