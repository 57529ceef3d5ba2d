// A child process's state as the system shows it in /proc: the signals it
// ignores or catches, whether its main thread sleeps in a wait for events, and
// the bytes it has read.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace proctest {

// The bits of one signal mask line of the process's status ("SigIgn",
// "SigCgt"); all set when it cannot be read (the process has gone).
inline uint64_t SignalMask(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1), nullptr, 16);
  return ~0ull;
}

inline uint64_t SignalBit(int sig) { return 1ull << (sig - 1); }

// The process's main thread sleeps in a wait for events (its event loop, or
// the loop of a window it shows), read from the system call it is in.
inline bool WaitsForEvents(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  if (!(in >> number)) return false;
  for (long wait : {
#ifdef SYS_poll
         static_cast<long>(SYS_poll),
#endif
#ifdef SYS_select
         static_cast<long>(SYS_select),
#endif
#ifdef SYS_epoll_wait
         static_cast<long>(SYS_epoll_wait),
#endif
         static_cast<long>(SYS_ppoll), static_cast<long>(SYS_pselect6), static_cast<long>(SYS_epoll_pwait)})
    if (number == wait) return true;
  return false;
}

// The bytes the process has read through system calls so far ("rchar"); -1
// once it has ended (gone, or a zombie whose count no longer grows).
inline long long BytesRead(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string statLine;
  std::getline(stat, statLine);
  const size_t close = statLine.rfind(')');  // the state follows the command's name
  if (close == std::string::npos || close + 2 >= statLine.size() || statLine[close + 2] == 'Z') return -1;
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("rchar:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

}  // namespace proctest
