#pragma once
// API-document definitions of request and response records, taken from their JSON
// shape so the document follows the records.

#include <string>

#include "db/orm.h"
#include "docs/openapi.h"

namespace norvale::dto {

// {"type": "object", "properties": {...}} with one property per JSON field.
// Nested records read as objects and lists as arrays of objects (or strings).
template <class R>
db::Json definitionSchema() {
  db::Json properties = db::Json::object();
  for (const auto& c : db::tableOf<R>().columns) {
    if (c.jsonMode == db::JsonMode::Never) continue;
    db::Json p = {{"type", c.jsonType}};
    if (c.sqlType == "datetime") p["format"] = "date-time";
    if (c.jsonType == "array") p["items"] = {{"type", "object"}};
    properties[c.jsonKey] = std::move(p);
  }
  for (const auto& d : db::tableOf<R>().derived) {
    db::Json p = {{"type", d.jsonType}};
    if (!d.description.empty()) p["description"] = d.description;
    properties[d.jsonKey] = std::move(p);
  }
  return {{"type", "object"}, {"properties", std::move(properties)}};
}

// Adds the record's definition to the API document under `name` ("dto.LoginRequest").
template <class R>
void addDefinition(const std::string& name) {
  docs::swaggerDocument().addDefinition(name, definitionSchema<R>());
}

}  // namespace norvale::dto
