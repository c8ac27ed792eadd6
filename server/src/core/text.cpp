/*
 * Trims, compares and parses short texts. The two integer readers share one strict parser, so a
 * text is taken whole or refused.
 */
#include "core/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace norvale::text {

// The result points into the text behind `s` and must not outlive it.
std::string_view trimView(std::string_view s, std::string_view blanks) {
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::string trim(std::string_view s, std::string_view blanks) { return std::string(trimView(s, blanks)); }

bool isBlank(std::string_view s) { return s.find_first_not_of(kSpace) == std::string_view::npos; }

std::string lower(std::string s) {
  // The parameter is unsigned because std::tolower is undefined for a negative value other than
  // EOF, which a non-ASCII byte can be as a plain char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

std::optional<int64_t> parseInt(std::string_view s, Plus plus) {
  // std::from_chars takes no leading "+", so an allowed one is removed first.
  if (plus == Plus::Allowed && s.starts_with('+')) s.remove_prefix(1);
  int64_t v = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, v);
  // "12a" parses as 12 but leaves `ptr` at the "a", so it is refused.
  if (s.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

std::optional<int> parseSmallInt(std::string_view s, Plus plus) {
  auto v = parseInt(s, plus);
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(*v);
}

}  // namespace norvale::text
