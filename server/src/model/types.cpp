/*
 * Converts two lenient value types between database cells, JSON and C++. Raw JSON text passes
 * through with NULL turned into an empty object, and it is parsed only when an answer is built.
 * Flexible integers take a JSON number or numeric string through parseFlexibleInt, which leans on
 * parseDecimal for strings, while database cells follow their own, stricter path. Failures come
 * back as a Status and leave the target value unchanged.
 */
#include "model/types.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>

namespace norvale::model {
namespace {

// Parses an optional sign followed by decimal digits, nothing else.
Result<int64_t> parseDecimal(std::string_view s) {
  // std::from_chars accepts a leading minus but no plus, so the sign is taken off, the rest
  // checked, and only a minus put back: "+42" is converted as "42", "-7" as "-7", and "+-7" is
  // refused.
  std::string_view digits = s;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  const bool allDigits =
      !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!allDigits) return fail(fmt::format("parsing {:?}: invalid syntax", s));
  // The minus goes back before the conversion because the lowest int64, -9223372036854775808, has
  // a magnitude that does not fit as a positive number.
  std::string text = (negative ? "-" : "") + std::string(digits);
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The text is known to be all digits here, so the one failure left is a number too large or too
  // small for 64 bits.
  if (ec != std::errc()) return fail(fmt::format("parsing {:?}: value out of range", s));
  return v;
}

}  // namespace

Status parseFlexibleInt(const db::Json& j, FlexibleInt& out) {
  if (j.is_null()) {
    out.value = 0;
    return ok();
  }
  // This test must precede the integer branch, which also accepts unsigned numbers:
  // 9223372036854775808 would otherwise wrap to a negative value.
  if (j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return fail(fmt::format("flexibleInt: cannot unmarshal {} into int or string", j.dump()));
  }
  if (j.is_number_integer()) {
    out.value = j.get<int64_t>();
    return ok();
  }
  if (j.is_string()) {
    const auto& s = j.get_ref<const std::string&>();
    if (s.empty()) {
      out.value = 0;
      return ok();
    }
    auto v = parseDecimal(s);
    if (!v) return fail(fmt::format("flexibleInt: cannot convert string {:?} to int: {}", s, v.error().message()));
    out.value = *v;
    return ok();
  }
  // Fractions such as 1.5, booleans, arrays and objects all end here.
  return fail(fmt::format("flexibleInt: cannot unmarshal {} into int or string", j.dump()));
}

}  // namespace norvale::model

namespace norvale::db {

Status FieldTraits<model::JSONRaw>::read(const Row& r, int i, model::JSONRaw& out) {
  switch (r.type(i)) {
    case CellType::Null:
      // A NULL cell gives the two characters "{}", so empty() is false afterwards although toJson
      // answers the same empty object for both.
      out.bytes = "{}";
      return ok();
    case CellType::Text:
    case CellType::Blob:
      out.bytes = r.getText(i);
      return ok();
    case CellType::Integer:
      return fail(Error::store("JSONRaw: unsupported Scan type int64"));
    case CellType::Real:
      return fail(Error::store("JSONRaw: unsupported Scan type float64"));
  }
  return ok();
}

Json FieldTraits<model::JSONRaw>::toJson(const model::JSONRaw& v) {
  if (v.empty()) return Json::object();
  // Throws on text that is no JSON: the answer cannot be encoded, which the
  // request's panic guard reports.
  return Json::parse(v.bytes);
}

Status FieldTraits<model::JSONRaw>::fromJson(const Json& j, std::string_view, model::JSONRaw& out) {
  // The text is written anew from the parsed value, so the sender's spacing is lost, and a JSON
  // null is kept as the text "null", not as empty.
  out.bytes = j.dump();
  return ok();
}

Status FieldTraits<model::FlexibleInt>::read(const Row& r, int i, model::FlexibleInt& out) {
  switch (r.type(i)) {
    case CellType::Null:
      out.value = 0;
      return ok();
    case CellType::Integer:
      out.value = r.getInt(i);
      return ok();
    case CellType::Blob: {
      std::string t = r.getText(i);
      int64_t v = 0;
      auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
      // The second test refuses trailing characters: "12a" converts to 12 but stops before the
      // "a". A leading plus fails here too, unlike in parseDecimal.
      if (ec != std::errc() || ptr != t.data() + t.size())
        return fail(Error::store(fmt::format("parsing {:?}: invalid syntax", t)));
      out.value = v;
      return ok();
    }
    case CellType::Text:
      return fail(Error::store(fmt::format("failed to scan FlexibleInt: {}", r.getText(i))));
    case CellType::Real:
      return fail(Error::store(fmt::format("failed to scan FlexibleInt: {}", r.getDouble(i))));
  }
  return ok();
}

Status FieldTraits<model::FlexibleInt>::fromJson(const Json& j, std::string_view, model::FlexibleInt& out) {
  return model::parseFlexibleInt(j, out);
}

}  // namespace norvale::db
