// The label file type as the desktop's own tools see it once Setup has written
// it: xdg-mime names the type, GIO gives its icon and its Chinese description,
// and xdg-open's generic opener (no desktop environment) starts the program
// from the launcher's command line. Exec arguments are quoted only where the
// desktop entry rules require it, which that opener needs.
#undef signals  // Qt's keyword macro; GIO has members of that name
#include <gio/gio.h>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "setup/Setupfiles.h"
#include "setup/Setupmodel.h"
#include "setup/Shell.h"
#include "setuphelpers.h"

using namespace setuptest;

namespace {

// A command's standard output and exit code (its errors are dropped).
struct TRun {
  std::string out;
  int code = -1;
};
TRun RunCommand(const std::string& command) {
  TRun r;
  FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
  const int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// An environment variable set or unset for one scope.
class TEnv {
 public:
  TEnv(const char* name, const char* value) : name_(name) {
    if (const char* v = std::getenv(name)) saved_ = v;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~TEnv() {
    if (saved_) setenv(name_, saved_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// The file type of an installation in folder (UTF-8), as Setup writes it
// after unpacking, with the MIME database brought up to date.
void WriteFileType(const std::string& folder) {
  ClearRegistry();
  std::error_code ec;
  fs::remove_all(JoinPath(DataHomeFolder(), "mime"), ec);
  fs::remove_all(JoinPath(DataHomeFolder(), "applications"), ec);
  fs::remove(JoinPath(HomeFolder(), ".config/mimeapps.list"), ec);
  TInstallSettings s;
  s.InstallDir = Utf8ToGbk(folder);
  s.SysDir = "/data/system";
  s.BDEDir = "/data/BDE";
  WriteRegistry(s);
  UpdateMimeDatabase();
}

}  // namespace

TEST(DesktopExec, QuotesOnlyWhatTheRulesRequire) {
  const struct {
    const char* arg;
    const char* exec;
    const char* why;
  } cases[] = {
      {"/home/u/Quillo/Quillo", "/home/u/Quillo/Quillo", "nothing reserved: as it stands"},
      {"/home/u/条码/Quillo-1.0_x+y=z,@", "/home/u/条码/Quillo-1.0_x+y=z,@", "letters of other scripts are not reserved"},
      {"/home/u/my apps/Quillo", "\"/home/u/my apps/Quillo\"", "a blank"},
      {"/a/$HOME/`x`", "\"/a/\\$HOME/\\`x\\`\"", "dollar and backtick, escaped inside the quotes"},
      {"/a/\"q\"\\b", "\"/a/\\\"q\\\"\\\\b\"", "quote and backslash, escaped inside the quotes"},
      {"/a/it's", "\"/a/it's\"", "a single quote"},
      {"/a/x;y|z&w", "\"/a/x;y|z&w\"", "shell operators"},
      {"/a/~u/*?#()<>", "\"/a/~u/*?#()<>\"", "tilde, globs, hash, parentheses, redirections"},
      {"/a/100%", "/a/100%%", "a percent sign is doubled, quoted or not"},
      {"/a/1 00%", "\"/a/1 00%%\"", "and inside quotes"},
      {"", "\"\"", "an empty argument"},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopExecArg(c.arg), c.exec) << c.why;
}

TEST(FileType, FileManagersShowTheTypesIconAndChineseDescription) {
  for (const char* tool : {"update-mime-database", "xdg-mime", "gio", "mimetype"})
    ASSERT_TRUE(OnPath(tool)) << tool << " is not installed (make deps)";
  TTempDir tmp;
  WriteFileType(tmp.Str("Quillo"));
  const std::string card = tmp.Str("名片.tag");
  WriteFile(card, "[Label]\r\nName=card\r\n");

  // xdg-mime outside a desktop environment (the shared MIME database through
  // mimetype) and in GNOME (through GIO).
  for (const char* desktop : {static_cast<const char*>(nullptr), "GNOME"}) {
    SCOPED_TRACE(desktop ? desktop : "no desktop");
    const TEnv env("XDG_CURRENT_DESKTOP", desktop);
    const TRun type = RunCommand("xdg-mime query filetype " + Quoted(card));
    EXPECT_EQ(type.code, 0);
    EXPECT_EQ(type.out, "application/x-quillo-tag\n");
  }

  const TRun info = RunCommand("gio info -a standard::content-type,standard::icon " + Quoted(card));
  EXPECT_EQ(info.code, 0);
  EXPECT_NE(info.out.find("standard::content-type: application/x-quillo-tag\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("standard::icon: application-x-quillo-tag, x-office-document"), std::string::npos)
      << info.out;
  g_content_type_set_mime_dirs(nullptr);  // read the MIME database afresh
  gchar* description = g_content_type_get_description("application/x-quillo-tag");
  EXPECT_STREQ(description, "Quillo 标签文件");
  g_free(description);
}

TEST(FileType, TheGenericOpenerStartsTheProgramWithTheFile) {
  for (const char* tool : {"update-mime-database", "xdg-open", "mimetype"})
    ASSERT_TRUE(OnPath(tool)) << tool << " is not installed (make deps)";
  TTempDir tmp;
  // The program: notes the arguments it was started with.
  const std::string folder = tmp.Str("条码");
  const std::string opened = folder + "/opened";
  WriteFile(folder + "/Quillo", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + opened + "\"\n");
  fs::permissions(folder + "/Quillo", fs::perms::owner_all);
  WriteFileType(folder);
  const std::string card = tmp.Str("名片.tag");
  WriteFile(card, "[Label]\r\nName=card\r\n");

  // No desktop environment: xdg-open reads the launcher's Exec line itself.
  const TEnv desktop("XDG_CURRENT_DESKTOP", nullptr), session("DESKTOP_SESSION", nullptr),
      display("DISPLAY", ":0"), browser("BROWSER", nullptr);
  const TRun open = RunCommand("xdg-open " + Quoted(card));
  EXPECT_EQ(open.code, 0);
  EXPECT_EQ(ReadFile(opened), card + "\n");
}
