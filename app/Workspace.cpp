/*
 * Builds a scroll area and its client in one grey, so page surroundings look alike inside and
 * beyond the client.
 */
#include "app/Workspace.h"

#include <QColor>
#include <QPalette>
#include <QScrollArea>
#include <QWidget>

namespace quillo {

QScrollArea* NewWorkspaceArea(QWidget* parent, QWidget*& client) {
  auto* box = new QScrollArea(parent);
  box->setObjectName(QStringLiteral("SBox"));
  // The client keeps its own size, and larger than the viewport it scrolls.
  box->setWidgetResizable(false);
  box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  const QColor workspace(171, 171, 171);  // the application-workspace colour
  QPalette pal = box->palette();
  pal.setColor(QPalette::Window, workspace);
  box->setPalette(pal);
  box->viewport()->setPalette(pal);
  box->viewport()->setAutoFillBackground(true);
  client = new QWidget;
  client->setObjectName(QStringLiteral("SBoxClient"));
  client->setPalette(pal);
  client->setAutoFillBackground(true);
  // The scroll area now owns the client and deletes it.
  box->setWidget(client);
  return box;
}

}  // namespace quillo
