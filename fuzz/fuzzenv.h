// What every fuzz target shares: one process-wide environment made at the
// first input (a private HOME and XDG folders under /tmp, removed at exit;
// Qt's offscreen platform; a QApplication; message boxes answered without
// showing), files written inside that folder, and the check that ends the
// process with a message when a property of the reader does not hold.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/base/stream.h"
#include "platform/ui/ui.h"

namespace quillo::fuzz {

class TFuzzEnvironment {
 public:
  TFuzzEnvironment() {
    RemoveStaleFolders();
    std::string pattern = "/tmp/" + std::string(kPrefix) + std::to_string(getpid()) + "-XXXXXX";
    const char* dir = mkdtemp(pattern.data());
    if (!dir) std::abort();
    home_ = dir;
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ + "/.cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home_.c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (home_ + "/Desktop").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::error_code ec;
    std::filesystem::create_directories(home_ + "/work", ec);
    app_ = new QApplication(argc_, argv_);
    hooks_ = new TScopedUiHooks;
    std::atexit([] {
      std::error_code e;
      std::filesystem::remove_all(Instance().home_, e);
    });
  }
  static TFuzzEnvironment& Instance();

  // The private home folder, and a scratch folder inside it (UTF-8).
  const std::string& Home() const { return home_; }
  std::string Work() const { return home_ + "/work"; }
  // The path of a file in the scratch folder holding bytes.
  std::string WriteFile(const std::string& name, const std::string& bytes) const {
    const std::string path = Work() + "/" + name;
    SaveFileAtomically(path, bytes);
    return path;
  }
  // Empties the scratch folder (what an input left behind).
  void ClearWork() const {
    std::error_code ec;
    std::filesystem::remove_all(Work(), ec);
    std::filesystem::create_directories(Work(), ec);
  }
  // Message boxes shown so far are forgotten (they are answered with their first button).
  void ForgetMessages() { hooks_->Messages.clear(); }

 private:
  static constexpr const char* kPrefix = "quillo-fuzz-";

  // A process that crashed (what the fuzzer looks for) leaves its folder
  // behind: the folders of processes that no longer run are removed.
  static void RemoveStaleFolders() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/tmp", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(kPrefix, 0) != 0) continue;
      const long pid = std::strtol(name.c_str() + std::strlen(kPrefix), nullptr, 10);
      if (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
        std::error_code e;
        std::filesystem::remove_all(entry.path(), e);
      }
    }
  }

  std::string home_;
  int argc_ = 1;
  char name_[8] = "fuzz";
  char* argv_[2] = {name_, nullptr};
  QApplication* app_ = nullptr;    // kept for the process
  TScopedUiHooks* hooks_ = nullptr;  // kept for the process
};

inline TFuzzEnvironment& TFuzzEnvironment::Instance() {
  static TFuzzEnvironment* env = new TFuzzEnvironment;
  return *env;
}

inline TFuzzEnvironment& Env() {
  TFuzzEnvironment& env = TFuzzEnvironment::Instance();
  env.ForgetMessages();
  return env;
}

inline std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Ends the process (a finding for the fuzzer, a failure for the replay) when
// the property does not hold.
inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property violated: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace quillo::fuzz
