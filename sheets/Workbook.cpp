// The .xlsx writer over libxlsxwriter.
#include "sheets/Workbook.h"

#include <xlsxwriter.h>

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/stream.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// A cell holds at most this many characters.
constexpr size_t kMaxCellChars = 32767;

// The UTF-8 text cut after its first kMaxCellChars characters.
std::string CutToCell(std::string utf8) {
  size_t chars = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    if (chars++ == kMaxCellChars) {
      utf8.resize(i);
      break;
    }
  }
  return utf8;
}

[[noreturn]] void Fail(const std::string& what, lxw_error error) {
  throw EWorkbookError(what + ": " + lxw_strerror(error));
}

}  // namespace

struct TTextWorkbook::Impl {
  lxw_workbook* book = nullptr;
  lxw_worksheet* sheet = nullptr;
  std::string target, temp;  // UTF-8
};

TTextWorkbook::TTextWorkbook() : impl_(new Impl) {}

TTextWorkbook::~TTextWorkbook() {
  if (impl_->book) lxw_workbook_free(impl_->book);
  if (!impl_->temp.empty()) std::remove(impl_->temp.c_str());
  delete impl_;
}

bool TTextWorkbook::Create(const std::string& path) {
  if (impl_->book) return false;
  const std::string target = GbkToUtf8(path);
  if (target.empty()) return false;
  // The temporary file is made now, so that a folder that takes no file is
  // found before anything is written.
  std::string temp = target + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  // The file the user gets has the usual permissions, not mkstemp's 0600.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  lxw_workbook* book = workbook_new(temp.c_str());
  lxw_worksheet* sheet = book ? workbook_add_worksheet(book, nullptr) : nullptr;
  if (!sheet) {
    if (book) lxw_workbook_free(book);
    std::remove(temp.c_str());
    return false;
  }
  impl_->book = book;
  impl_->sheet = sheet;
  impl_->target = target;
  impl_->temp = temp;
  return true;
}

void TTextWorkbook::WriteText(int row, int column, const std::string& gbk) {
  if (!impl_->sheet) throw EWorkbookError(G("工作簿没有创建"));
  if (row < 0 || column < 0 || row >= LXW_ROW_MAX || column >= LXW_COL_MAX)
    throw EWorkbookError(G("单元格超出工作表的范围"));
  if (gbk.empty()) return;
  const std::string utf8 = CutToCell(GbkToUtf8(gbk));
  const lxw_error e = worksheet_write_string(impl_->sheet, static_cast<lxw_row_t>(row),
                                             static_cast<lxw_col_t>(column), utf8.c_str(), nullptr);
  if (e != LXW_NO_ERROR) Fail(G("不能写入单元格"), e);
}

void TTextWorkbook::Save() {
  if (!impl_->book) throw EWorkbookError(G("工作簿没有创建"));
  lxw_workbook* book = impl_->book;
  impl_->book = nullptr;
  impl_->sheet = nullptr;
  const lxw_error e = workbook_close(book);  // frees the workbook
  if (e != LXW_NO_ERROR) Fail(G("不能保存工作簿"), e);
  // Synced before and after the rename: a power cut leaves the old workbook or the new.
  auto fail = [&](int error) {
    throw EWorkbookError(G("不能保存工作簿：") + Utf8ToGbk(impl_->target) + G("：") + SystemReason(error));
  };
  if (!SyncFile(impl_->temp) || std::rename(impl_->temp.c_str(), impl_->target.c_str()) != 0) fail(errno);
  impl_->temp.clear();
  if (!SyncFolderOf(impl_->target)) fail(errno);
}

std::string NewWorkbookFileName() {
  // The user's documents folder (made when missing), else the home folder.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QDir().mkpath(folder)) folder = QDir::homePath();
  const std::string base = folder.toStdString() + "/" + GbkToUtf8(G("报表")) + "-" +
                           QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss").toStdString();
  for (int k = 1; k <= 1000; ++k) {
    const std::string name = base + (k > 1 ? "-" + std::to_string(k) : std::string()) + ".xlsx";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return Utf8ToGbk(name);
    }
    if (errno != EEXIST) break;
  }
  return {};
}

}  // namespace quillo
