/*
 * Writes the POS server's data folder to one file and puts a file back, and asks the server to
 * make, list and look up backups in the cloud. A local operation goes through the file dialog, the
 * busy mark, the access check, the shutdown, the file work and the restart, in that order, and
 * answers with no text on success or with a message. Cloud answers are brought to one shape, and a
 * run whose end the first request did not bring is followed by polling its status. One manager and
 * one busy flag serve the whole process.
 */
#include "shell/backup/pos_backup_service.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtDebug>

#include "core/session/auth_repository.h"
#include "shell/backup/backup_file.h"
#include "shell/controls/file_chooser.h"
#include "shell/pos_server_manager.h"

namespace norvale {
namespace {

const QString kCancelled = QStringLiteral("Cancelled by user");

struct Seams {
  PosServerManager* manager = nullptr;
  bool busy = false;  // a local backup or restore is running
};

Seams& seams() {
  static Seams s;
  return s;
}

PosServerManager& manager() { return seams().manager ? *seams().manager : PosServerManager::instance(); }

// Marks a local operation as running for as long as it lives.
class BusyMark {
 public:
  // The flag is no counter: the end of one mark clears it whatever other marks live, so callers
  // test seams().busy first and make a mark only when it is false. As a local of a coroutine the
  // mark ends on every co_return.
  BusyMark() { seams().busy = true; }
  ~BusyMark() { seams().busy = false; }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;
};

const QString kBusy = QStringLiteral("A backup or restore is already running.");

}  // namespace

QJsonObject CloudBackupAnswer::toMap() const {
  QJsonObject map{{QStringLiteral("success"), success}};
  if (data) map.insert(QStringLiteral("data"), *data);
  map.insert(QStringLiteral("message"), message);
  return map;
}

void PosBackupService::setServerManager(PosServerManager* serverManager) { seams().manager = serverManager; }

QString PosBackupService::_dataDirectory() {
  // Taken from the program's place, not from the working directory: a program at /opt/pos/server
  // gives /opt/pos/data.
  const QString folder = QDir(QFileInfo(manager().programPath()).absolutePath()).filePath(QStringLiteral("data"));
  QDir().mkpath(folder);
  return folder;
}

QCoro::Task<std::optional<QString>> PosBackupService::checkAccess(bool restoring) {
  const QString what = restoring ? QStringLiteral("restore a backup") : QStringLiteral("make a backup");
  // The tests go from local to remote: whose server it is, whether anyone is signed in, and only
  // then a request. Callers run them before the shutdown, since the last one needs a server that
  // answers.
  if (manager().isReusingExternalServer()) {
    co_return QStringLiteral(
        "Cannot %1 while another POS server program is running: this app did not start it, so its data "
        "files are in use. Close that program and try again.")
        .arg(what);
  }
  AuthRepository& auth = AuthRepository::instance();
  if (!auth.currentSession()) co_return QStringLiteral("Sign in to %1.").arg(what);
  // Asked of the server now: a permission taken away since the sign-in counts.
  const auto session = co_await auth.fetchCurrentSession();
  // A failed request refuses too, as the permission is then unknown. Both texts go in through one
  // arg call, so a percent sign with a digit in the error message is not taken for a placeholder.
  if (!session)
    co_return QStringLiteral("Could not check your permission to %1: %2").arg(what, session.error().message);
  const AppUser& staff = session->staff;
  // An empty list would allow every key; here the key must be granted by name.
  if (staff.permissions.isEmpty() || !staff.hasPermission(kPermission)) {
    co_return QStringLiteral("You are not allowed to %1 (%2 is needed).").arg(what, kPermission);
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> PosBackupService::_restartServer() {
  PosServerManager& m = manager();
  co_await m.initializeAndStart();
  const auto ready = co_await m.waitUntilReady();
  co_await POSServerService::checkHealth();
  if (!ready) {
    qWarning().noquote() << "POS server not ready after backup operation:" << ready.error();
    co_return ready.error();
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> PosBackupService::exportBackup() {
  const QString suggested = backup::suggestedBackupFileName(QDateTime::currentMSecsSinceEpoch());
  const auto chosen = fileChooser().saveFile(QStringLiteral("Save POS backup"), suggested, QStringLiteral("json"));
  if (!chosen) co_return kCancelled;
  // Tested after the dialog, so that it holds for the moment the work begins. No co_await stands
  // between this test and the mark, so two tasks on one thread cannot both get past it.
  if (seams().busy) co_return kBusy;
  BusyMark busy;
  if (auto refusal = co_await checkAccess(false)) co_return refusal;

  PosServerManager& m = manager();
  co_await m.shutdown();
  // From here on a failure is kept and not returned at once, since the shutdown has been asked for
  // and every path has to reach the restart below.
  std::optional<QString> failure;
  if (m.isRunning()) {
    failure = QStringLiteral("Failed to create backup: The POS server did not stop.");
  } else {
    const auto files = backup::readDataFolder(_dataDirectory());
    if (!files) {
      failure = files.error().databaseMissing ? files.error().message
                                              : QStringLiteral("Failed to create backup: ") + files.error().message;
    } else {
      const QByteArray text = backup::encodeBackupFile(*files, QDateTime::currentDateTimeUtc());
      const auto written = backup::writeOwnerOnlyFile(backup::withJsonExtension(*chosen), text);
      if (!written) failure = QStringLiteral("Failed to create backup: ") + written.error();
    }
  }
  // Only the outcome of the file decides the answer: a server that fails to come up again is
  // logged by _restartServer and leaves a written backup a success.
  co_await _restartServer();
  co_return failure;
}

QCoro::Task<std::optional<QString>> PosBackupService::restoreBackup() {
  const auto chosen = fileChooser().openFile(QStringLiteral("Select POS backup"), QStringLiteral("json"));
  if (!chosen) co_return kCancelled;
  if (seams().busy) co_return kBusy;
  BusyMark busy;
  if (auto refusal = co_await checkAccess(true)) co_return refusal;

  // Every part is read and checked while the server still runs: a bad file changes nothing.
  QFile file(*chosen);
  if (!file.open(QIODevice::ReadOnly)) {
    co_return QStringLiteral("Failed to restore backup: Cannot read %1: %2")
        .arg(QDir::toNativeSeparators(*chosen), file.errorString());
  }
  const auto next = backup::decodeBackupFile(file.readAll());
  file.close();
  if (!next) co_return next.error();

  PosServerManager& m = manager();
  co_await m.shutdown();
  if (m.isRunning()) {
    co_await _restartServer();
    co_return QStringLiteral("Failed to restore backup: The POS server did not stop; nothing was changed.");
  }
  backup::DataFolderSwap swap(_dataDirectory());
  if (const auto applied = swap.apply(*next); !applied) {
    co_await _restartServer();
    co_return QStringLiteral("Failed to restore backup: %1. Nothing was changed.").arg(applied.error());
  }
  const auto startFailure = co_await _restartServer();
  if (!startFailure) {
    // Only a server that is ready on the restored files settles the swap; until then undo() must
    // still be possible.
    swap.commit();
    co_return std::nullopt;
  }
  // The server does not come up with the restored files: the earlier ones go back.
  qWarning().noquote() << "POS server did not start with the restored data; putting the earlier data back.";
  // The failed start may have left a process with the restored files open, so it is stopped before
  // they are exchanged again.
  co_await m.shutdown();
  const auto undone = swap.undo();
  // Started whether or not the undo worked, to leave a server running if one can. The text below
  // depends on the undo and the first start failure, not on this start.
  co_await _restartServer();
  if (!undone) {
    co_return QStringLiteral(
        "Failed to restore backup: The POS server did not start with the restored data (%1), "
        "and the earlier data could not be put back: %2")
        .arg(*startFailure, undone.error());
  }
  co_return QStringLiteral(
      "Failed to restore backup: The POS server did not start with the restored data (%1). The earlier "
      "data was put back.")
      .arg(*startFailure);
}

CloudBackupAnswer PosBackupService::_normalizeEnvelope(const PosAnswer& answer) {
  if (!answer || !answer->isObject()) {
    return CloudBackupAnswer{false, std::nullopt, QStringLiteral("Unexpected POS server response")};
  }
  const QJsonObject map = answer->toObject();
  const QJsonValue data = map.value(QStringLiteral("data"));
  // Success needs the JSON value true itself: 1 or the text "true" counts as a refusal. An object
  // without data gets null, so the optional is empty only for an answer that was no object;
  // followBackup tells silence from refusal by that.
  return CloudBackupAnswer{map.value(QStringLiteral("success")) == QJsonValue(true),
                           data.isUndefined() ? QJsonValue(QJsonValue::Null) : data, _extractMessage(map)};
}

QString PosBackupService::_extractMessage(const QJsonObject& answer) {
  // Turns a message of another JSON type into words rather than dropping it: 404 becomes "404" and
  // an object its compact JSON. Both callers rule out null and undefined first, which would
  // otherwise come out as {}.
  const auto text = [](const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) return QString::number(value.toDouble());
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
  };
  const QJsonValue error = answer.value(QStringLiteral("error"));
  if (error.isObject()) {
    const QJsonValue message = error.toObject().value(QStringLiteral("message"));
    if (!message.isNull() && !message.isUndefined()) return text(message);
  }
  const QJsonValue message = answer.value(QStringLiteral("message"));
  if (!message.isNull() && !message.isUndefined()) return text(message);
  return QStringLiteral("Request failed");
}

QCoro::Task<CloudBackupAnswer> PosBackupService::listCloudBackups() {
  const QString path = QStringLiteral("backups");
  const QSet<int> noSilentCodes;
  const PosAnswer answer = co_await POSServerService::get(path, true, noSilentCodes);
  co_return _normalizeEnvelope(answer);
}

QCoro::Task<CloudBackupAnswer> PosBackupService::latestCloudBackup() {
  const QString path = QStringLiteral("backups/latest");
  const QSet<int> noSilentCodes;
  const PosAnswer answer = co_await POSServerService::get(path, true, noSilentCodes);
  co_return _normalizeEnvelope(answer);
}

namespace {

std::chrono::milliseconds& followInterval() {
  static std::chrono::milliseconds interval{2000};
  return interval;
}

// A backup is followed for at most this long: the server's own limits (a minute a request, four
// of them for the upload) end every run well before.
constexpr std::chrono::minutes kFollowAtMost{15};
// Looks at the status that find no answer in a row before the follow gives up.
constexpr int kStatusMisses = 5;

const QString kAlreadyRunning = QStringLiteral("backup is already running");

}  // namespace

void PosBackupService::setFollowInterval(std::chrono::milliseconds interval) { followInterval() = interval; }

QCoro::Task<CloudBackupAnswer> PosBackupService::runCloudBackup(std::function<void(const QString& step)> onStep) {
  const QString path = QStringLiteral("backups/run");
  const QJsonObject empty;
  // Whole seconds, as the server stamps its runs.
  const QDateTime askedAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
  const PosAnswer answer = co_await POSServerService::post(path, empty, true);
  CloudBackupAnswer normal = _normalizeEnvelope(answer);
  // No answer in time (the run goes on in the server), or another backup is being made: its end
  // is the answer.
  if (!answer || (!normal.success && normal.message == kAlreadyRunning)) {
    const std::optional<CloudBackupAnswer> followed = co_await followBackup(askedAt, std::move(onStep));
    // When the follow finds nothing out, the first answer stands: "Unexpected POS server response"
    // after silence, or the server's word that a backup is already running.
    if (followed) co_return *followed;
  }
  co_return normal;
}

QCoro::Task<std::optional<CloudBackupAnswer>> PosBackupService::followBackup(
    QDateTime askedAt, std::function<void(const QString&)> onStep) {
  const QString path = QStringLiteral("backups/status");
  const QSet<int> noSilentCodes;
  const auto until = std::chrono::steady_clock::now() + kFollowAtMost;
  QString followed;  // the start of the run in progress seen
  int misses = 0;
  while (std::chrono::steady_clock::now() < until) {
    const PosAnswer answer = co_await POSServerService::get(path, true, noSilentCodes);
    const CloudBackupAnswer status = _normalizeEnvelope(answer);
    const QJsonObject data = status.data && status.data->isObject() ? status.data->toObject() : QJsonObject();
    // There are two ways to end up here. With data present the server did answer, and the follow
    // ends at once; with none it is a miss, and the first four in a row each lead to a pause while
    // the fifth gives up.
    if (!status.success || data.isEmpty()) {
      // A server without the route, or one that refuses it, cannot be followed.
      if (status.data || ++misses >= kStatusMisses) co_return std::nullopt;
      const std::chrono::milliseconds pause = followInterval();
      co_await QCoro::sleepFor(pause);
      continue;
    }
    misses = 0;
    if (data.value(QStringLiteral("running")).toBool()) {
      // Read anew at each look: it names the run whose end is awaited, and stays empty if no look
      // found one running. onStep hears the step on every such look, repeated or not.
      followed = data.value(QStringLiteral("startedAt")).toString();
      if (onStep) onStep(data.value(QStringLiteral("step")).toString());
      const std::chrono::milliseconds pause = followInterval();
      co_await QCoro::sleepFor(pause);
      continue;
    }
    const QJsonObject last = data.value(QStringLiteral("lastRun")).toObject();
    const QString startedAt = last.value(QStringLiteral("startedAt")).toString();
    const QDateTime endedAt = QDateTime::fromString(last.value(QStringLiteral("endedAt")).toString(), Qt::ISODate);
    // The run followed, or, when none was seen running, one that ended after the request.
    const bool ours = !last.isEmpty() && (followed.isEmpty() ? endedAt.isValid() && endedAt >= askedAt.addSecs(-1)
                                                             : startedAt == followed);
    // Example with no run seen: a request at 10:00:05.800 is stamped 10:00:05, and the one second
    // of slack lets in an end from 10:00:04 on; an end at 10:00:03 counts as an earlier run and
    // gives none. Once a run was seen, only the same start text will do.
    if (!ours) co_return std::nullopt;
    if (last.value(QStringLiteral("status")).toString() == QStringLiteral("completed")) {
      co_return CloudBackupAnswer{true, last.value(QStringLiteral("result")), QStringLiteral("Backup completed")};
    }
    const QString error = last.value(QStringLiteral("error")).toString();
    co_return CloudBackupAnswer{false, QJsonValue(QJsonValue::Null),
                                error.isEmpty() ? QStringLiteral("Request failed") : error};
  }
  co_return std::nullopt;
}

}  // namespace norvale
