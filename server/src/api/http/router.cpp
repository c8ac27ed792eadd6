/*
 * Turns each HTTP request into a walk along one ordered list of layers. `handle` builds a `Ctx`
 * for the request and calls `next`, which finds the first layer that `matches` and runs its
 * handler; a handler that wants the walk to go on calls `ctx.next()`, which comes back to
 * `Router::next`. The position in the walk is kept in the `Ctx`, so the `Router` itself is only
 * read while requests run. Groups add their layers at registration, and the order of those calls
 * decides which layer gets a request first. A walk that runs off the end is answered by
 * `notMatched`, and an exception by a 500 in `handle`.
 */
#include "api/http/router.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <span>
#include <tuple>

#include "api/http/response.h"
#include "core/text.h"

namespace norvale::api {
namespace {

std::string lower(std::string_view s) { return text::lower(std::string(s)); }

// Empty segments are dropped, so "/v1//orders/" gives "v1" and "orders", and "/" gives nothing. No
// part is ever empty, which lets callers read `front()` unchecked.
std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '/') {
      ++i;
      continue;
    }
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    parts.emplace_back(path.substr(i, j - i));
    i = j;
  }
  return parts;
}

std::string htmlEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The local time as hh:mm:ss, worked out once a second per thread rather than at every
// request.
std::string_view nowClock() {
  // The view returned points into this thread's own buffer, so no lock is needed; it holds until
  // the same thread calls again in a later second.
  thread_local std::time_t shown = -1;
  thread_local char text[16] = {};
  const std::time_t t = std::time(nullptr);
  if (t != shown) {
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(text, sizeof text, "%H:%M:%S", &tm);
    shown = t;
  }
  return text;
}

// Appends `text` padded with blanks to `width` columns, on the left (`right` true) or the
// right; a character of several bytes takes one column.
void appendPadded(std::string& out, std::string_view text, size_t width, bool right) {
  size_t columns = 0;
  // Counts the bytes that don't continue a UTF-8 character (10xxxxxx). "999.999µs" is 10 bytes but
  // 9 columns, so a width of 13 adds 4 blanks.
  for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  const size_t pad = columns < width ? width - columns : 0;
  if (right) out.append(pad, ' ');
  out.append(text);
  if (!right) out.append(pad, ' ');
}

// The latency as the request log shows it: three decimals of µs, ms or s.
std::string_view latencyText(std::chrono::steady_clock::duration d, std::span<char, 32> into) {
  const long long ns = std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
  // The decimals are cut, not rounded: 1,234,567 ns gives 1234567 / 1000000 = 1 and 1234567 / 1000
  // % 1000 = 234, shown as "1.234ms".
  const auto [whole, thousandths, unit] = ns < 1000000      ? std::tuple(ns / 1000, ns % 1000, "µs")
                                          : ns < 1000000000 ? std::tuple(ns / 1000000, ns / 1000 % 1000, "ms")
                                                            : std::tuple(ns / 1000000000, ns / 1000000 % 1000, "s");
  const int n = std::snprintf(into.data(), into.size(), "%lld.%03lld%s", whole, thousandths, unit);
  return {into.data(), static_cast<size_t>(std::clamp(n, 0, static_cast<int>(into.size()) - 1))};
}

// One line of the request log: "hh:mm:ss | status | latency | address | method | path",
// the fields aligned in columns. Written by hand: it is made for every request.
void appendRequestLine(std::string& out, int status, std::chrono::steady_clock::duration latency,
                       std::string_view address, std::string_view method, std::string_view path) {
  char number[32];
  out.append(nowClock());
  out.append(" | ");
  const int n = std::snprintf(number, sizeof number, "%3d", status);
  out.append(number, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof number) - 1)));
  out.append(" | ");
  // `number` is used again here; the status it held has already been copied into `out`.
  appendPadded(out, latencyText(latency, number), 13, true);
  out.append(" | ");
  appendPadded(out, address, 15, true);
  out.append(" | ");
  appendPadded(out, method, 7, false);
  out.append(" | ");
  out.append(path);
  out.push_back('\n');
}

}  // namespace

