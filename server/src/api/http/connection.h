#pragma once
// The library's server with connections of our own making: each answer leaves in one
// write instead of two (the library writes its head and its body apart, each with two
// polls before it), a connection's addresses are read once, not at every request, and a
// request reaches the library only once its head is whole.

#include <cstddef>
#include <memory>

namespace httplib {
class Server;
class TaskQueue;
}  // namespace httplib

namespace norvale::api {

// What one peer may hold, and how long a connection may keep the server waiting. A
// connection between requests holds no worker (it waits with the others on one thread),
// so thousands of idle or slow ones leave the rest served at once.
struct ConnectionLimits {
  size_t perPeer = 256;  // open connections of one address; more are refused with 503
  int idleMs = 5000;     // for the next request to begin
  int headMs = 10000;    // for a request's head to be whole once it began
};

std::unique_ptr<httplib::Server> NewConnectionServer(ConnectionLimits limits = {});
// The workers that take a waiting connection on once it has something to read (none:
// it is closed). Set by the workers themselves as they are made and as they go.
void SetConnectionQueue(httplib::Server& server, httplib::TaskQueue* queue);

}  // namespace norvale::api
