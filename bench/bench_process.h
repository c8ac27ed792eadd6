#pragma once
// What every benchmark program does with a failure: say it and end at once (from any thread:
// no static destructors run while other threads still work; the servers it started end with
// it, see endWithParent); and the loopback port a server it starts listens on. Kept free of
// the server's and the client's headers, so that both kinds of benchmark use the same ones.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace norvale::bench {

[[noreturn]] inline void die(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// Called in a child the benchmark `parent` has just forked, before it runs its program: the
// system ends the child (SIGTERM) as soon as the benchmark ends, whichever way it ends (die(), a
// signal, a crash, no destructor run), so that no server it started outlives it.
inline void endWithParent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);  // the benchmark ended before the line above
}

// A loopback port that is free at this moment, picked by the system. (A port of a fixed
// range can be the local end of one of the system's own connections, the benchmark's
// among them: the server then cannot listen on it.)
inline int freeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) die("no socket to find a free port with");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  const bool found = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0;
  close(fd);
  if (!found) die("no free loopback port");
  return ntohs(a.sin_port);
}

}  // namespace norvale::bench
