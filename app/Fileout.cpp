/*
 * Puts a file dialog before a print job whose printer writes a PDF file, and words the reasons of
 * failed saves. A job goes through Prepare, the printing, then Release and Tell. Release works on
 * printer_ and Tell on chosen_, so those two do not depend on each other's order.
 */
#include "app/Fileout.h"

#include <cerrno>
#include <filesystem>

#include "platform/print/printer.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// A save's reason: a refused or missing folder is worded for writing into
// it, every other error as the system's reason.
std::string ReasonOf(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return G("没有写入权限");
    case ENOENT:
    case ENOTDIR: return G("文件夹不存在");
    default: return SystemReason(error);
  }
}

}  // namespace

std::string SaveFailureReason(const std::exception& failure) {
  const auto* stream = dynamic_cast<const TStreamError*>(&failure);
  // A failure of another type, or a stream error with code 0, carries no system reason and gets
  // the general text.
  return stream && stream->Error() != 0 ? ReasonOf(stream->Error()) : G("写入失败");
}

TPdfOutput::TPdfOutput() : Dialog(TQtPrinter::PdfFileDialog()) {}

bool TPdfOutput::PrintsToFile(TPrinter& printer) {
  auto* qt = dynamic_cast<TQtPrinter*>(&printer);
  return qt && qt->PrintsToFile();
}

bool TPdfOutput::Prepare(TPrinter& printer, const std::string& suggested) {
  // Cleared first, so that a cancelled dialog or a real printer leaves Tell silent.
  chosen_.clear();
  if (!PrintsToFile(printer)) return true;
  const std::filesystem::path name(GbkToUtf8(suggested));
  if (Dialog.InitialDir.empty()) Dialog.InitialDir = Utf8ToGbk(name.parent_path().string());
  Dialog.FileName = Utf8ToGbk(name.filename().string());
  if (!Dialog.Execute()) return false;
  const std::string path = TFileDialog::WithDefaultExt(Dialog.FileName, Dialog.DefaultExt);
  // The next job offers the same folder again.
  Dialog.InitialDir = Utf8ToGbk(std::filesystem::path(GbkToUtf8(path)).parent_path().string());
  // PrintsToFile has proved the type above, so the static cast holds. The printer takes the path
  // in UTF-8, while chosen_ keeps it in GBK for the message.
  static_cast<TQtPrinter&>(printer).SetOutputFileName(GbkToUtf8(path));
  chosen_ = path;
  printer_ = &printer;
  return true;
}

void TPdfOutput::Release() {
  // A null printer_ casts to null, so a second Release does nothing.
  if (auto* qt = dynamic_cast<TQtPrinter*>(printer_)) qt->ReleaseOutputFile();
  printer_ = nullptr;
}

void TPdfOutput::Tell() {
  if (chosen_.empty()) return;
  MessageBox(G("已打印到文件：") + chosen_, G("提示"), TMsgButtons::OK, TMsgIcon::Information);
  chosen_.clear();
}

}  // namespace quillo
