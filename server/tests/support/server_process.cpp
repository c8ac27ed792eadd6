#include "support/server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace norvale::testing {

int freeLoopbackPort() {
  // The port stays reserved for the life of this test program: the probing socket is kept
  // bound (never listening) with SO_REUSEADDR and SO_REUSEPORT. A server started on the port
  // can still bind and listen there, but no other program asking the system for a free port
  // is given it in the meantime, so a test in parallel cannot take the port between "found
  // free" and "bound by the server", nor answer this test's health check.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);  // not handed down to the servers started
  return port;
}

ServerProcess::ServerProcess(std::string workDir, int port, std::map<std::string, std::string> env)
    : dir_(std::move(workDir)), port_(port) {
  env.emplace("PORT", std::to_string(port));
  env.emplace("POS_LOCAL_SECRET_KEY", "test-machine-key");
  env.emplace("NORVALE_SQL_LOG", "off");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (::chdir(dir_.c_str()) != 0) _exit(127);
    int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_APPEND, 0644);
    int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(err, 2);
    ::dup2(out, 1);
    for (const auto& [k, v] : env) {
      if (v.empty() && k != "PORT")
        ::unsetenv(k.c_str());
      else
        ::setenv(k.c_str(), v.c_str(), 1);
    }
    ::execl(NORVALE_SERVER_BINARY, NORVALE_SERVER_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0 && status_ < 0) kill(SIGKILL);
}

bool ServerProcess::waitHealthy(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int st = 0;
    if (status_ < 0 && ::waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return false;
    }
    httplib::Client cli("127.0.0.1", port_);
    cli.set_connection_timeout(0, 200000);
    if (auto r = cli.Get("/health"); r && r->status == 200) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int ServerProcess::kill(int sig) {
  if (status_ >= 0) return status_;
  ::kill(pid_, sig);
  int st = 0;
  ::waitpid(pid_, &st, 0);
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return status_;
}

int ServerProcess::waitExit(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (status_ < 0 && std::chrono::steady_clock::now() < deadline) {
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

std::string ServerProcess::errText() const {
  std::ifstream f(dir_ + "/stderr.txt");
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace norvale::testing
