#pragma once
// A stand-in for the backup server on 127.0.0.1 (a free port), for tests. It speaks the
// protocol the demo back office speaks and checks what a real one would:
//   POST /v1/device/auth/login                      device id, secret and account must match
//   POST /v1/licenses/:id/backups                   bearer, signature, body hash, manifest
//   POST /upload/:session?credential=...            multipart "file": name, SHA-256 and size
//                                                    as the session announced
//   POST /v1/licenses/:id/backups/:session/complete bearer, signature, the uploaded archive
//   GET  /v1/licenses/:id/backups                   bearer; the completed backups
// A refused check answers 401 or 400 with {"success": false, "message": ...}.
//
// A test can make the next answers of a route fail or carry a body of its choice, hold
// uploads until released, hand out an upload address that drops the connection part-way,
// and read back every request and the archives received.

#include <httplib.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/orm.h"

namespace norvale::testing {

class FakeBackupServer {
 public:
  enum class Route { Any, Login, Create, Upload, Complete, List };

  struct Received {
    Route route = Route::Any;
    std::string method;
    std::string target;  // as sent
    httplib::Headers headers;
    std::string body;  // for uploads: empty (the archive is in archives())
    std::string header(const std::string& name) const {
      auto it = headers.find(name);
      return it == headers.end() ? std::string() : it->second;
    }
    bool has(const std::string& name) const { return headers.find(name) != headers.end(); }
  };

  FakeBackupServer(std::string deviceId = "device-7", std::string secret = "device-secret-7", int64_t licenseId = 12);
  ~FakeBackupServer();
  FakeBackupServer(const FakeBackupServer&) = delete;
  FakeBackupServer& operator=(const FakeBackupServer&) = delete;

  int port() const { return port_; }
  std::string baseURL() const;  // "http://127.0.0.1:<port>", without /v1
  const std::string& secret() const { return secret_; }

  // The next `times` requests of `route` answer `status` with `body` as given (JSON type).
  void answerNext(Route route, int status, std::string body, int times = 1);
  // Uploads wait in the server until released; waitForHeldUpload blocks until one waits.
  void holdUploads();
  bool waitForHeldUpload(int timeoutMs = 10000);
  void releaseUploads();
  // Sessions from now on name an upload address that reads `bytes` bytes of the upload
  // and then drops the connection.
  void dropUploadsAfter(size_t bytes);
  // Backups listed besides those completed here (in this order, before them).
  void addListed(db::Json artifact);

  std::vector<Received> requests() const;
  std::vector<Received> requests(Route route) const;
  // The archives received, by session id, and the completed backups.
  std::map<std::string, std::string> archives() const;
  std::vector<db::Json> backups() const;
  // Why checks were refused (empty while every request passed).
  std::vector<std::string> refusals() const;
  // The tokens handed out by the login.
  std::set<std::string> tokens() const;

 private:
  struct Session {
    std::string id;
    std::string fileName;
    std::string checksum;
    int64_t size = 0;
    std::string triggerType;
    db::Json manifest;
    bool uploaded = false;
  };
  struct Canned {
    Route route;
    int status;
    std::string body;
  };

  void handle(const httplib::Request& req, httplib::Response& res);
  void dropperLoop();
  std::optional<Canned> takeCanned(Route route);
  // Checks bearer and signature; on refusal writes why and answers.
  bool checkSigned(const httplib::Request& req, httplib::Response& res, bool needSignature);
  void refuse(httplib::Response& res, int status, const std::string& why);

  std::string deviceId_, secret_;
  int64_t licenseId_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;

  // The connection dropper.
  int dropperFd_ = -1;
  int dropperPort_ = 0;
  std::thread dropper_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool holdUploads_ = false;
  int heldUploads_ = 0;
  std::optional<size_t> dropAfter_;
  std::deque<Canned> canned_;
  std::vector<Received> received_;
  std::set<std::string> tokens_;
  std::set<std::string> nonces_;
  std::map<std::string, Session> sessions_;
  std::map<std::string, std::string> archives_;
  std::vector<db::Json> listed_;
  std::vector<db::Json> backups_;
  std::vector<std::string> refusals_;
  int serial_ = 0;
};

}  // namespace norvale::testing
