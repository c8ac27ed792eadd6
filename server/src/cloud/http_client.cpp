/*
 * Turns a request or a file upload into one blocking libcurl transfer and returns either the
 * answer or an error tagged with the stage it failed in. `send` and `upload` differ in the body
 * they prepare; both hand `perform` a callback that sets it on the ready handle. `perform` checks
 * the input, works out the time limit, sets the options and runs the transfer, while the curl
 * callbacks fill one `Transfer` on its stack. The outcome is then read from that `Transfer` and
 * curl's result code. Curl keeps raw pointers to several of these objects, so the order of
 * declarations matters.
 */
#include "cloud/http_client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

namespace norvale::cloud {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns a view into the caller's buffer, so it lives no longer than that buffer. Line ends are
// stripped too, which turns the blank line closing a header block into the empty view `onHeader`
// tests for.
std::string_view trimHeaderSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// RFC 9110 token: the form of a method and of a header name.
bool isToken(std::string_view s) {
  // `all_of` is true for an empty range, so the empty name needs its own refusal.
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

// A header value must not carry control characters (a line break would start a new header).
bool isHeaderValue(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char c) {
    // Where `char` is signed, bytes from 0x80 up are negative and would pass for control
    // characters; the cast lets UTF-8 text through. An empty value is accepted.
    auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7f;
  });
}

// The URL as it may appear in an error text: a password in its user part is masked.
std::string redactURL(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  auto authStart = scheme + 3;
  auto authEnd = url.find_first_of("/?#", authStart);
  if (authEnd == std::string_view::npos) authEnd = url.size();
  auto at = url.rfind('@', authEnd);
  if (at == std::string_view::npos || at < authStart) return std::string(url);
  auto colon = url.find(':', authStart);
  if (colon == std::string_view::npos || colon > at) return std::string(url);
  return fmt::format("{}xxxxx{}", url.substr(0, colon + 1), url.substr(at));
}

// Whole seconds are shown as such: 30000 gives "30s", 1500 gives "1500ms".
std::string describe(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{}s", d.count() / 1000);
  return fmt::format("{}ms", d.count());
}

CURLcode globalInit() {
  // Threads may make their first call together; `call_once` runs the initialisation a single time
  // and later callers get the remembered result, a failure included.
  static std::once_flag once;
  static CURLcode rc = CURLE_OK;
  std::call_once(once, [] { rc = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return rc;
}

// Frees a curl object at scope end. Copying is disabled because two owners would free the same
// pointer twice. `p` stays open to assignment, since the header list and the mime body are created
// after their owner.
template <class T, void (*Free)(T*)>
struct Owned {
  T* p = nullptr;
  Owned() = default;
  explicit Owned(T* v) : p(v) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (p) Free(p);
  }
};
using EasyHandle = Owned<CURL, curl_easy_cleanup>;
using UrlHandle = Owned<CURLU, curl_url_cleanup>;
using HeaderList = Owned<curl_slist, curl_slist_free_all>;
using MimeHandle = Owned<curl_mime, curl_mime_free>;

// What the callbacks of one transfer share.
struct Transfer {
  const Context* ctx = nullptr;
  std::size_t maxBody = 0;
  HttpResponse response;
  int headerStatus = 0;
  bool finalHeaders = false;  // the header block of a final (not 1xx) answer is complete
  bool bodyTooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // The limit itself is allowed: with `maxBody` 10 and 8 bytes held, 2 more fit and 3 are refused.
  // The flag is needed because curl's write error alone does not tell why the transfer stopped.
  if (t->response.body.size() + n > t->maxBody) {
    t->bodyTooLarge = true;
    return 0;  // makes curl stop with a write error
  }
  t->response.body.append(data, n);
  return n;
}

// Curl calls this once per header line, including the status line and the blank line that ends a
// block. Returning less than `n` would abort the transfer, so lines that fit no case are skipped
// and still count as consumed.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line = trimHeaderSpace(std::string_view(data, n));
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim answer's headers are dropped.
    t->response.headers.clear();
    t->finalHeaders = false;
    t->headerStatus = 0;
    auto sp = line.find(' ');
    // Takes the three characters after the first space: "HTTP/1.1 200 OK" gives 200. Text that is
    // not a number gives 0, which never counts as a final answer.
    if (sp != std::string_view::npos) t->headerStatus = std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
  } else if (line.empty()) {
    // The block of a 103 answer ends here without setting the flag; that of a 200 or 404 sets it.
    // `perform` uses the flag to tell a failed send from a broken body.
    if (t->headerStatus >= 200) t->finalHeaders = true;
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    t->response.headers.emplace_back(std::string(trimHeaderSpace(line.substr(0, colon))),
                                     std::string(trimHeaderSpace(line.substr(colon + 1))));
  }
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // A non-zero result makes curl stop with CURLE_ABORTED_BY_CALLBACK. The deadline is not checked
  // here because it is already part of the transfer's time limit.
  return t->ctx->cancelled() ? 1 : 0;
}

