// Test entry point: every test process gets a private HOME and XDG folders,
// so no test reads or writes the real user's configuration, and Qt runs on the
// offscreen platform. A QGuiApplication exists for tests that paint or use fonts;
// window tests create their own QApplication-compatible objects via the helper below.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string MakePrivateHome() {
  char pattern[] = "/tmp/quillo-test-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (!dir) std::abort();
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string home = MakePrivateHome();
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // testing::TempDir() is /tmp/ by default, shared by every test program that
  // runs at the same time: give it the private folder too.
  std::filesystem::create_directories(home + "/tmp");
  setenv("TEST_TMPDIR", (home + "/tmp/").c_str(), 1);

  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  const int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return rc;
}
