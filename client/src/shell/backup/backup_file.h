#pragma once
// The local backup file (the server's database files and key seed, in Base64, in one JSON
// object) and the safe replacement of the server's data folder by the files of a backup.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <expected>

namespace norvale::backup {

// One file of the server's data folder that a backup carries.
struct DataFile {
  QString fileName;  // in the data folder
  QString key;       // in the backup file
  bool required;     // the database; the others are carried only when they exist
};

// pos.db, pos.db-wal, pos.db-shm and local_secret.key, in the order of the backup file.
const QList<DataFile>& dataFiles();

// File name -> bytes; a file that is not in the map does not exist.
using DataSet = QMap<QString, QByteArray>;

// Reads the carried files of `folder`. An error when pos.db is missing ("Local POS database not
// found", unprefixed) or a file cannot be read.
struct BackupReadError {
  QString message;
  bool databaseMissing = false;
};
std::expected<DataSet, BackupReadError> readDataFolder(const QString& folder);

// The file's JSON text: `version` 1, `createdAt` (UTC, ISO 8601 with milliseconds and "Z"),
// `databaseBase64`, then `walBase64`, `shmBase64` and `localSecretKeyBase64` for the files the
// set holds, in that order.
QByteArray encodeBackupFile(const DataSet& files, const QDateTime& createdAt);

// Reads a backup file and checks every part before anything is written: an object, `version`
// the number 1, `databaseBase64` present and an SQLite database, every part valid Base64. The
// error is the message for staff ("Invalid backup file", "Unsupported backup version" or
// "Failed to restore backup: " and the reason). Optional parts that are absent, empty or not a
// text are absent from the set (so a restore removes those files).
std::expected<DataSet, QString> decodeBackupFile(const QByteArray& text);

// Whether `bytes` start like an SQLite database file (the header text and a valid page size,
// the length a whole number of pages).
bool isSqliteDatabase(const QByteArray& bytes);

// "norvale_pos_backup_" + epoch milliseconds + ".json".
QString suggestedBackupFileName(qint64 epochMilliseconds);

// `path` with ".json" appended unless it ends with ".json" exactly.
QString withJsonExtension(const QString& path);

// Writes `bytes` to `path`, readable and writable by its owner only, replacing any file there in
// one step: a reader sees the old file or the whole new one, and a failed write leaves the old
// file as it was.
std::expected<void, QString> writeOwnerOnlyFile(const QString& path, const QByteArray& bytes);

// Replaces the carried files of a data folder with a new set so that either the whole new set or
// the whole old set is in place. The new files are first written beside the old ones; only when
// all are there is the old set moved aside and the new set moved in. The old set is kept until
// commit(), so undo() can put it back.
class DataFolderSwap {
 public:
  explicit DataFolderSwap(QString folder);

  // On an error the folder holds the old set, as before.
  std::expected<void, QString> apply(const DataSet& next);
  // Puts the old set back after a successful apply().
  std::expected<void, QString> undo();
  // Deletes the old set kept aside.
  void commit();

 private:
  QString path(const QString& fileName) const;
  QString stagedPath(const QString& fileName) const;
  QString asidePath(const QString& fileName) const;
  void removeStaged() const;
  // Moves the files set aside back in place, after removing what stands there now.
  std::expected<void, QString> restoreAside();

  QString folder_;
  QList<QString> aside_;   // files of the old set moved aside
  QList<QString> placed_;  // files of the new set moved in
};

}  // namespace norvale::backup
