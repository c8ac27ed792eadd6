#pragma once
// Record mapping, field traits: how a C++ type of a record's member maps to a column
// type, a bound value, a read cell, a default's SQL literal, and JSON.

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/error.h"
#include "core/time.h"
#include "db/store.h"
#include "db/value.h"

namespace norvale::db {

using Json = nlohmann::ordered_json;

template <class T>
struct Tag {};

// Finds a record's table through its `describe(Tag<R>)` declaration.
template <class R>
const auto& tableOf() {
  return describe(Tag<R>{});
}

enum class JsonMode {
  Always,     // always written; an empty optional is written as null
  OmitEmpty,  // left out when empty: "", 0, false, an empty optional, an empty list (a time is always written)
  Never,      // never part of the JSON
};

enum class ColumnRole { Plain, CreatedAt, UpdatedAt, DeletedAt };

// ------------------------------------------------------------------------------------
// Field traits: how a C++ type maps to a column, a bound value and JSON.

std::string sqlQuote(std::string_view text);
std::string jsonTypeName(const Json& j);
Error jsonTypeError(const Json& j, std::string_view key, std::string_view type);

template <class T, class Enable = void>
struct FieldTraits;

template <>
struct FieldTraits<std::string> {
  static constexpr std::string_view kSqlType = "text";
  static constexpr std::string_view kJsonType = "string";
  static Value toValue(const std::string& v) { return v; }
  static Status read(const Row& r, int i, std::string& out) {
    out = r.isNull(i) ? std::string() : r.getText(i);
    return ok();
  }
  static bool isZero(const std::string& v) { return v.empty(); }
  static Json toJson(const std::string& v) { return v; }
  static Status fromJson(const Json& j, std::string_view key, std::string& out) {
    if (j.is_null()) return ok();
    if (!j.is_string()) return fail(jsonTypeError(j, key, "string"));
    out = j.get<std::string>();
    return ok();
  }
  static std::string literal(const std::string& v) { return sqlQuote(v); }
};

template <class I>
struct FieldTraits<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
  static constexpr std::string_view kSqlType = "integer";
  static constexpr std::string_view kJsonType = "integer";
  static Value toValue(I v) { return static_cast<int64_t>(v); }
  static Status read(const Row& r, int i, I& out) {
    switch (r.type(i)) {
      case CellType::Null:
        out = 0;
        return ok();
      case CellType::Integer:
        out = static_cast<I>(r.getInt(i));
        return ok();
      case CellType::Real:
        out = static_cast<I>(r.getDouble(i));
        return ok();
      default: {
        std::string t = r.getText(i);
        char* end = nullptr;
        long long v = std::strtoll(t.c_str(), &end, 10);
        if (t.empty() || *end != '\0') return fail(Error::store("converting \"" + t + "\" to integer is unsupported"));
        out = static_cast<I>(v);
        return ok();
      }
    }
  }
  static bool isZero(I v) { return v == 0; }
  static Json toJson(I v) { return static_cast<int64_t>(v); }
  static Status fromJson(const Json& j, std::string_view key, I& out) {
    if (j.is_null()) return ok();
    if (!j.is_number_integer()) return fail(jsonTypeError(j, key, "integer"));
    out = static_cast<I>(j.get<int64_t>());
    return ok();
  }
  static std::string literal(I v) { return std::to_string(static_cast<int64_t>(v)); }
};

template <>
struct FieldTraits<bool> {
  static constexpr std::string_view kSqlType = "numeric";
  static constexpr std::string_view kJsonType = "boolean";
  static Value toValue(bool v) { return static_cast<int64_t>(v ? 1 : 0); }
  static Status read(const Row& r, int i, bool& out) {
    switch (r.type(i)) {
      case CellType::Null:
        out = false;
        return ok();
      case CellType::Integer:
        out = r.getInt(i) != 0;
        return ok();
      case CellType::Real:
        out = r.getDouble(i) != 0;
        return ok();
      default: {
        std::string t = r.getText(i);
        out = (t == "1" || t == "true" || t == "TRUE" || t == "t");
        return ok();
      }
    }
  }
  static bool isZero(bool v) { return !v; }
  static Json toJson(bool v) { return v; }
  static Status fromJson(const Json& j, std::string_view key, bool& out) {
    if (j.is_null()) return ok();
    if (!j.is_boolean()) return fail(jsonTypeError(j, key, "bool"));
    out = j.get<bool>();
    return ok();
  }
  static std::string literal(bool v) { return v ? "true" : "false"; }
};

