/*
 * Lists the regular files of one folder that pass a mask and gives the selected one back as a full
 * path. SetDirectory and SetMask store their value and end in Update, which reads the folder
 * afresh. The updating_ flag is up while the code itself changes the list, so that OnChange stays
 * quiet then.
 */
#include "app/Filelist.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/base/qtext.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// Stops at one character, so "//" becomes "/" and the root is not emptied.
std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::itemSelectionChanged, this, [this] {
    if (!updating_ && OnChange) OnChange(this);
  });
}

bool TFileListBox::MatchesMask(const std::string& name, const std::string& mask) {
  const QString q = ToQ(name);
  for (const QString& pattern : ToQ(mask).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString p = pattern.trimmed();
    // "*.*" lists every file, also names without a point.
    if (p == QLatin1String("*.*") || p == QLatin1String("*")) return true;
    // The converted pattern is anchored at both ends: with "*.DBF;*.DB", a.db passes by the second
    // pattern, while "*.DB" alone refuses A.DBF.
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(p),
                                QRegularExpression::CaseInsensitiveOption);
    if (re.match(q).hasMatch()) return true;
  }
  return false;
}

void TFileListBox::SetDirectory(const std::string& folder) {
  const std::string f = WithoutTrailingSlash(folder.empty() ? std::string(".") : folder);
  std::error_code ec;
  if (!std::filesystem::is_directory(GbkToUtf8(f), ec))
    throw EFileListError(G("无效的目录: ") + f);
  // Stored as an absolute path, so a later change of the working directory does not move the list.
  directory_ = FromQ(QDir(ToQ(f)).absolutePath());
  Update();
}

void TFileListBox::SetMask(const std::string& mask) {
  mask_ = mask;
  Update();
}

void TFileListBox::Update() {
  updating_ = true;
  clear();
  std::vector<std::string> names;
  std::error_code ec;
  if (!directory_.empty()) {
    // With the error_code forms a folder that vanished or cannot be read does not throw; the list
    // just ends there.
    for (std::filesystem::directory_iterator it(GbkToUtf8(directory_), ec), end; !ec && it != end;
         it.increment(ec)) {
      std::error_code fec;
      if (!it->is_regular_file(fec)) continue;
      const std::string name = Utf8ToGbk(it->path().filename().string());
      if (MatchesMask(name, mask_)) names.push_back(name);
    }
  }
  // Names that differ only in letter case fall back to byte order, so A.tag comes before a.tag
  // whatever order the disk gives.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = LowerAscii(a), lb = LowerAscii(b);
    return la != lb ? la < lb : a < b;
  });
  const QIcon glyph = style()->standardIcon(QStyle::SP_FileIcon);
  for (const std::string& name : names) addItem(new QListWidgetItem(glyph, ToQ(name)));
  updating_ = false;
}

std::string TFileListBox::FileName() const {
  const QListWidgetItem* item = currentItem();
  // An item can stay current after its selection was cleared, so it must be selected as well.
  if (!item || !item->isSelected()) return {};
  std::string folder = directory_;
  // The root already ends in a slash and gets no second one.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + FromQ(item->text());
}

void TFileListBox::SelectIndex(int index) {
  updating_ = true;
  // An index past the end clears the selection just as -1 does.
  if (index < 0 || index >= count()) {
    clearSelection();
    setCurrentRow(-1);
  } else {
    setCurrentRow(index);
  }
  updating_ = false;
}

}  // namespace quillo
