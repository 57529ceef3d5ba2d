// A private cupsd for the printing tests: its own configuration, spool, logs
// and driver folders in a temporary folder, a free 127.0.0.1 port, queues made
// from CUPS's sample drivers and a backend of the test's own that keeps each
// job's bytes; started and stopped by its pid.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

namespace cupstest {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- the private server

inline std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void Put(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

inline int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(s);
    return 0;
  }
  const int port = ntohs(a.sin_port);
  close(s);
  return port;
}

// Runs a command of the CUPS clients against the private server.
inline int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

inline std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Ends a process of the test's own: asked, then after `tenths` of a second told.
inline void StopPid(pid_t& pid, int tenths = 100) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status;
  for (int i = 0; i < tenths && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  pid = -1;
}

class TCupsServer {
 public:
  fs::path Dir;
  int Port = 0;
  pid_t Pid = -1;

  // Lays out the server's folders and configuration (one set per test
  // program: they may run at once); false when this machine has no cupsd or
  // drivers to run. The filters and backends run as the server's user, who
  // may not enter the build tree (a clone in a folder closed to others), so
  // the folders are made in the temporary folder, open to that user, and the
  // build tree's `name` links to them; the next run removes both.
  bool Prepare(const std::string& name = "cupsprint") {
    if (!fs::exists("/usr/sbin/cupsd") || !fs::exists("/usr/share/cups/drv/sample.drv") ||
        !fs::exists("/usr/lib/cups/filter/rastertolabel"))
      return false;
    const fs::path link = fs::path(QUILLO_BINARY_DIR) / name;
    std::error_code ec;
    if (fs::is_symlink(link, ec)) fs::remove_all(fs::read_symlink(link, ec), ec);
    fs::remove_all(link, ec);
    std::string made = (fs::temp_directory_path() / ("quillo-" + name + "-XXXXXX")).string();
    if (!mkdtemp(made.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp " + made);
    Dir = made;
    fs::create_directory_symlink(Dir, link);
    for (const char* sub : {"root", "spool/tmp", "cache", "state", "logs", "bin/backend", "bin/filter", "jobs", "ppd"})
      fs::create_directories(Dir / sub);
    for (const char* sub : {"", "bin", "bin/backend", "bin/filter", "ppd"})
      fs::permissions(Dir / sub, fs::perms(0755));
    fs::permissions(Dir / "jobs", fs::perms(01777));
    for (const char* sub : {"cgi-bin", "daemon", "driver", "monitor", "notifier"})
      fs::create_symlink(fs::path("/usr/lib/cups") / sub, Dir / "bin" / sub);
    // A network printer's backend beside the test's own.
    fs::create_symlink("/usr/lib/cups/backend/socket", Dir / "bin/backend/socket");
    for (const auto& f : fs::directory_iterator("/usr/lib/cups/filter"))
      fs::create_symlink(f.path(), Dir / "bin/filter" / f.path().filename());
    const fs::path own = fs::path(QUILLO_SOURCE_DIR) / "tests/app/cupsprint";
    // The IPP backend, for driverless queues on a printer of the test's own.
    if (fs::exists("/usr/lib/cups/backend/ipp")) fs::create_symlink("/usr/lib/cups/backend/ipp", Dir / "bin/backend/ipp");
    fs::copy_file(own / "capture", Dir / "bin/backend/capture");
    fs::copy_file(own / "unhappy", Dir / "bin/backend/unhappy");
    fs::copy_file(own / "failing", Dir / "bin/filter/quillo-failing");
    for (const char* f : {"bin/backend/capture", "bin/backend/unhappy", "bin/filter/quillo-failing"})
      fs::permissions(Dir / f, fs::perms(0755));
    Port = FreePort();
    const std::string d = Dir.string();
    Put(Dir / "cups-files.conf", "ServerRoot " + d + "/root\nServerBin " + d + "/bin\nDataDir /usr/share/cups\n" +
                                     "RequestRoot " + d + "/spool\nTempDir " + d + "/spool/tmp\nCacheDir " + d +
                                     "/cache\nStateDir " + d + "/state\nAccessLog " + d + "/logs/access_log\n" +
                                     "ErrorLog " + d + "/logs/error_log\nPageLog " + d + "/logs/page_log\n" +
                                     "Sandboxing Relaxed\n");
    Put(Dir / "cupsd.conf", "Listen 127.0.0.1:" + std::to_string(Port) +
                                "\nLogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                "MaxJobs 0\nPreserveJobHistory Yes\nPreserveJobFiles No\nJobRetryLimit 0\nJobRetryInterval 1\n"
                                "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n</Policy>\n");
    setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(Port)).c_str(), 1);
    return true;
  }

