/*
 * Builds the local side of a backup: a locked scratch folder, a database snapshot in it,
 * checksums, the ZIP archive and its manifest. prepareBackupFiles fills the file list that
 * createZipArchive and buildBackupManifest then both read, so entries and manifest agree in order
 * and names. The scratch object must outlive every use of the snapshot and archive paths, because
 * its destructor deletes them. The lock on the folder is what links a running backup to the
 * cleanup: create() holds it, and removeAbandonedBackupScratch deletes only folders whose lock it
 * can take.
 */
#include "service/backup_archive.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "core/log.h"
#include "security/encoding.h"

namespace norvale::service {
namespace {

namespace fs = std::filesystem;

// Reads errno, so it must be called straight after the failed call, before a close or removal can
// change the value.
std::string errnoText(const std::string& what, const std::string& path) {
  return fmt::format("{} {}: {}", what, path, std::strerror(errno));
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct DigestFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// The returned text belongs to the error object, so it is copied into a string before the caller
// runs zip_error_fini.
std::string zipErrorText(zip_error_t* e) { return zip_error_strerror(e); }

}  // namespace

Result<FileDigest> computeFileChecksumAndSize(const std::string& path) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return fail(errnoText("open", path));
  std::unique_ptr<EVP_MD_CTX, DigestFree> md(EVP_MD_CTX_new());
  if (!md || EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) != 1) return fail("sha256: cannot start a digest");
  // One fixed buffer serves the whole file, so memory use does not grow with the size of the
  // database.
  std::vector<char> buf(64 * 1024);
  int64_t size = 0;
  for (;;) {
    const size_t n = std::fread(buf.data(), 1, buf.size(), f.get());
    if (n > 0) {
      EVP_DigestUpdate(md.get(), buf.data(), n);
      size += static_cast<int64_t>(n);
    }
    // A short read means the end or an error, and ferror tells which. A file of 150,000 bytes
    // comes as 65,536, 65,536 and 18,928, and the last ends the loop; a file of exactly 65,536
    // needs a second read that returns 0.
    if (n < buf.size()) {
      if (std::ferror(f.get())) return fail(errnoText("read", path));
      break;
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(md.get(), digest, &len) != 1) return fail("sha256: cannot finish the digest");
  return FileDigest{security::hexEncode(std::string_view(reinterpret_cast<const char*>(digest), len)), size};
}

Status createSQLiteSnapshot(db::Db db, const std::string& path) {
  // Read beside the writer: the tills' sales and reads go on while the copy is made.
  return db.snapshotInto(path);
}

namespace {

// create() names folders with this prefix and the cleanup looks for it. Changing it would leave
// folders made under the old prefix behind for good.
constexpr std::string_view kScratchPrefix = "norvale-backup-";

// The folder opened for its lock: never through a link.
int openFolder(const fs::path& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

}  // namespace

int removeAbandonedBackupScratch(const fs::path& base, std::chrono::seconds minAge) {
  std::error_code ec;
  // The newest change time that still counts as abandoned. With a minimum age of 60 seconds at
  // 10:05:00 it is 10:04:00, so a folder touched at 10:04:30 is left alone.
  const std::time_t oldest = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - minAge);
  int removed = 0;
  // Walked without exceptions: a failure to read the folder ends the walk, and nothing else.
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path path = it->path();
    if (!path.filename().string().starts_with(kScratchPrefix)) continue;
    struct stat st {};
    // lstat looks at the entry itself, so a link with a matching name is skipped, as are plain
    // files and folders of other users.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // A new folder exists for a moment before create() locks it; the age test keeps it from being
    // taken for an abandoned one.
    if (st.st_mtime > oldest) continue;
    const int fd = openFolder(path);
    if (fd < 0) continue;
    // A backup in progress holds the lock: only a folder nobody holds goes.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Kept apart from ec, which steers the walk: a folder that cannot be removed must not stop
      // the others from being looked at.
      std::error_code removing;
      fs::remove_all(path, removing);
      if (!removing) ++removed;
    }
    ::close(fd);
  }
  if (removed > 0) log::info("Removed {} folder(s) left by backups that did not finish", removed);
  return removed;
}

int removeAbandonedBackupScratch() {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  return ec ? 0 : removeAbandonedBackupScratch(base, std::chrono::minutes(1));
}

Result<BackupScratchDir> BackupScratchDir::create() {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) return fail("temporary folder: " + ec.message());
  (void)removeAbandonedBackupScratch(base, std::chrono::minutes(1));
  // mkdtemp replaces the six X characters in place, so from here on the string holds the real
  // folder name.
  std::string pattern = (base / (std::string(kScratchPrefix) + "XXXXXX")).string();
  // mkdtemp makes the folder exclusively, readable by its owner only.
  if (::mkdtemp(pattern.data()) == nullptr) return fail(errnoText("create temporary folder", pattern));
  const int lock = openFolder(pattern);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
    // The text is built before close and remove_all, either of which could overwrite errno.
    const std::string why = errnoText("lock temporary folder", pattern);
    if (lock >= 0) ::close(lock);
    fs::remove_all(pattern, ec);
    return fail(why);
  }
  // The object now owns both the folder and the descriptor; closing the descriptor gives up the
  // lock.
  return BackupScratchDir(fs::path(pattern), lock);
}

