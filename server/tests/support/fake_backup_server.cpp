/*
 * Plays the remote backup service on loopback and checks what the client sends. A run signs in for
 * a token, creates a session that yields an upload URL, uploads the archive and completes the
 * session, each step being matched against state the earlier ones stored. A second, raw listener
 * stands in for the upload address when a test wants the connection cut midway. The request
 * threads, the dropping thread and the test share this state under mutex_, and canned answers take
 * precedence over the normal handling.
 */
#include "support/fake_backup_server.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <stdexcept>

#include "security/crypto.h"

namespace norvale::testing {
namespace {

using db::Json;

// Gives an empty string for a missing header or another scheme, which matches no issued token.
std::string bearerOf(const httplib::Request& req) {
  const std::string auth = req.get_header_value("Authorization");
  constexpr std::string_view prefix = "Bearer ";
  return auth.starts_with(prefix) ? auth.substr(prefix.size()) : std::string();
}

// Without a '?' find gives npos, and substr then keeps the whole target.
std::string pathOf(const std::string& target) { return target.substr(0, target.find('?')); }

std::string nowText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Accepts lower-case digits only, so an upper-case digest is refused.
bool isHex64(const Json& v) {
  if (!v.is_string()) return false;
  const std::string s = v.get<std::string>();
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

FakeBackupServer::FakeBackupServer(std::string deviceId, std::string secret, int64_t licenseId)
    : deviceId_(std::move(deviceId)), secret_(std::move(secret)), licenseId_(licenseId) {
  server_.set_tcp_nodelay(true);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  // Both methods catch every path, so that handle() does the routing and can also record requests
  // for unknown paths.
  server_.Get(".*", handler);
  server_.Post(".*", handler);
  // Binding before the thread starts means the port is known, and a failure can be thrown, before
  // anything runs.
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake backup server: cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::yield();

  dropperFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so the system picks a free one; getsockname then reads back which it was.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (dropperFd_ < 0 || ::bind(dropperFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(dropperFd_, 8) != 0 || ::getsockname(dropperFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("fake backup server: cannot open the dropping listener");
  dropperPort_ = ntohs(addr.sin_port);
  dropper_ = std::thread([this] { dropperLoop(); });
}

// A held upload would keep its handler, and so the join, waiting; the hold is therefore lifted and
// waiters are woken before the server is stopped. The dropping thread sees stopping_ within about
// one 100 ms poll, and its socket is closed only after it has been joined.
FakeBackupServer::~FakeBackupServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    holdUploads_ = false;
  }
  changed_.notify_all();
  server_.stop();
  if (thread_.joinable()) thread_.join();
  if (dropper_.joinable()) dropper_.join();
  if (dropperFd_ >= 0) ::close(dropperFd_);
}

std::string FakeBackupServer::baseURL() const { return fmt::format("http://127.0.0.1:{}", port_); }

// Queues one entry per repetition, so times = 3 covers the next three matching requests and the
// fourth is handled normally.
void FakeBackupServer::answerNext(Route route, int status, std::string body, int times) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < times; ++i) canned_.push_back(Canned{route, status, body});
}

void FakeBackupServer::holdUploads() {
  std::lock_guard lock(mutex_);
  holdUploads_ = true;
}

// True once an upload is parked in its handler, false if none arrives in time. Call holdUploads()
// first, or the upload passes straight through.
bool FakeBackupServer::waitForHeldUpload(int timeoutMs) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return heldUploads_ > 0; });
}

void FakeBackupServer::releaseUploads() {
  {
    std::lock_guard lock(mutex_);
    holdUploads_ = false;
  }
  changed_.notify_all();
}

// Takes effect when a session is created, since that is where the upload address is chosen;
// sessions created earlier keep the normal one.
void FakeBackupServer::dropUploadsAfter(size_t bytes) {
  std::lock_guard lock(mutex_);
  dropAfter_ = bytes;
}

void FakeBackupServer::addListed(Json artifact) {
  std::lock_guard lock(mutex_);
  listed_.push_back(std::move(artifact));
}

std::vector<FakeBackupServer::Received> FakeBackupServer::requests() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<FakeBackupServer::Received> FakeBackupServer::requests(Route route) const {
  std::vector<Received> out;
  // The other overload locks and returns a copy, so no lock is taken here.
  for (auto& r : requests())
    if (r.route == route) out.push_back(r);
  return out;
}

