/*
 * Opens a written file in the desktop's own program by way of one static function object, returned
 * by reference so that a caller's assignment replaces it everywhere.
 */
#include "platform/ui/desktop.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "platform/base/text.h"
#include "platform/ui/ui.h"

namespace quillo {

std::function<bool(const std::string& path)>& SpreadsheetOpener() {
  static std::function<bool(const std::string&)> opener = [](const std::string& path) {
    if (UiHooks().RefuseRealDialogs) throw TUnhookedDialog("SpreadsheetOpener: " + path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(GbkToUtf8(path))));
  };
  return opener;
}

}  // namespace quillo
