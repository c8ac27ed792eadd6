/*
 * Looks up both ends of a connection when its stream is constructed, so later address queries only
 * copy stored strings, and supplies the poll wait that the stream's blocking reads and sends rest
 * on.
 */
#include "api/http/connection_stream.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

namespace norvale::api::conn {
namespace {

// The numeric address and port, as the library gives them.
void addressOf(const sockaddr_storage& addr, socklen_t length, std::string& ip, int& port) {
  char host[NI_MAXHOST] = {};
  if (addr.ss_family == AF_INET) {
    port = ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
  } else if (addr.ss_family == AF_INET6) {
    port = ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  } else {
    // Any other family leaves `ip` and `port` as the caller had them: empty and 0 for a new
    // stream.
    return;
  }
  // NI_NUMERICHOST keeps this from making a name lookup, which could stall the worker.
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
    ip = host;
}

}  // namespace

// > 0 ready, 0 timed out, < 0 failed.
int waitFor(int sock, short events, int timeoutMs) {
  // Poll also reports errors and hang-ups unasked, so a positive result can mean that the next
  // recv or send will fail.
  pollfd p{.fd = sock, .events = events, .revents = 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

ConnectionStream::ConnectionStream(int sock, int readTimeoutMs, int writeTimeoutMs, const ConnectionLimits& limits)
    : sock_(sock), readTimeoutMs_(readTimeoutMs), writeTimeoutMs_(writeTimeoutMs), limits_(limits) {
  sockaddr_storage addr{};
  socklen_t length = sizeof addr;
  if (getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
    addressOf(addr, length, remoteIp_, remotePort_);
  // getpeername has overwritten `length` with the peer address's size; getsockname needs the full
  // buffer size again.
  length = sizeof addr;
  if (getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
    addressOf(addr, length, localIp_, localPort_);
}

}  // namespace norvale::api::conn
