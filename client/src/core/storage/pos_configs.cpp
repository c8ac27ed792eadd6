/*
 * Asks the server for its configuration and turns the JSON answer into text pairs plus a
 * synchronisation status. Both requests pass their answer to fromAnswer, and hasPairs() then
 * decides whether it counts: an answer without pairs is treated like a failed request.
 * refreshConfigs falls back on getConfigs, so one refresh can take two requests. Nothing is stored
 * here; the caller receives the snapshot.
 */
#include "core/storage/pos_configs.h"

#include <QJsonObject>
#include <QtDebug>

#include "core/net/pos_server_service.h"
#include "core/util/iso_time.h"
#include "core/util/json_text.h"

namespace norvale {

PosConfigSnapshot PosConfigSnapshot::fromAnswer(const QJsonValue& answer) {
  PosConfigSnapshot snapshot;
  if (!answer.isObject()) return snapshot;
  const QJsonObject root = answer.toObject();
  // The content may sit under `data` or at the top level; both shapes are read alike.
  const QJsonObject payload =
      root.value(QStringLiteral("data")).isObject() ? root.value(QStringLiteral("data")).toObject() : root;
  const QJsonValue configs = payload.value(QStringLiteral("configs"));
  if (configs.isObject()) {
    const QJsonObject pairs = configs.toObject();
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
      // A value that jsonText can't turn into text is kept as an empty text, so its key stays in
      // the snapshot and counts for hasPairs().
      snapshot.configs.insert(it.key(), jsonText(it.value()).value_or(QString()));
    }
  }

  // The server reports its synchronisation with the back office in `sync`: `lastSuccessAt`,
  // `refreshInFlight`, `lastError` and whether it is `active` (an account is configured).
  const QJsonObject sync = payload.value(QStringLiteral("sync")).toObject();
  // Three outcomes: " TRUE " gives true, another text such as "no" gives false, and a number, null
  // or absent value gives none.
  const auto flag = [](const QJsonValue& v) -> std::optional<bool> {
    if (v.isBool()) return v.toBool();
    if (v.isString()) return v.toString().trimmed().toLower() == QStringLiteral("true");
    return std::nullopt;
  };
  if (auto text = firstText(sync, {QStringLiteral("lastSuccessAt")})) {
    // A missing or unreadable time leaves lastSyncAt invalid, which means unknown.
    if (auto at = parseIsoDateTime(*text)) snapshot.syncStatus.lastSyncAt = at->toLocalTime();
  }
  // Without a usable flag the default false stays, whereas `active` below keeps none as an answer
  // of its own.
  if (auto inFlight = flag(sync.value(QStringLiteral("refreshInFlight")))) snapshot.syncStatus.syncInProgress = *inFlight;
  snapshot.syncStatus.lastSyncError = firstText(sync, {QStringLiteral("lastError")});
  snapshot.syncStatus.active = flag(sync.value(QStringLiteral("active")));
  return snapshot;
}

QCoro::Task<PosConfigSnapshot> PosConfigs::getConfigs() {
  const QString path = QStringLiteral("configs");
  const QSet<int> noSilentCodes;
  const PosAnswer answer = co_await POSServerService::get(path, false, noSilentCodes);
  PosConfigSnapshot snapshot = answer ? PosConfigSnapshot::fromAnswer(*answer) : PosConfigSnapshot{};
  if (snapshot.hasPairs()) co_return snapshot;
  qDebug().noquote() << QStringLiteral("Configs get failed: ") + logText(answer);
  // A fresh snapshot is returned, so a sync status that came without pairs is dropped too.
  co_return PosConfigSnapshot{};
}

QCoro::Task<std::expected<PosConfigSnapshot, QString>> PosConfigs::refreshConfigs() {
  const QString path = QStringLiteral("configs/refresh");
  const QJsonObject emptyBody;
  const PosAnswer answer = co_await POSServerService::post(path, emptyBody, false);
  if (answer) {
    PosConfigSnapshot refreshed = PosConfigSnapshot::fromAnswer(*answer);
    if (refreshed.hasPairs()) co_return refreshed;
  }
  // Reached both when the POST failed and when its answer held no pairs; a failed refresh can
  // therefore still succeed with the configuration the server already has.
  PosConfigSnapshot current = co_await getConfigs();
  if (current.hasPairs()) co_return current;
  co_return std::unexpected(QStringLiteral("Failed to refresh configurations"));
}

}  // namespace norvale
