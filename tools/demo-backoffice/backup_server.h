#pragma once
// The demo's backup server: the service that receives the POS server's archives, on the
// same port as the demo back office. It checks what a real one would:
//
//   POST /v1/device/auth/login                       the account's device id and device
//                                                    secret; answers an access token (1 h)
//   POST /v1/licenses/:id/backups                    bearer, request signature (HMAC-SHA-256
//                                                    with the device secret over method, path,
//                                                    timestamp, nonce and body hash; timestamp
//                                                    within 5 minutes, nonce used once) and
//                                                    the manifest; answers a session with its
//                                                    upload address
//   POST /v1/backup-storage/:session?credential=..   the archive as the multipart part "file":
//                                                    its name, SHA-256 and size as announced,
//                                                    and its entries as the manifest says
//   POST /v1/licenses/:id/backups/:session/complete  bearer and signature; records the backup
//   GET  /v1/licenses/:id/backups                    bearer; the account's backups, oldest first
//   GET  /v1/licenses/:id/backups/latest             bearer; the newest, or data null
//
// Archives are kept in a folder (with an index), so the list survives a restart.

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace demo {

struct BackupServerOptions {
  int64_t account = 0;
  std::string deviceId;              // the account's license.deviceId
  std::string deviceSecret;          // the account's backupAccess.deviceSecret; empty: logins refused
  std::string publicBaseURL;         // "http://127.0.0.1:<port>", for the upload addresses
  std::filesystem::path storageDir;  // where archives and the index are kept
};

class BackupServer {
 public:
  using Json = nlohmann::ordered_json;

  // Reads the index of earlier backups; false (with `error`) when it is unreadable.
  bool open(BackupServerOptions options, std::string& error);
  void install(httplib::Server& server);

 private:
  struct Session {
    std::string id;
    std::string credential;
    std::string fileName;
    std::string checksum;
    int64_t size = 0;
    std::string triggerType;
    Json manifest;
    std::string archivePath;  // set once uploaded
    bool completed = false;
  };

  void login(const httplib::Request& req, httplib::Response& res);
  void createSession(const httplib::Request& req, httplib::Response& res);
  void upload(const httplib::Request& req, httplib::Response& res);
  void complete(const httplib::Request& req, httplib::Response& res);
  void list(const httplib::Request& req, httplib::Response& res);
  void latest(const httplib::Request& req, httplib::Response& res);

  // The checks of the account routes; each answers the refusal itself.
  bool accountMatches(const httplib::Request& req, httplib::Response& res) const;
  bool bearerValid(const httplib::Request& req, httplib::Response& res);
  bool signatureValid(const httplib::Request& req, httplib::Response& res);
  std::string checkManifest(const Json& manifest) const;  // empty when sound
  std::string checkArchiveEntries(const std::string& archive, const Json& manifest) const;
  bool saveIndex(std::string& error) const;

  BackupServerOptions options_;
  std::mutex mutex_;
  std::map<std::string, int64_t> tokens_;  // access token -> expiry (Unix seconds)
  std::map<std::string, int64_t> nonces_;  // nonce -> when it was seen
  std::map<std::string, Session> sessions_;
  std::vector<Json> backups_;  // oldest first
};

}  // namespace demo
