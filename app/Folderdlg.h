// TFrmSelectDir: the folder chooser of the database dialog. A place box
// (Drv: the file system's root, the home folder and mounted volumes, where
// Windows had its drives), the folder list of the chosen place (Dir) and the
// dBASE and Paradox tables of the folder shown (FileListBox1). The caller
// takes Dir's folder on mrOk.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Filelist.h"
#include "platform/ui/qtui.h"

namespace quillo {

class TFrmSelectDir;
extern TFrmSelectDir* FrmSelectDir;

// A folder that cannot be shown (missing or unreadable); what() is GBK text.
class EDirectoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A directory list: the folders from the root down to the
// current one (each indented one step more), then the current folder's
// subfolders (hidden ones left out). Double-clicking an entry (or Enter)
// makes it the current folder. Folders are GBK here.
class TDirectoryListBox : public QListWidget {
 public:
  explicit TDirectoryListBox(QWidget* parent = nullptr);

  const std::string& Directory() const { return directory_; }
  // Raises EDirectoryError (and stays) when the folder cannot be listed;
  // OnChange fires when the folder changes.
  void SetDirectory(const std::string& folder);
  // The root ("drive") of the current folder: the longest place of Places()
  // that holds it, else "/".
  std::string Drive() const;
  // Opens the folder of entry row, as a double-click does.
  void OpenEntry(int row);

  std::function<void(TDirectoryListBox* sender)> OnChange;

 private:
  void Fill();
  std::string directory_;
  std::vector<std::string> paths_;  // folder of each entry
};

// The places the place box offers: "/", the home folder, then the folders
// under /media/<user>, /media, /run/media/<user> and /mnt (GBK).
std::vector<std::string> Places();

class TFrmSelectDir : public TModalForm {
 public:
  explicit TFrmSelectDir(QWidget* parent = nullptr);

  QLabel* Label1;  // "驱动器："
  QComboBox* Drv;
  QLabel* Label2;  // "目录："
  TDirectoryListBox* Dir;
  TFileListBox* FileListBox1;  // mask "*.DBF;*.DB"
  QPushButton* Button1;  // "确 定": mrOk
  QPushButton* Button2;  // "取 消": mrCancel

  // Sets Dir to the place chosen in Drv; a place that cannot be listed shows
  // "驱动器没有准备好！" (Drv keeps the new place, Dir stays where it was).
  void DrvChange(QObject* Sender);
  // Points FileListBox1 at Dir's folder.
  void DirChange(QObject* Sender);

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace quillo
