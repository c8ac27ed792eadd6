#include "api/http/request_body.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "service/money/amount.h"

namespace norvale::api {
namespace {

constexpr char kOutOfRange[] = "number out of range";

std::string rangeMessage(std::string_view where) {
  return fmt::format("{}: {} (amounts and quantities are at most {})", kOutOfRange, where, money::kLargestAccepted);
}

// The place, below `j`, of its first whole number beyond the accepted ceiling: "" for `j`
// itself, else ".key" and "[index]" steps. The text is built only for that number, on the
// way back up. Amounts and quantities are whole numbers; a fraction is left to the decoder
// (which refuses it for a whole-number field) and to the checks of the few fields that
// take reals.
std::optional<std::string> numberBeyondCeiling(const db::Json& j) {
  constexpr auto ceiling = money::kLargestAccepted;
  switch (j.type()) {
    case db::Json::value_t::number_integer: {
      const int64_t v = j.get<int64_t>();
      if (v > ceiling || v < -ceiling) return std::string();
      return std::nullopt;
    }
    case db::Json::value_t::number_unsigned:
      if (j.get<uint64_t>() > static_cast<uint64_t>(ceiling)) return std::string();
      return std::nullopt;
    case db::Json::value_t::object:
      for (const auto& [key, value] : j.items())
        if (auto at = numberBeyondCeiling(value)) return "." + key + *at;
      return std::nullopt;
    case db::Json::value_t::array:
      for (size_t i = 0; i < j.size(); ++i)
        if (auto at = numberBeyondCeiling(j[i])) return fmt::format("[{}]{}", i, *at);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// The token the parser could not hold in a number ("1e999"), from its message.
std::string overflowingToken(const std::string& what) {
  const auto open = what.find('\'');
  const auto close = open == std::string::npos ? open : what.find('\'', open + 1);
  if (close == std::string::npos) return "a number of the body";
  return what.substr(open + 1, close - open - 1);
}

// Deepest nesting of arrays and objects a body may have. Every body the routes take is a
// few levels deep; the limit keeps each later walk of the value (decoding, the ceiling
// check, copies, the audit's text) far from the stack's end, whatever a caller sends.
constexpr size_t kDeepestBody = 64;

// Most keys one object of a body may hold, repeated keys counted each time. The objects the
// routes read hold a few dozen; the parser keeps an object's keys in the order they came and
// looks each new key up among those before it, so one object's cost grows with the square
// of its keys: within this limit a body of the largest size is parsed in a fraction of a
// second, where one object of 100,000 keys took half a minute.
constexpr size_t kMostKeys = 128;

// Why `text` is refused before the parser builds anything: it opens more than `deepest`
// arrays or objects inside one another, or one of its objects holds more than `mostKeys`
// keys. One pass over the bytes, outside strings; a text the parser would refuse anyway
// may pass.
std::optional<std::string> shapeBeyond(std::string_view text, size_t deepest, size_t mostKeys) {
  // Per open level: the keys of an object so far, or kArray.
  constexpr size_t kArray = static_cast<size_t>(-1);
  std::vector<size_t> open;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (open.size() == deepest) return fmt::format("the body is nested more than {} levels deep", deepest);
        open.push_back(c == '[' ? kArray : 0);
        break;
      case ']':
      case '}':
        if (!open.empty()) open.pop_back();
        break;
      case ':':
        if (!open.empty() && open.back() != kArray && ++open.back() > mostKeys)
          return fmt::format("an object of the body holds more than {} keys", mostKeys);
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace

bool isJsonContentType(std::string type) {
  type = text::lower(type.substr(0, type.find(';')));
  return text::trimView(type, " \t") == "application/json";
}

bool isOutOfRange(const Error& e) { return e.message().starts_with(kOutOfRange); }

namespace {

constexpr char kLocalParsedBody[] = "parsed_body";

Result<db::Json> parse(const Ctx& ctx) {
  if (!isJsonContentType(ctx.header("Content-Type")))
    return fail("the body must be JSON sent with the header Content-Type: application/json");
  if (auto refused = shapeBeyond(ctx.body(), kDeepestBody, kMostKeys)) return fail(std::move(*refused));
  db::Json j;
  try {
    j = db::Json::parse(ctx.body());
  } catch (const db::Json::parse_error& e) {
    return fail(ctx.body().empty() ? std::string("unexpected end of JSON input") : std::string(e.what()));
  } catch (const db::Json::exception& e) {
    // A number too large for any numeric type (1e999).
    return fail(rangeMessage(overflowingToken(e.what())));
  }
  if (auto at = numberBeyondCeiling(j)) {
    if (at->empty()) return fail(rangeMessage("the body"));
    return fail(rangeMessage(at->starts_with('.') ? std::string_view(*at).substr(1) : std::string_view(*at)));
  }
  return j;
}

}  // namespace

void parseBodyAhead(Ctx& ctx) {
  ctx.setLocal(kLocalParsedBody, ParsedBody(std::make_shared<const Result<db::Json>>(parse(ctx))));
}

ParsedBody parsedBody(const Ctx& ctx) {
  if (const ParsedBody* ahead = ctx.local<ParsedBody>(kLocalParsedBody)) return *ahead;
  return std::make_shared<const Result<db::Json>>(parse(ctx));
}

Result<db::Json> parseJsonBody(const Ctx& ctx) { return *parsedBody(ctx); }

}  // namespace norvale::api
