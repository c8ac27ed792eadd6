#pragma once
// Reading a JSON request body: the body must be declared as JSON
// ("application/json", parameters allowed) and parse into the request record.

#include <algorithm>
#include <cctype>
#include <string>

#include "api/handlers/handler_util.h"

namespace norvale::api {

inline bool isJsonContentType(std::string type) {
  type = type.substr(0, type.find(';'));
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto first = type.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const auto last = type.find_last_not_of(" \t");
  return type.substr(first, last - first + 1) == "application/json";
}

// The body as the request record, or the parser's error (also for a body that is not declared as JSON).
template <class T>
Result<T> parseJsonBody(const Ctx& ctx) {
  if (!isJsonContentType(ctx.header("Content-Type"))) return fail("request body is not declared as JSON");
  return parseBody<T>(ctx);
}

}  // namespace norvale::api
