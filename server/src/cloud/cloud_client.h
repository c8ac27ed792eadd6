#pragma once
// The client of the cloud back office: the outside JSON service that holds the store
// account's settings, staff and permission policies and hands out the device token.
//
// Every request carries the configured headers, the cloud API key ("x-api-key") and the
// device token as a bearer, both read afresh from the configuration store at each call,
// so a token renewed by one call is sent by the next. The client never logs and never
// retries; neither the key nor the token ever appears in an error text.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/http_client.h"
#include "core/error.h"
#include "db/orm.h"

namespace norvale::cloud {

using db::Json;

inline constexpr std::chrono::milliseconds kCloudRequestTimeout{15000};
inline constexpr const char* kRequestErrorMessage = "Request returned an error";

// An answer outside 200-299. The body is kept for the caller but never shown in the text.
struct ErrorResponse {
  int StatusCode = 0;
  std::string Message = kRequestErrorMessage;
  std::string Body;

  // "API error (status <StatusCode>): <Message>"
  std::string text() const;
};

// Why `request` failed. `message()` is the whole text; `errorResponse()` is set exactly
// when the cloud answered with a status outside 200-299.
class RequestError {
 public:
  enum class Kind {
    MarshalBody,    // "failed to marshal request body: ..."
    CreateRequest,  // "failed to create request: ..."
    Transport,      // "request failed: ..." (also the time limit and a cancelled context)
    ReadBody,       // "failed to read response body: ..."
    Status,         // ErrorResponse
  };

  static RequestError wrap(Kind kind, std::string cause);
  static RequestError status(ErrorResponse response);

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  // The underlying error's text (for Status: the ErrorResponse text).
  const std::string& cause() const { return cause_; }
  const ErrorResponse* errorResponse() const { return response_ ? &*response_ : nullptr; }
  Error toError() const { return Error(message_); }

 private:
  Kind kind_ = Kind::Transport;
  std::string message_;
  std::string cause_;
  std::optional<ErrorResponse> response_;
};

using RequestResult = std::expected<void, RequestError>;

class Client {
 public:
  Client(std::string baseURL, HeaderMap headers, std::chrono::milliseconds timeout = kCloudRequestTimeout)
      : BaseURL(std::move(baseURL)), HTTPClient(timeout), Headers(std::move(headers)) {}

  // One call. The URL is BaseURL immediately followed by `path`, nothing inserted or
  // trimmed. `body`, when given, is sent as JSON. `result`, when given, receives the
  // answer's JSON whatever the status; a body that is not JSON leaves it untouched.
  // `extraHeaders` are set after `Headers` and replace values of the same name.
  //
  // `ctx` plays the part of the caller's context: cancelling it (from another thread) or
  // passing its deadline ends the call with "request failed: ... context canceled" or
  // "... context deadline exceeded".
  RequestResult request(const Context& ctx, std::string_view method, std::string_view path, const Json* body = nullptr,
                        Json* result = nullptr, const HeaderMap* extraHeaders = nullptr) const;

  std::string BaseURL;
  HttpClient HTTPClient;
  HeaderMap Headers;
};

// The base address of the cloud back office: CLOUD_API_URL when it is set and not
// empty, taken unchanged; otherwise the build's default (NORVALE_DEFAULT_CLOUD_API_URL).
std::string defaultBaseURL();

// The client the configuration service uses: defaultBaseURL(), the headers
// "Content-Type" and "Accept" set to "application/json", and the 15-second limit.
// Tests pass a shorter limit.
Client NewClient(std::chrono::milliseconds timeout = kCloudRequestTimeout);

// A refusal of the cloud in its own words. Its text is Message alone.
struct CloudAPIError {
  int StatusCode = 0;
  std::string Code;  // the cloud's machine-readable code, trimmed; empty when the body has none
  std::string Message;

  const std::string& text() const { return Message; }
  Error toError() const { return Error(Message); }
};

// Reads the code and the message of a refused call's body: the message is the first
// non-blank of `error` (when a text), `error.message` (when `error` is an object) and the
// top-level `message`; `fallback` when there is none.
CloudAPIError parseCloudAPIError(int status, std::string_view body, std::string_view fallback);

}  // namespace norvale::cloud
