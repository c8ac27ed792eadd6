#pragma once
// Our own routing on top of the HTTP server.
//
// The router is a stack of layers in registration order: middleware at a path
// prefix, and routes (a method, a path pattern with ":name" parameters or a final
// "*", and a chain of handlers). A request runs the first layer that matches; a
// handler that calls `next()` hands it to the next handler of its chain, then to
// the next matching layer. Paths match without regard to letter case or a trailing
// slash, and HEAD runs the GET routes. A request nothing answers gets the error envelope
// with 405 "Method Not Allowed" (and `Allow`) when its path exists for other methods, else
// 404 "Cannot <method> <path>".

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/http/context.h"
#include "api/http/request_log.h"
#include "docs/openapi.h"

namespace norvale::api {

class Router {
 public:
  class Route {
   public:
    // Describes the route in the API document.
    Route& doc(docs::Operation op);

   private:
    friend class Router;
    Route(std::string method, std::string path) : method_(std::move(method)), path_(std::move(path)) {}
    std::string method_, path_;
  };

  class Group {
   public:
    Group group(const std::string& prefix, std::vector<Handler> middleware = {}) const;
    void use(Handler middleware) const;
    Route get(const std::string& path, std::vector<Handler> chain) const { return add("GET", path, std::move(chain)); }
    Route post(const std::string& path, std::vector<Handler> chain) const { return add("POST", path, std::move(chain)); }
    Route put(const std::string& path, std::vector<Handler> chain) const { return add("PUT", path, std::move(chain)); }
    Route patch(const std::string& path, std::vector<Handler> chain) const {
      return add("PATCH", path, std::move(chain));
    }
    Route del(const std::string& path, std::vector<Handler> chain) const {
      return add("DELETE", path, std::move(chain));
    }
    Route add(const std::string& method, const std::string& path, std::vector<Handler> chain) const;
    const std::string& prefix() const { return prefix_; }

   private:
    friend class Router;
    Group(Router& r, std::string prefix) : router_(&r), prefix_(std::move(prefix)) {}
    Router* router_;
    std::string prefix_;
  };

  Router();
  ~Router();  // writes out the request log's waiting lines
  Group root() { return Group(*this, ""); }

  // Runs the whole pipeline for one request: request log, panic guard, the layers,
  // and the 404/405 answers.
  void handle(const httplib::Request& req, httplib::Response& res);

  // One line per request on standard output (on unless told): the time, the status, the
  // latency, the client's address, the method and the path.
  void setRequestLog(bool on);

 private:
  friend class Ctx;
  struct Layer {
    bool middleware = false;
    std::string method;
    std::string pattern;
    std::vector<std::string> segments;  // lower case; ":name" or "*" for parameters
    std::vector<Handler> handlers;
  };

  void addLayer(Layer layer);
  // Runs the next handler of the current layer or the next matching layer.
  void next(Ctx& ctx);
  bool matches(const Layer& layer, Ctx& ctx) const;
  void notMatched(Ctx& ctx);

  std::vector<Layer> layers_;
  std::unique_ptr<RequestLog> requestLog_;
};

// Joins a prefix and a path into one normalised pattern ("/v1" + "/orders/" → "/v1/orders").
std::string joinPath(const std::string& prefix, const std::string& path);

}  // namespace norvale::api
