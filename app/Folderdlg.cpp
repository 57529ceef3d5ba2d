/*
 * Lets the user pick a folder by place or by walking a folder list, with the tables of the folder
 * shown beside it. A choice in Drv runs DrvChange, which calls Dir->SetDirectory; that rebuilds
 * the list and fires OnChange, and DirChange then points FileListBox1 at the same folder. A double
 * click or Enter in Dir joins the same path through OpenEntry. Paths are GBK in the widgets and
 * are turned into UTF-8 for the file system.
 */
#include "app/Folderdlg.h"

#include <QDir>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "app/Fielddlg.h"
#include "platform/base/paths.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"
#include "platform/ui/plaintext.h"

namespace quillo {

TFrmSelectDir* FrmSelectDir = nullptr;

namespace fs = std::filesystem;

namespace {

std::string Normalised(const std::string& gbk) {
  // cleanPath works on the text alone: "/home/a/../b/" becomes "/home/b", and links stay
  // unresolved. IsWithin and Fill count on this form, which has no trailing slash except for "/".
  std::string f = FromQ(QDir::cleanPath(QDir(ToQ(gbk.empty() ? std::string(".") : gbk)).absolutePath()));
  return f.empty() ? std::string("/") : f;
}

bool IsWithin(const std::string& folder, const std::string& place) {
  if (place == "/") return true;
  // The slash after the prefix is checked so that "/home/ab" does not count as within "/home/a".
  // The size test comes first and keeps that index inside the string.
  return folder == place || (folder.size() > place.size() && folder.compare(0, place.size(), place) == 0 &&
                             folder[place.size()] == '/');
}

// Subfolders of a place (UTF-8 path), sorted, hidden ones left out.
std::vector<std::string> SubFolders(const std::string& utf8) {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing or unreadable folder leaves the iterator at its end and yields an empty list, which
  // Places counts on for parents that do not exist.
  for (fs::directory_iterator it(utf8, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code dec;
    const std::string name = it->path().filename().string();
    // is_directory follows links, so a link to a folder is listed. Its own error code keeps one
    // broken entry from ending the loop.
    if (name.empty() || name[0] == '.' || !it->is_directory(dec)) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = LowerAscii(a), lb = LowerAscii(b);
    return la != lb ? la < lb : a < b;
  });
  return names;
}

}  // namespace

std::vector<std::string> Places() {
  std::vector<std::string> places = {"/"};
  auto add = [&](const std::string& utf8) {
    const std::string gbk = Utf8ToGbk(utf8);
    // Keeps a home folder of "/" or a volume met twice from being listed twice; the first one
    // found keeps its position.
    if (std::find(places.begin(), places.end(), gbk) == places.end()) places.push_back(gbk);
  };
  add(HomeFolder());
  std::string user;
  if (const char* u = getenv("USER")) user = u;
  std::vector<std::string> parents = {"/media", "/run/media", "/mnt"};
  if (!user.empty()) {
    parents.insert(parents.begin(), "/media/" + user);
    // With user u the order becomes /media/u, /media, /run/media/u, /run/media, /mnt, so offset 2
    // is the place right after /media.
    parents.insert(parents.begin() + 2, "/run/media/" + user);
  }
  for (const std::string& parent : parents)
    for (const std::string& name : SubFolders(parent)) {
      const std::string path = parent + "/" + name;
      // The user's own mount folders hold volumes and are not volumes themselves, so they are left
      // out when their parents are listed. Without a user the compared texts end in a slash and
      // equal no path.
      if (path != "/media/" + user && path != "/run/media/" + user) add(path);
    }
  return places;
}

// ---------------------------------------------------------------- the folder list

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::itemDoubleClicked, this,
          Guarded([this](QListWidgetItem* item) { OpenEntry(row(item)); }));
  // OpenEntry can throw EDirectoryError. This call comes from an event filter and not from a
  // guarded signal, so it is wrapped here.
  OnListEnter(this, [this] { RunGuarded([this] { OpenEntry(currentRow()); }); });
}

void TDirectoryListBox::SetDirectory(const std::string& folder) {
  // This copy is made before Fill clears paths_, which matters because OpenEntry passes a
  // reference to one of its elements.
  const std::string f = Normalised(folder);
  std::error_code ec;
  // Opening the folder shows that it can be read, which a mere is_directory test would not. It
  // happens before anything changes, so a failure keeps the old folder and list.
  fs::directory_iterator probe(GbkToUtf8(f), ec);
  if (ec) throw EDirectoryError(G("无效的目录: ") + f);
  const bool changed = f != directory_;
  directory_ = f;
  Fill();
  // Fires last, so the handler finds the new folder and list in place. Setting the same folder
  // again refreshes the list without firing.
  if (changed && OnChange) OnChange(this);
}

