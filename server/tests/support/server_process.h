#pragma once
// The built server program run as a child process in a folder of its own.

#include <sys/types.h>

#include <map>
#include <string>

namespace norvale::testing {

// A loopback port that nothing listens on, reserved for this program: no other program is
// given it as a free port, while a server started here can still listen on it.
int freeLoopbackPort();

class ServerProcess {
 public:
  // Starts the server in `workDir` with `PORT` set to `port` and the given extra environment.
  ServerProcess(std::string workDir, int port, std::map<std::string, std::string> env = {});
  ~ServerProcess();

  // Waits until GET /health answers 200; false after the timeout or when the process ended.
  bool waitHealthy(int timeoutMs = 60000);
  // Sends a signal; waits for the exit and gives the exit status (or 128 + signal).
  int kill(int sig);
  // Waits for the process to end by itself; gives the exit status, or -1 after the timeout.
  int waitExit(int timeoutMs = 15000);
  std::string errText() const;  // what the server wrote to standard error
  int port() const { return port_; }

 private:
  std::string dir_;
  int port_;
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace norvale::testing
