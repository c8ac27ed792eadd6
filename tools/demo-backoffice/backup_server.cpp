/*
 * Receives backup archives over HTTP for one device and one account, and keeps them on disk with a
 * JSON index. A client logs in for a bearer token, opens a session that describes the archive,
 * uploads the file to the address it gets back, then completes the session, which adds the backup
 * to the index. Opening and completing a session also need an HMAC signature, while the upload is
 * admitted by the session's credential. Tokens, nonces and sessions live in memory under mutex_,
 * so a restart forgets them; the list of backups is loaded again from the index.
 */
#include "backup_server.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <zip.h>

#include <charconv>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>

namespace demo {
namespace {

using Json = BackupServer::Json;

constexpr int64_t kTokenLifetimeSeconds = 3600;
constexpr int64_t kSignatureWindowSeconds = 300;
// 512 MiB, or 536870912 bytes; limits both a request body and the archive size a session may
// announce.
constexpr size_t kMaxArchiveBytes = 512u << 20;

std::string hex(const unsigned char* p, size_t n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

std::string sha256Hex(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
  return hex(md, len);
}

std::string hmacHex(const std::string& key, const std::string& data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), mac, &len);
  return hex(mac, len);
}

// Does not stop at the first difference, so the time taken does not tell how much of a secret
// matched. The length check comes first, as CRYPTO_memcmp reads the same number of bytes from
// both.
bool sameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string randomHex(size_t bytes) {
  std::vector<unsigned char> b(bytes);
  if (RAND_bytes(b.data(), static_cast<int>(bytes)) != 1) return {};
  return hex(b.data(), bytes);
}

std::string rfc3339(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::optional<int64_t> number(std::string_view text) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text has to be a number in range: "12x", "+5", an empty text and a value too big for
  // 64 bits give nullopt, while "-5" is accepted.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Lower case only, because hex() writes lower case and digests are compared as text.
bool isHex64(const Json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

void answer(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& message, const char* code) {
  answer(res, status, Json{{"success", false}, {"message", message}, {"code", code}});
}

void succeed(httplib::Response& res, const Json& data) { answer(res, 200, Json{{"success", true}, {"data", data}}); }

std::string bearerOf(const httplib::Request& req) {
  const std::string auth = req.get_header_value("Authorization");
  constexpr std::string_view prefix = "Bearer ";
  return auth.starts_with(prefix) ? auth.substr(prefix.size()) : std::string();
}

// The archive's file names: "backup_YYYYMMDDTHHMMSSZ.zip".
bool isArchiveName(const std::string& name) {
  // Seven characters of prefix, eight digits at 7 to 14, T at 15, six digits at 16 to 21, then Z
  // and .zip make 27. The digits are not checked as a real date. With each position fixed, no path
  // separator can get into the file name that upload() builds.
  if (name.size() != 27 || !name.starts_with("backup_") || !name.ends_with("Z.zip") || name[15] != 'T') return false;
  for (size_t i : {7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21})
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

}  // namespace

// Fills backups_ without taking the lock, so it has to run before requests are served. A missing
// index means an empty list; one that cannot be parsed is reported as an error, so the next backup
// does not replace it.
bool BackupServer::open(BackupServerOptions options, std::string& error) {
  options_ = std::move(options);
  // The folder is made with the first archive.
  const auto index = options_.storageDir / "index.json";
  if (std::filesystem::exists(index)) {
    std::ifstream in(index);
    Json list = Json::parse(in, nullptr, false);
    if (!list.is_array()) {
      error = index.string() + " is not a JSON array";
      return false;
    }
    for (auto& b : list) backups_.push_back(std::move(b));
  }
  return true;
}

// Writes a temporary file beside the index and renames it over the old one, so a reader finds
// either the old list or the new one. The caller holds mutex_, and the storage folder exists by
// then because upload() made it.
bool BackupServer::saveIndex(std::string& error) const {
  const auto index = options_.storageDir / "index.json";
  const auto temp = options_.storageDir / "index.json.tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << Json(backups_).dump(2) << "\n";
    if (!out) {
      error = "cannot write " + temp.string();
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, index, ec);
  if (ec) error = "cannot replace " + index.string() + ": " + ec.message();
  return !ec;
}

// The handlers keep the this pointer, so the object must outlive the server's use of them. They
// may run on several threads at once, hence mutex_. The first capture is the account in the
// license routes but the session id in the storage route.
void BackupServer::install(httplib::Server& server) {
  using Req = const httplib::Request&;
  using Res = httplib::Response&;
  server.set_payload_max_length(kMaxArchiveBytes);
  server.Post("/v1/device/auth/login", [this](Req req, Res res) { login(req, res); });
  server.Post(R"(/v1/licenses/([^/]+)/backups)", [this](Req req, Res res) { createSession(req, res); });
  server.Get(R"(/v1/licenses/([^/]+)/backups)", [this](Req req, Res res) { list(req, res); });
  server.Get(R"(/v1/licenses/([^/]+)/backups/latest)", [this](Req req, Res res) { latest(req, res); });
  server.Post(R"(/v1/licenses/([^/]+)/backups/([^/]+)/complete)", [this](Req req, Res res) { complete(req, res); });
  server.Post(R"(/v1/backup-storage/([^/]+))", [this](Req req, Res res) { upload(req, res); });
}

void BackupServer::login(const httplib::Request& req, httplib::Response& res) {
  const Json body = Json::parse(req.body, nullptr, false);
  if (!body.is_object() || !body["deviceId"].is_string() || !body["secret"].is_string() ||
      !body["licenseId"].is_number_integer())
    return refuse(res, 400, "deviceId, secret and licenseId are required", "INVALID_REQUEST");
  // Has to come before the comparison below, where an empty configured secret would equal an empty
  // one in the request. No token is issued then, so the routes that need one refuse too.
  if (options_.deviceSecret.empty())
    return refuse(res, 403, "Backups are not enabled for this device", "BACKUP_DISABLED");
  if (body["licenseId"].get<int64_t>() != options_.account || body["deviceId"] != options_.deviceId ||
      !sameText(body["secret"].get<std::string>(), options_.deviceSecret))
    return refuse(res, 401, "Invalid device credentials", "INVALID_DEVICE_CREDENTIALS");
  const std::string token = "bk_" + randomHex(24);
  // Without random bytes the token would be just "bk_", 3 characters; a full one has 3 + 48 = 51.
  if (token.size() < 10) return refuse(res, 500, "Could not issue an access token", "INTERNAL_ERROR");
  {
    std::lock_guard lock(mutex_);
    tokens_[token] = std::time(nullptr) + kTokenLifetimeSeconds;
  }
  succeed(res, Json{{"accessToken", token}, {"expiresIn", kTokenLifetimeSeconds}});
}

// On failure the refusal is already in the response, as with the two checks that follow, so
// callers just return. A path part that is not a number gives nullopt, which equals no account.
bool BackupServer::accountMatches(const httplib::Request& req, httplib::Response& res) const {
  if (number(req.matches[1].str()) == options_.account) return true;
  refuse(res, 404, "License not found", "LICENSE_NOT_FOUND");
  return false;
}

// Locks mutex_ itself, so a handler must call it before taking the lock.
bool BackupServer::bearerValid(const httplib::Request& req, httplib::Response& res) {
  const std::string token = bearerOf(req);
  std::lock_guard lock(mutex_);
  auto it = tokens_.find(token);
  if (it != tokens_.end() && it->second > std::time(nullptr)) return true;
  refuse(res, 401, "Access token is missing, unknown or expired", "INVALID_ACCESS_TOKEN");
  return false;
}

bool BackupServer::signatureValid(const httplib::Request& req, httplib::Response& res) {
  const std::string ts = req.get_header_value("X-Timestamp");
  const std::string nonce = req.get_header_value("X-Nonce");
  const std::string bodyHash = req.get_header_value("X-Body-SHA256");
  const std::string signature = req.get_header_value("X-Signature");
  if (ts.empty() || nonce.empty() || bodyHash.empty() || signature.empty()) {
    refuse(res, 401, "Request signature headers are missing", "SIGNATURE_REQUIRED");
    return false;
  }
  // The signature covers this header and not the body itself, so the header has to be tied to the
  // body here.
  if (!sameText(bodyHash, sha256Hex(req.body))) {
    refuse(res, 401, "X-Body-SHA256 does not match the body", "BODY_HASH_MISMATCH");
    return false;
  }
  // The signed text is method, path without the query, timestamp, nonce and body hash, joined by
  // line breaks. The client must build exactly the same text, starting for example with POST and
  // /v1/licenses/7/backups.
  const std::string path = req.target.substr(0, req.target.find('?'));
  const std::string canonical = req.method + "\n" + path + "\n" + ts + "\n" + nonce + "\n" + bodyHash;
  if (!sameText(signature, hmacHex(options_.deviceSecret, canonical))) {
    refuse(res, 401, "Invalid request signature", "INVALID_SIGNATURE");
    return false;
  }
  const auto stamp = number(ts);
  const int64_t now = std::time(nullptr);
  if (!stamp || *stamp < now - kSignatureWindowSeconds || *stamp > now + kSignatureWindowSeconds) {
    refuse(res, 401, "Request timestamp is outside the allowed window", "STALE_REQUEST");
    return false;
  }
  std::lock_guard lock(mutex_);
  // A stamp may be 300 seconds ahead, so a request seen at time 1000 with stamp 1300 would pass
  // the window until 1600. Its nonce therefore has to be remembered for 600 seconds. This step
  // comes last, so a request refused earlier does not use up a nonce.
  std::erase_if(nonces_, [&](const auto& n) { return n.second < now - 2 * kSignatureWindowSeconds; });
  if (!nonces_.emplace(nonce, now).second) {
    refuse(res, 401, "Request nonce was already used", "NONCE_REUSED");
    return false;
  }
  return true;
}

// Returns an empty text when the manifest is acceptable, otherwise the message for the refusal.
// createSession() stores a manifest only after this, so checkArchiveEntries() can rely on the
// types checked here.
std::string BackupServer::checkManifest(const Json& m) const {
  if (!m.is_object()) return "manifest must be an object";
  if (m.value("archiveFormat", "") != "zip") return "manifest archiveFormat must be \"zip\"";
  if (m.value("schemaVersion", 0) != 1) return "manifest schemaVersion must be 1";
  if (m.value("deviceId", "") != options_.deviceId) return "manifest deviceId does not match the device";
  if (!m["licenseId"].is_number_integer() || m["licenseId"].get<int64_t>() != options_.account)
    return "manifest licenseId does not match the account";
  if (!m["createdAt"].is_string()) return "manifest createdAt is required";
  const Json& files = m["files"];
  if (!files.is_array() || files.size() != 2) return "manifest files must list pos.db and local_secret.key";
  // The order counts: entry i of the manifest is later compared with entry i of the archive.
  const char* names[] = {"pos.db", "local_secret.key"};
  for (size_t i = 0; i < 2; ++i) {
    const Json& f = files[i];
    if (!f.is_object() || f.value("logicalName", "") != names[i] || f.value("fileName", "") != names[i] ||
        !isHex64(f["checksum"]) || !f["sizeBytes"].is_number_integer() || f["sizeBytes"].get<int64_t>() < 0)
      return std::string("manifest entry for ") + names[i] + " is incomplete";
  }
  return {};
}

// Returns an empty text when the number, order, names, sizes and digests of the entries agree with
// the manifest, otherwise the first problem found.
std::string BackupServer::checkArchiveEntries(const std::string& archive, const Json& manifest) const {
  zip_error_t err;
  zip_error_init(&err);
  // The 0 means libzip borrows the bytes, so archive has to outlive za.
  zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &err);
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err) : nullptr;
  zip_error_fini(&err);
  if (!za) {
    // A failed open leaves the source with the caller; after a successful one it belongs to za and
    // must not be freed here.
    if (src) zip_source_free(src);
    return "the archive is not a ZIP file";
  }
  std::string problem;
  const Json& files = manifest["files"];
  if (zip_get_num_entries(za, 0) != static_cast<zip_int64_t>(files.size())) problem = "the archive's entries differ";
  for (size_t i = 0; problem.empty() && i < files.size(); ++i) {
    zip_stat_t st;
    const std::string name = files[i]["fileName"];
    if (zip_stat_index(za, i, 0, &st) != 0 || name != st.name) {
      problem = "the archive's entries differ from the manifest";
      break;
    }
    std::string content(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, i, 0);
    const bool read = f && zip_fread(f, content.data(), st.size) == static_cast<zip_int64_t>(st.size);
    if (f) zip_fclose(f);
    if (!read)
      problem = "cannot read " + name + " from the archive";
    else if (static_cast<int64_t>(content.size()) != files[i]["sizeBytes"].get<int64_t>() ||
             sha256Hex(content) != files[i]["checksum"])
      problem = name + " in the archive does not match the manifest";
  }
  zip_discard(za);
  return problem;
}

void BackupServer::createSession(const httplib::Request& req, httplib::Response& res) {
  if (!accountMatches(req, res) || !bearerValid(req, res) || !signatureValid(req, res)) return;
  const Json body = Json::parse(req.body, nullptr, false);
  if (!body.is_object()) return refuse(res, 400, "Request body must be a JSON object", "INVALID_REQUEST");
  const std::string trigger = body.value("triggerType", "");
  if (trigger != "manual" && trigger != "scheduled")
    return refuse(res, 400, "triggerType must be manual or scheduled", "INVALID_REQUEST");
  if (body.value("backupKind", "") != "sqlite_zip")
    return refuse(res, 400, "backupKind must be sqlite_zip", "INVALID_REQUEST");
  if (!body["archiveFileName"].is_string() || !isArchiveName(body["archiveFileName"]))
    return refuse(res, 400, "archiveFileName must look like backup_YYYYMMDDTHHMMSSZ.zip", "INVALID_REQUEST");
  if (!isHex64(body["archiveChecksum"]) || !body["archiveSize"].is_number_integer() ||
      body["archiveSize"].get<int64_t>() <= 0 ||
      body["archiveSize"].get<int64_t>() > static_cast<int64_t>(kMaxArchiveBytes))
    return refuse(res, 400, "archiveChecksum and archiveSize are required", "INVALID_REQUEST");
  if (const std::string problem = checkManifest(body["manifest"]); !problem.empty())
    return refuse(res, 400, problem, "INVALID_MANIFEST");

  Session s;
  s.id = "bks_" + randomHex(12);
  s.credential = randomHex(16);
  s.fileName = body["archiveFileName"];
  s.checksum = body["archiveChecksum"];
  s.size = body["archiveSize"];
  s.triggerType = trigger;
  s.manifest = body["manifest"];
  // This key is only reported to the client; upload() stores the file under a different path, made
  // from the account, session id and archive name.
  const std::string objectKey = "licenses/" + std::to_string(options_.account) + "/backups/" + s.id + "/" + s.fileName;
  // The credential in the address stands in for the bearer token and signature, which upload()
  // does not ask for.
  const std::string uploadUrl = options_.publicBaseURL + "/v1/backup-storage/" + s.id + "?credential=" + s.credential;
  {
    std::lock_guard lock(mutex_);
    sessions_[s.id] = s;
  }
  succeed(res, Json{{"id", s.id},
                    {"status", "pending_upload"},
                    {"bDriveObjectKey", objectKey},
                    {"uploadUrl", uploadUrl},
                    {"archiveChecksum", s.checksum},
                    {"archiveSize", s.size}});
}

void BackupServer::upload(const httplib::Request& req, httplib::Response& res) {
  const std::string id = req.matches[1].str();
  Session s;
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end() || !sameText(req.get_param_value("credential"), it->second.credential))
      return refuse(res, 403, "Unknown upload address", "INVALID_UPLOAD");
    if (!it->second.archivePath.empty())
      return refuse(res, 409, "The archive was already uploaded", "ALREADY_UPLOADED");
    // The rest works on a copy, so hashing, unpacking and writing a large archive do not keep
    // other requests waiting for the mutex.
    s = it->second;
  }
  if (!req.is_multipart_form_data() || !req.has_file("file"))
    return refuse(res, 400, "The archive must be the multipart part \"file\"", "INVALID_UPLOAD");
  const auto file = req.get_file_value("file");
  if (file.filename != s.fileName)
    return refuse(res, 400, "The file name differs from the session's archive name", "INVALID_UPLOAD");
  if (static_cast<int64_t>(file.content.size()) != s.size || sha256Hex(file.content) != s.checksum)
    return refuse(res, 400, "The archive's size or SHA-256 differs from the session's", "ARCHIVE_MISMATCH");
  if (const std::string problem = checkArchiveEntries(file.content, s.manifest); !problem.empty())
    return refuse(res, 400, problem, "ARCHIVE_MISMATCH");

  const auto dir = options_.storageDir / std::to_string(options_.account);
  // The session id keeps two sessions with the same archive name apart, and a new try for one
  // session overwrites what a failed one left.
  const auto path = dir / (s.id + "_" + s.fileName);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.content.data(), static_cast<std::streamsize>(file.content.size()));
    if (ec || !out) return refuse(res, 500, "Could not store the archive", "STORAGE_ERROR");
  }
  std::lock_guard lock(mutex_);
  // A non-empty path is what marks the session as uploaded. It is set last, so a failed try leaves
  // the session open for another.
  sessions_[id].archivePath = path.string();
  succeed(res, Json{{"id", id}, {"status", "uploaded"}});
}

