// The grey work area both the main window and the preview show a page in: a
// scroll area in the application-workspace colour and its scrolled client.
#pragma once

class QScrollArea;
class QWidget;

namespace quillo {

// Creates the scroll area (object name "SBox") under parent and its client
// widget ("SBoxClient"), both filled with the workspace colour.
QScrollArea* NewWorkspaceArea(QWidget* parent, QWidget*& client);

}  // namespace quillo
