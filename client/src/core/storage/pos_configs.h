#pragma once
// The configuration client: reads the server's configuration snapshot over the server link.

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <expected>
#include <optional>

namespace norvale {

struct PosSyncStatus {
  QDateTime lastSyncAt;  // local time; invalid when unknown
  bool syncInProgress = false;
  std::optional<QString> lastSyncError;
  // Whether the server synchronises with a back office at all (none when it did not say).
  std::optional<bool> active;
};

struct PosConfigSnapshot {
  QMap<QString, QString> configs;  // every key of the server's table with its value as text
  PosSyncStatus syncStatus;

  bool hasPairs() const { return !configs.isEmpty(); }
  // Reads an answer of the configuration routes; the empty snapshot for anything else.
  static PosConfigSnapshot fromAnswer(const QJsonValue& answer);
};

class PosConfigs {
 public:
  // GET "configs"; the empty snapshot (and a log line) when no pairs come back.
  static QCoro::Task<PosConfigSnapshot> getConfigs();
  // POST "configs/refresh", then, as that answer holds no pairs, the snapshot of getConfigs();
  // the error "Failed to refresh configurations" only when neither gives pairs.
  static QCoro::Task<std::expected<PosConfigSnapshot, QString>> refreshConfigs();
};

}  // namespace norvale
