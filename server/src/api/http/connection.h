#pragma once
// The library's server with connections of our own making: each answer leaves in one
// write instead of two (the library writes its head and its body apart, each with two
// polls before it), and a connection's addresses are read once, not at every request.

#include <memory>

namespace httplib {
class Server;
}

namespace norvale::api {

std::unique_ptr<httplib::Server> NewConnectionServer();

}  // namespace norvale::api