std::string TDirectoryListBox::Drive() const {
  std::string best = "/";
  for (const std::string& place : Places())
    if (IsWithin(directory_, place) && place.size() > best.size()) best = place;
  return best;
}

void TDirectoryListBox::OpenEntry(int row) {
  if (row < 0 || row >= static_cast<int>(paths_.size())) return;
  SetDirectory(paths_[static_cast<size_t>(row)]);
}

void TDirectoryListBox::Fill() {
  // Rows and paths_ are out of step until the end of this method, so the list's signals are held
  // back. Each row added needs its folder pushed to paths_ in the same order.
  const QSignalBlocker block(this);
  clear();
  paths_.clear();
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  // The chain from the root to the current folder.
  std::vector<std::string> chain = {"/"};
  // Takes "/home/a" apart: from 1 the next slash is at 5, giving "/home"; from 6 there is none,
  // giving "/home/a". The three rows are indented by 0, 2 and 4 spaces and the subfolders by 6.
  size_t pos = 1;
  while (pos < directory_.size()) {
    const size_t next = directory_.find('/', pos);
    const size_t end = next == std::string::npos ? directory_.size() : next;
    chain.push_back(directory_.substr(0, end));
    pos = end + 1;
  }
  int depth = 0;
  for (const std::string& path : chain) {
    const std::string name = path == "/" ? path : path.substr(path.rfind('/') + 1);
    addItem(new QListWidgetItem(open, QString(depth * 2, QLatin1Char(' ')) + ToQ(name)));
    paths_.push_back(path);
    ++depth;
  }
  setCurrentRow(static_cast<int>(chain.size()) - 1);
  // Empty for the root, so that its subfolders become "/etc" and not "//etc".
  const std::string base = directory_ == "/" ? std::string() : directory_;
  for (const std::string& name : SubFolders(GbkToUtf8(directory_))) {
    const std::string gbk = Utf8ToGbk(name);
    addItem(new QListWidgetItem(closed, QString(depth * 2, QLatin1Char(' ')) + ToQ(gbk)));
    paths_.push_back(base + "/" + gbk);
  }
}

// ---------------------------------------------------------------- the dialog

TFrmSelectDir::TFrmSelectDir(QWidget* parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("FrmSelectDir"));
  setWindowTitle(ToQ(G("选择目录")));
  SetFixedClientSize(474, 347);
  setFont(FormFont(G("宋体"), 12));

  Label1 = PlainLabel(ToQ(G("驱动器：")), this);
  Label1->setGeometry(10, 8, 220, 16);
  Drv = new QComboBox(this);
  Drv->setObjectName(QStringLiteral("Drv"));
  Drv->setGeometry(10, 26, 220, 24);
  Label2 = PlainLabel(ToQ(G("目录：")), this);
  Label2->setGeometry(10, 56, 220, 16);
  Dir = new TDirectoryListBox(this);
  Dir->setObjectName(QStringLiteral("Dir"));
  Dir->setGeometry(10, 74, 220, 230);
  FileListBox1 = new TFileListBox(this);
  FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
  FileListBox1->setGeometry(244, 26, 220, 278);
  FileListBox1->SetMask("*.DBF;*.DB");
  Button1 = new QPushButton(ToQ(G("确 定")), this);
  Button1->setGeometry(284, 313, 84, 26);
  SetButtonResult(Button1, mrOk);
  Button2 = new QPushButton(ToQ(G("取 消")), this);
  Button2->setGeometry(380, 313, 84, 26);
  SetButtonResult(Button2, mrCancel);

  for (const std::string& place : Places()) Drv->addItem(ToQ(place));
  Dir->OnChange = [this](TDirectoryListBox* s) { DirChange(s); };
  try {
    Dir->SetDirectory(FromQ(QDir::currentPath()));
  } catch (const EDirectoryError&) {
    Dir->SetDirectory("/");
  }
  DirChange(Dir);
  {
    const QSignalBlocker block(Drv);
    Drv->setCurrentText(ToQ(Dir->Drive()));
  }
  // Connected last, so that showing the starting place does not run DrvChange and jump from the
  // current folder to the top of its place.
  connect(Drv, &QComboBox::currentIndexChanged, this, Guarded([this] { DrvChange(Drv); }));
}

void TFrmSelectDir::DrvChange(QObject*) {
  try {
    Dir->SetDirectory(FromQ(Drv->currentText()));
  } catch (const EDirectoryError&) {
    MessageBox(G("驱动器没有准备好！"));
  }
}

void TFrmSelectDir::DirChange(QObject*) {
  try {
    FileListBox1->SetDirectory(Dir->Directory());
  } catch (const EFileListError&) {
    // The file list throws before it changes its folder, so the old folder's files have to be
    // cleared here.
    FileListBox1->clear();
  }
}

void TFrmSelectDir::showEvent(QShowEvent* event) {
  CenterOnScreen();
  TModalForm::showEvent(event);
}

}  // namespace quillo
