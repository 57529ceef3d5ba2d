/*
 * Builds the suite's folder paths from environment variables, the password database and fixed
 * fallbacks. An empty string from EnvPath or DesktopFromUserDirs means "no usable setting", which
 * sends the caller on to its next source. Folders are made only through ForceFolders, which
 * Created calls for the application's own folders and the menu entries folder.
 */
#include "platform/base/paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quillo {
namespace {

// An environment variable holding an absolute path; relative or empty values
// are ignored, as the XDG base directory rules require.
std::string EnvPath(const char* name) {
  const char* v = std::getenv(name);
  if (!v || v[0] != '/') return {};
  // Stops at one character, so "/" survives while "/data//" becomes "/data".
  std::string s(v);
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string Created(std::string path) {
  // The result is dropped: the path comes back even when the folder could not be made.
  ForceFolders(path);
  return path;
}

std::string ConfigHome() {
  std::string dir = EnvPath("XDG_CONFIG_HOME");
  return dir.empty() ? JoinPath(HomeFolder(), ".config") : dir;
}

// XDG_DESKTOP_DIR from user-dirs.dirs: a line XDG_DESKTOP_DIR="$HOME/Desktop"
// or with an absolute path.
std::string DesktopFromUserDirs() {
  std::ifstream in(JoinPath(ConfigHome(), "user-dirs.dirs"));
  const std::string key = "XDG_DESKTOP_DIR=";
  for (std::string line; std::getline(in, line);) {
    // Matches only at column 0, so commented or indented lines are skipped.
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // With a home of "/home/u", "$HOME/Desktop" keeps "/Desktop" after the five characters and
    // gives "/home/u/Desktop".
    if (v.rfind("$HOME", 0) == 0) v = HomeFolder() + v.substr(5);
    // The first matching line decides; a relative value ends the search.
    if (v.empty() || v[0] != '/') return {};
    while (v.size() > 1 && v.back() == '/') v.pop_back();
    return v;
  }
  return {};
}

}  // namespace

std::string HomeFolder() {
  std::string home = EnvPath("HOME");
  if (!home.empty()) return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // pw_dir points into buf, so the returned string must copy it before buf goes.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return "/tmp";
}

std::string ConfigFolder() { return Created(ConfigFolderPath()); }

std::string ConfigFolderPath() { return JoinPath(ConfigHome(), "quillo"); }

std::string DataHomeFolder() {
  std::string dir = EnvPath("XDG_DATA_HOME");
  return dir.empty() ? JoinPath(HomeFolder(), ".local/share") : dir;
}

std::string DataFolder() { return Created(JoinPath(DataHomeFolder(), "quillo")); }

std::string ApplicationsFolder() { return Created(JoinPath(DataHomeFolder(), "applications")); }

std::string DesktopFolder() {
  std::string dir = EnvPath("XDG_DESKTOP_DIR");
  if (dir.empty()) dir = DesktopFromUserDirs();
  return dir.empty() ? JoinPath(HomeFolder(), "Desktop") : dir;
}

std::string TempFolder() {
  std::string dir = EnvPath("TMPDIR");
  return dir.empty() ? "/tmp" : dir;
}

std::string ExecutableFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

bool ForceFolders(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // Asked separately because create_directories returns false for a folder that already exists.
  return std::filesystem::is_directory(path, ec);
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  while (!a.empty() && a.back() == '/') a.remove_suffix(1);
  while (!b.empty() && b.front() == '/') b.remove_prefix(1);
  // A root "/" has been stripped to nothing by now, so "/" and "x" give "/x".
  std::string out(a);
  out.push_back('/');
  out.append(b);
  return out;
}

}  // namespace quillo
