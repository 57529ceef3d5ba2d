// Shared pieces of the setup tests: temporary folders, archives built byte by
// byte, registry-store probes and a private store per test.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>
#include <QDialog>
#include <QEventLoop>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/registry.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"

extern char** environ;

namespace setuptest {

using namespace quillo;
namespace fs = std::filesystem;

// Starts this test program again to run only the test filter names, with this
// process's environment and the given variables; its process id, or -1.
inline pid_t SpawnSelf(const std::string& filter, const std::vector<std::pair<std::string, std::string>>& vars) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env;
  for (char** e = ::environ; *e; ++e) env.push_back(*e);
  for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string option = "--gtest_filter=" + filter;
  char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(option.c_str()), nullptr};
  pid_t pid = -1;
  return ::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

// A fresh temporary folder, removed with the holder.
class TTempDir {
 public:
  TTempDir() {
    std::string pattern = (fs::temp_directory_path() / "quillo-setup-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TTempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }
  std::string Str(const std::string& name = "") const { return name.empty() ? path_.string() : (path_ / name).string(); }
  std::string Gbk(const std::string& name = "") const { return Utf8ToGbk(Str(name)); }

 private:
  fs::path path_;
};

// Changes the current folder for one scope.
class TCwd {
 public:
  explicit TCwd(const fs::path& to) : saved_(fs::current_path()) { fs::current_path(to); }
  ~TCwd() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file below a folder, by relative path, with its contents.
inline std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files[fs::relative(it->path(), folder).string()] = ReadFile(it->path());
  return files;
}

inline std::string Bytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 5)) & 0xFF);
  return s;
}

inline bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// One archive entry: a 120-byte name field (the name NUL-padded; with noNul
// the field is filled with the name's bytes and holds no NUL), the data size
// (little-endian), then the data.
inline std::string PakEntry(const std::string& gbkName, const std::string& data, bool noNul = false) {
  std::string header(124, '\0');
  if (noNul) {
    for (size_t i = 0; i < 120; ++i) header[i] = gbkName.empty() ? 'x' : gbkName[i % gbkName.size()];
  } else {
    header.replace(0, std::min<size_t>(gbkName.size(), 119), gbkName.substr(0, 119));
  }
  const uint32_t size = static_cast<uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) header[120 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  return header + data;
}
// An entry whose size field holds any 32-bit pattern.
inline std::string PakEntrySized(const std::string& gbkName, const std::string& data, int32_t size) {
  std::string e = PakEntry(gbkName, data);
  const uint32_t u = static_cast<uint32_t>(size);
  for (int i = 0; i < 4; ++i) e[120 + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return e;
}
inline std::string PakEnd() { return PakEntrySized("", "", 0); }

// Registry-store probes.
struct TRegValue {
  bool exists = false;
  TRegDataType type = TRegDataType::rdUnknown;
  std::string text;
  int32_t number = 0;
};

inline TRegValue RegRead(HKEY root, const std::string& key, const std::string& name) {
  TRegValue v;
  TRegistry reg;
  reg.RootKey = root;
  if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(name)) return v;
  v.exists = true;
  v.type = reg.GetDataType(name);
  if (v.type == TRegDataType::rdString) v.text = reg.ReadString(name);
  else v.number = reg.ReadInteger(name);
  return v;
}

inline std::vector<std::string> RegValueNames(HKEY root, const std::string& key) {
  TRegistry reg;
  reg.RootKey = root;
  if (!reg.OpenKeyReadOnly(key)) return {};
  return reg.GetValueNames();
}

inline bool RegKeyExists(HKEY root, const std::string& key) {
  TRegistry reg;
  reg.RootKey = root;
  return reg.KeyExists(key);
}

inline void RegWrite(HKEY root, const std::string& key, const std::string& name, const std::string& value) {
  TRegistry reg;
  reg.RootKey = root;
  reg.OpenKey(key, true);
  reg.WriteString(name, value);
  reg.CloseKey();
}

// Empties both roots of the registry store.
inline void ClearRegistry() {
  std::error_code ec;
  for (const char* f : {"registry-HKLM.txt", "registry-HKCU.txt"}) fs::remove(JoinPath(ConfigFolder(), f), ec);
}

// Runs the event loop until the dialog has finished (it closes itself).
inline int RunUntilFinished(QDialog& dialog) {
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  if (dialog.isVisible()) loop.exec();
  return dialog.result();
}

inline bool OnPath(const char* tool) {
  const std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// desktop-file-validate's verdict on a file (desktop-file-utils is one of the
// packages the build installs: a missing validator fails).
inline bool ValidatorAccepts(const std::string& path) {
  if (!OnPath("desktop-file-validate")) {
    ADD_FAILURE() << "desktop-file-validate is not installed";
    return false;
  }
  const std::string cmd = "desktop-file-validate '" + path + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The Filename elements of a menu file; fails the test when it is not well-formed XML.
inline std::vector<std::string> MenuFilenames(const std::string& file) {
  QFile f(QString::fromStdString(file));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
  QXmlStreamReader xml(&f);
  std::vector<std::string> names;
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Filename"))
      names.push_back(xml.readElementText().toStdString());
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return names;
}

inline mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

}  // namespace setuptest
