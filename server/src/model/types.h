#pragma once
// Value types several records share: a JSON document kept as its raw text, and an
// integer that also accepts its value as a JSON string.

#include <cstdint>
#include <string>

#include "db/orm.h"

namespace norvale::model {

// JSON text kept as it was sent. Empty stands for the empty object "{}".
struct JSONRaw {
  std::string bytes;
  bool empty() const { return bytes.empty(); }
  friend bool operator==(const JSONRaw&, const JSONRaw&) = default;
};

// A signed 64-bit integer that reads a JSON number or a numeric JSON string.
struct FlexibleInt {
  int64_t value = 0;
  FlexibleInt() = default;
  FlexibleInt(int64_t v) : value(v) {}
  operator int64_t() const { return value; }
  friend bool operator==(const FlexibleInt&, const FlexibleInt&) = default;
};

// Reads a FlexibleInt from the raw text of a JSON value.
Status parseFlexibleInt(const db::Json& j, FlexibleInt& out);

}  // namespace norvale::model

namespace norvale::db {

template <>
struct FieldTraits<model::JSONRaw> {
  static constexpr std::string_view kSqlType = "text";
  static constexpr std::string_view kJsonType = "object";
  static Value toValue(const model::JSONRaw& v) { return Blob{v.empty() ? std::string("{}") : v.bytes}; }
  static Status read(const Row& r, int i, model::JSONRaw& out);
  static bool isZero(const model::JSONRaw& v) { return v.empty(); }
  // The stored text is embedded as it is; text that is no JSON makes the answer fail.
  static Json toJson(const model::JSONRaw& v);
  static Status fromJson(const Json& j, std::string_view key, model::JSONRaw& out);
  static std::string literal(const model::JSONRaw& v) { return sqlQuote(v.empty() ? "{}" : v.bytes); }
};

template <>
struct FieldTraits<model::FlexibleInt> {
  static constexpr std::string_view kSqlType = "integer";
  static constexpr std::string_view kJsonType = "integer";
  static Value toValue(const model::FlexibleInt& v) { return v.value; }
  static Status read(const Row& r, int i, model::FlexibleInt& out);
  static bool isZero(const model::FlexibleInt& v) { return v.value == 0; }
  static Json toJson(const model::FlexibleInt& v) { return v.value; }
  static Status fromJson(const Json& j, std::string_view key, model::FlexibleInt& out);
  static std::string literal(const model::FlexibleInt& v) { return std::to_string(v.value); }
};

inline void assignFromValue(model::FlexibleInt& out, const Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) out.value = *i;
}

}  // namespace norvale::db