std::map<std::string, std::string> FakeBackupServer::archives() const {
  std::lock_guard lock(mutex_);
  return archives_;
}

std::vector<Json> FakeBackupServer::backups() const {
  std::lock_guard lock(mutex_);
  return backups_;
}

std::vector<std::string> FakeBackupServer::refusals() const {
  std::lock_guard lock(mutex_);
  return refusals_;
}

std::set<std::string> FakeBackupServer::tokens() const {
  std::lock_guard lock(mutex_);
  return tokens_;
}

// The caller holds mutex_. Entries are tried in the order queued, one queued for Route::Any fits
// whichever request comes next, and the entry is removed as it is used.
std::optional<FakeBackupServer::Canned> FakeBackupServer::takeCanned(Route route) {
  for (auto it = canned_.begin(); it != canned_.end(); ++it) {
    if (it->route == route || it->route == Route::Any) {
      Canned c = *it;
      canned_.erase(it);
      return c;
    }
  }
  return std::nullopt;
}

// The caller holds mutex_. The reason is kept for refusals() as well as sent; canned error answers
// do not pass through here and so are not listed there.
void FakeBackupServer::refuse(httplib::Response& res, int status, const std::string& why) {
  refusals_.push_back(why);
  res.status = status;
  res.set_content(Json{{"success", false}, {"message", why}}.dump(), "application/json");
}

// Called with mutex_ held; on false the refusal is already written and the caller just returns.
// The nonce is checked last, so a request refused for an earlier reason does not use its nonce up.
bool FakeBackupServer::checkSigned(const httplib::Request& req, httplib::Response& res, bool needSignature) {
  if (!tokens_.contains(bearerOf(req))) {
    refuse(res, 401, "invalid access token");
    return false;
  }
  if (!needSignature) return true;
  const std::string ts = req.get_header_value("X-Timestamp");
  const std::string nonce = req.get_header_value("X-Nonce");
  const std::string bodyHash = req.get_header_value("X-Body-SHA256");
  const std::string signature = req.get_header_value("X-Signature");
  // The signature covers this header rather than the body, so the header must first be shown to
  // match the bytes received.
  if (bodyHash != security::sha256Hex(req.body)) {
    refuse(res, 401, "body hash does not match the body");
    return false;
  }
  // Five parts joined by newlines, the path without its query: for a create, "POST",
  // "/v1/licenses/1/backups", the timestamp, the nonce and the body hash. The client has to build
  // the same text byte for byte.
  const std::string canonical = fmt::format("{}\n{}\n{}\n{}\n{}", req.method, pathOf(req.target), ts, nonce, bodyHash);
  if (!security::constantTimeEquals(signature, security::hmacSha256Hex(secret_, canonical))) {
    refuse(res, 401, "invalid signature");
    return false;
  }
  long long stamp = 0;
  try {
    // Throws when the header does not start with a number or is out of range; the catch turns that
    // into a refusal.
    stamp = std::stoll(ts);
  } catch (...) {
    refuse(res, 401, "invalid timestamp");
    return false;
  }
  // Compared with the system clock in either direction: 300 seconds off still passes, 301 does
  // not.
  if (std::llabs(stamp - static_cast<long long>(std::time(nullptr))) > 300) {
    refuse(res, 401, "stale timestamp");
    return false;
  }
  // insert() reports false for a nonce already in the set, so one step both tests and records it.
  if (!nonce.starts_with("pos-") || !nonces_.insert(nonce).second) {
    refuse(res, 401, "nonce reused");
    return false;
  }
  return true;
}