TransportError buildError(std::string message) {
  return TransportError{TransportError::Stage::BuildRequest, std::move(message)};
}

// Checks the method, URL and headers, runs one transfer and collects the answer.
// `setBody` gives the request its body (or none) on the prepared handle.
HttpResult<HttpResponse> perform(const Context& ctx, std::chrono::milliseconds timeout, std::size_t maxBody,
                                 const std::string& method, const std::string& url, const HeaderMap& headers,
                                 bool keepCallerContentType,
                                 const std::function<std::optional<TransportError>(CURL*)>& setBody) {
  const std::string shownURL = redactURL(url);
  auto sendError = [&](TransportError::Stage stage, std::string_view detail) {
    return std::unexpected(TransportError{stage, fmt::format("{} {}: {}", method, shownURL, detail)});
  };

  // The method may be written into the request line as it stands, so spaces and line breaks must
  // be refused before curl sees it.
  if (!isToken(method)) return std::unexpected(buildError(fmt::format("invalid method {:?}", method)));
  for (const auto& [name, value] : headers) {
    if (!isToken(name)) return std::unexpected(buildError(fmt::format("invalid header field name {:?}", name)));
    if (!isHeaderValue(value))
      return std::unexpected(buildError(fmt::format("invalid header field value for {:?}", name)));
  }

  if (url.find("://") == std::string::npos)
    return std::unexpected(buildError(fmt::format("parse {:?}: missing protocol scheme", shownURL)));
  UrlHandle u(curl_url());
  if (!u.p) return std::unexpected(buildError("out of memory"));
  // CURLU_PATH_AS_IS keeps dot segments: "/a/../b" is requested as written and not shortened to
  // "/b".
  if (CURLUcode rc = curl_url_set(u.p, CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS); rc != CURLUE_OK)
    return std::unexpected(buildError(fmt::format("parse {:?}: {}", shownURL, curl_url_strerror(rc))));
  char* scheme = nullptr;
  // Curl allocates the returned string, so it is copied and then released with `curl_free`. If the
  // call fails, `scheme` stays null and the empty text is refused below.
  curl_url_get(u.p, CURLUPART_SCHEME, &scheme, 0);
  const std::string schemeText = scheme ? scheme : "";
  curl_free(scheme);
  if (!text::equalsIgnoreCase(schemeText, "http") && !text::equalsIgnoreCase(schemeText, "https"))
    return std::unexpected(buildError(fmt::format("unsupported protocol scheme {:?}", schemeText)));

  // A context that has already ended stops the call before a connection is opened.
  if (ctx.done()) return sendError(TransportError::Stage::Send, ctx.err());

  // The call's limit: the client's own, or the context's deadline when that comes sooner.
  std::chrono::milliseconds limit = timeout;
  bool deadlineRules = false;
  if (auto deadline = ctx.deadline()) {
    // Rounding up matters: 0.4 ms left becomes 1 ms, while rounding down would give 0, which curl
    // reads as no limit.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Context::Clock::now());
    if (left.count() <= 0) return sendError(TransportError::Stage::Send, "context deadline exceeded");
    // With a timeout of 30000 ms and 5000 ms left, the limit becomes 5000 and `deadlineRules` is
    // set, so a timeout is reported as the context's. A client without its own limit takes the
    // deadline as it is.
    if (limit.count() <= 0 || left < limit) {
      limit = left;
      deadlineRules = true;
    }
  }

  // Declared before the handle, so that they outlive it.
  Transfer t;
  t.ctx = &ctx;
  t.maxBody = maxBody;
  char errbuf[CURL_ERROR_SIZE] = {};
  HeaderList list;

  if (globalInit() != CURLE_OK) return sendError(TransportError::Stage::Send, "libcurl could not be initialised");
  EasyHandle easy(curl_easy_init());
  if (!easy.p) return sendError(TransportError::Stage::Send, "libcurl could not create a handle");
  CURL* h = easy.p;

  // Hands over the URL handle parsed above, so what was checked is what is requested. Curl does
  // not copy it; `u` is declared before `easy` and therefore outlives it.
  curl_easy_setopt(h, CURLOPT_CURLU, u.p);
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A 3xx answer comes back to the caller like any other status.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // no proxy from the environment
  // Keeps curl from using signals for its timeouts, which would affect the whole process when
  // several threads run transfers.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // With this option set, curl decodes a compressed body before `onBody` gets it, so `maxBody`
  // counts decoded bytes.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  // Curl leaves the progress callback uncalled by default; without this line a cancellation would
  // go unnoticed.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  if (limit.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));

  // `curl_slist_append` returns null on failure and leaves the old list intact. `list.p` is
  // replaced only on success, so the lines collected so far are still freed.
  auto append = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(list.p, line.c_str());
    if (next) list.p = next;
    return next != nullptr;
  };
  bool ok = true;
  for (const auto& [name, value] : headers) {
    // An upload's content type must carry the boundary that curl generates, so the caller's value
    // is left out.
    if (!keepCallerContentType && text::equalsIgnoreCase(name, "Content-Type")) continue;
    // "Name;" is libcurl's way to send a header with an empty value.
    ok = ok && append(value.empty() ? name + ";" : name + ": " + value);
  }
  ok = ok && append("Expect:");  // never wait for "100 Continue"
  // The map's comparator ignores letter case, so a caller's "content-type" counts here as well. A
  // name with a colon and no value tells curl to drop that header.
  if (keepCallerContentType && !headers.contains("Content-Type"))
    ok = ok && append("Content-Type:");  // curl would otherwise announce a form body
  if (!ok) return sendError(TransportError::Stage::Send, "out of memory");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.p);

  // Runs last, on a handle with everything else set. Its error is returned unchanged, before
  // anything is sent.
  if (auto err = setBody(h)) return std::unexpected(*err);

  CURLcode rc = curl_easy_perform(h);
  // CURLE_OK means an answer was received, whatever its status: a 404 or 500 is a result here, not
  // a `TransportError`.
  if (rc == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    t.response.status = static_cast<int>(status);
    return std::move(t.response);
  }

  if (t.bodyTooLarge)
    return sendError(TransportError::Stage::ReadBody, fmt::format("response body exceeds {} bytes", maxBody));
  // A timeout before the final headers is a Send error; the same timeout halfway through the body
  // is a ReadBody error.
  const auto stage = t.finalHeaders ? TransportError::Stage::ReadBody : TransportError::Stage::Send;
  if (rc == CURLE_ABORTED_BY_CALLBACK && ctx.cancelled()) return sendError(stage, ctx.err());
  if (rc == CURLE_OPERATION_TIMEDOUT)
    return sendError(stage, deadlineRules ? std::string("context deadline exceeded")
                                          : fmt::format("time limit of {} exceeded", describe(limit)));
  // Curl's detailed text is preferred. The buffer starts zeroed, so an empty one means curl wrote
  // nothing and the general text for the code is used.
  return sendError(stage, errbuf[0] ? errbuf : curl_easy_strerror(rc));
}

}  // namespace

