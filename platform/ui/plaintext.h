// Texts from outside the program (printer answers, queue, file and table
// names, texts from label, help and settings files, exception texts carrying
// them) shown as the characters they are: labels that never take their text
// for rich text, tool tips that quote it, and a length that cannot widen a
// window past the screen.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace quillo {

// Longest text a label, box or tool tip shows: a longer one is cut there and
// ends in "…".
constexpr int kMaxShownChars = 2000;
QString ShownText(const QString& text);

// A label whose text is plain text: no markup, no links, no pictures.
QLabel* PlainLabel(QWidget* parent);
QLabel* PlainLabel(const QString& text, QWidget* parent);
// Makes a label made elsewhere (a subclass, a label of Qt's own dialogs) so.
void MakePlain(QLabel* label);
// A label in a layout showing an outside text: its width is what its place
// gives it (the text is wrapped or clipped there), never what the text asks
// for, so that a long text cannot widen the window.
void TakeWidthFromPlace(QLabel* label);
// Sets a plain label's text, cut to kMaxShownChars.
void SetPlainText(QLabel* label, const QString& text);

// A tool tip showing text as it stands: quoted into Qt's rich-text form
// (a tool tip has no plain-text format of its own), cut to kMaxShownChars.
QString PlainToolTip(const QString& text);
void SetPlainToolTip(QWidget* widget, const QString& text);

}  // namespace quillo
