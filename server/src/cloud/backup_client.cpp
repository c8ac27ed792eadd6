/*
 * Runs the backup server's HTTP exchanges: builds each request, signs the two that open and
 * complete a session, and turns the answers into checked records. Control goes from a public
 * method into doJSON, which sends the request, refuses statuses outside 200-299 and hands the
 * parsed object to the caller's lambda. That lambda reads members through an AnswerReader, which
 * remembers the first wrong one, and ends by returning the reader's status. A backup needs login,
 * createRemoteSession, uploadArchive and completeRemoteSession in that order, because the later
 * calls take the token, upload address and session id that the earlier ones return. The client
 * keeps none of these between calls; the caller carries them.
 */
#include "cloud/backup_client.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/text.h"
#include "security/crypto.h"

namespace norvale::cloud {

const db::Shape<BackupArtifact>& describe(db::Tag<BackupArtifact>) {
  using A = BackupArtifact;
  // Built once, on the first call, so the returned reference stays valid. readArtifact walks these
  // same columns, so a column added here is also read from the server's answers.
  static const db::Shape<A> s{"",
                              "BackupArtifactInfo",
                              {db::field("id", &A::ID), db::field("backupSessionId", &A::BackupSessionID),
                               db::field("licenseId", &A::LicenseID), db::field("deviceId", &A::DeviceID),
                               db::field("bDriveObjectKey", &A::BDriveObjectKey),
                               db::field("archiveChecksum", &A::ArchiveChecksum),
                               db::field("archiveSize", &A::ArchiveSize),
                               db::field("createdAt", &A::CreatedAt, db::JsonMode::OmitEmpty)}};
  return s;
}
namespace {

using text::trimView;

bool isSuccess(int status) { return status >= 200 && status <= 299; }

// Reads the members of an answer strictly: a member may be absent or null (it stays
// empty), else it must have the declared kind, or the whole answer is refused.
class AnswerReader {
 public:
  // A null result means absent, null or refused alike. Callers skip the block in all three cases,
  // and only status() tells a refusal apart. `key` is looked up, while `path` is the name shown in
  // the error.
  const Json* object(const Json& parent, const char* key, const char* path) {
    auto it = parent.find(key);
    if (it == parent.end() || it->is_null()) return nullptr;
    if (!it->is_object()) return refuse(path, "an object"), nullptr;
    return &*it;
  }
  const Json* array(const Json& parent, const char* key, const char* path) {
    auto it = parent.find(key);
    if (it == parent.end() || it->is_null()) return nullptr;
    if (!it->is_array()) return refuse(path, "an array"), nullptr;
    return &*it;
  }
  void text(const Json& o, const char* key, std::string& out) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return;
    if (!it->is_string()) return refuse(key, "a text");
    out = it->get<std::string>();
  }
  void integer(const Json& o, const char* key, int64_t& out) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return;
    // The JSON library stores non-negative numbers as unsigned, so the upper bound is checked
    // before the conversion could wrap: 9223372036854775807 passes and 9223372036854775808 is
    // refused. A number written as 5.0 is not an integer here and is refused too.
    if (it->is_number_integer() && (it->is_number_unsigned() ? it->get<uint64_t>() <= INT64_MAX : true)) {
      out = it->get<int64_t>();
      return;
    }
    refuse(key, "an integer");
  }
  // A member of a described record, by its column's JSON type (a text or an integer).
  template <class R>
  void member(const Json& o, const db::Column<R>& c, R& out) {
    auto it = o.find(c.jsonKey);
    if (it == o.end() || it->is_null()) return;
    // Any column whose type is not "integer" is expected to arrive as a text.
    const bool integer = c.jsonType == "integer";
    const bool fits = integer ? it->is_number_integer() && (!it->is_number_unsigned() || it->template get<uint64_t>() <= INT64_MAX)
                              : it->is_string();
    // fromJson runs only on a value of the right kind, and its own failure is reported with the
    // same words as a wrong kind.
    if (!fits || !c.fromJson(*it, out)) refuse(c.jsonKey.c_str(), integer ? "an integer" : "a text");
  }
  // Checks the kind only and hands no value back: callers judge the outcome by the HTTP status and
  // by the members they require.
  void boolean(const Json& o, const char* key) {
    auto it = o.find(key);
    if (it != o.end() && !it->is_null() && !it->is_boolean()) refuse(key, "a boolean");
  }

