// The tool state: the tool bars' and menus' controls follow the selected
// objects of the design surface (font, size, styles, alignment, colours, the
// caption and its limit, undo and redo).
#include "app/Mform.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

#include "app/Mformshared.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"

namespace quillo {

// ---------------------------------------------------------------- tool state

void TForm1::SetText(QComboBox* box, const std::string& gbk) {
  // Without the blocker, showing a value would send the box's change signals as if the user had
  // chosen it. The blocker ends with the function.
  const QSignalBlocker block(box);
  box->setCurrentText(ToQ(gbk));
}

void TForm1::SetText(QLineEdit* edit, const std::string& gbk) {
  const QSignalBlocker block(edit);
  edit->setText(ToQ(gbk));
}

int TForm1::CaptionLimit() const {
  const auto* v = dynamic_cast<const TLengthValidator*>(EdCaption->validator());
  // Without a TLengthValidator on the edit the answer is 0, which the validator also uses for no
  // limit.
  return v ? v->Limit : 0;
}

// Copies the state of the selection from Paper into the controls. The order matters: step 8 uses
// the stretch state read in step 7, and steps 13 and 19 override what step 5 set. While Updating
// is true, the toggle handlers and SetAlignButtons change their buttons without writing back to
// Paper.
void TForm1::UpdateToolState() {
  Updating = true;
  // Clears the flag on every way out, exceptions included; left set, it would keep later toggle
  // clicks from reaching the design.
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{Updating};

  // 1. code type
  const std::string codeType = Paper->GetCodeType();
  SetText(CBCodeType, codeType);
  // An empty code type means that no barcode is selected, which switches off the barcode controls.
  const bool barcode = !codeType.empty();
  PnCodeType->setEnabled(barcode);
  TBHideCaption->setEnabled(barcode);
  NHideCaption->setEnabled(barcode);
  if (barcode) SetText(CBCodeType, codeType);
  // 2. caption and its limit
  SetText(EdCaption, Paper->GetCaption());
  SetCaptionLimit(EdCaption, Paper->GetMaxTextLength());
  // 3. lock
  Toggles.TBLocked = Paper->GetLocked();
  // The flag and the button are set together here and below: a click handler flips the flag and
  // then copies it to the button, so a stale flag would make the next click apply the wrong state.
  TBLocked->setChecked(Toggles.TBLocked);
  // 4. line style and width
  const bool lineStyle = Paper->CanLineStyle();
  TBLine->setEnabled(lineStyle);
  LineStyle->setEnabled(lineStyle);
  // 5. texts and barcodes
  const bool series = Paper->CanSeries();
  for (QAction* a : {NFormat, NSeries, NEdCaption}) a->setEnabled(series);
  for (QWidget* w : std::initializer_list<QWidget*>{TBSeries, FontName, FontSize, TBB, TBI, TBU, EdCaption,
                                                    TBSelField})
    w->setEnabled(series);
  // 6. series and hidden number
  Toggles.TBSeries = Paper->GetSeries();
  TBSeries->setChecked(Toggles.TBSeries);
  Toggles.TBHideCaption = Paper->GetHideCaption();
  TBHideCaption->setChecked(Toggles.TBHideCaption);
  // 7. stretch
  const bool canStretch = Paper->CanStretch();
  TBStretch->setEnabled(canStretch);
  NStretch->setEnabled(canStretch);
  Toggles.TBStretch = Paper->GetStretch();
  TBStretch->setChecked(Toggles.TBStretch);
  // 8. alignment: not for a spread text
  const bool align = canStretch && !Toggles.TBStretch;
  // Relies on step 7 having just refreshed Toggles.TBStretch; with the old value the buttons would
  // follow the previous selection.
  for (QToolButton* b : {TBLeft, TBCenter, TBRight}) b->setEnabled(align);
  for (QAction* a : {NLeft, NCenter, NRight}) a->setEnabled(align);
  // 9. vertical text
  const bool orient = Paper->CanOrientDown();
  TBOrient->setEnabled(orient);
  NOrient->setEnabled(orient);
  Toggles.TBOrient = Paper->GetOrientDown();
  TBOrient->setChecked(Toggles.TBOrient);
  // 10. font
  SetText(FontName, Paper->GetFontName());
  // Goes through ShowFontSize rather than SetText because a size still being typed must not be
  // overwritten.
  ShowFontSize();
  // 11. styles
  const TFontStyles styles = Paper->GetFontStyle();
  Toggles.TBB = (styles & fsBold) != 0;
  Toggles.TBI = (styles & fsItalic) != 0;
  Toggles.TBU = (styles & fsUnderline) != 0;
  TBB->setChecked(Toggles.TBB);
  TBI->setChecked(Toggles.TBI);
  TBU->setChecked(Toggles.TBU);
  // 12. alignment buttons (nothing applied while Updating)
  const int a = Paper->GetAlign();
  // Any value other than 1 and 2 shows as left, so one button of the three is always down: 0 gives
  // true, false, false.
  SetAlignButtons(a != 1 && a != 2, a == 1, a == 2);
  // 13. pictures
  const bool bitmap = Paper->NeedBitmap();
  SBBitmap->setEnabled(bitmap);
  NBitmap->setEnabled(bitmap);
  // Step 5 may have disabled the button, as it follows CanSeries; a picture can take a column too.
  // It is only switched on here, so a text keeps the state from step 5.
  if (bitmap) TBSelField->setEnabled(true);
  // 14. cut and copy
  const bool cutCopy = Paper->ifClipCutCopy();
  for (QToolButton* b : {TBCut, TBCopy}) b->setEnabled(cutCopy);
  for (QAction* x : {NCut, NCopy, PNCut, PNCopy, NSelectNo, PNSelectNo}) x->setEnabled(cutCopy);
  // 15. paste
  const bool paste = Paper->ifClipPaste();
  TBPaste->setEnabled(paste);
  NPaste->setEnabled(paste);
  PNPaste->setEnabled(paste);
  // 16. save
  TBSave->setEnabled(Paper->Modified);
  NSave->setEnabled(Paper->Modified);
  // 17. undo and redo
  UpdateUndoState();
  // 18. caption of the edit panel
  PnEditCaption->setText(ToQ(Paper->isField() ? G("字段") : G("编辑")));
  // 19. no column can be chosen without a table
  if (Paper->DatabaseName.empty() || Paper->TableName.empty()) {
    // Comes after steps 5 and 13 because it takes back what they may have enabled. Either name
    // being empty is enough.
    TBSelField->setEnabled(false);
    NFormat->setEnabled(false);
  }
}

// Separate from UpdateToolState so that NUndoClick and NRedoClick can refresh just these controls.
void TForm1::UpdateUndoState() {
  const bool undo = Paper->CanUndo(), redo = Paper->CanRedo();
  TBUndo->setEnabled(undo);
  NUndo->setEnabled(undo);
  PNUndo->setEnabled(undo);
  TBRedo->setEnabled(redo);
  NRedo->setEnabled(redo);
  PNRedo->setEnabled(redo);
}

void TForm1::SetAlignButtons(bool left, bool centre, bool right) {
  Toggles.TBLeft = left;
  Toggles.TBCenter = centre;
  Toggles.TBRight = right;
  TBLeft->setChecked(left);
  TBCenter->setChecked(centre);
  TBRight->setChecked(right);
  // Uses the same codes as GetAlign in step 12: 0 left, 1 centre, 2 right. During UpdateToolState
  // the value came from Paper and is not sent back.
  if (!Updating) Paper->SetAlign(left ? 0 : centre ? 1 : 2);
}

// The whole style set is replaced, so callers pass all three button states: pressing bold with
// italic already down gives fsBold | fsItalic, and italic is kept.
void TForm1::ApplyFontStyles(bool bold, bool italic, bool underline) {
  TFontStyles styles = 0;
  if (bold) styles |= fsBold;
  if (italic) styles |= fsItalic;
  if (underline) styles |= fsUnderline;
  Paper->SetFontStyles(styles);
}

TColor TForm1::GetButtonColor(TSpeedButton* button) const {
  if (!button || button->Glyph.Empty()) return clBlack;
  // The button's colour is read from its picture at point (10, 10), so a palette glyph must carry
  // its colour there. A missing button or an empty glyph counts as black.
  return button->Glyph.Pixel(10, 10);
}

}  // namespace quillo
