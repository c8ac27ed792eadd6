#pragma once
// Drives a router directly with in-memory requests, no sockets.

#include <httplib.h>

#include <string>

#include "api/http/router.h"
#include "db/orm.h"

namespace norvale::testing {

struct Answer {
  int status = 0;
  std::string body;
  std::string contentType;
  db::Json json() const { return db::Json::parse(body); }
  std::string message() const { return json()["error"]["message"].get<std::string>(); }
};

// `target` is the path as sent, with an optional query ("/v1/x?a=1&a=2").
inline Answer call(api::Router& router, const std::string& method, const std::string& target,
                   const httplib::Headers& headers = {}, const std::string& body = {}) {
  httplib::Request req;
  req.method = method;
  req.target = target;
  const auto q = target.find('?');
  req.path = target.substr(0, q);
  if (q != std::string::npos) httplib::detail::parse_query_text(target.substr(q + 1), req.params);
  req.headers = headers;
  req.body = body;
  httplib::Response res;
  router.handle(req, res);
  return Answer{res.status, res.body, res.get_header_value("Content-Type")};
}

}  // namespace norvale::testing
