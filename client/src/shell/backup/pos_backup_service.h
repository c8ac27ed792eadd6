#pragma once
// Local and cloud backups of the POS data.
//
// A local backup is one JSON file, on a path the user chooses, holding the server's database
// files and key seed; the client writes and restores it itself, with the server it started
// stopped for the whole operation and started again on every path. Both need the signed-in
// staff member to hold settings.device.manage (asked of the server at that moment) and are
// refused while the client uses a server it did not start (that server's files cannot be read or
// replaced safely). A restore checks every part of the file before it stops the server, swaps
// the whole set of files in one step, and puts the old set back when the server does not come up
// with the restored one.
//
// A cloud backup is made, listed and looked up by the server; the client calls its routes and
// hands the screen a normalised answer. Nothing here raises.

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/net/pos_server_service.h"

namespace norvale {

class PosServerManager;

// The answer of a cloud operation: whether the server reported success, its payload (none when
// the answer was no JSON object) and a message (always present: the server's, else "Request
// failed").
struct CloudBackupAnswer {
  bool success = false;
  std::optional<QJsonValue> data;
  QString message;

  // {success, data (when present), message}.
  QJsonObject toMap() const;
};

class PosBackupService {
 public:
  // The permission both local operations need.
  static inline const QString kPermission = QStringLiteral("settings.device.manage");

  // None on success, else the message for staff: "Cancelled by user", a refusal (permission,
  // a server the client did not start, another backup running), "Local POS database not found"
  // or "Failed to create backup: " and the reason.
  static QCoro::Task<std::optional<QString>> exportBackup();
  // None on success, else: "Cancelled by user", a refusal, "Invalid backup file", "Unsupported
  // backup version" or "Failed to restore backup: " and the reason. The staff session is not
  // touched: the caller signs out and starts over, as the restored data has its own staff.
  static QCoro::Task<std::optional<QString>> restoreBackup();

  // GET backups: `data.items`, the account's cloud backups.
  static QCoro::Task<CloudBackupAnswer> listCloudBackups();
  // GET backups/latest: `data` the newest backup, or {item: null} when there is none.
  static QCoro::Task<CloudBackupAnswer> latestCloudBackup();
  // POST backups/run with {}: `data` {backupId, sessionId, objectKey, archiveSize,
  // archiveChecksum, status}. A backup may take minutes (its upload up to four of them) while a
  // request is given up after seconds: when no answer comes in time, or the server is busy with
  // another backup, the run is followed on GET backups/status until it ends, and its outcome is
  // the answer. `onStep` hears the step of the run followed ("preparing", "uploading",
  // "completing").
  static QCoro::Task<CloudBackupAnswer> runCloudBackup(std::function<void(const QString& step)> onStep = {});
  // Seam for tests: the pause between two looks at a backup in progress (2 s by default).
  static void setFollowInterval(std::chrono::milliseconds interval);

  // Seam, set at start-up and by tests: the server manager (the process's by default). The file
  // dialogs are the shell's chooser (setFileChooser).
  static void setServerManager(PosServerManager* manager);

  // The server's data folder: "data" in the folder the manager runs the server from.
  static QString _dataDirectory();
  static CloudBackupAnswer _normalizeEnvelope(const PosAnswer& answer);
  static QString _extractMessage(const QJsonObject& answer);

 private:
  // A refusal message, or none when the operation may go ahead. `restoring` picks the wording.
  static QCoro::Task<std::optional<QString>> checkAccess(bool restoring);
  // Starts the server again and waits for it; an error when it did not become healthy.
  static QCoro::Task<std::optional<QString>> _restartServer();
  // Follows the backup in progress (or the one that ended since `askedAt`) to its end; none
  // when the server cannot tell.
  static QCoro::Task<std::optional<CloudBackupAnswer>> followBackup(QDateTime askedAt,
                                                                    std::function<void(const QString&)> onStep);
};

}  // namespace norvale
