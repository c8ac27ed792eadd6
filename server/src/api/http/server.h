#pragma once
// The HTTP server that carries connections and hands every request to the router.

#include <memory>
#include <string>

#include "api/http/connection.h"
#include "api/http/router.h"
#include "core/error.h"

namespace httplib {
class Server;
}

namespace norvale::api {

class HttpServer {
 public:
  explicit HttpServer(std::unique_ptr<Router> router, ConnectionLimits limits = {});
  ~HttpServer();

  // Binds host:port and serves until stopped; returns only with an error (or after stop()).
  Status listen(const std::string& host, const std::string& port);
  // Binds to a free port of the host and returns it; serve() then serves (tests).
  Result<int> bindAnyPort(const std::string& host);
  Status serve();
  void stop();
  bool running() const;
  Router& router() { return *router_; }

 private:
  std::unique_ptr<Router> router_;
  std::unique_ptr<httplib::Server> server_;
  int listeningSocket_ = -1;  // the last socket the library made to listen on
};

}  // namespace norvale::api