template <>
struct FieldTraits<double> {
  static constexpr std::string_view kSqlType = "real";
  static constexpr std::string_view kJsonType = "number";
  static Value toValue(double v) { return v; }
  static Status read(const Row& r, int i, double& out) {
    switch (r.type(i)) {
      case CellType::Null:
        out = 0;
        return ok();
      case CellType::Integer:
        out = static_cast<double>(r.getInt(i));
        return ok();
      default:
        out = r.getDouble(i);
        return ok();
    }
  }
  static bool isZero(double v) { return v == 0; }
  static Json toJson(double v) { return v; }
  static Status fromJson(const Json& j, std::string_view key, double& out) {
    if (j.is_null()) return ok();
    if (!j.is_number()) return fail(jsonTypeError(j, key, "float64"));
    out = j.get<double>();
    return ok();
  }
  static std::string literal(double v);
};

template <>
struct FieldTraits<Time> {
  static constexpr std::string_view kSqlType = "datetime";
  static constexpr std::string_view kJsonType = "string";
  static Value toValue(const Time& v) { return v.storeText(); }
  static Status read(const Row& r, int i, Time& out);
  static bool isZero(const Time& v) { return v.isZero(); }
  static Json toJson(const Time& v) { return v.rfc3339(); }
  static Status fromJson(const Json& j, std::string_view key, Time& out);
  static std::string literal(const Time& v) { return sqlQuote(v.storeText()); }
};

template <class T>
struct FieldTraits<std::optional<T>> {
  using Inner = FieldTraits<T>;
  static constexpr std::string_view kSqlType = Inner::kSqlType;
  static constexpr std::string_view kJsonType = Inner::kJsonType;
  static Value toValue(const std::optional<T>& v) { return v ? Inner::toValue(*v) : Value(Null{}); }
  static Status read(const Row& r, int i, std::optional<T>& out) {
    if (r.isNull(i)) {
      out.reset();
      return ok();
    }
    T v{};
    NV_TRY(Inner::read(r, i, v));
    out = std::move(v);
    return ok();
  }
  static bool isZero(const std::optional<T>& v) { return !v.has_value(); }
  static Json toJson(const std::optional<T>& v) { return v ? Inner::toJson(*v) : Json(nullptr); }
  static Status fromJson(const Json& j, std::string_view key, std::optional<T>& out) {
    if (j.is_null()) {
      out.reset();
      return ok();
    }
    T v{};
    NV_TRY(Inner::fromJson(j, key, v));
    out = std::move(v);
    return ok();
  }
  static std::string literal(const std::optional<T>& v) { return v ? Inner::literal(*v) : "NULL"; }
};

// A raw JSON value kept as it is (request fields of free form).
template <>
struct FieldTraits<Json> {
  static constexpr std::string_view kSqlType = "text";
  static constexpr std::string_view kJsonType = "object";
  static Value toValue(const Json& v) { return v.dump(); }
  static Status read(const Row& r, int i, Json& out);
  static bool isZero(const Json& v) { return v.is_null(); }
  static Json toJson(const Json& v) { return v; }
  static Status fromJson(const Json& j, std::string_view, Json& out) {
    out = j;
    return ok();
  }
  static std::string literal(const Json& v) { return sqlQuote(v.dump()); }
};

// ------------------------------------------------------------------------------------
// Statuses and kinds: an enumeration names its texts once, in a table beside its
// declaration (`std::span<const EnumText<E>> enumTexts(Tag<E>)`, found by argument-
// dependent lookup); a member of type `Named<E>` holds one of its values and is stored
// and carried as its text, so the stored bytes are the texts themselves.

template <class E>
struct EnumText {
  E value;
  std::string_view text;
};

template <class E>
concept TextEnum = std::is_enum_v<E> && requires { enumTexts(Tag<E>{}); };

template <TextEnum E>
std::string_view textOf(E v) {
  for (const auto& t : enumTexts(Tag<E>{}))
    if (t.value == v) return t.text;
  return {};
}

