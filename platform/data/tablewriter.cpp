/*
 * Builds a dBASE table in a scratch file and puts it in the target's place at the end. The
 * constructor settles the target's name, makes the header, reads the field places back out of it
 * and opens the scratch file. Append encodes records into a buffer that Flush writes at the
 * running offset. Commit comes last: it adds the end byte, writes the record count into the
 * header, syncs and closes the file and hands it to CommitNewFile. Without a Commit the destructor
 * of the hidden state unlinks the scratch file.
 */
#include "platform/data/tablewriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "platform/base/text.h"
#include "platform/data/dbengine.h"
#include "platform/data/dbffields.h"
#include "platform/data/dbsqlshared.h"
#include "platform/data/filetable.h"
#include "platform/data/tablecommit.h"
#include "platform/data/tablejournal.h"

namespace quillo {

namespace fs = std::filesystem;
using dbffields::TDbfField;

namespace {

constexpr size_t kBuffer = size_t{4} << 20;  // bytes of records written at once

// Low byte first: C1 00 reads as 193. The caller makes sure that at + 1 lies inside b.
uint16_t Le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

// The fields a header describes, with their places in a record.
std::vector<TDbfField> FieldsOf(const std::string& header, size_t headerLength) {
  std::vector<TDbfField> fields;
  int offset = 1;  // after the deletion flag
  // Descriptors are 32 bytes each, from byte 32 up to a 0x0D. With widths 10 and 5 the offsets are
  // 1 and 11, and a record takes 16 bytes.
  for (size_t at = 32; at + 32 <= headerLength && header[at] != '\x0D'; at += 32) {
    TDbfField f;
    f.name = header.substr(at, 11).c_str();
    f.type = header[at + 11];
    f.width = static_cast<unsigned char>(header[at + 16]);
    f.decimals = static_cast<unsigned char>(header[at + 17]);
    f.offset = offset;
    offset += f.width;
    fields.push_back(f);
  }
  return fields;
}

}  // namespace

struct TDbaseTableWriter::TImpl {
  std::string target;  // UTF-8
  std::string temp;    // the file written
  bool beside = false;  // temp is beside target (else in the temporary folder)
  int fd = -1;
  std::vector<TDbfField> fields;
  size_t recordLength = 0;
  std::string buffer;
  uint64_t written = 0;
  uint32_t count = 0;
  bool committed = false;

  void Flush() {
    if (!WriteAllAt(fd, buffer.data(), buffer.size(), static_cast<long long>(written)))
      ThrowDb(CannotWriteTable(target, errno));
    written += buffer.size();
    buffer.clear();
  }
  ~TImpl() {
    if (fd >= 0) ::close(fd);
    if (!committed && !temp.empty()) ::unlink(temp.c_str());
  }
};

TDbaseTableWriter::TDbaseTableWriter(const std::string& gbkPath, const std::vector<TFieldDef>& defs)
    : impl_(std::make_unique<TImpl>()) {
  const fs::path path(GbkToUtf8(gbkPath));
  std::string name = path.filename().string();
  const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
  using dbsql::Extension;
  if (Extension(name) == ".db") ThrowDb(G("不能创建 Paradox 表：") + Utf8ToGbk(name));
  if (Extension(name).empty()) name += ".dbf";
  std::string target = dbsql::FindFileNoCase(folder, name);
  if (target.empty()) target = folder + "/" + name;
  if (!FileWritable(target)) ThrowDb(G("表文件是只读的：") + Utf8ToGbk(target));
  TImpl& w = *impl_;
  w.target = target;
  bool memo = false;
  std::string header = DbaseHeaderBytes(target, defs, memo);
  // The smallest header accepted is 33 bytes: the fixed 32 and the 0x0D that ends the descriptors.
  // Too short a header counts as length 0 and is refused below.
  const size_t headerLength = header.size() >= 32 ? Le16(header, 8) : 0;
  if (memo || headerLength < 33 || headerLength > header.size())
    ThrowDb(G("不能创建表文件：") + Utf8ToGbk(target));
  header.resize(headerLength);
  w.recordLength = Le16(header, 10);
  w.fields = FieldsOf(header, headerLength);
  // Beside the table with its owner and mode, to go in place by rename;
  // else (no such file can be made there) in the temporary folder.
  w.fd = CreateNewFileBeside(target, w.temp);
  w.beside = w.fd >= 0;
  if (!w.beside) {
    w.temp = PrivateScratchFile();
    if (!w.temp.empty()) w.fd = ::open(w.temp.c_str(), O_WRONLY | O_CLOEXEC);
    if (w.fd < 0) ThrowDb(G("不能创建表文件：") + Utf8ToGbk(target));
  }
  // Append flushes once the buffer reaches kBuffer, so it can overshoot by one record at most; the
  // extra byte is for Commit's end mark.
  w.buffer.reserve(kBuffer + w.recordLength + 1);
  w.buffer = header;
}

TDbaseTableWriter::~TDbaseTableWriter() = default;

void TDbaseTableWriter::Append(const std::vector<std::string>& gbkTexts) {
  TImpl& w = *impl_;
  std::string record(w.recordLength, ' ');
  for (size_t i = 0; i < w.fields.size(); ++i) {
    std::string error;
    // As a posted text is: through the UTF-8 the dataset layer holds.
    const TDbValue v = TDbValue::Text(i < gbkTexts.size() ? GbkToUtf8(gbkTexts[i]) : std::string());
    if (!dbffields::Encode(w.fields[i], v, record, error, nullptr)) ThrowDb(w.fields[i].name + G("：") + error);
  }
  w.buffer += record;
  ++w.count;
  if (w.buffer.size() >= kBuffer) w.Flush();
}

int TDbaseTableWriter::RecordCount() const { return static_cast<int>(impl_->count); }

void TDbaseTableWriter::Commit() {
  TImpl& w = *impl_;
  w.buffer += '\x1A';
  w.Flush();
  // The count is known only now. It goes to byte 4 of the header, low byte first: 300 records give
  // 2C 01 00 00.
  char n[4];
  for (int k = 0; k < 4; ++k) n[k] = static_cast<char>((w.count >> (8 * k)) & 0xFF);
  bool ok = WriteAllAt(w.fd, n, sizeof n, 4) && ::fsync(w.fd) == 0;
  int error = errno;
  if (::close(w.fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  w.fd = -1;
  if (!ok) ThrowDb(CannotWriteTable(w.target, error));
  std::string message;
  w.committed = true;  // CommitNewFile removes the file written in any case
  if (!CommitNewFile(w.target, w.temp, w.beside, message)) ThrowDb(message);
}

}  // namespace quillo
