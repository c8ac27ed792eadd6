/*
 * Runs a small HTTP server on its own thread that answers token refreshes and account lookups for
 * tests. A request is matched to a route and recorded, then takes the first queued fault meant for
 * it, and gets the regular answer unless that fault carries a status. A refresh adds a new token
 * to the set the account lookup checks, so a lookup succeeds only after a refresh or a token
 * issued by the test. The test and the server's handlers share this state under one mutex, which
 * isn't recursive.
 */
#include "support/fake_cloud.h"

#include <fmt/format.h>

#include <charconv>
#include <stdexcept>

namespace norvale::testing {
namespace {

using db::Json;

Json refusal(std::string_view message, std::string_view code) {
  return Json{{"success", false}, {"message", message}, {"code", code}};
}

// Gives what follows the exact, case-sensitive prefix. A missing header or another scheme gives an
// empty string, which refresh() accepts and account() refuses.
std::string bearerOf(const httplib::Request& req) {
  const std::string auth = req.get_header_value("Authorization");
  constexpr std::string_view prefix = "Bearer ";
  return auth.starts_with(prefix) ? auth.substr(prefix.size()) : std::string();
}

}  // namespace

FakeCloud::FakeCloud(std::string apiKey, int64_t accountId) : apiKey_(std::move(apiKey)), accountId_(accountId) {
  server_.set_tcp_nodelay(true);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  // The catch-all pattern leaves routing to handle(), so requests for unknown paths are recorded
  // too.
  server_.Get(".*", handler);
  server_.Post(".*", handler);
  server_.Put(".*", handler);
  server_.Delete(".*", handler);
  // Binding before the thread starts settles the port first and lets a failure throw while there
  // is no thread to join.
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake cloud: cannot bind 127.0.0.1");
  // The wait below keeps the constructor from returning before the server runs, so a test can
  // connect at once.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::yield();
}

FakeCloud::~FakeCloud() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Wakes stalled handlers before the server stops; otherwise the join would last until their
  // delays ran out.
  stopped_.notify_all();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeCloud::baseURL() const { return fmt::format("http://127.0.0.1:{}/v1", port_); }

Json FakeCloud::defaultAccountData(int64_t accountId) {
  return Json{
      {"license",
       {{"id", accountId},
        {"deviceId", "fake-device-1"},
        {"branchId", "branch-1"},
        {"branch",
         {{"id", "branch-1"},
          {"name", "Fake Branch"},
          {"currency", "AED"},
          {"openingTime", "09:00"},
          {"closingTime", "21:00"},
          {"enableTax", true},
          {"taxName", "VAT"},
          {"taxRate", 5},
          {"taxMethod", "exclusive"},
          {"tenant", {{"id", "tenant-1"}, {"name", "Fake Tenant"}}}}},
        {"licenseConfigs",
         {{"currencyMultiplier", 100}, {"shopType", "cafe"}, {"layoutType", "default"}, {"backup", false}}}}},
      {"staffs",
       Json::array(
           {{{"id", "staff-owner"}, {"username", "Owner"}, {"pin", "1111"}, {"role", "owner"}, {"status", "active"}},
            {{"id", "staff-cashier"},
             {"username", "Cashier"},
             {"pin", "3333"},
             {"role", "cashier"},
             {"status", "active"}}})},
      {"permissionPolicies", Json::array({{{"subjectType", "role"},
                                           {"subjectId", "cashier"},
                                           {"permissionKey", "reports.daily.read"},
                                           {"effect", "deny"}}})},
      {"backupAccess", nullptr}};
}

void FakeCloud::setAccountId(int64_t id) {
  std::lock_guard lock(mutex_);
  accountId_ = id;
}

void FakeCloud::setAccountData(Json data) {
  std::lock_guard lock(mutex_);
  accountData_ = std::move(data);
  // account() prefers a whole answer over data, so an earlier one has to go for this data to be
  // seen.
  accountAnswer_.reset();
}

void FakeCloud::setAccountAnswer(Json answer) {
  std::lock_guard lock(mutex_);
  accountAnswer_ = std::move(answer);
}

std::string FakeCloud::issueToken() {
  std::lock_guard lock(mutex_);
  return issueTokenLocked();
}

// The caller holds mutex_, as refresh() does; locking again here would deadlock. The serial rises
// before use, so the first token is "fake-device-token-1", and earlier tokens stay valid because
// nothing takes them out of the set.
std::string FakeCloud::issueTokenLocked() {
  lastToken_ = fmt::format("fake-device-token-{}", ++tokenSerial_);
  tokens_.insert(lastToken_);
  return lastToken_;
}

std::string FakeCloud::lastIssuedToken() const {
  std::lock_guard lock(mutex_);
  return lastToken_;
}

void FakeCloud::failNext(int status, std::string body, Route route, int times) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < times; ++i)
    faults_.push_back(Fault{.route = route, .status = status, .body = body, .contentType = "application/json"});
}

void FakeCloud::answerNonJsonNext(Route route, int times) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < times; ++i)
    faults_.push_back(Fault{.route = route,
                            .status = 200,
                            .body = "<html><body>Service temporarily unavailable</body></html>",
                            .contentType = "text/html"});
}