void FakeBackupServer::handle(const httplib::Request& req, httplib::Response& res) {
  static const std::regex kCreate(R"(/v1/licenses/(\d+)/backups)");
  static const std::regex kComplete(R"(/v1/licenses/(\d+)/backups/([^/]+)/complete)");
  static const std::regex kUpload(R"(/upload/([^/]+))");
  const std::string path = pathOf(req.target);
  std::smatch m;
  Route route = Route::Any;
  if (req.method == "POST" && path == "/v1/device/auth/login")
    route = Route::Login;
  else if (req.method == "POST" && std::regex_match(path, m, kCreate))
    route = Route::Create;
  else if (req.method == "POST" && std::regex_match(path, m, kComplete))
    route = Route::Complete;
  else if (req.method == "POST" && std::regex_match(path, m, kUpload))
    route = Route::Upload;
  else if (req.method == "GET" && std::regex_match(path, m, kCreate))
    route = Route::List;

  // A unique_lock because a held upload must let go of the mutex while it waits; otherwise it is
  // held to the end, so requests are handled one at a time.
  std::unique_lock lock(mutex_);
  // Recorded before any check, so refused and canned requests show up too. Upload bodies are left
  // out; an accepted archive is found in archives().
  received_.push_back(Received{route, req.method, req.target, req.headers, route == Route::Upload ? "" : req.body});
  // Answers before any state changes: a canned login issues no token and a canned create stores no
  // session.
  if (auto c = takeCanned(route)) {
    res.status = c->status;
    res.set_content(c->body, "application/json");
    return;
  }
  auto answer = [&](const Json& data) {
    res.status = 200;
    res.set_content(Json{{"success", true}, {"data", data}}.dump(), "application/json");
  };
  // The first capture is the license id only for create, complete and list. For an upload it is
  // the session id, and the other routes capture nothing, so the tests before stoll must come
  // first.
  const bool accountMatches =
      route == Route::Any || route == Route::Login || route == Route::Upload || std::stoll(m[1].str()) == licenseId_;
  if (!accountMatches) return refuse(res, 403, "wrong account");

  switch (route) {
    case Route::Login: {
      // Parsing with exceptions off turns malformed JSON into a discarded value, which the object
      // check below refuses.
      const Json body = Json::parse(req.body, nullptr, false);
      if (!body.is_object() || body.value("deviceId", "") != deviceId_ || body.value("secret", "") != secret_ ||
          body.value("licenseId", int64_t{-1}) != licenseId_)
        return refuse(res, 401, "invalid device credentials");
      // Tokens, sessions and backups draw on one counter, so a first full run gives
      // access-token-1, session-2 and backup-3.
      const std::string token = fmt::format("access-token-{}", ++serial_);
      tokens_.insert(token);
      return answer(Json{{"accessToken", token}});
    }
    case Route::Create: {
      if (!checkSigned(req, res, true)) return;
      const Json body = Json::parse(req.body, nullptr, false);
      const Json manifest = body.is_object() ? body.value("manifest", Json()) : Json();
      if (!body.is_object() ||
          (body.value("triggerType", "") != "manual" && body.value("triggerType", "") != "scheduled") ||
          body.value("backupKind", "") != "sqlite_zip" || !isHex64(body["archiveChecksum"]) ||
          !body["archiveSize"].is_number_integer() || !manifest.is_object() ||
          manifest.value("archiveFormat", "") != "zip" || manifest.value("schemaVersion", 0) != 1 ||
          manifest.value("deviceId", "") != deviceId_ || manifest.value("licenseId", int64_t{-1}) != licenseId_ ||
          !manifest["files"].is_array() || manifest["files"].size() != 2)
        return refuse(res, 400, "invalid backup session request");
      // Keeps what the client announced, because the upload and the completion are both compared
      // with it.
      Session s;
      s.id = fmt::format("session-{}", ++serial_);
      s.fileName = body["archiveFileName"];
      s.checksum = body["archiveChecksum"];
      s.size = body["archiveSize"];
      s.triggerType = body["triggerType"];
      s.manifest = manifest;
      sessions_[s.id] = s;
      // With a drop set, the URL leads to the raw listener, which does not touch the session;
      // completing it is then refused with 409.
      const std::string upload =
          dropAfter_
              ? fmt::format("http://127.0.0.1:{}/upload/{}?credential=upload-secret-{}", dropperPort_, s.id, serial_)
              : fmt::format("{}/upload/{}?credential=upload-secret-{}", baseURL(), s.id, serial_);
      return answer(Json{{"id", s.id},
                         {"status", "pending"},
                         {"bDriveObjectKey", "store/12/" + s.id},
                         {"uploadUrl", upload},
                         {"archiveChecksum", s.checksum},
                         {"archiveSize", s.size}});
    }
    case Route::Upload: {
      if (holdUploads_) {
        // Counted before the notify, so that waitForHeldUpload() finds the count raised when it
        // wakes.
        ++heldUploads_;
        changed_.notify_all();
        // Waiting releases the mutex, which lets the test and other requests go on meanwhile. The
        // condition is checked again at each wake, as the same variable also signals arriving
        // uploads.
        changed_.wait(lock, [&] { return !holdUploads_; });
        --heldUploads_;
      }
      // Looked up after the wait, since other requests may have changed the sessions while the
      // mutex was free.
      auto it = sessions_.find(m[1].str());
      // An Authorization header is refused too, which catches a client that sends its access token
      // along to the upload URL.
      if (it == sessions_.end() || req.has_header("Authorization")) return refuse(res, 403, "unknown upload");
      if (!req.has_file("file")) return refuse(res, 400, "no file part");
      const auto file = req.get_file_value("file");
      if (file.filename != it->second.fileName || file.content_type != "application/octet-stream")
        return refuse(res, 400, "unexpected file part");
      if (static_cast<int64_t>(file.content.size()) != it->second.size ||
          security::sha256Hex(file.content) != it->second.checksum)
        return refuse(res, 400, "archive does not match the session");
      // This flag is what lets the completion through; it is set only once name, type, size and
      // digest have all matched.
      it->second.uploaded = true;
      archives_[it->first] = file.content;
      res.status = 200;
      return;
    }
    case Route::Complete: {
      if (!checkSigned(req, res, true)) return;
      auto it = sessions_.find(m[2].str());
      const Json body = Json::parse(req.body, nullptr, false);
      if (it == sessions_.end() || !it->second.uploaded) return refuse(res, 409, "archive not uploaded");
      if (!body.is_object() || body.value("archiveChecksum", "") != it->second.checksum ||
          body.value("archiveSize", int64_t{-1}) != it->second.size)
        return refuse(res, 400, "completion does not match the session");
      Json backup{{"id", fmt::format("backup-{}", ++serial_)},
                  {"backupSessionId", it->first},
                  {"licenseId", licenseId_},
                  {"deviceId", deviceId_},
                  {"bDriveObjectKey", "store/12/" + it->first},
                  {"archiveChecksum", it->second.checksum},
                  {"archiveSize", it->second.size},
                  {"createdAt", nowText()},
                  {"triggerType", it->second.triggerType}};
      backups_.push_back(backup);
      return answer(backup);
    }
    case Route::List: {
      // Listing needs a valid token but no signature headers.
      if (!checkSigned(req, res, false)) return;
      Json list = Json::array();
      // Entries given through addListed() come first, then the completed backups in the order they
      // were made.
      for (const auto& b : listed_) list.push_back(b);
      for (const auto& b : backups_) list.push_back(b);
      return answer(list);
    }
    case Route::Any:
      return refuse(res, 404, "no such route");
  }
}

