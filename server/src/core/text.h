#pragma once
// Small text helpers every layer shares: trimming, blank checks, lower case, comparing
// without regard to case and reading a whole text as a decimal integer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace norvale::text {

// The blanks a trim removes: space, tab, line feed, vertical tab, form feed, carriage return.
inline constexpr std::string_view kSpace = " \t\n\v\f\r";

// The text without leading and trailing blanks (of `blanks`).
std::string_view trimView(std::string_view s, std::string_view blanks = kSpace);
std::string trim(std::string_view s, std::string_view blanks = kSpace);
// True for an empty text or one of blanks only.
bool isBlank(std::string_view s);
// ASCII lower case.
std::string lower(std::string s);
// Whether the two texts are equal but for ASCII case.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

enum class Plus { Refused, Allowed };

// The whole text as a decimal 64-bit integer: an optional "-" (and "+" when allowed),
// then digits only; nothing for an empty text, other characters or a value out of range.
std::optional<int64_t> parseInt(std::string_view s, Plus plus = Plus::Refused);
// The same, for a value that must fit an `int`.
std::optional<int> parseSmallInt(std::string_view s, Plus plus = Plus::Refused);

}  // namespace norvale::text
