#pragma once
// One request as the router and the handlers see it.

#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace norvale::api {

class Ctx;
// A handler of a request chain: it answers, or passes the request on with `ctx.next()`.
using Handler = std::function<void(Ctx&)>;

class Router;

class Ctx {
 public:
  Ctx(const httplib::Request& req, httplib::Response& res, Router& router);

  // Request
  const std::string& method() const { return method_; }  // "HEAD" is routed as "GET"; this is what was sent
  const std::string& path() const { return path_; }      // the path as sent, without the query, not unescaped
  std::string param(std::string_view name) const;       // a path parameter, as sent
  std::string query(const std::string& name) const;      // a query parameter, decoded; "" when absent
  bool hasQuery(const std::string& name) const;
  std::string header(const std::string& name) const;
  const std::string& body() const;
  std::string ip() const;
  const httplib::Request& request() const { return req_; }
  const std::string& routePath() const { return routePath_; }  // the pattern of the route or group that runs

  // Answers
  void send(int status, std::string_view contentType, std::string body);
  // Answers with `status` at once and a body made by `body` once the request's transaction
  // is committed (at once outside one): building a long record's text then no longer holds
  // up the store. A failed commit answers an error instead, and `body` never runs.
  void sendAfterCommit(int status, std::string_view contentType, std::function<std::string()> body);
  // Held bodies (the request's transaction, see sendAfterCommit): whether to hold them, and
  // making the held one.
  void holdBodies(bool hold) { holdBodies_ = hold; }
  void makeHeldBody();
  // Answers with a body produced after the handler has returned, piece by piece as it is
  // written out (in chunks, each compressed on the way when the caller accepts that), so
  // that a long answer is never held whole. `produce` writes its pieces with the writer it
  // is given, which gives false once the peer is gone. When `produce` gives false the
  // connection is closed before the answer's end, so that the caller sees a broken answer
  // rather than a short one.
  using PieceWriter = std::function<bool(std::string_view piece)>;
  void stream(int status, std::string_view contentType, std::function<bool(const PieceWriter&)> produce);
  void setHeader(const std::string& name, const std::string& value);
  int status() const;
  bool answered() const { return answered_; }
  const std::string& responseBody() const;

  // Runs the next handler of the chain (the next matching layer of the router).
  void next();

  // Values that live for this request ("license_id", "auth_staff", "auth_meta").
  template <class T>
  void setLocal(const std::string& key, T value) {
    locals_[key] = std::move(value);
  }
  template <class T>
  const T* local(const std::string& key) const {
    auto it = locals_.find(key);
    if (it == locals_.end()) return nullptr;
    return std::any_cast<T>(&it->second);
  }

 private:
  friend class Router;
  const httplib::Request& req_;
  httplib::Response& res_;
  Router& router_;
  std::string method_;
  std::string routeMethod_;  // HEAD routed as GET
  std::string path_;
  std::string matchPath_;  // lower case, without a trailing slash
  std::vector<std::string> lowerParts_, rawParts_;
  std::vector<std::pair<std::string, std::string>> params_;
  std::unordered_map<std::string, std::any> locals_;
  std::string routePath_;
  size_t layer_ = 0;    // the router layer that runs
  size_t handler_ = 0;  // the handler within that layer
  bool answered_ = false;
  bool holdBodies_ = false;
  std::function<std::string()> heldBody_;
};

}  // namespace norvale::api