  // To be asked after the last read, since a refusal does not stop the reads that follow it.
  Status status() const {
    if (error_.empty()) return ok();
    return fail("invalid backup server answer: " + error_);
  }

 private:
  void refuse(const char* key, const char* kind) {
    // The first refusal wins, so the error names the earliest wrong member, for example
    // "archiveSize" is not an integer.
    if (error_.empty()) error_ = fmt::format("\"{}\" is not {}", key, kind);
  }
  std::string error_;
};

// The answer's body as a JSON object ("null" reads as an empty one).
Result<Json> decodeObject(std::string_view body) {
  Json doc;
  try {
    doc = Json::parse(body);
  } catch (const Json::parse_error& e) {
    return fail(fmt::format("invalid backup server answer: {}", e.what()));
  }
  if (doc.is_null()) return Json::object();
  // Without this test an array or a bare text would read as an answer whose members are all
  // absent.
  if (!doc.is_object()) return fail("invalid backup server answer: not a JSON object");
  return doc;
}

// Refusals gather in the caller's reader, so the record returned may be partly filled and counts
// only if the reader's status is good.
BackupArtifact readArtifact(AnswerReader& r, const Json& o) {
  BackupArtifact a;
  const auto& shape = db::tableOf<BackupArtifact>();
  for (const auto& c : shape.columns) r.member(o, *shape.col(c.name), a);
  return a;
}

// An upload address may carry the storage's credential in its query: error texts show
// the address without it.
std::string withoutQuery(std::string message, const std::string& url) {
  const auto q = url.find_first_of("?#");
  if (q == std::string::npos) return message;
  // Includes the "?" or "#" itself, so it is not empty and each round of the loop below shortens
  // the message. With an address ending in "up?sig=abc", the text "up?sig=abc: timed out" becomes
  // "up: timed out".
  const std::string secretPart = url.substr(q);
  // The search resumes at the same position because the erasure moves the rest of the message
  // there.
  for (auto at = message.find(secretPart); at != std::string::npos; at = message.find(secretPart, at))
    message.erase(at, secretPart.size());
  return message;
}

HttpRequest jsonPost(std::string url, std::string body) {
  HttpRequest req;
  req.method = "POST";
  req.url = std::move(url);
  req.headers["Content-Type"] = "application/json";
  req.body = std::move(body);
  return req;
}

}  // namespace

