/*
 * Cuts outside texts to a fixed length and shows them literally: SetPlainText and PlainToolTip
 * both pass through ShownText, while a label must have gone through MakePlain for its text to stay
 * free of markup.
 */
#include "platform/ui/plaintext.h"

#include <QLabel>
#include <QSizePolicy>
#include <QTextDocument>

namespace quillo {

QString ShownText(const QString& text) {
  // The ellipsis takes one of the 2000 places: 2001 units keep the first 1999, or 1998 when index
  // 1999 holds a low surrogate.
  if (text.size() <= kMaxShownChars) return text;
  // Not inside a surrogate pair.
  qsizetype cut = kMaxShownChars - 1;
  if (text.at(cut).isLowSurrogate()) --cut;
  return text.left(cut) + QChar(0x2026);
}

void MakePlain(QLabel* label) {
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  label->setOpenExternalLinks(false);
}

void TakeWidthFromPlace(QLabel* label) {
  QSizePolicy policy = label->sizePolicy();
  policy.setHorizontalPolicy(QSizePolicy::Ignored);
  label->setSizePolicy(policy);
  label->setMinimumWidth(0);
}

QLabel* PlainLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  MakePlain(label);
  return label;
}

QLabel* PlainLabel(const QString& text, QWidget* parent) {
  QLabel* label = PlainLabel(parent);
  SetPlainText(label, text);
  return label;
}

void SetPlainText(QLabel* label, const QString& text) { label->setText(ShownText(text)); }

QString PlainToolTip(const QString& text) {
  if (text.isEmpty()) return {};
  // Cut before the conversion, so that the cut cannot split an entity or tag it adds.
  return Qt::convertFromPlainText(ShownText(text), Qt::WhiteSpaceNormal);
}

void SetPlainToolTip(QWidget* widget, const QString& text) { widget->setToolTip(PlainToolTip(text)); }

}  // namespace quillo
