#pragma once
// The archive of one backup: a consistent copy of the database made by SQLite itself
// (VACUUM INTO), the machine-key seed file exactly as stored, both packed into a ZIP
// file with deflate entries, and the manifest that describes them.
//
// Everything a backup writes lives in one private folder (owner only) made afresh in
// the system's temporary folder for the run and removed with its content when the run
// ends, whichever way it ends. Files are hashed as streams; nothing is held in memory
// whole.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/time.h"
#include "db/orm.h"
#include "db/store.h"

namespace norvale::service {

// One file of the archive.
struct BackupManifestFile {
  std::string LogicalName;  // the name in the manifest
  std::string FileName;     // the name of the entry in the archive
  std::string Checksum;     // SHA-256 of the content, lower-case hexadecimal
  int64_t SizeBytes = 0;
  std::string SourcePath;  // where the file is read from; never in the manifest
};

struct FileDigest {
  std::string checksum;  // SHA-256, 64 lower-case hexadecimal digits
  int64_t size = 0;
};

// Streams the file through SHA-256.
Result<FileDigest> computeFileChecksumAndSize(const std::string& path);

// Has the database write a consistent, compacted copy of itself into `path` (which must
// not exist). The copy is read beside the writer (db::Db::snapshotInto): the server's
// changes and reads go on while it is written.
Status createSQLiteSnapshot(db::Db db, const std::string& path);

// A private folder "norvale-backup-*" in the system's temporary folder (mode 0700),
// removed with everything in it when the object goes. The folder is locked while the
// object lives, so that a server stopped in the middle of a backup (whose copy of the
// store stays behind) can be told from one still making it.
class BackupScratchDir {
 public:
  // Removes what abandoned backups left in the temporary folder first.
  static Result<BackupScratchDir> create();
  BackupScratchDir(BackupScratchDir&& other) noexcept : path_(std::move(other.path_)), lock_(other.lock_) {
    other.path_.clear();
    other.lock_ = -1;
  }
  BackupScratchDir& operator=(BackupScratchDir&&) = delete;
  BackupScratchDir(const BackupScratchDir&) = delete;
  ~BackupScratchDir();

  const std::filesystem::path& path() const { return path_; }

 private:
  BackupScratchDir(std::filesystem::path p, int lock) : path_(std::move(p)), lock_(lock) {}
  std::filesystem::path path_;
  int lock_ = -1;  // the folder, open and locked
};

// Removes the scratch folders in `base` that no backup holds: this user's, unlocked and
// untouched for `minAge` (a folder just made is locked a moment after). Returns how many
// went; a folder that cannot be removed is left for the next time.
int removeAbandonedBackupScratch(const std::filesystem::path& base, std::chrono::seconds minAge);
// The same in the system's temporary folder, for folders untouched for a minute.
int removeAbandonedBackupScratch();

// The two files of every archive, in order: the snapshot "pos.db" (made in `scratch`)
// and "local_secret.key" of the data folder, each with checksum and size.
Result<std::vector<BackupManifestFile>> prepareBackupFiles(db::Db db, const std::string& dataDir,
                                                           const BackupScratchDir& scratch);

// The archive's name towards the backup server: "backup_YYYYMMDDTHHMMSSZ.zip" in UTC.
std::string backupArchiveName(const Time& madeAt);

struct BackupArchive {
  std::string path;  // in the scratch folder
  std::string name;  // backupArchiveName
};

// Writes the ZIP archive of `files` (deflate entries in order, named by FileName,
// without modification times) into the scratch folder.
Result<BackupArchive> createZipArchive(const std::vector<BackupManifestFile>& files, const BackupScratchDir& scratch,
                                       const Time& madeAt);

// The manifest, its members and those of each file in alphabetical order.
db::Json buildBackupManifest(const std::string& deviceId, int64_t licenseId, const Time& createdAt,
                             const std::vector<BackupManifestFile>& files);

}  // namespace norvale::service