// The content goes while the lock is still held, so a cleanup running beside it cannot take the
// folder for an abandoned one. A moved-from object has an empty path and a lock of -1, so it does
// nothing.
BackupScratchDir::~BackupScratchDir() {
  if (!path_.empty()) {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  if (lock_ >= 0) ::close(lock_);
}

Result<std::vector<BackupManifestFile>> prepareBackupFiles(db::Db db, const std::string& dataDir,
                                                           const BackupScratchDir& scratch) {
  const std::string snapshot = (scratch.path() / "pos.db").string();
  const std::string seed = (fs::path(dataDir) / "local_secret.key").string();
  // A run that cannot read the key file fails as it would after the snapshot, without
  // copying the store first (gigabytes written, hashed and removed again for nothing).
  if (File probe(std::fopen(seed.c_str(), "rb")); !probe) return fail(errnoText("open", seed));
  NV_TRY(createSQLiteSnapshot(db, snapshot));

  // Checksum and size start empty and are filled by the loop below, once the snapshot is complete.
  // The key file is read from the data folder itself and not copied to the scratch folder.
  std::vector<BackupManifestFile> files{{"pos.db", "pos.db", "", 0, snapshot},
                                        {"local_secret.key", "local_secret.key", "", 0, seed}};
  for (auto& file : files) {
    NV_ASSIGN_OR_RETURN(const FileDigest digest, computeFileChecksumAndSize(file.SourcePath));
    file.Checksum = digest.checksum;
    file.SizeBytes = digest.size;
  }
  return files;
}

// For example, 5 March 2024 at 07:08:09 UTC gives "backup_20240305T070809Z.zip"; the fixed widths
// make names sort by time.
std::string backupArchiveName(const Time& madeAt) {
  const CivilTime c = madeAt.inUTC().civil();
  return fmt::format("backup_{:04}{:02}{:02}T{:02}{:02}{:02}Z.zip", c.year, c.month, c.day, c.hour, c.minute, c.second);
}

Result<BackupArchive> createZipArchive(const std::vector<BackupManifestFile>& files, const BackupScratchDir& scratch,
                                       const Time& madeAt) {
  BackupArchive archive;
  archive.name = backupArchiveName(madeAt);
  archive.path =
      (scratch.path() / fmt::format("norvale_backup_{}.zip", madeAt.unixSeconds() * 1'000'000'000LL + madeAt.nanos()))
          .string();

  // When the open fails there is no archive object to ask, so the reason comes back in this code
  // and is turned into text through a temporary error object.
  int code = 0;
  zip_t* za = zip_open(archive.path.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (!za) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string text = zipErrorText(&e);
    zip_error_fini(&e);
    return fail(fmt::format("create archive {}: {}", archive.path, text));
  }
  // Ends a failed archive: zip_discard drops the handle without writing, then any file left is
  // removed. The message is built before the call, so text taken from the archive is copied before
  // the handle is freed.
  auto abandon = [&](std::string message) -> std::unexpected<Error> {
    zip_discard(za);
    std::error_code ec;
    fs::remove(archive.path, ec);
    return fail(std::move(message));
  };

  for (const auto& file : files) {
    // Fail now, not when the archive is closed, when a source cannot be opened.
    if (File probe(std::fopen(file.SourcePath.c_str(), "rb")); !probe)
      return abandon(errnoText("open", file.SourcePath));
    zip_error_t err;
    zip_error_init(&err);
    // Start 0 and length -1 take the whole file. The source is only described here; its content is
    // read when the archive is closed.
    zip_source_t* src = zip_source_file_create(file.SourcePath.c_str(), 0, -1, &err);
    if (!src) {
      std::string text = zipErrorText(&err);
      zip_error_fini(&err);
      return abandon(fmt::format("add {} to the archive: {}", file.FileName, text));
    }
    zip_error_fini(&err);
    const zip_int64_t index = zip_file_add(za, file.FileName.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // The archive takes over the source only when the add succeeds, so after a failure it must
      // be freed here.
      zip_source_free(src);
      return abandon(fmt::format("add {} to the archive: {}", file.FileName, zip_strerror(za)));
    }
    const auto i = static_cast<zip_uint64_t>(index);
    // No modification time: the DOS date of the entry is the first day it can name.
    if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 0) != 0 || zip_file_set_dostime(za, i, 0, 0x21, 0) != 0)
      return abandon(fmt::format("add {} to the archive: {}", file.FileName, zip_strerror(za)));
  }
  // Reading, compressing and writing happen in this call, so the source files must stay in place
  // until it returns. After a failure the handle is still open, which lets abandon read the error
  // and discard it.
  if (zip_close(za) != 0) return abandon(fmt::format("write archive {}: {}", archive.path, zip_strerror(za)));
  return archive;
}

// SourcePath is left out, so the manifest does not reveal where the files lie on this machine.
db::Json buildBackupManifest(const std::string& deviceId, int64_t licenseId, const Time& createdAt,
                             const std::vector<BackupManifestFile>& files) {
  db::Json list = db::Json::array();
  for (const auto& f : files)
    list.push_back(db::Json{{"checksum", f.Checksum},
                            {"fileName", f.FileName},
                            {"logicalName", f.LogicalName},
                            {"sizeBytes", f.SizeBytes}});
  return db::Json{{"archiveFormat", "zip"}, {"createdAt", createdAt.inUTC().rfc3339Seconds()},
                  {"deviceId", deviceId},   {"files", std::move(list)},
                  {"licenseId", licenseId}, {"schemaVersion", 1}};
}

}  // namespace norvale::service
