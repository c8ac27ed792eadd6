// norvale-demo-backoffice: a local stand-in for the cloud back office, so that the POS
// server can synchronise its settings, staff and permission policies without the real
// service. It serves one account on 127.0.0.1 only:
//
//   POST /v1/pos/auth/refresh  needs the API key ("x-api-key"); a bearer device token,
//                              when sent, must be one this program handed out (an expired
//                              one may still be renewed). Answers a new device token.
//   GET  /v1/pos/:id           needs the API key and an unexpired device token; answers
//                              the account record of demo-account.json.
//
// Refusals answer {"success": false, "message": ..., "code": ...}.
//
// On the same port it is the account's backup server (backup_server.h): the account's
// "backupAccess" points the POS server at it (an empty "baseUrl" is filled with this
// program's own address), and the device secret there is the one it checks.
//
// Device tokens are signed with a key derived from the API key, so tokens handed out
// before a restart stay valid as long as the API key is the same.
//
// Run: norvale-demo-backoffice [--port N] [--account ID] [--api-key KEY] [--account-file PATH]
//                               [--backup-dir PATH]
// and start the server with CLOUD_API_URL=http://127.0.0.1:<port>/v1.

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <signal.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "backup_server.h"
#include "demo_account.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr int kDefaultPort = 3180;
constexpr int64_t kDefaultAccount = 1001;
constexpr const char* kDefaultApiKey = "demo-api-key";
constexpr int64_t kTokenLifetimeSeconds = 30 * 24 * 3600;

struct Options {
  int port = kDefaultPort;
  int64_t account = kDefaultAccount;
  std::string apiKey = kDefaultApiKey;
  std::string accountFile;  // empty: the built-in demo account
  std::string backupDir = "demo-backups";
};

constexpr const char* kUsage =
    "usage: norvale-demo-backoffice [--port N] [--account ID] [--api-key KEY] [--account-file PATH]\n"
    "                               [--backup-dir PATH]\n"
    "  --port N            port on 127.0.0.1 (default: DEMO_BACKOFFICE_PORT, else 3180; 0 picks a free one)\n"
    "  --account ID        the account id served (default 1001)\n"
    "  --api-key KEY       the API key the server must send (default \"demo-api-key\")\n"
    "  --account-file PATH the account record to serve (default: the built-in demo-account.json)\n"
    "  --backup-dir PATH   where the backup server keeps archives (default: demo-backups)\n";

template <class T>
std::optional<T> parseNumber(std::string_view text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reads the command line; on a mistake writes why to `error`.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error) {
  Options o;
  std::optional<std::string> port;
  if (const char* env = std::getenv("DEMO_BACKOFFICE_PORT"); env && *env) port = env;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    if (arg == "--help" || arg == "-h") {
      error.clear();
      return std::nullopt;
    }
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      error = "missing value for " + arg;
      return std::nullopt;
    }
    if (arg == "--port") {
      port = value;
    } else if (arg == "--account") {
      auto id = parseNumber<int64_t>(value);
      if (!id || *id <= 0) {
        error = "--account must be a positive integer, got \"" + value + "\"";
        return std::nullopt;
      }
      o.account = *id;
    } else if (arg == "--api-key") {
      if (value.empty()) {
        error = "--api-key must not be empty";
        return std::nullopt;
      }
      o.apiKey = value;
    } else if (arg == "--account-file") {
      o.accountFile = value;
    } else if (arg == "--backup-dir") {
      if (value.empty()) {
        error = "--backup-dir must not be empty";
        return std::nullopt;
      }
      o.backupDir = value;
    } else {
      error = "unknown option " + arg;
      return std::nullopt;
    }
  }
  if (port) {
    auto p = parseNumber<int>(*port);
    if (!p || *p < 0 || *p > 65535) {
      error = "port must be a number from 0 to 65535, got \"" + *port + "\"";
      return std::nullopt;
    }
    o.port = *p;
  }
  return o;
}

