#pragma once
// The server program run by a benchmark: started in a folder of its own on a free loopback
// port, its CPU time and peak memory read from /proc, stopped with SIGTERM.

#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_util.h"

namespace norvale::bench {

// The server program to start (another build's, to compare two builds side by side) and
// the file its statement log goes to (none: no log).
inline std::string& serverBinary() {
  static std::string path = NORVALE_SERVER_BINARY;
  return path;
}
inline std::string& serverTraceFile() {
  static std::string path;
  return path;
}

class Server {
 public:
  // Starts the server on a free port and waits until it answers; one that ends before
  // answering (its port was taken in between) is started again on another port.
  // `env`: settings given to the server on top of the benchmark's own.
  explicit Server(const std::string& dir, std::vector<std::pair<std::string, std::string>> env = {})
      : env_(std::move(env)) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (start(dir, freeLoopbackPort())) return;
    }
    die("the server ended at its start on five ports in turn");
  }
  ~Server() { stop(); }
  int port() const { return port_; }

  // The server's CPU time so far, in seconds: all of it, and the part spent in the system
  // (the network, the files, the wakings of threads).
  struct Cpu {
    double total = 0, system = 0;
  };
  Cpu cpuSeconds() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) return {};
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < text.size()) {
      size_t next = text.find(' ', at);
      fields.push_back(text.substr(at, next - at));
      if (next == std::string::npos) break;
      at = next + 1;
    }
    // Fields after the name start at "state" (3rd); utime and stime are the 14th and 15th.
    if (fields.size() < 13) return {};
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    const double user = std::stod(fields[11]) / ticks, system = std::stod(fields[12]) / ticks;
    // Those two count in clock ticks (10 ms: 0.005 ms per sale over a run of 2,000 sales,
    // as much as the last digit printed). The process's CPU clock counts every thread's
    // time, ended ones too, to the nanosecond; the ticks then only split it.
    clockid_t clock{};
    timespec now{};
    if (clock_getcpuclockid(pid_, &clock) != 0 || clock_gettime(clock, &now) != 0) return {user + system, system};
    const double total = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    return {total, user + system > 0 ? total * system / (user + system) : 0.0};
  }

  long peakRssKb() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(f, line))
      if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  // False when the server ended before it answered.
  bool start(const std::string& dir, int port) {
    const pid_t self = getpid();
    pid_ = fork();
    if (pid_ < 0) die("could not start the server");
    if (pid_ == 0) {
      endWithParent(self);
      if (chdir(dir.c_str()) != 0) _exit(127);
      int out = serverTraceFile().empty() ? open("/dev/null", O_WRONLY)
                                    : open(serverTraceFile().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(out, 1);
      int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      setenv("PORT", std::to_string(port).c_str(), 1);
      setenv("NORVALE_SQL_LOG", serverTraceFile().empty() ? "off" : "all", 1);
      for (const auto& [name, value] : env_) setenv(name.c_str(), value.c_str(), 1);
      execl(serverBinary().c_str(), serverBinary().c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    port_ = port;
    // A big store may take a while to bring its indexes up to date.
    for (int i = 0; i < 6000; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      httplib::Client c("127.0.0.1", port);
      if (auto r = c.Get("/health"); r && r->status == 200) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    die("server did not become healthy");
  }

  std::vector<std::pair<std::string, std::string>> env_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace norvale::bench
