#pragma once
// The documentation page under "/v1/swagger/": the embedded Swagger UI files and
// the API document as doc.json.

#include <optional>
#include <string>
#include <string_view>

namespace norvale::docs {

// Where the page is served; the redirect points below it.
inline constexpr std::string_view kPagePath = "/v1/swagger/";

struct Asset {
  int status = 200;
  std::string contentType{};
  std::string body{};
  std::string location{};  // set for a redirect (status 301)
};

// The answer for the part of the path after "/v1/swagger/": "index.html",
// "doc.json" (the current swaggerDocument()), "swagger-ui.css", ... An empty
// rest (or only slashes) redirects to the index page; an unknown name gives
// std::nullopt, for the router's 404.
std::optional<Asset> serve(std::string_view rest);

// The content type for a file name, by its extension.
std::string contentTypeFor(std::string_view name);

}  // namespace norvale::docs
