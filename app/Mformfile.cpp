// The main window's file commands: new, open, save, save as and close, the
// label file list (choosing and deleting a label), page setup and reading a
// picture file into the selected picture object.
#include "app/Mform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

#include "app/Pagedlg.h"
#include "common/bmpfile.h"
#include "platform/draw/jpeg.h"
#include "platform/base/paths.h"
#include "platform/base/qtext.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

constexpr const char* kTitle = "Quillo";

// A private temporary file (mkstemps), removed when the holder goes.
class TPrivateTempFile {
 public:
  explicit TPrivateTempFile(const std::string& bytes) {
    std::string pattern = JoinPath(TempFolder(), "quillo-picture-XXXXXX.bmp");
    // The 4 is the length of ".bmp": mkstemps replaces the six X in front of that suffix, writing
    // into pattern itself, so path_ can take the real name only after this call.
    const int fd = mkstemps(pattern.data(), 4);
    if (fd < 0) throw TStreamError("cannot create a temporary picture file");
    path_ = pattern;
    size_t done = 0;
    // One write may take fewer bytes than asked, so the loop goes on from done until everything is
    // out; a result of zero or less counts as failure.
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) {
        ::close(fd);
        throw TStreamError("cannot write the temporary picture file " + path_);
      }
      done += static_cast<size_t>(n);
    }
    // A write error may be reported only at close, so its result is checked too.
    if (::close(fd) != 0) throw TStreamError("cannot write the temporary picture file " + path_);
  }
  ~TPrivateTempFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  // A copy would hold the same path, and whichever holder went first would remove the file under
  // the other.
  TPrivateTempFile(const TPrivateTempFile&) = delete;
  TPrivateTempFile& operator=(const TPrivateTempFile&) = delete;
  const std::string& Path() const { return path_; }  // UTF-8

 private:
  std::string path_;
};

}  // namespace

// ---------------------------------------------------------------- file commands

