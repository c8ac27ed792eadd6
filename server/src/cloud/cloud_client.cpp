/*
 * Sends JSON calls to the cloud back office and sorts what goes wrong into typed errors.
 * Client::request merges the client's headers with the key and token of the configuration store,
 * sends the call, hands over the parsed answer and only then judges the status. A call that breaks
 * down becomes a RequestError through wrap, and an answer outside 200-299 through status.
 * parseCloudAPIError is a separate step for a caller that holds a refused body and wants the
 * cloud's own code and message from it.
 */
#include "cloud/cloud_client.h"

#include <fmt/format.h>

#include <cstdlib>
#include <vector>

#include "config/config_store.h"
#include "core/build_config.h"
#include "core/text.h"

namespace norvale::cloud {
namespace {

std::string_view trimSpace(std::string_view s) { return text::trimView(s); }

// A member that a decoder of text fields accepts: absent or null (left empty), or a text.
// Anything else makes the whole decoding fail.
bool textOrAbsent(const Json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() || it->is_null() || it->is_string();
}

std::string textOf(const Json& object, const char* name) {
  auto it = object.find(name);
  return (it != object.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// The body decoded as a JSON object; a `null` body decodes to an empty one; anything
// else (not JSON, or another kind of value) fails.
std::optional<Json> decodeAnswerObject(std::string_view body) {
  // With exceptions switched off, a malformed body comes back as a discarded value, which the next
  // line tests.
  Json doc = Json::parse(body, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  if (doc.is_null()) return Json::object();
  if (!doc.is_object()) return std::nullopt;
  return doc;
}

std::optional<std::string> codeOf(std::string_view body) {
  if (trimSpace(body).empty()) return std::nullopt;
  auto doc = decodeAnswerObject(body);
  if (!doc || !textOrAbsent(*doc, "code")) return std::nullopt;
  // The trimmed view points into the temporary made by textOf, so it must be copied within this
  // statement.
  return std::string(trimSpace(textOf(*doc, "code")));
}

std::optional<std::string> messageOf(std::string_view body) {
  if (trimSpace(body).empty()) return std::nullopt;
  auto doc = decodeAnswerObject(body);
  // A member of the wrong kind spoils the whole body: with a number as `code`, even a good
  // `message` is passed over and the caller's fallback is used.
  if (!doc || !textOrAbsent(*doc, "message") || !textOrAbsent(*doc, "code")) return std::nullopt;

  // Candidates stand in order of preference, and blank ones are skipped: a blank `error.message`
  // beside a `message` of "Locked" gives "Locked".
  std::vector<std::string> candidates;
  if (auto it = doc->find("error"); it != doc->end()) {
    if (it->is_string()) candidates.push_back(it->get<std::string>());
    if (it->is_object()) candidates.push_back(textOf(*it, "message"));
  }
  candidates.push_back(textOf(*doc, "message"));
  for (const auto& c : candidates)
    if (auto t = trimSpace(c); !t.empty()) return std::string(t);
  return std::nullopt;
}

}  // namespace

std::string ErrorResponse::text() const { return fmt::format("API error (status {}): {}", StatusCode, Message); }

RequestError RequestError::wrap(Kind kind, std::string cause) {
  const char* prefix = "request failed";
  switch (kind) {
    case Kind::MarshalBody:
      prefix = "failed to marshal request body";
      break;
    case Kind::CreateRequest:
      prefix = "failed to create request";
      break;
    case Kind::ReadBody:
      prefix = "failed to read response body";
      break;
    case Kind::Transport:
    // Both keep the general prefix set above.
    case Kind::Status:
      break;
  }
  RequestError e;
  e.kind_ = kind;
  e.message_ = fmt::format("{}: {}", prefix, cause);
  e.cause_ = std::move(cause);
  return e;
}

RequestError RequestError::status(ErrorResponse response) {
  RequestError e;
  e.kind_ = Kind::Status;
  // The text is taken before the response is moved away below.
  e.message_ = response.text();
  e.cause_ = e.message_;
  e.response_ = std::move(response);
  return e;
}

RequestResult Client::request(const Context& ctx, std::string_view method, std::string_view path, const Json* body,
                              Json* result, const HeaderMap* extraHeaders) const {
  using Kind = RequestError::Kind;

  HttpRequest req;
  if (body) {
    // dump throws when a text in the body is not valid UTF-8.
    try {
      req.body = body->dump();
    } catch (const Json::exception& e) {
      return std::unexpected(RequestError::wrap(Kind::MarshalBody, e.what()));
    }
  }
  req.method = std::string(method);
  req.url = fmt::format("{}{}", BaseURL, path);

  req.headers = Headers;
  if (extraHeaders)
    for (const auto& [name, value] : *extraHeaders) req.headers[name] = value;
  // Set after the extra headers, so a configured key replaces an "x-api-key" given by the caller.
  // The token below works the other way: it is added only when no Authorization header is present.
  if (auto key = config::GetCloudAPIKey(); !key.empty()) req.headers["x-api-key"] = key;
  if (!req.headers.contains("Authorization"))
    if (auto token = config::GetPOSDeviceToken(); !token.empty()) req.headers["Authorization"] = "Bearer " + token;

  auto answer = HTTPClient.send(ctx, req);
  if (!answer) {
    const auto& err = answer.error();
    // The transport's stage decides the error's prefix; stages other than building the request and
    // reading the body count as Transport.
    const Kind kind = err.stage == TransportError::Stage::BuildRequest ? Kind::CreateRequest
                      : err.stage == TransportError::Stage::ReadBody   ? Kind::ReadBody
                                                                       : Kind::Transport;
    return std::unexpected(RequestError::wrap(kind, err.message));
  }

  // Runs before the status is judged, so the caller also receives the JSON of a refused call.
  if (result && !answer->body.empty()) {
    Json decoded = Json::parse(answer->body, nullptr, false);
    if (!decoded.is_discarded()) *result = std::move(decoded);
  }
  if (answer->status >= 200 && answer->status <= 299) return {};
  return std::unexpected(RequestError::status(ErrorResponse{.StatusCode = answer->status, .Body = answer->body}));
}

std::string defaultBaseURL() {
  const char* env = std::getenv("CLOUD_API_URL");
  // A variable that is set but empty counts as unset.
  if (env && *env) return env;
  return build::kDefaultCloudApiUrl;
}

Client NewClient(std::chrono::milliseconds timeout) {
  return Client(defaultBaseURL(), HeaderMap{{"Content-Type", "application/json"}, {"Accept", "application/json"}},
                timeout);
}

CloudAPIError parseCloudAPIError(int status, std::string_view body, std::string_view fallback) {
  CloudAPIError e;
  e.StatusCode = status;
  // An unreadable body and one without a code both end as an empty code.
  e.Code = codeOf(body).value_or("");
  e.Message = messageOf(body).value_or(std::string(fallback));
  return e;
}

}  // namespace norvale::cloud