  bool Start() {
    Pid = fork();
    if (Pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies leaves no server behind
      const std::string conf = (Dir / "cupsd.conf").string(), files = (Dir / "cups-files.conf").string();
      execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100; ++i) {
      // lpstat -r exits 0 either way: its words tell.
      if (Output("lpstat -r 2>/dev/null").find("scheduler is running") != std::string::npos) return true;
      int status;
      if (waitpid(Pid, &status, WNOHANG) == Pid) {
        Pid = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  void Stop() { StopPid(Pid); }

  // The PPD a sample driver makes, as the server's driver daemon writes it.
  std::string SamplePpd(const std::string& name) {
    return Output("/usr/lib/cups/daemon/cups-driverd cat drv:///sample.drv/" + name + " 2>/dev/null");
  }

  bool Queue(const std::string& name, const std::string& ppdFile, const std::string& device,
             const std::string& options = "") {
    return Shell("lpadmin -p " + name + " -E -v " + device + " -P " + ppdFile + " " + options) == 0 &&
           Shell("cupsenable " + name) == 0 && Shell("cupsaccept " + name) == 0;
  }

  // Writes the drivers' PPDs: zebra, dymo, ps600 (PostScript at 600 dpi,
  // A4) and broken (ZPL whose raster filter fails).
  bool WritePpds() {
    const std::string zebra = SamplePpd("zebra.ppd"), dymo = SamplePpd("dymo.ppd"), ps = SamplePpd("generic.ppd");
    if (zebra.empty() || dymo.empty() || ps.empty()) return false;
    const fs::path ppd = Dir / "ppd";
    Put(ppd / "zebra.ppd", zebra);
    Put(ppd / "dymo.ppd", dymo);
    // The generic PostScript driver at 600 dpi on A4.
    std::string ps600 = ps;
    const size_t at = ps600.find("*DefaultPageSize:");
    if (at == std::string::npos) return false;
    ps600.insert(at, "*DefaultResolution: 600dpi\n");
    Put(ppd / "ps600.ppd", ps600);
    // The ZPL driver whose raster filter fails.
    std::string broken;
    std::istringstream lines(zebra);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("*cupsFilter", 0) == 0) line = "*cupsFilter: \"application/vnd.cups-raster 50 quillo-failing\"";
      broken += line + "\n";
    }
    Put(ppd / "broken.ppd", broken);
    return true;
  }

  // Adds the queues: zebra (4 x 6 in), dymo (300 dpi) and ps600 (PostScript
  // at 600 dpi, A4).
  bool MakeQueues() {
    if (!WritePpds()) return false;
    const std::string p = (Dir / "ppd").string() + "/";
    return Queue("zebra", p + "zebra.ppd", "capture:/zebra", "-o PageSize=w288h432") &&
           Queue("dymo", p + "dymo.ppd", "capture:/dymo") &&
           Queue("ps600", p + "ps600.ppd", "capture:/ps600", "-o PageSize=A4");
  }

  fs::path Jobs() const { return Dir / "jobs"; }
};


}  // namespace cupstest