// The doubled slash made by joining is collapsed as the text is copied, so the root's empty prefix
// with "/health" gives "/health". "/" alone stays as it is.
std::string joinPath(const std::string& prefix, const std::string& path) {
  std::string joined = prefix + "/" + path;
  std::string out;
  for (char c : joined) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// ---- Ctx ----

Ctx::Ctx(const httplib::Request& req, httplib::Response& res, Router& router)
    : req_(req), res_(res), router_(router), method_(req.method) {
  // Only the matching sees HEAD as GET; `method_` keeps what the caller sent, for the 404 message.
  routeMethod_ = method_ == "HEAD" ? "GET" : method_;
  // The target is the path before percent-decoding, so an escaped slash (%2F) doesn't split a
  // segment, and parameters keep their escapes.
  const std::string& target = req.target.empty() ? req.path : req.target;
  path_ = target.substr(0, target.find('?'));
  matchPath_ = lower(path_);
  while (matchPath_.size() > 1 && matchPath_.back() == '/') matchPath_.pop_back();
  // Both splits come from the same path and skip empty segments, so index i names the same segment
  // in each: the lower-case one is compared, the raw one gives the parameter's value.
  lowerParts_ = splitPath(matchPath_);
  rawParts_ = splitPath(path_);
}

// A name the route doesn't have gives an empty text, as does a "*" that matched nothing.
std::string Ctx::param(std::string_view name) const {
  for (const auto& [k, v] : params_)
    if (k == name) return v;
  return {};
}
// Absent and empty parameters both give an empty text; `hasQuery` tells them apart.
std::string Ctx::query(const std::string& name) const { return req_.get_param_value(name); }
bool Ctx::hasQuery(const std::string& name) const { return req_.has_param(name); }
std::string Ctx::header(const std::string& name) const { return req_.get_header_value(name); }
const std::string& Ctx::body() const { return req_.body; }
std::string Ctx::ip() const { return req_.remote_addr; }

void Ctx::send(int status, std::string_view contentType, std::string body) {
  // The latest answer wins: a body still held for an earlier one must not overwrite it in
  // `makeHeldBody`.
  heldBody_ = nullptr;
  res_.status = status;
  // Moved, not copied: a list answer can be megabytes.
  res_.body = std::move(body);
  // `set_header` adds to a multimap rather than replacing, so without the erase a second answer
  // would carry two content types.
  res_.headers.erase("Content-Type");
  res_.set_header("Content-Type", std::string(contentType));
  answered_ = true;
}

void Ctx::sendAfterCommit(int status, std::string_view contentType, std::function<std::string()> body) {
  if (!holdBodies_) return send(status, contentType, body());
  // `send` clears `heldBody_`, so the body may be stored only after it. Until `makeHeldBody` runs,
  // `responseBody()` is empty.
  send(status, contentType, std::string());
  heldBody_ = std::move(body);
}

void Ctx::makeHeldBody() {
  if (!heldBody_) return;
  res_.body = heldBody_();
  heldBody_ = nullptr;
}

// `produce` is moved into the response and runs after `handle` has returned, when this `Ctx` is
// gone, so it must not refer to it.
void Ctx::stream(int status, std::string_view contentType, std::function<bool(const PieceWriter&)> produce) {
  heldBody_ = nullptr;
  res_.status = status;
  res_.body.clear();
  res_.set_chunked_content_provider(std::string(contentType),
                                    [produce = std::move(produce)](size_t, httplib::DataSink& sink) {
                                      const PieceWriter write = [&sink](std::string_view piece) {
                                        // A chunk of length zero ends a chunked body, so an empty
                                        // piece counts as written and never reaches the sink.
                                        return piece.empty() || sink.write(piece.data(), piece.size());
                                      };
                                      // Returning false without `done()` leaves out the closing
                                      // chunk, so the peer can tell that the answer was cut short.
                                      if (!produce(write)) return false;
                                      sink.done();
                                      return true;
                                    });
  answered_ = true;
}
void Ctx::setHeader(const std::string& name, const std::string& value) { res_.set_header(name, value); }
int Ctx::status() const { return res_.status; }
const std::string& Ctx::responseBody() const { return res_.body; }
void Ctx::next() { router_.next(*this); }

// ---- Router ----

Router::Router() : requestLog_(std::make_unique<RequestLog>()) {}
Router::~Router() = default;

void Router::setRequestLog(bool on) {
  if (!on) {
    requestLog_.reset();
  } else if (!requestLog_) {
    requestLog_ = std::make_unique<RequestLog>();
  }
}

Router::Route& Router::Route::doc(docs::Operation op) {
  // The method and full path come from the registration and replace whatever `op` held.
  op.method = method_;
  op.path = path_;
  docs::swaggerDocument().addOperation(std::move(op));
  return *this;
}

Router::Group Router::Group::group(const std::string& prefix, std::vector<Handler> middleware) const {
  Group g(*router_, joinPath(prefix_, prefix));
  // The group's middleware is added before the caller can add routes to it, so it runs ahead of
  // them.
  for (auto& m : middleware) g.use(std::move(m));
  return g;
}

void Router::Group::use(Handler middleware) const {
  Layer l;
  l.middleware = true;
  l.pattern = prefix_ + "/";  // a group's own path, as "/v1/"
  // Whole segments are compared: "/v1/" covers "/v1" and "/v1/orders" but not "/v10". The root's
  // prefix gives no segments and so covers every path.
  l.segments = splitPath(lower(l.pattern));
  l.handlers.push_back(std::move(middleware));
  router_->addLayer(std::move(l));
}

Router::Route Router::Group::add(const std::string& method, const std::string& path, std::vector<Handler> chain) const {
  Layer l;
  l.method = method;
  l.pattern = joinPath(prefix_, path);
  // Parameter names keep their case, since `param` looks them up exactly. The chain must hold at
  // least one handler: `next` calls the first unchecked.
  for (auto& s : splitPath(l.pattern)) l.segments.push_back(s.front() == ':' ? s : lower(s));
  l.handlers = std::move(chain);
  std::string pattern = l.pattern;
  router_->addLayer(std::move(l));
  return Route(method, pattern);
}

// Workers read `layers_` without a lock, so all layers must be added before serving starts.
void Router::addLayer(Layer layer) { layers_.push_back(std::move(layer)); }

bool Router::matches(const Layer& layer, Ctx& ctx) const {
  const auto& lowerParts = ctx.lowerParts_;
  if (layer.middleware) {
    if (layer.segments.size() > lowerParts.size()) return false;
    for (size_t i = 0; i < layer.segments.size(); ++i)
      if (layer.segments[i] != lowerParts[i]) return false;
    return true;
  }
  if (layer.method != ctx.routeMethod_) return false;
  const bool wildcard = !layer.segments.empty() && layer.segments.back() == "*";
  const size_t fixed = wildcard ? layer.segments.size() - 1 : layer.segments.size();
  if (wildcard ? lowerParts.size() < fixed : lowerParts.size() != fixed) return false;
  for (size_t i = 0; i < fixed; ++i) {
    const auto& s = layer.segments[i];
    if (s.front() != ':' && s != lowerParts[i]) return false;
  }
  // Parameters keep the path as sent.
  const auto& rawParts = ctx.rawParts_;
  // Reached only once every fixed segment has matched, so a route that fails leaves the parameters
  // of the one before untouched.
  ctx.params_.clear();
  for (size_t i = 0; i < fixed; ++i)
    if (layer.segments[i].front() == ':') ctx.params_.emplace_back(layer.segments[i].substr(1), rawParts[i]);
  if (wildcard) {
    std::string rest;
    for (size_t i = fixed; i < rawParts.size(); ++i) rest += (i > fixed ? "/" : "") + rawParts[i];
    ctx.params_.emplace_back("*", rest);
  }
  return true;
}

void Router::next(Ctx& ctx) {
  // The rest of the current layer's chain first.
  if (ctx.layer_ < layers_.size() && ctx.handler_ + 1 < layers_[ctx.layer_].handlers.size()) {
    ++ctx.handler_;
    layers_[ctx.layer_].handlers[ctx.handler_](ctx);
    return;
  }
  for (size_t i = ctx.layer_ + 1; i < layers_.size(); ++i) {
    if (!matches(layers_[i], ctx)) continue;
    // The position is stored before the handler runs, because the handler may call `next` again
    // from inside this call.
    ctx.layer_ = i;
    ctx.handler_ = 0;
    ctx.routePath_ = layers_[i].pattern;
    layers_[i].handlers[0](ctx);
    return;
  }
  ctx.layer_ = layers_.size();
  notMatched(ctx);
}

void Router::notMatched(Ctx& ctx) {
  std::vector<std::string> allowed;
  const std::string saved = ctx.routeMethod_;
  for (const auto& l : layers_) {
    if (l.middleware) continue;
    // Taking on each route's own method makes the method test in `matches` pass, so only the path
    // decides. `matches` also fills `params_`, hence the clean-up after the loop.
    ctx.routeMethod_ = l.method;
    if (matches(l, ctx) && std::find(allowed.begin(), allowed.end(), l.method) == allowed.end()) {
      allowed.push_back(l.method);
      // HEAD runs the GET routes, so GET and POST on one path give "GET, HEAD, POST".
      if (l.method == "GET") allowed.push_back("HEAD");
    }
  }
  ctx.routeMethod_ = saved;
  ctx.params_.clear();
  if (!allowed.empty()) {
    std::string allow;
    for (size_t i = 0; i < allowed.size(); ++i) allow += (i ? ", " : "") + allowed[i];
    ctx.setHeader("Allow", allow);
    response::Error(ctx, 405, "Method Not Allowed");
    return;
  }
  // In the envelope of every other failure, so a caller reads one form of error; the path
  // stays HTML-escaped, as the message was in plain text.
  response::Error(ctx, 404, "Cannot " + ctx.method() + " " + htmlEscape(ctx.path()));
}

void Router::handle(const httplib::Request& req, httplib::Response& res) {
  const auto started = std::chrono::steady_clock::now();
  Ctx ctx(req, res, *this);
  try {
    // The largest `size_t` fails the test for a current chain, and adding 1 wraps it round to
    // layer 0.
    ctx.layer_ = static_cast<size_t>(-1);  // next() starts at the first layer
    next(ctx);
  } catch (...) {
    // The panic guard: whatever was written is replaced by the 500 envelope.
    res.headers.clear();
    response::Error(ctx, 500, "Internal server error");
  }
  if (requestLog_) {
    thread_local std::string line;
    line.clear();
    // Measured when the handlers return; a streamed body is written later, so its time isn't
    // counted.
    appendRequestLine(line, res.status, std::chrono::steady_clock::now() - started, req.remote_addr, req.method,
                      ctx.path());
    requestLog_->add(line);
  }
}

}  // namespace norvale::api
