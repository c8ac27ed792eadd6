#pragma once
// The library's server with connections of our own making: each answer leaves in one
// write instead of two (the library writes its head and its body apart, each with two
// polls before it), a connection's addresses are read once, not at every request, and a
// request reaches the library only once it is whole, head and body.

#include <cstddef>
#include <memory>

namespace httplib {
class Server;
class TaskQueue;
}  // namespace httplib

namespace norvale::api {

// How long a connection may keep the server waiting, and what one peer may leave idle. A
// connection that waits for the next request, or for the rest of one, holds no worker (it
// waits with the others on one thread), so thousands of idle or slow ones, slow bodies
// among them, leave the rest served at once.
struct ConnectionLimits {
  // Idle connections (open, no request begun) one address may keep; a further one closes
  // the one of that address that carried the fewest requests (the longest idle of those). A
  // connection is never refused and a request never turned away for it: the till shares its
  // address with every program of its machine, and its connection, carrying a sale after
  // another, outlasts those of a program that holds many open and unused.
  size_t idlePerPeer = 256;
  int idleMs = 5000;      // for the next request to begin
  int headMs = 10000;     // for a request's head to be whole once it began
  int requestMs = 30000;  // for the whole request, head and body, once it began
  size_t maxBody = 4 * 1024 * 1024;  // a longer body is refused with 413 before it is read
  // What the bodies of unfinished requests may hold in memory together; a request whose
  // body would take more is answered 503.
  size_t heldBodies = 256 * 1024 * 1024;
};

std::unique_ptr<httplib::Server> NewConnectionServer(ConnectionLimits limits = {});
// The workers that take a waiting connection on once its request is whole (none: it is
// closed). Set by the workers themselves as they are made and as they go.
void setConnectionQueue(httplib::Server& server, httplib::TaskQueue* queue);

}  // namespace norvale::api