// "Content-Type" and "content-type" are neither less than the other, so a `HeaderMap` holds them
// as one key. Folding covers ASCII letters and does not depend on the locale.
bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return lower(x) < lower(y); });
}

Context::Context() : state_(std::make_shared<State>()) {}

// A zero or negative duration gives a context that has already ended.
Context Context::withTimeout(Clock::duration d) { return withDeadline(Clock::now() + d); }

Context Context::withDeadline(Clock::time_point deadline) {
  Context c;
  // The deadline is set before the context is handed out and not changed afterwards, so threads
  // can read it without a lock. The cancel flag does change later and is atomic.
  c.state_->deadline = deadline;
  return c;
}

void Context::cancel() const { state_->cancelled.store(true); }
bool Context::cancelled() const { return state_->cancelled.load(); }
std::optional<Context::Clock::time_point> Context::deadline() const { return state_->deadline; }

bool Context::done() const { return !err().empty(); }

std::string Context::err() const {
  // Cancellation is tested first, so a context that is both cancelled and past its deadline
  // reports "context canceled".
  if (cancelled()) return "context canceled";
  if (state_->deadline && Clock::now() >= *state_->deadline) return "context deadline exceeded";
  return {};
}

std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (text::equalsIgnoreCase(k, name)) return v;
  return {};
}

