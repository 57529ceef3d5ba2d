// A printer that takes every connection and never says a word (hung
// firmware, or any host that accepts TCP and stays silent): a listener of
// the test's own on 127.0.0.1 that accepts and holds each connection open
// until it is stopped.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace cupstest {

class TSilentPrinter {
 public:
  int Port = 0;
  bool Start() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 64) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return false;
    Port = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      std::vector<int> held;
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
          const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
          if (c >= 0) held.push_back(c), ++Accepted;
        }
      }
      for (int c : held) close(c);
    });
    return true;
  }
  void Stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  ~TSilentPrinter() { Stop(); }
  std::atomic<int> Accepted{0};

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace cupstest
