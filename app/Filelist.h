// TFileListBox: the label file list at the left of the main window. It shows
// the files of one folder whose names match a mask ("*.tag", "*.txt", "*.*"),
// sorted by name, with a file glyph. Masks match letter case insensitively, so
// "*.tag" also lists A.TAG. Folders and file names are GBK at this interface
// and UTF-8 on disk. Programmatic changes (folder, mask, re-reading, selecting
// by index) do not fire OnChange; a selection change by the user does.
#pragma once

#include <QListWidget>
#include <functional>
#include <stdexcept>
#include <string>

namespace quillo {

// Pointing the list at a folder that does not exist; what() is GBK text.
class EFileListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TFileListBox : public QListWidget {
 public:
  explicit TFileListBox(QWidget* parent = nullptr);

  // The folder shown (GBK, without a trailing slash except for "/").
  const std::string& Directory() const { return directory_; }
  // Points the list at a folder and reads it; throws EFileListError (the list
  // keeps its old folder) when the folder does not exist.
  void SetDirectory(const std::string& folder);
  const std::string& Mask() const { return mask_; }
  // Sets the mask and reads the folder again.
  void SetMask(const std::string& mask);
  // Reads the folder again (the selection is lost).
  void Update();

  // Full path of the selected entry (folder, "/", name); empty without one.
  std::string FileName() const;
  // Selects an entry without firing OnChange (-1: none).
  void SelectIndex(int index);

  // Whether a file name (GBK) matches the mask; patterns separated by ";".
  static bool MatchesMask(const std::string& name, const std::string& mask);

  std::function<void(TFileListBox* sender)> OnChange;

 private:
  std::string directory_;
  std::string mask_ = "*.tag";
  bool updating_ = false;
};

}  // namespace quillo
