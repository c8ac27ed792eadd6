#pragma once
// The demo back office as a child process on a loopback port; stopped with SIGTERM.

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace norvale::testing {

class DemoProcess {
 public:
  // Starts the program with `--port <port>` and `args`, and waits until it answers.
  DemoProcess(int port, std::vector<std::string> args) : port_(port) {
    args.insert(args.begin(), {NORVALE_DEMO_BACKOFFICE_BINARY, "--port", std::to_string(port)});
    pid_ = ::fork();
    if (pid_ == 0) {
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(NORVALE_DEMO_BACKOFFICE_BINARY, argv.data());
      _exit(127);
    }
    httplib::Client probe("127.0.0.1", port_);
    for (int i = 0; i < 400 && !probe.Get("/"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ~DemoProcess() {
    if (pid_ > 0) stop();
  }
  DemoProcess(const DemoProcess&) = delete;
  DemoProcess& operator=(const DemoProcess&) = delete;

  // Ends the program; gives its exit status.
  int stop() {
    int status = -1;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  int port() const { return port_; }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_;
  pid_t pid_ = -1;
};

}  // namespace norvale::testing
