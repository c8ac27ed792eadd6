/*
 * Answers a request below the documentation path from memory: a redirect for the bare path, the
 * API document for doc.json, otherwise an embedded file. doc.json is tested first, so an embedded
 * file of that name would not be reached.
 */
#include "docs/page.h"

#include <array>
#include <utility>

#include "docs/embedded.h"
#include "docs/openapi.h"

namespace norvale::docs {

std::string contentTypeFor(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "application/javascript; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".png", "image/png"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // Endings match by exact case: "logo.PNG" is sent as plain text.
  for (const auto& [extension, type] : kTypes) {
    if (name.ends_with(extension)) return std::string(type);
  }
  // LICENSE, NOTICE and other files without a known extension.
  return "text/plain; charset=utf-8";
}

std::optional<Asset> serve(std::string_view rest) {
  while (rest.starts_with('/')) rest.remove_prefix(1);
  if (rest.empty()) {
    return Asset{.status = 301, .contentType = {}, .body = {}, .location = std::string(kPagePath) + "index.html"};
  }
  if (rest == "doc.json") {
    // Built anew for each request, so operations registered since the last one appear.
    return Asset{.status = 200, .contentType = contentTypeFor(rest), .body = swaggerDocument().toJsonText()};
  }
  if (auto bytes = findEmbeddedFile(rest)) {
    return Asset{.status = 200, .contentType = contentTypeFor(rest), .body = std::string(*bytes)};
  }
  return std::nullopt;
}

}  // namespace norvale::docs