std::string TForm1::ExtractDir(const std::string& path) {
  // The slash stays in the result: "/a/b.tag" gives "/a/", a bare file name gives an empty string.
  // The second byte of a GBK character is never a slash, so the byte search cannot split one.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The callers pass the FilterIndex of their dialog, which makes the file list follow the filter
// picked there. Any index but 1 and 2 lists every file.
std::string TForm1::MaskOfFilter(int filterIndex) {
  switch (filterIndex) {
    case 1: return "*.tag";
    case 2: return "*.txt";
    default: return "*.*";
  }
}

void TForm1::SetCaptionFor(const std::string& path) {
  // An empty path stands for a label without a file yet; "/a/b.tag" gives "Quillo[/a/b.tag]".
  setWindowTitle(ToQ(path.empty() ? G("Quillo[未命名]") : std::string(kTitle) + "[" + path + "]"));
}

void TForm1::TBNewClick(QObject*) {
  // The question comes before anything is replaced, so cancelling leaves the label, its name and
  // the title as they were.
  if (AskSave() == mrCancel) return;
  Paper->New();
  UpdateToolState();
  // With the name empty, the next SaveLabel turns into SaveLabelAs.
  FileName.clear();
  SetCaptionFor(FileName);
}

void TForm1::TBOpenClick(QObject*) {
  if (AskSave() == mrCancel) return;
  if (!OpenDialog1.Execute()) return;
  OpenLabelFile(OpenDialog1.FileName);
}

// Name, title and save buttons change only after OpenFile has returned. Only ENotLabelFile becomes
// a message and false; other exceptions go on to the caller.
bool TForm1::ReadLabelFile(const std::string& path) {
  try {
    Paper->OpenFile(path);
  } catch (const ENotLabelFile& e) {
    // The current label stays, file name and title included.
    MessageBox(e.what(), G("提示"), TMsgButtons::OK, TMsgIcon::Warning);
    return false;
  }
  FileName = path;
  TBSave->setEnabled(false);
  NSave->setEnabled(false);
  SetCaptionFor(path);
  return true;
}

void TForm1::OpenLabelFile(const std::string& path) {
  // A refused file also leaves the list on its present folder and mask.
  if (!ReadLabelFile(path)) return;
  ListBox1->SetDirectory(ExtractDir(path));
  ListBox1->SetMask(MaskOfFilter(OpenDialog1.FilterIndex));
}

void TForm1::ListBox1Change(QObject*) {
  const std::string path = ListBox1->FileName();
  if (path.empty()) return;
  if (AskSave() == mrCancel) return;
  // Unlike OpenLabelFile this leaves folder and mask alone, since the path came from the list
  // itself.
  ReadLabelFile(path);
}

void TForm1::TBSaveClick(QObject*) { SaveLabel(); }

void TForm1::N14Click(QObject*) { SaveLabelAs(); }

// True means the label was written. False covers both a cancelled dialog and a failed write, and
// in either case the save buttons keep their state.
bool TForm1::SaveLabel() {
  if (FileName.empty()) return SaveLabelAs();
  if (!WriteLabelFile(FileName)) return false;
  TBSave->setEnabled(false);
  NSave->setEnabled(false);
  return true;
}

// Turns an exception from SaveToFile into a message and false, so that the callers can stop before
// they touch the file name, title or buttons.
bool TForm1::WriteLabelFile(const std::string& path) {
  try {
    Paper->SaveToFile(path);
    return true;
  } catch (const std::exception& e) {
    MessageBox(G("无法保存文件 ") + path + G("：") + SaveFailureReason(e), G("提示"), TMsgButtons::OK,
               TMsgIcon::Error);
    return false;
  }
}

bool TForm1::SaveLabelAs() {
  if (!SaveDialog1.Execute()) return false;
  // The file name the next Save uses, and the title, change only once the
  // label was written.
  const std::string target = SaveDialog1.FileName;
  if (!WriteLabelFile(target)) return false;
  FileName = target;
  SetCaptionFor(FileName);
  ListBox1->SetDirectory(ExtractDir(FileName));
  ListBox1->SetMask(MaskOfFilter(SaveDialog1.FilterIndex));
  TBSave->setEnabled(false);
  NSave->setEnabled(false);
  return true;
}

void TForm1::TBExitClick(QObject*) { close(); }

void TForm1::N11Click(QObject*) {
  const std::string path = ListBox1->FileName();
  if (path.empty()) return;
  if (MessageBox(G("一定要删除[") + path + "]?", G("提示"), TMsgButtons::YesNo, TMsgIcon::Question) != mrYes)
    return;
  std::error_code ec;
  std::filesystem::remove(GbkToUtf8(path), ec);  // a file that cannot be deleted stays
  // The row is noted before Update rereads the list, because the selection is set again from it
  // below.
  const int index = ListBox1->currentRow();
  ListBox1->Update();
  // Selects the entry now standing at the old row, or the last one: after deleting row 4 of five
  // entries, count is 4 and row 3 is chosen.
  if (ListBox1->count() > 0) ListBox1->SelectIndex(std::min(index, ListBox1->count() - 1));
}

void TForm1::TBPageSetClick(QObject*) {
  FrmPageDlg->PutPageBlock(PageBlockOf(*Paper));
  if (FrmPageDlg->ShowModal() != mrOk) return;
  ApplyPageBlock(FrmPageDlg->ReadPageBlock(), *Paper);
  // ApplyPageBlock stores the orientation as a plain member only; here the stored value goes
  // through the setter as well.
  Paper->SetPaperOrient(Paper->PrintOrient);
  // Has to precede UpdateToolState, which enables the save buttons from this flag.
  Paper->Modified = true;
  Paper->JudgeSize();
  UpdateToolState();
}

void TForm1::SBBitmapClick(QObject*) {
  if (!OpenPDialog.Execute()) return;
  const std::string path = OpenPDialog.FileName;
  // The extension alone decides the way taken; a file without a JPEG one goes to LoadBitmapFile as
  // it is.
  if (HasJpegExtension(path)) {
    // Decoded in memory; the picture objects read a private temporary BMP.
    std::string jpeg, bmp;
    if (!ReadPictureFile(path, &jpeg) || !JpegToBmpBytes(jpeg, bmp))
      throw std::runtime_error(G("不是有效的JPEG图像: ") + path);
    // The holder lives to the end of this block, so the file exists throughout the load and is
    // removed afterwards, also when the load throws.
    const TPrivateTempFile temp(bmp);
    // Path() is UTF-8, while the paths handled here are GBK, hence the conversion.
    Paper->LoadBitmapFile(Utf8ToGbk(temp.Path()));
  } else {
    Paper->LoadBitmapFile(path);
  }
}

}  // namespace quillo
