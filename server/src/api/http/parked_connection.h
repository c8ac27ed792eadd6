#pragma once
// One connection between its requests, with its stream, its deadline and its share of the held bodies.

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

#include "api/http/connection.h"
#include "api/http/connection_stream.h"

namespace norvale::api::conn {

struct Connection;
// One address's idle connections in the order the cap closes them: those that carried the
// fewest requests first, of those the longest idle (by the order in which they came to wait).
using IdleOrder = std::map<std::pair<size_t, uint64_t>, Connection*>;

// One connection between its requests: its stream (with what it has buffered), the
// requests it may still make, what it waits for and until when.
struct Connection {
  enum class Wait { Idle, Request, Drain };
  Connection(int s, int readMs, int writeMs, size_t requests, const ConnectionLimits& limits,
             std::atomic<size_t>& heldBodies)
      : sock(s), stream(s, readMs, writeMs, limits), left(requests), held(heldBodies) {}
  ~Connection() {
    account(0);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Counts `bytes` as this connection's share of the bodies held for unfinished requests;
  // the total after it.
  size_t account(size_t bytes) {
    if (bytes >= accounted) {
      const size_t total = held.fetch_add(bytes - accounted) + (bytes - accounted);
      accounted = bytes;
      return total;
    }
    const size_t total = held.fetch_sub(accounted - bytes) - (accounted - bytes);
    accounted = bytes;
    return total;
  }

  const int sock;
  ConnectionStream stream;
  size_t left;
  size_t served = 0;  // requests answered on it
  Wait wait = Wait::Idle;
  Clock::time_point deadline;
  uint64_t drainLeft = 0;  // of a refused body, still to be read and dropped
  // Among its peer's idle connections in the parking.
  IdleOrder::iterator idleAt;
  bool listedIdle = false;

 private:
  std::atomic<size_t>& held;
  size_t accounted = 0;
};

}  // namespace norvale::api::conn