// The value of a text; none for a text the enumeration does not name.
template <TextEnum E>
std::optional<E> enumOf(std::string_view text) {
  for (const auto& t : enumTexts(Tag<E>{}))
    if (t.text == text) return t.value;
  return std::nullopt;
}

template <TextEnum E>
class Named {
 public:
  constexpr Named() = default;
  constexpr Named(E v) : value_(v) {}
  // One of the enumeration's texts, as written in code (fixtures, constants): a text it
  // does not name is a programming error. Texts from outside go through `enumOf`.
  Named(const char* text) : Named(std::string_view(text)) {}
  Named(const std::string& text) : Named(std::string_view(text)) {}
  explicit Named(std::string_view text) {
    auto v = enumOf<E>(text);
    if (!v) std::abort();
    value_ = *v;
  }

  constexpr E value() const { return value_; }
  constexpr operator E() const { return value_; }
  std::string_view text() const { return textOf(value_); }

  friend constexpr bool operator==(const Named& a, const Named& b) { return a.value_ == b.value_; }
  friend constexpr bool operator==(const Named& a, E b) { return a.value_ == b; }
  friend bool operator==(const Named& a, const char* t) { return a.text() == t; }
  friend bool operator==(const Named& a, const std::string& t) { return a.text() == t; }
  friend bool operator==(const Named& a, std::string_view t) { return a.text() == t; }

 private:
  E value_{};
};

template <class E>
struct FieldTraits<Named<E>> {
  static constexpr std::string_view kSqlType = "text";
  static constexpr std::string_view kJsonType = "string";
  static Value toValue(const Named<E>& v) { return std::string(v.text()); }
  static Status read(const Row& r, int i, Named<E>& out) {
    const std::string t = r.isNull(i) ? std::string() : r.getText(i);
    auto v = enumOf<E>(t);
    if (!v) return fail(Error::store("unknown stored value \"" + t + "\""));
    out = *v;
    return ok();
  }
  static bool isZero(const Named<E>&) { return false; }  // always one of the values
  static Json toJson(const Named<E>& v) { return std::string(v.text()); }
  static Status fromJson(const Json& j, std::string_view key, Named<E>& out) {
    if (j.is_null()) return ok();
    if (!j.is_string()) return fail(jsonTypeError(j, key, "string"));
    auto v = enumOf<E>(j.get_ref<const std::string&>());
    if (!v) return fail(Error("unknown value of " + std::string(key)));
    out = *v;
    return ok();
  }
  static std::string literal(const Named<E>& v) { return sqlQuote(v.text()); }
};

// A text of an enumeration that may also hold a text the enumeration does not name: a
// value sent from outside that a service checks later (refusing it in its own words), or
// a kind whose list stays open to other texts. The text is kept and stored as it is;
// `value()` is the enumeration's value when the text names one, which is what code
// switches on.
template <TextEnum E>
class OpenNamed {
 public:
  OpenNamed() = default;
  OpenNamed(E v) : text_(textOf(v)), value_(v) {}
  OpenNamed(const char* text) : OpenNamed(std::string(text)) {}
  OpenNamed(std::string text) : text_(std::move(text)), value_(enumOf<E>(text_)) {}

  std::optional<E> value() const { return value_; }
  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }

  friend bool operator==(const OpenNamed& a, const OpenNamed& b) { return a.text_ == b.text_; }
  friend bool operator==(const OpenNamed& a, E b) { return a.value_ == b; }
  friend bool operator==(const OpenNamed& a, const char* t) { return a.text_ == t; }
  friend bool operator==(const OpenNamed& a, const std::string& t) { return a.text_ == t; }

 private:
  std::string text_;
  std::optional<E> value_;
};

template <class E>
struct FieldTraits<OpenNamed<E>> {
  static constexpr std::string_view kSqlType = "text";
  static constexpr std::string_view kJsonType = "string";
  static Value toValue(const OpenNamed<E>& v) { return v.text(); }
  static Status read(const Row& r, int i, OpenNamed<E>& out) {
    out = r.isNull(i) ? std::string() : r.getText(i);
    return ok();
  }
  static bool isZero(const OpenNamed<E>& v) { return v.empty(); }
  static Json toJson(const OpenNamed<E>& v) { return v.text(); }
  static Status fromJson(const Json& j, std::string_view key, OpenNamed<E>& out) {
    if (j.is_null()) return ok();
    if (!j.is_string()) return fail(jsonTypeError(j, key, "string"));
    out = j.get<std::string>();
    return ok();
  }
  static std::string literal(const OpenNamed<E>& v) { return sqlQuote(v.text()); }
};