HttpResult<HttpResponse> HttpClient::send(const Context& ctx, const HttpRequest& request) const {
  const std::string& method = request.method;
  return perform(ctx, timeout_, maxResponseBytes_, method, request.url, request.headers, true,
                 [&](CURL* h) -> std::optional<TransportError> {
                   // An absent body and an empty one differ: a GET with an empty string as body
                   // takes the last branch below.
                   const bool hasBody = request.body.has_value();
                   const char* data = hasBody ? request.body->data() : "";
                   const auto size = static_cast<curl_off_t>(hasBody ? request.body->size() : 0);
                   if (method == "GET" && !hasBody) {
                     curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
                   } else if (method == "HEAD" && !hasBody) {
                     // Tells curl that no body follows the headers; with HEAD merely as a custom
                     // method name, it would wait for one.
                     curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
                   } else if (method == "POST") {
                     curl_easy_setopt(h, CURLOPT_POST, 1L);
                     // The explicit size lets a body contain zero bytes, since curl would
                     // otherwise measure it as a C string. CURLOPT_POSTFIELDS keeps the pointer
                     // without copying, so `request` must stay unchanged until the transfer ends.
                     curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, size);
                     curl_easy_setopt(h, CURLOPT_POSTFIELDS, data);
                   } else {
                     // Replaces just the method word. Without a body curl still runs a plain
                     // GET-style transfer; setting POSTFIELDS turns it into one that sends data.
                     // Method names are compared by case, so "get" arrives here too.
                     curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
                     if (hasBody) {
                       curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, size);
                       curl_easy_setopt(h, CURLOPT_POSTFIELDS, data);
                     }
                   }
                   return std::nullopt;
                 });
}

HttpResult<HttpResponse> HttpClient::upload(const Context& ctx, const FileUpload& upload) const {
  // Declared outside `perform` so that it is freed after the easy handle that refers to it, on
  // failures as well.
  MimeHandle mime;
  return perform(ctx, timeout_, maxResponseBytes_, "POST", upload.url, upload.headers, false,
                 [&](CURL* h) -> std::optional<TransportError> {
                   // Fail before sending anything when the file cannot be read at all.
                   if (std::FILE* f = std::fopen(upload.filePath.c_str(), "rb")) {
                     std::fclose(f);
                   } else {
                     return buildError(fmt::format("open {}: {}", upload.filePath, std::strerror(errno)));
                   }
                   mime.p = curl_mime_init(h);
                   curl_mimepart* part = mime.p ? curl_mime_addpart(mime.p) : nullptr;
                   // The order matters: `curl_mime_filedata` also sets the announced name from the
                   // path, and the later `curl_mime_filename` replaces it with `fileName`. Curl
                   // opens the file by its path when it sends the part.
                   if (!part || curl_mime_name(part, upload.fieldName.c_str()) != CURLE_OK ||
                       curl_mime_filedata(part, upload.filePath.c_str()) != CURLE_OK ||
                       curl_mime_filename(part, upload.fileName.c_str()) != CURLE_OK ||
                       curl_mime_type(part, upload.contentType.c_str()) != CURLE_OK)
                     return buildError(fmt::format("prepare multipart body for {:?}", upload.fileName));
                   curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.p);
                   return std::nullopt;
                 });
}

}  // namespace norvale::cloud
