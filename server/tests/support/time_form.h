#pragma once
// The form every time takes in the answers: RFC 3339 with milliseconds and an offset.

#include <regex>
#include <string>

#include "db/orm.h"

namespace norvale::testing {

inline bool inTimeForm(const db::Json& v) {
  static const std::regex form(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)$)");
  return v.is_string() && std::regex_match(v.get<std::string>(), form);
}

}  // namespace norvale::testing
