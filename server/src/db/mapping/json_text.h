#pragma once
// Record mapping, JSON text: a record's JSON written straight as text, byte for byte what
// dumping its JSON tree writes (compact, invalid UTF-8 replaced), without building the
// tree. Long lists and hot answers are rendered this way.

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "db/mapping/field_traits.h"

namespace norvale::db::jsontext {

// `s` as a JSON string.
void appendString(std::string& out, std::string_view s);
// A JSON value as its compact text.
void appendJson(std::string& out, const Json& value);

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsNamed : std::false_type {};
template <class E>
struct IsNamed<Named<E>> : std::true_type {};
template <class E>
struct IsNamed<OpenNamed<E>> : std::true_type {};

// A member's value as its traits write it to JSON; types without a text form of their own
// go through their JSON value.
template <class T>
void appendValue(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    appendString(out, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(v)).ptr;
    out.append(digits, end);
  } else if constexpr (std::is_same_v<T, Time>) {
    out += '"';
    v.appendRfc3339(out);
    out += '"';
  } else if constexpr (IsNamed<T>::value) {
    appendString(out, v.text());
  } else if constexpr (std::is_same_v<T, Json>) {
    appendJson(out, v);
  } else if constexpr (IsOptional<T>::value) {
    if (v) {
      appendValue(out, *v);
    } else {
      out += "null";
    }
  } else {
    appendJson(out, FieldTraits<T>::toJson(v));
  }
}

}  // namespace norvale::db::jsontext