void FakeCloud::stallNext(std::chrono::milliseconds delay, Route route, int times) {
  std::lock_guard lock(mutex_);
  // No status is set, so after the delay handle() goes on to the regular answer. A failure queued
  // as well is spent on another request, not combined with the stall.
  for (int i = 0; i < times; ++i) faults_.push_back(Fault{.route = route, .stall = delay});
}

std::vector<FakeCloud::Received> FakeCloud::requests() const {
  std::lock_guard lock(mutex_);
  std::vector<Received> out;
  for (const auto& [route, r] : received_) out.push_back(r);
  return out;
}

// Route::Any counts every request, including those whose path matched no route.
std::size_t FakeCloud::count(Route route) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& [r, _] : received_)
    if (route == Route::Any || r == route) ++n;
  return n;
}

void FakeCloud::clearRequests() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

FakeCloud::Route FakeCloud::routeOf(const std::string& method, const std::string& path, int64_t* id) const {
  if (method == "POST" && path == "/v1/pos/auth/refresh") return Route::Refresh;
  constexpr std::string_view prefix = "/v1/pos/";
  if (method == "GET" && path.starts_with(prefix)) {
    std::string_view digits = std::string_view(path).substr(prefix.size());
    // The whole rest of the path must be a number that fits: "/v1/pos/1001" gives id 1001, while
    // "/v1/pos/12ab" stops at the "a" and an overflowing number sets ec, so both end as Route::Any
    // and a 404.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *id);
    if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty()) return Route::Account;
  }
  return Route::Any;
}

// Takes the oldest fault that fits and leaves the others in order. With an Account 500 and then an
// Any 503 queued, a refresh takes the 503 and the 500 waits for an account request. A request on
// no known route takes only Any faults.
std::optional<FakeCloud::Fault> FakeCloud::takeFault(Route route) {
  std::lock_guard lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->route == Route::Any || (route != Route::Any && it->route == route)) {
      Fault f = *it;
      faults_.erase(it);
      return f;
    }
  }
  return std::nullopt;
}

void FakeCloud::handle(const httplib::Request& req, httplib::Response& res) {
  const std::string target = req.target.empty() ? req.path : req.target;
  const std::string path = target.substr(0, target.find('?'));
  int64_t id = 0;
  const Route route = routeOf(req.method, path, &id);
  {
    // Recorded before any fault or stall, so a test can see a request that is still waiting. The
    // scope ends the lock before takeFault() takes the same mutex.
    std::lock_guard lock(mutex_);
    received_.emplace_back(route, Received{req.method, target, req.headers, req.body});
  }

  if (auto fault = takeFault(route)) {
    if (fault->stall.count() > 0) {
      std::unique_lock lock(mutex_);
      // Waiting releases the mutex, so other requests and the test's own calls go on meanwhile.
      stopped_.wait_for(lock, fault->stall, [this] { return stopping_; });
    }
    if (fault->status) {
      res.status = *fault->status;
      res.set_content(fault->body, fault->contentType.c_str());
      return;
    }
  }

  Reply reply{404, refusal("Route not found", "NOT_FOUND")};
  if (route == Route::Refresh) reply = refresh(req);
  if (route == Route::Account) reply = account(req, id);
  res.status = reply.status;
  res.set_content(reply.body.dump(), "application/json");
}

std::optional<FakeCloud::Reply> FakeCloud::checkApiKey(const httplib::Request& req) const {
  if (req.get_header_value("x-api-key") != apiKey_)
    return Reply{401, refusal("Invalid or missing API key", "INVALID_API_KEY")};
  return std::nullopt;
}

FakeCloud::Reply FakeCloud::refresh(const httplib::Request& req) {
  if (auto refused = checkApiKey(req)) return *refused;
  std::lock_guard lock(mutex_);
  const std::string bearer = bearerOf(req);
  // Without a bearer the API key alone is enough, which is how a client gets its first token.
  if (!bearer.empty() && !tokens_.contains(bearer))
    return Reply{401, refusal("Device token is not valid", "INVALID_DEVICE_TOKEN")};
  const std::string token = issueTokenLocked();
  return Reply{200, Json{{"success", true},
                         {"message", "Device token refreshed"},
                         {"data", {{"deviceToken", token}, {"deviceTokenExpiresAt", "2099-01-01T00:00:00Z"}}}}};
}

FakeCloud::Reply FakeCloud::account(const httplib::Request& req, int64_t id) {
  if (auto refused = checkApiKey(req)) return *refused;
  std::lock_guard lock(mutex_);
  const std::string bearer = bearerOf(req);
  if (bearer.empty()) return Reply{401, refusal("Device token is required", "DEVICE_TOKEN_REQUIRED")};
  if (!tokens_.contains(bearer)) return Reply{401, refusal("Device token is not valid", "INVALID_DEVICE_TOKEN")};
  // Checked after the token, so a wrong id with an unknown token answers 401, not 404.
  if (id != accountId_) return Reply{404, refusal("License not found", "LICENSE_NOT_FOUND")};
  if (accountAnswer_) return Reply{200, *accountAnswer_};
  // The default record is built from the current accountId_, so setAccountId() changes its license
  // id too; data set by a test goes out unchanged.
  return Reply{200, Json{{"success", true},
                         {"message", "License verified"},
                         {"data", accountData_ ? *accountData_ : defaultAccountData(accountId_)}}};
}

}  // namespace norvale::testing