template <class R>
concept Described = requires {
  describe(Tag<R>{});
};

// A record described for JSON (a request or response record), nested in another.
template <class R>
requires Described<R>
struct FieldTraits<R> {
  static constexpr std::string_view kSqlType = "text";
  static constexpr std::string_view kJsonType = "object";
  static Value toValue(const R& v) { return toJsonText(v); }
  static Status read(const Row&, int, R&) { return fail(Error::internal("a nested record is no column")); }
  static bool isZero(const R&) { return false; }
  static Json toJson(const R& v);
  static Status fromJson(const Json& j, std::string_view key, R& out);
  static std::string literal(const R&) { return "NULL"; }
  static std::string toJsonText(const R& v) { return toJson(v).dump(); }
};

// A list of values or of described records (request and response records only).
template <class T>
struct FieldTraits<std::vector<T>> {
  using Inner = FieldTraits<T>;
  static constexpr std::string_view kSqlType = "text";
  static constexpr std::string_view kJsonType = "array";
  static Value toValue(const std::vector<T>& v) { return toJson(v).dump(); }
  static Status read(const Row&, int, std::vector<T>&) { return fail(Error::internal("a list is no column")); }
  static bool isZero(const std::vector<T>& v) { return v.empty(); }
  static Json toJson(const std::vector<T>& v) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(Inner::toJson(e));
    return a;
  }
  static Status fromJson(const Json& j, std::string_view key, std::vector<T>& out) {
    if (j.is_null()) {
      out.clear();
      return ok();
    }
    if (!j.is_array()) return fail(jsonTypeError(j, key, "array"));
    std::vector<T> items;
    items.reserve(j.size());
    for (const auto& e : j) {
      T item{};
      NV_TRY(Inner::fromJson(e, key, item));
      items.push_back(std::move(item));
    }
    out = std::move(items);
    return ok();
  }
  static std::string literal(const std::vector<T>&) { return "NULL"; }
};

// ------------------------------------------------------------------------------------
// What the API document says of a member's JSON value, from its type: the JSON type, and
// what the value holds (a described record, a list's elements). The schema itself is
// written from this in mapping/json_schema.h.

struct TableSchema;
class ViewSchema;

struct JsonShape {
  std::string_view type;    // "string", "integer", "number", "boolean", "object" or "array"
  std::string_view format;  // "date-time", or empty
  bool nullable = false;    // the empty value of the type is written as null
  // An object is a record, or a record through a view, or else an object of any members,
  // each of them `values` (none: any value).
  const TableSchema& (*record)() = nullptr;
  const ViewSchema& (*view)() = nullptr;
  const JsonShape* values = nullptr;
  const JsonShape* items = nullptr;  // an array: each element
};

template <class T>
struct ShapeOf {
  static const JsonShape& get() {
    static const JsonShape s{.type = FieldTraits<T>::kJsonType,
                             .format = FieldTraits<T>::kSqlType == "datetime" ? "date-time" : ""};
    return s;
  }
};
template <class T>
struct ShapeOf<std::optional<T>> {
  static const JsonShape& get() {
    static const JsonShape s = [] {
      JsonShape inner = ShapeOf<T>::get();
      inner.nullable = true;
      return inner;
    }();
    return s;
  }
};
// A raw JSON value: an object of any members, or null.
template <>
struct ShapeOf<Json> {
  static const JsonShape& get() {
    static const JsonShape s{.type = "object", .nullable = true};
    return s;
  }
};
template <class T>
struct ShapeOf<std::vector<T>> {
  static const JsonShape& get() {
    static const JsonShape s{.type = "array", .items = &ShapeOf<T>::get()};
    return s;
  }
};
template <class R>
const TableSchema& recordSchema() {
  return tableOf<R>();
}
template <class R>
requires Described<R>
struct ShapeOf<R> {
  static const JsonShape& get() {
    static const JsonShape s{.type = "object", .record = &recordSchema<R>};
    return s;
  }
};

}  // namespace norvale::db
