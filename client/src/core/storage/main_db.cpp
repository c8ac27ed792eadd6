#include "core/storage/main_db.h"

#include <QJsonValue>
#include <optional>

#include "core/storage/box.h"

namespace norvale {
namespace {

std::optional<QString> cachedCurrency;
std::optional<int> cachedMultiplier;

// The snapshot stores texts; a number stored by an older client reads the same.
QString configText(const QString& key) {
  const QJsonValue v = DB::configs().get(key);
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

}  // namespace

QString MainDB::currency() {
  if (!cachedCurrency) {
    cachedCurrency = DB::configs().contains("branch_currency") ? configText("branch_currency") : QStringLiteral("AED");
  }
  return *cachedCurrency;
}

int MainDB::priceMultiplier() {
  if (!cachedMultiplier) {
    bool ok = false;
    const int m = configText("currency_multiplier").trimmed().toInt(&ok);
    cachedMultiplier = ok ? m : 100;
  }
  return *cachedMultiplier;
}

void MainDB::forgetCachedMoney() {
  cachedCurrency.reset();
  cachedMultiplier.reset();
}

}  // namespace norvale
