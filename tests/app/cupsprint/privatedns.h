// Driverless printers of the test's own: ippeveprinter (an IPP Everywhere
// printer that keeps every document it is sent) needs a DNS-SD daemon to
// start. The test runs a private D-Bus system bus and an avahi-daemon on it,
// in a mount namespace of its own (avahi's pid file and socket live in a
// private /run) and bound to no network interface, so that it publishes
// nothing; every process is started and stopped by its pid.
#pragma once

#include "privatecups.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace cupstest {

inline pid_t Spawn(const std::vector<std::string>& argv, const fs::path& log) {
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies leaves no server behind
    const std::string l = log.string();
    if (FILE* f = std::fopen(l.c_str(), "w")) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Waits until the text appears in the file or the process ends.
inline bool AwaitLog(pid_t pid, const fs::path& log, const std::string& text, int tenths = 100) {
  for (int i = 0; i < tenths; ++i) {
    if (Slurp(log).find(text) != std::string::npos) return true;
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

class TPrivateDnsSd {
 public:
  fs::path Dir;
  pid_t Bus = -1, Avahi = -1;
  std::string Why;  // why it did not start

  ~TPrivateDnsSd() { Stop(); }

  bool Start(const fs::path& dir) {
    for (const char* tool : {"/usr/bin/dbus-daemon", "/usr/sbin/avahi-daemon", "/usr/bin/unshare"})
      if (!fs::exists(tool)) return Fail(std::string(tool) + " is not installed");
    if (getuid() != 0) return Fail("avahi-daemon needs root for its own /run");
    Dir = dir;
    fs::create_directories(Dir);
    const fs::path socket = Dir / "bus";
    std::error_code ec;
    fs::remove(socket, ec);
    Put(Dir / "bus.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>system</type><listen>unix:path=" + socket.string() + "</listen>\n"
        "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>\n"
        "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n");
    Bus = Spawn({"dbus-daemon", "--config-file=" + (Dir / "bus.conf").string(), "--nofork", "--nopidfile"},
                Dir / "bus.log");
    for (int i = 0; i < 2400 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!fs::exists(socket)) return Fail("the private D-Bus did not start: " + Slurp(Dir / "bus.log"));
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket.string()).c_str(), 1);
    // No interface is allowed: nothing goes onto any network, and services
    // register all the same.
    Put(Dir / "avahi.conf",
        "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=quillo-none\nenable-dbus=yes\n"
        "[wide-area]\nenable-wide-area=no\n"
        "[publish]\npublish-addresses=no\npublish-hinfo=no\npublish-workstation=no\npublish-domain=no\n");
    Avahi = Spawn({"unshare", "-m", "--propagation", "private", "sh", "-c",
                   "mount -t tmpfs tmpfs /run && exec avahi-daemon -f " + (Dir / "avahi.conf").string() +
                       " --no-drop-root --no-chroot --no-rlimits --no-proc-title"},
                  Dir / "avahi.log");
    if (!AwaitLog(Avahi, Dir / "avahi.log", "Server startup complete", 300))
      return Fail("avahi-daemon did not start: " + Slurp(Dir / "avahi.log"));
    return true;
  }

  void Stop() {
    StopPid(Avahi);
    StopPid(Bus);
  }

 private:
  bool Fail(const std::string& why) {
    Why = why;
    Stop();
    return false;
  }
};

// One ippeveprinter: its attributes from a file (ipptool's ATTR lines), its
// documents kept in its spool folder.
class TIppEvePrinter {
 public:
  std::string Name;
  fs::path Dir;
  int Port = 0;
  pid_t Pid = -1;

  ~TIppEvePrinter() { Stop(); }

  bool Start(const std::string& service, const fs::path& dir, const std::string& attributes) {
    Dir = dir;
    std::error_code ec;
    fs::remove_all(Dir, ec);
    fs::create_directories(Dir / "spool");
    Put(Dir / "printer.conf", attributes);
    Port = FreePort();
    Pid = Spawn({"ippeveprinter", "-v", "-k", "-a", (Dir / "printer.conf").string(), "-d", (Dir / "spool").string(),
                 "-n", "localhost", "-p", std::to_string(Port), service},
                Dir / "log");
    return AwaitLog(Pid, Dir / "log", "printer-uri-supported", 300);  // a busy machine
  }
  std::string Uri() const { return "ipp://127.0.0.1:" + std::to_string(Port) + "/ipp/print"; }
  // The documents it kept, oldest first.
  std::vector<fs::path> Documents() const {
    std::vector<std::pair<int, fs::path>> docs;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(Dir / "spool", ec)) {
      const std::string n = f.path().filename().string();
      if (!n.empty() && std::isdigit(static_cast<unsigned char>(n[0]))) docs.emplace_back(std::stoi(n), f.path());
    }
    std::sort(docs.begin(), docs.end());
    std::vector<fs::path> out;
    for (auto& d : docs) out.push_back(d.second);
    return out;
  }
  void Stop() { StopPid(Pid); }
};

}  // namespace cupstest
