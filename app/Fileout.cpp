#include "app/Fileout.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/printer.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace quillo {

namespace {

// The Chinese wording of the errors a user meets when saving; others as the
// system words them.
std::string ReasonOf(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return G("没有写入权限");
    case EROFS: return G("只读文件系统");
    case ENOENT:
    case ENOTDIR: return G("文件夹不存在");
    case ENOSPC: return G("磁盘空间不足");
    case EDQUOT: return G("超出磁盘配额");
    case ENAMETOOLONG: return G("文件名太长");
    case EISDIR: return G("同名的文件夹已存在");
    default: return Utf8ToGbk(std::strerror(error));
  }
}

}  // namespace

std::string SaveFailureReason(const std::exception& failure) {
  const auto* stream = dynamic_cast<const TStreamError*>(&failure);
  return stream && stream->Error() != 0 ? ReasonOf(stream->Error()) : G("写入失败");
}

TPdfOutput::TPdfOutput() : Dialog(TQtPrinter::PdfFileDialog()) {}

bool TPdfOutput::PrintsToFile(TPrinter& printer) {
  auto* qt = dynamic_cast<TQtPrinter*>(&printer);
  return qt && qt->PrintsToFile();
}

bool TPdfOutput::Prepare(TPrinter& printer, const std::string& suggested) {
  chosen_.clear();
  if (!PrintsToFile(printer)) return true;
  const std::filesystem::path name(GbkToUtf8(suggested));
  if (Dialog.InitialDir.empty()) Dialog.InitialDir = Utf8ToGbk(name.parent_path().string());
  Dialog.FileName = Utf8ToGbk(name.filename().string());
  if (!Dialog.Execute()) return false;
  const std::string path = TFileDialog::WithDefaultExt(Dialog.FileName, Dialog.DefaultExt);
  // The next job offers the same folder again.
  Dialog.InitialDir = Utf8ToGbk(std::filesystem::path(GbkToUtf8(path)).parent_path().string());
  static_cast<TQtPrinter&>(printer).SetOutputFileName(GbkToUtf8(path));
  chosen_ = path;
  return true;
}

void TPdfOutput::Tell() {
  if (chosen_.empty()) return;
  MessageBox(G("已打印到文件：") + chosen_, G("提示"), TMsgButtons::OK, TMsgIcon::Information);
  chosen_.clear();
}

}  // namespace quillo