void BackupServer::complete(const httplib::Request& req, httplib::Response& res) {
  if (!accountMatches(req, res) || !bearerValid(req, res) || !signatureValid(req, res)) return;
  const Json body = Json::parse(req.body, nullptr, false);
  const std::string id = req.matches[2].str();
  // Held to the end, so two calls cannot complete one session twice and index writes do not
  // overlap.
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return refuse(res, 404, "Backup session not found", "SESSION_NOT_FOUND");
  Session& s = it->second;
  if (s.archivePath.empty()) return refuse(res, 409, "The archive has not been uploaded", "NOT_UPLOADED");
  if (s.completed) return refuse(res, 409, "The backup session is already complete", "ALREADY_COMPLETE");
  if (!body.is_object() || body.value("archiveChecksum", "") != s.checksum ||
      !body["archiveSize"].is_number_integer() || body["archiveSize"].get<int64_t>() != s.size)
    return refuse(res, 400, "archiveChecksum and archiveSize differ from the session's", "ARCHIVE_MISMATCH");

  Json backup{
      {"id", "bk_" + randomHex(12)},
      {"backupSessionId", s.id},
      {"licenseId", options_.account},
      {"deviceId", options_.deviceId},
      {"bDriveObjectKey", "licenses/" + std::to_string(options_.account) + "/backups/" + s.id + "/" + s.fileName},
      {"archiveChecksum", s.checksum},
      {"archiveSize", s.size},
      {"triggerType", s.triggerType},
      {"archiveFileName", s.fileName},
      {"createdAt", rfc3339(std::time(nullptr))}};
  // The entry is added first because saveIndex() writes backups_ itself. On failure it is taken
  // out again and the session stays incomplete, so the client can retry.
  backups_.push_back(backup);
  std::string error;
  if (!saveIndex(error)) {
    backups_.pop_back();
    return refuse(res, 500, error, "STORAGE_ERROR");
  }
  s.completed = true;
  succeed(res, backup);
}

void BackupServer::list(const httplib::Request& req, httplib::Response& res) {
  if (!accountMatches(req, res) || !bearerValid(req, res)) return;
  std::lock_guard lock(mutex_);
  succeed(res, Json(backups_));
}

void BackupServer::latest(const httplib::Request& req, httplib::Response& res) {
  if (!accountMatches(req, res) || !bearerValid(req, res)) return;
  std::lock_guard lock(mutex_);
  const Json* newest = nullptr;
  // complete() writes times in one fixed-width UTC form, so comparing the text compares the time.
  // With >= the later entry wins a tie within the same second.
  for (const auto& b : backups_)
    if (!newest || b.value("createdAt", "") >= newest->value("createdAt", "")) newest = &b;
  // With no backups the data is null, still with status 200.
  succeed(res, newest ? *newest : Json());
}

}  // namespace demo
