#pragma once
// Values bound to and read from SQL statements.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/time.h"

namespace norvale::db {

struct Blob {
  std::string bytes;
  friend bool operator==(const Blob&, const Blob&) = default;
};

struct Null {
  friend bool operator==(const Null&, const Null&) = default;
};

// A bound parameter: NULL, integer, real, text or blob. Times bind as the store's time text.
using Value = std::variant<Null, int64_t, double, std::string, Blob>;

inline Value toValue(Null) { return Null{}; }
inline Value toValue(std::nullptr_t) { return Null{}; }
inline Value toValue(bool v) { return static_cast<int64_t>(v ? 1 : 0); }
inline Value toValue(int v) { return static_cast<int64_t>(v); }
inline Value toValue(long v) { return static_cast<int64_t>(v); }
inline Value toValue(long long v) { return static_cast<int64_t>(v); }
inline Value toValue(unsigned v) { return static_cast<int64_t>(v); }
inline Value toValue(double v) { return v; }
inline Value toValue(const char* v) { return std::string(v); }
inline Value toValue(std::string v) { return v; }
inline Value toValue(std::string_view v) { return std::string(v); }
inline Value toValue(Blob v) { return v; }
inline Value toValue(const Time& t) { return t.storeText(); }
inline Value toValue(Value v) { return v; }
template <class T>
Value toValue(const std::optional<T>& v) {
  return v ? toValue(*v) : Value(Null{});
}

using Params = std::vector<Value>;

template <class... Args>
Params params(Args&&... args) {
  Params p;
  p.reserve(sizeof...(Args));
  (p.push_back(toValue(std::forward<Args>(args))), ...);
  return p;
}

// Text of a key value, for grouping rows by the value of a key column.
std::string keyText(const Value& v);

}  // namespace norvale::db
