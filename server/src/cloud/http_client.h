#pragma once
// A small HTTP client over libcurl, shared by the cloud back-office client and the
// backup-server client. Every call uses its own easy handle, so one `HttpClient` may be
// used from several threads at once.
//
// Traffic goes only where the URL points: redirects are not followed, proxy settings of
// the environment are ignored, and only http and https are spoken. Header values are
// never part of an error text, so credentials sent in headers cannot leak through one.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvale::cloud {

// Header names compare without regard to letter case.
struct CaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};
using HeaderMap = std::map<std::string, std::string, CaseInsensitiveLess>;

// The caller's hold on a call in flight: it can cancel the call from another thread, or
// give it a deadline. Copies share one state, so cancelling a copy cancels them all.
// A call notices a cancellation within about a second (libcurl's progress callback);
// a deadline is folded into the call's time limit and is exact.
class Context {
 public:
  using Clock = std::chrono::steady_clock;

  Context();  // never ends unless cancelled
  static Context withTimeout(Clock::duration d);
  static Context withDeadline(Clock::time_point deadline);

  void cancel() const;
  bool cancelled() const;
  std::optional<Clock::time_point> deadline() const;
  // True once cancelled or past the deadline.
  bool done() const;
  // Why the context ended: "context canceled", "context deadline exceeded", or empty.
  std::string err() const;

 private:
  struct State {
    std::atomic<bool> cancelled{false};
    std::optional<Clock::time_point> deadline;
  };
  std::shared_ptr<State> state_;
};

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string url;
  HeaderMap headers;
  std::optional<std::string> body;  // none: the request carries no body (a POST then sends Content-Length: 0)
};

struct HttpResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // of the final answer, in arrival order
  std::string body;
  // The first value of a header (any letter case), or empty.
  std::string header(std::string_view name) const;
};

// A file sent as the one part of a multipart/form-data POST. The file is read while the
// request is sent, never held in memory whole.
struct FileUpload {
  std::string url;
  HeaderMap headers;  // a "Content-Type" here is replaced by the multipart one
  std::string fieldName;
  std::string fileName;  // the name announced for the part
  std::string filePath;  // where the bytes are read from
  std::string contentType = "application/octet-stream";
};

struct TransportError {
  enum class Stage {
    BuildRequest,  // unusable URL, method, header or file: nothing was sent
    Send,          // connecting, sending or waiting for the answer's headers failed
    ReadBody,      // the answer's headers arrived, its body could not be read whole
  };
  Stage stage = Stage::Send;
  std::string message;
};

template <class T>
using HttpResult = std::expected<T, TransportError>;

class HttpClient {
 public:
  // `timeout` bounds a whole call: connecting, sending, waiting and reading the answer.
  // Zero or less means no limit of its own (a context deadline still applies).
  explicit HttpClient(std::chrono::milliseconds timeout, std::size_t maxResponseBytes = kDefaultMaxResponseBytes)
      : timeout_(timeout), maxResponseBytes_(maxResponseBytes) {}

  static constexpr std::size_t kDefaultMaxResponseBytes = 32u << 20;

  std::chrono::milliseconds timeout() const { return timeout_; }

  HttpResult<HttpResponse> send(const Context& ctx, const HttpRequest& request) const;
  HttpResult<HttpResponse> upload(const Context& ctx, const FileUpload& upload) const;

 private:
  std::chrono::milliseconds timeout_;
  std::size_t maxResponseBytes_;
};

}  // namespace norvale::cloud
