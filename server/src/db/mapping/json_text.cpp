#include "db/mapping/json_text.h"

#include <cstdint>
#include <cstring>

namespace norvale::db::jsontext {
namespace {

// The length of the well-formed UTF-8 sequence of more than one byte at the start of `s`
// (no overlong forms, surrogates or values past U+10FFFF), or 0.
size_t utf8Sequence(std::string_view s) {
  const auto c = static_cast<unsigned char>(s[0]);
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (len > s.size()) return 0;
  const auto second = static_cast<unsigned char>(s[1]);
  if (second < lo || second > hi) return 0;
  for (size_t k = 2; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[k]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return len;
}

// Whether any of the eight bytes of `x` is a control character, a quote, a backslash or
// not ASCII: the bytes a JSON string cannot copy as they are without a closer look.
bool needsLook(uint64_t x) {
  constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  const auto hasZero = [](uint64_t v) { return (v - ones) & ~v & highs; };
  const uint64_t below20 = (x - ones * 0x20) & ~x & highs;
  return ((x & highs) | below20 | hasZero(x ^ (ones * '"')) | hasZero(x ^ (ones * '\\'))) != 0;
}

}  // namespace

// One pass: runs of bytes that need nothing are found eight at a time and copied whole;
// a malformed UTF-8 sequence anywhere sends the whole text to the JSON library, whose
// replacement of malformed bytes is the reference.
void appendString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  const size_t mark = out.size();
  out += '"';
  const char* data = s.data();
  const size_t n = s.size();
  size_t plain = 0;  // start of the run not yet copied
  size_t i = 0;
  while (i < n) {
    for (uint64_t x; i + 8 <= n; i += 8) {
      std::memcpy(&x, data + i, 8);
      if (needsLook(x)) break;
    }
    if (i >= n) break;
    const auto c = static_cast<unsigned char>(data[i]);
    if (c >= 0x80) {
      const size_t len = utf8Sequence(s.substr(i));
      if (len == 0) {
        out.resize(mark);
        appendJson(out, Json(std::string(s)));
        return;
      }
      i += len;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(data + plain, i - plain);
    plain = ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escaped, sizeof escaped);
      }
    }
  }
  out.append(data + plain, n - plain);
  out += '"';
}

void appendJson(std::string& out, const Json& value) {
  out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace norvale::db::jsontext
