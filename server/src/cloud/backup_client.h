#pragma once
// The client of the backup server: the outside JSON service that receives the archives
// of the store's database (not the cloud back office).
//
// Every exchange of the backup road: the device login, the opening of a backup session,
// the upload of the archive to the address the session names, the completion of the
// session, and the listing of the account's backups. The requests that change state at
// the backup server (opening and completing a session) are signed with the device
// secret; the login and the listing are not, and the upload carries neither bearer nor
// signature. Nothing is retried and nothing is logged. Neither the secret nor an access
// token ever appears in an error text; the upload address is shown without its query,
// which may hold the storage's own credential.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/http_client.h"
#include "core/error.h"
#include "db/orm.h"

namespace norvale::cloud {

using db::Json;

// One limit per request, the whole upload included.
inline constexpr std::chrono::milliseconds kBackupRequestTimeout{60000};

// One stored backup, as the backup server lists it.
struct BackupArtifact {
  std::string ID;
  std::string BackupSessionID;
  int64_t LicenseID = 0;
  std::string DeviceID;
  std::string BDriveObjectKey;
  std::string ArchiveChecksum;
  int64_t ArchiveSize = 0;
  std::string CreatedAt;  // as the server sent it
};
// Its JSON form, the backup server's and the backup routes' alike (the creation time
// left out when empty).
const db::Shape<BackupArtifact>& describe(db::Tag<BackupArtifact>);

// The opening of a backup session: what is about to be uploaded.
struct BackupCreateRequest {
  std::string triggerType;  // "manual" or "scheduled"
  std::string backupKind = "sqlite_zip";
  std::string archiveFileName;
  std::string archiveChecksum;  // lower-case hexadecimal SHA-256 of the archive
  int64_t archiveSize = 0;
  Json manifest = Json::object();
};

// The backup server's answer to the opening of a session.
struct BackupSession {
  std::string id;
  std::string status;
  std::string bDriveObjectKey;
  std::string uploadUrl;
  std::string archiveChecksum;
  int64_t archiveSize = 0;
};

// The backup server's answer to the completion of a session.
struct BackupCompletion {
  std::string id;
  std::string backupSessionId;
  std::string bDriveObjectKey;
  std::string archiveChecksum;
  int64_t archiveSize = 0;
};

// The request signature: timestamp (Unix seconds), nonce and the four headers.
struct BackupSignature {
  std::string timestamp;
  std::string nonce;
  std::string bodyHash;
  std::string signature;
};

// The wall clock of the signatures (the current Unix time in nanoseconds).
using UnixNanosClock = std::function<int64_t()>;
int64_t systemUnixNanos();

// The path of a URL as the signature covers it: no scheme, host, query or fragment; any
// prefix path of the base address kept as it is ("http://h//v1/x?q" gives "//v1/x").
std::string signedPathOf(std::string_view url);

// The five lines the signature covers: method, path, timestamp, nonce and body hash,
// joined by line feeds, with no line feed at the end.
std::string canonicalBackupRequest(std::string_view method, std::string_view path, std::string_view timestamp,
                                   std::string_view nonce, std::string_view bodyHash);

// Signs `request` (whose body must already be set) with the secret: sets X-Timestamp,
// X-Nonce, X-Body-SHA256 and X-Signature, and returns what it set.
BackupSignature signBackupRequest(HttpRequest& request, std::string_view secret, const UnixNanosClock& clock);

// The newest backup by `createdAt` (compared as text, byte by byte; of equal texts the
// one listed first); none for an empty list.
std::optional<BackupArtifact> latestBackup(const std::vector<BackupArtifact>& artifacts);

class BackupClient {
 public:
  // A missing HTTP client is replaced by one with the 60-second limit; a missing clock by
  // the system clock.
  explicit BackupClient(std::shared_ptr<const HttpClient> http = nullptr, UnixNanosClock clock = nullptr);

  // POST <base>/v1/device/auth/login; the access token as received.
  Result<std::string> login(const Context& ctx, std::string_view baseURL, std::string_view secret,
                            std::string_view deviceId, int64_t licenseId) const;

  // POST <base>/v1/licenses/<account>/backups, signed, with the bearer token.
  Result<BackupSession> createRemoteSession(const Context& ctx, std::string_view baseURL, std::string_view secret,
                                            std::string_view accessToken, int64_t licenseId,
                                            const BackupCreateRequest& request) const;

  // POST of the archive to the upload address exactly as received, as the one file part
  // "file" of a multipart body, read from disk while it is sent.
  Status uploadArchive(const Context& ctx, const std::string& uploadURL, const std::string& archiveFileName,
                       const std::string& archivePath) const;

  // POST <base>/v1/licenses/<account>/backups/<session>/complete, signed, with the bearer.
  Result<BackupCompletion> completeRemoteSession(const Context& ctx, std::string_view baseURL, std::string_view secret,
                                                 std::string_view accessToken, int64_t licenseId,
                                                 std::string_view sessionId, std::string_view archiveChecksum,
                                                 int64_t archiveSize) const;

  // GET <base>/v1/licenses/<account>/backups with the bearer; the server's order.
  Result<std::vector<BackupArtifact>> listBackups(const Context& ctx, std::string_view baseURL,
                                                  std::string_view accessToken, int64_t licenseId) const;

  const HttpClient& http() const { return *http_; }

 private:
  // Sends the request; a 2xx answer's body (when not empty) is handed to `decode`.
  Status doJSON(const Context& ctx, const HttpRequest& request, const std::function<Status(const Json&)>& decode) const;

  std::shared_ptr<const HttpClient> http_;
  UnixNanosClock clock_;
};

}  // namespace norvale::cloud