// A signed 64-bit count of nanoseconds since 1970 lasts until the year 2262.
int64_t systemUnixNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string signedPathOf(std::string_view url) {
  std::string_view rest = url;
  // Without "://" nothing is taken for a host: "h/v1/x?q" gives "h/v1/x".
  if (auto scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
    // Stopping at "?" and "#" as well keeps a slash inside the query from being taken for the
    // path: after the scheme, "h?next=/a" gives an empty path, not "/a".
    const auto slash = rest.find_first_of("/?#");
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (auto end = rest.find_first_of("?#"); end != std::string_view::npos) rest = rest.substr(0, end);
  return std::string(rest);
}

std::string canonicalBackupRequest(std::string_view method, std::string_view path, std::string_view timestamp,
                                   std::string_view nonce, std::string_view bodyHash) {
  // The order and the separators are part of what is signed, so changing either changes the
  // signature of every request.
  return fmt::format("{}\n{}\n{}\n{}\n{}", method, path, timestamp, nonce, bodyHash);
}

// Method, address and body must be final before this call, since all three enter the signature.
// The headers are not part of the signed text, so setting them afterwards does not alter it.
BackupSignature signBackupRequest(HttpRequest& request, std::string_view secret, const UnixNanosClock& clock) {
  // Calling an empty std::function would throw, so the system clock stands in. The const reference
  // keeps the chosen temporary alive until the function ends.
  const UnixNanosClock& now = clock ? clock : UnixNanosClock(systemUnixNanos);
  BackupSignature s;
  // A request without a body is signed with the hash of the empty text.
  s.bodyHash = security::sha256Hex(request.body ? *request.body : std::string());
  // Nanoseconds cut down to whole seconds: 1700000000123456789 gives 1700000000.
  s.timestamp = std::to_string(now() / 1'000'000'000);
  // A second reading of the clock, kept in full nanoseconds, so a clock passed in is called twice
  // for each signature.
  s.nonce = "pos-" + std::to_string(now());
  const std::string canonical =
      canonicalBackupRequest(request.method, signedPathOf(request.url), s.timestamp, s.nonce, s.bodyHash);
  s.signature = security::hmacSha256Hex(secret, canonical);
  request.headers["X-Timestamp"] = s.timestamp;
  request.headers["X-Nonce"] = s.nonce;
  request.headers["X-Body-SHA256"] = s.bodyHash;
  request.headers["X-Signature"] = s.signature;
  return s;
}

std::optional<BackupArtifact> latestBackup(const std::vector<BackupArtifact>& artifacts) {
  if (artifacts.empty()) return std::nullopt;
  std::vector<BackupArtifact> sorted = artifacts;
  // Sorts a copy, leaving the caller's list in the server's order. The text comparison follows
  // time when the dates share one format: "2024-05-02" comes before "2024-04-30" here, and an
  // empty date goes last.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const BackupArtifact& a, const BackupArtifact& b) { return a.CreatedAt > b.CreatedAt; });
  return sorted.front();
}

// Both members are usable after construction, which http() and the signing calls rely on: http()
// dereferences the pointer without a test.
BackupClient::BackupClient(std::shared_ptr<const HttpClient> http, UnixNanosClock clock)
    : http_(http ? std::move(http) : std::make_shared<const HttpClient>(kBackupRequestTimeout)),
      clock_(clock ? std::move(clock) : UnixNanosClock(systemUnixNanos)) {}

Status BackupClient::doJSON(const Context& ctx, const HttpRequest& request,
                            const std::function<Status(const Json&)>& decode) const {
  auto answer = http_->send(ctx, request);
  if (!answer) return fail(answer.error().message);
  if (!isSuccess(answer->status))
    return fail(fmt::format("backup server request failed with status {}: {}", answer->status, answer->body));
  // An empty 2xx body succeeds without calling `decode`, leaving the caller's variables at their
  // defaults. That is why login and both session calls check the members they need afterwards.
  if (!decode || answer->body.empty()) return ok();
  NV_ASSIGN_OR_RETURN(const Json doc, decodeObject(answer->body));
  return decode(doc);
}

Result<std::string> BackupClient::login(const Context& ctx, std::string_view baseURL, std::string_view secret,
                                        std::string_view deviceId, int64_t licenseId) const {
  const Json body{{"deviceId", deviceId}, {"secret", secret}, {"licenseId", licenseId}};
  const HttpRequest req = jsonPost(fmt::format("{}/v1/device/auth/login", baseURL), body.dump());
  std::string token;
  NV_TRY(doJSON(ctx, req, [&](const Json& doc) -> Status {
    AnswerReader r;
    r.boolean(doc, "success");
    if (const Json* data = r.object(doc, "data", "data")) r.text(*data, "accessToken", token);
    return r.status();
  }));
  // Trimming serves the test only: a token of blanks counts as missing, and any other is returned
  // unchanged.
  if (trimView(token).empty()) return fail("backup server returned empty access token");
  return token;
}

Result<BackupSession> BackupClient::createRemoteSession(const Context& ctx, std::string_view baseURL,
                                                        std::string_view secret, std::string_view accessToken,
                                                        int64_t licenseId, const BackupCreateRequest& request) const {
  const Json body{{"triggerType", request.triggerType},         {"backupKind", request.backupKind},
                  {"archiveFileName", request.archiveFileName}, {"archiveChecksum", request.archiveChecksum},
                  {"archiveSize", request.archiveSize},         {"manifest", request.manifest}};
  HttpRequest req = jsonPost(fmt::format("{}/v1/licenses/{}/backups", baseURL, licenseId), body.dump());
  req.headers["Authorization"] = fmt::format("Bearer {}", accessToken);
  // Comes after the address and body are set, because the signature covers them.
  signBackupRequest(req, secret, clock_);

  BackupSession session;
  NV_TRY(doJSON(ctx, req, [&](const Json& doc) -> Status {
    AnswerReader r;
    r.boolean(doc, "success");
    if (const Json* data = r.object(doc, "data", "data")) {
      r.text(*data, "id", session.id);
      r.text(*data, "status", session.status);
      r.text(*data, "bDriveObjectKey", session.bDriveObjectKey);
      r.text(*data, "uploadUrl", session.uploadUrl);
      r.text(*data, "archiveChecksum", session.archiveChecksum);
      r.integer(*data, "archiveSize", session.archiveSize);
    }
    return r.status();
  }));
  // The id is needed to complete the session and the address to upload the archive; the other
  // members may be absent.
  if (session.id.empty() || session.uploadUrl.empty()) return fail("backup session response is incomplete");
  return session;
}

Status BackupClient::uploadArchive(const Context& ctx, const std::string& uploadURL, const std::string& archiveFileName,
                                   const std::string& archivePath) const {
  FileUpload upload;
  upload.url = uploadURL;
  upload.fieldName = "file";
  upload.fileName = archiveFileName;
  upload.filePath = archivePath;
  upload.contentType = "application/octet-stream";
  auto answer = http_->upload(ctx, upload);
  // A transport error may quote the address, so its query is cut out before the text leaves this
  // method.
  if (!answer) return fail(withoutQuery(answer.error().message, uploadURL));
  if (!isSuccess(answer->status))
    return fail(fmt::format("backup upload failed with status {}: {}", answer->status, answer->body));
  return ok();
}

Result<BackupCompletion> BackupClient::completeRemoteSession(const Context& ctx, std::string_view baseURL,
                                                             std::string_view secret, std::string_view accessToken,
                                                             int64_t licenseId, std::string_view sessionId,
                                                             std::string_view archiveChecksum,
                                                             int64_t archiveSize) const {
  const Json body{{"archiveChecksum", archiveChecksum}, {"archiveSize", archiveSize}};
  // The session id goes into the path as given, and so into the signed text.
  HttpRequest req =
      jsonPost(fmt::format("{}/v1/licenses/{}/backups/{}/complete", baseURL, licenseId, sessionId), body.dump());
  req.headers["Authorization"] = fmt::format("Bearer {}", accessToken);
  signBackupRequest(req, secret, clock_);

  BackupCompletion done;
  NV_TRY(doJSON(ctx, req, [&](const Json& doc) -> Status {
    AnswerReader r;
    r.boolean(doc, "success");
    if (const Json* data = r.object(doc, "data", "data")) {
      r.text(*data, "id", done.id);
      r.text(*data, "backupSessionId", done.backupSessionId);
      r.text(*data, "bDriveObjectKey", done.bDriveObjectKey);
      r.text(*data, "archiveChecksum", done.archiveChecksum);
      r.integer(*data, "archiveSize", done.archiveSize);
    }
    return r.status();
  }));
  // Only an answer that names the stored backup confirms it: an empty answer (or one
  // without the backup's id) would otherwise count as a backup, and start the cooldown,
  // when the backup server kept nothing.
  if (trimView(done.id).empty()) return fail("backup completion response is incomplete");
  // An empty checksum or a size of 0 counts as left out and is not compared. After an upload of
  // 1000 bytes, an answer of 900 is refused, while 0 passes and becomes 1000 below. Checksums must
  // match in letter case too.
  if ((!done.archiveChecksum.empty() && done.archiveChecksum != archiveChecksum) ||
      (done.archiveSize != 0 && done.archiveSize != archiveSize))
    return fail("backup completion response does not match the uploaded archive");
  // What the backup server left out is what was uploaded.
  if (done.archiveChecksum.empty()) done.archiveChecksum = std::string(archiveChecksum);
  if (done.archiveSize == 0) done.archiveSize = archiveSize;
  if (done.backupSessionId.empty()) done.backupSessionId = std::string(sessionId);
  return done;
}

Result<std::vector<BackupArtifact>> BackupClient::listBackups(const Context& ctx, std::string_view baseURL,
                                                              std::string_view accessToken, int64_t licenseId) const {
  HttpRequest req;
  req.method = "GET";
  req.url = fmt::format("{}/v1/licenses/{}/backups", baseURL, licenseId);
  req.headers["Authorization"] = fmt::format("Bearer {}", accessToken);

  std::vector<BackupArtifact> artifacts;
  NV_TRY(doJSON(ctx, req, [&](const Json& doc) -> Status {
    AnswerReader r;
    r.boolean(doc, "success");
    // Absent or null `data` gives an empty list, not an error.
    if (const Json* data = r.array(doc, "data", "data")) {
      for (const Json& item : *data) {
        if (item.is_null()) {
          // A null entry keeps its place as a record of default values, so the list is as long as
          // the server's.
          artifacts.emplace_back();
          continue;
        }
        if (!item.is_object()) return fail("invalid backup server answer: a backup is not an object");
        artifacts.push_back(readArtifact(r, item));
      }
    }
    // One reader serves all the entries, so a single wrong member in one backup refuses the whole
    // listing.
    return r.status();
  }));
  return artifacts;
}

}  // namespace norvale::cloud