// Takes one connection at a time, reads up to the set number of bytes and cuts it off without
// answering.
void FakeBackupServer::dropperLoop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    pollfd p{dropperFd_, POLLIN, 0};
    // A timeout or a poll error just goes round again, which is how stopping_ gets looked at while
    // no one connects.
    if (::poll(&p, 1, 100) <= 0) continue;
    const int fd = ::accept(dropperFd_, nullptr, nullptr);
    if (fd < 0) continue;
    size_t limit = 0;
    {
      std::lock_guard lock(mutex_);
      // With no limit set the connection is dropped before a byte is read.
      limit = dropAfter_.value_or(0);
      // Noted on accepting, before any bytes arrive; no HTTP is parsed here, so the target is a
      // fixed marker.
      received_.push_back(Received{Route::Upload, "POST", "(dropped)", {}, ""});
    }
    std::string buf(4096, '\0');
    size_t got = 0;
    while (got < limit) {
      // Never asks for more than is left: with a limit of 10000 and full reads, the sizes are
      // 4096, 4096 and 1808.
      const ssize_t n = ::recv(fd, buf.data(), std::min(buf.size(), limit - got), 0);
      // The sender closed or the read failed, so the loop ends short of the limit.
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // Reset the connection rather than close it politely: the sender sees the drop.
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
  }
}

}  // namespace norvale::testing