// The account's "data" object, its license id set to the served account.
std::optional<Json> loadAccount(const Options& o, std::string& error) {
  std::string text = demo::kDemoAccountJson;
  if (!o.accountFile.empty()) {
    std::ifstream in(o.accountFile, std::ios::binary);
    if (!in) {
      error = "cannot read " + o.accountFile;
      return std::nullopt;
    }
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  Json data = Json::parse(text, nullptr, false);
  if (data.is_discarded() || !data.is_object() || !data.contains("license") || !data["license"].is_object()) {
    error = "the account record must be a JSON object with a \"license\" object";
    return std::nullopt;
  }
  data["license"]["id"] = o.account;
  return data;
}

std::string hex(const unsigned char* p, size_t n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

std::string rfc3339(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Device tokens "<account>.<expiry>.<nonce>.<signature>", signed with HMAC-SHA-256.
class DeviceTokens {
 public:
  enum class Check { Valid, Expired, Invalid };
  struct Issued {
    std::string token;
    std::string expiresAt;
  };

  DeviceTokens(const std::string& apiKey, int64_t account)
      : key_("norvale-demo-device-token:" + apiKey), account_(account) {}

  std::optional<Issued> issue() const {
    unsigned char nonce[16];
    if (RAND_bytes(nonce, sizeof nonce) != 1) return std::nullopt;
    const std::time_t expiry = std::time(nullptr) + kTokenLifetimeSeconds;
    const std::string payload = std::to_string(account_) + "." + std::to_string(expiry) + "." + hex(nonce, 16);
    return Issued{payload + "." + sign(payload), rfc3339(expiry)};
  }

  Check check(const std::string& token) const {
    const auto dot = token.rfind('.');
    if (dot == std::string::npos) return Check::Invalid;
    const std::string payload = token.substr(0, dot);
    const std::string signature = token.substr(dot + 1);
    const std::string expected = sign(payload);
    if (signature.size() != expected.size() || CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0)
      return Check::Invalid;
    const auto first = payload.find('.');
    const auto second = payload.find('.', first + 1);
    if (first == std::string::npos || second == std::string::npos) return Check::Invalid;
    auto account = parseNumber<int64_t>(std::string_view(payload).substr(0, first));
    auto expiry = parseNumber<int64_t>(std::string_view(payload).substr(first + 1, second - first - 1));
    if (!account || !expiry || *account != account_) return Check::Invalid;
    return *expiry > std::time(nullptr) ? Check::Valid : Check::Expired;
  }

 private:
  std::string sign(const std::string& payload) const {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
         reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), mac, &len);
    return hex(mac, len);
  }

  std::string key_;
  int64_t account_;
};

Json refusal(const char* message, const char* code) {
  return Json{{"success", false}, {"message", message}, {"code", code}};
}

void answer(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

std::string bearerOf(const httplib::Request& req) {
  const std::string auth = req.get_header_value("Authorization");
  constexpr std::string_view prefix = "Bearer ";
  return auth.starts_with(prefix) ? auth.substr(prefix.size()) : std::string();
}

// The routes of the back office.
class BackOffice {
 public:
  BackOffice(const Options& o, Json account)
      : options_(o), account_(std::move(account)), tokens_(o.apiKey, o.account) {}

  void install(httplib::Server& server) {
    server.Post("/v1/pos/auth/refresh",
                [this](const httplib::Request& req, httplib::Response& res) { refresh(req, res); });
    server.Get(R"(/v1/pos/([^/]+))",
               [this](const httplib::Request& req, httplib::Response& res) { account(req, res); });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.body.empty()) answer(res, res.status, refusal("Route not found", "NOT_FOUND"));
    });
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      std::cout << req.method << " " << req.path << " -> " << res.status << std::endl;
    });
  }

 private:
  bool apiKeyAccepted(const httplib::Request& req, httplib::Response& res) const {
    const std::string key = req.get_header_value("x-api-key");
    if (key.size() == options_.apiKey.size() && CRYPTO_memcmp(key.data(), options_.apiKey.data(), key.size()) == 0)
      return true;
    answer(res, 401, refusal("Invalid or missing API key", "INVALID_API_KEY"));
    return false;
  }

  void refresh(const httplib::Request& req, httplib::Response& res) const {
    if (!apiKeyAccepted(req, res)) return;
    // First contact carries no token; a token that is sent must be ours (expired is fine).
    if (const std::string bearer = bearerOf(req);
        !bearer.empty() && tokens_.check(bearer) == DeviceTokens::Check::Invalid)
      return answer(res, 401, refusal("Device token is not valid", "INVALID_DEVICE_TOKEN"));
    if (!req.body.empty()) {
      Json body = Json::parse(req.body, nullptr, false);
      if (body.is_discarded() || !body.is_object())
        return answer(res, 400, refusal("Request body must be a JSON object", "INVALID_REQUEST"));
    }
    auto issued = tokens_.issue();
    if (!issued) return answer(res, 500, refusal("Could not issue a device token", "INTERNAL_ERROR"));
    answer(res, 200,
           Json{{"success", true},
                {"message", "Device token refreshed"},
                {"data", {{"deviceToken", issued->token}, {"deviceTokenExpiresAt", issued->expiresAt}}}});
  }

  void account(const httplib::Request& req, httplib::Response& res) const {
    if (!apiKeyAccepted(req, res)) return;
    const std::string bearer = bearerOf(req);
    if (bearer.empty()) return answer(res, 401, refusal("Device token is required", "DEVICE_TOKEN_REQUIRED"));
    switch (tokens_.check(bearer)) {
      case DeviceTokens::Check::Invalid:
        return answer(res, 401, refusal("Device token is not valid", "INVALID_DEVICE_TOKEN"));
      case DeviceTokens::Check::Expired:
        return answer(res, 401, refusal("Device token has expired", "DEVICE_TOKEN_EXPIRED"));
      case DeviceTokens::Check::Valid:
        break;
    }
    if (parseNumber<int64_t>(req.matches[1].str()) != options_.account)
      return answer(res, 404, refusal("License not found", "LICENSE_NOT_FOUND"));
    answer(res, 200, Json{{"success", true}, {"message", "License verified"}, {"data", account_}});
  }

  Options options_;
  Json account_;
  DeviceTokens tokens_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = parseOptions(argc, argv, error);
  if (!options) {
    if (error.empty()) {
      std::cout << kUsage;
      return 0;
    }
    std::cerr << "norvale-demo-backoffice: " << error << "\n" << kUsage;
    return 2;
  }
  auto account = loadAccount(*options, error);
  if (!account) {
    std::cerr << "norvale-demo-backoffice: " << error << "\n";
    return 1;
  }

  // SIGINT and SIGTERM are taken by the main thread below, never by a server thread.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  httplib::Server server;
  server.set_tcp_nodelay(true);

  int port = options->port;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "norvale-demo-backoffice: cannot listen on 127.0.0.1:" << options->port << "\n";
    return 1;
  }

  // The backup server is this program: the account's backup address points here.
  const std::string ownAddress = "http://127.0.0.1:" + std::to_string(port);
  Json& access = (*account)["backupAccess"];
  demo::BackupServerOptions backupOptions;
  backupOptions.account = options->account;
  backupOptions.deviceId = (*account)["license"].value("deviceId", "");
  backupOptions.publicBaseURL = ownAddress;
  backupOptions.storageDir = options->backupDir;
  if (access.is_object()) {
    if (access.value("baseUrl", "").empty()) access["baseUrl"] = ownAddress;
    if (access.value("enabled", false)) backupOptions.deviceSecret = access.value("deviceSecret", "");
  }
  demo::BackupServer backups;
  if (!backups.open(std::move(backupOptions), error)) {
    std::cerr << "norvale-demo-backoffice: " << error << "\n";
    return 1;
  }

  BackOffice backOffice(*options, std::move(*account));
  backOffice.install(server);
  backups.install(server);
  std::cout << "listening on http://127.0.0.1:" << port << "/v1 (account " << options->account << ", "
            << (options->apiKey == kDefaultApiKey ? "the default API key" : "the given API key") << "; backups kept in "
            << options->backupDir << ")" << std::endl;

  std::thread serving([&server] { server.listen_after_bind(); });
  int signal = 0;
  sigwait(&stopSignals, &signal);
  server.stop();
  serving.join();
  return 0;
}
