/*
 * Turns the JSON values of two boxes into texts, numbers and flags, and writes the user and shift
 * state back. Settings are read through configText, and those with a default through configOr,
 * which adds the fallback. Currency and multiplier are also held in two variables of this file, so
 * code that changes their keys must go through setLicenseData or call forgetCachedMoney
 * afterwards. DB::open has to run before these accessors are used.
 */
#include "core/storage/main_db.h"

#include <QJsonValue>
#include <optional>

#include "core/storage/box.h"
#include "core/util/json_text.h"

namespace norvale {
namespace {

// An empty optional means not read yet. It differs from a cached default, which is a real value
// and stops further reads of the box.
std::optional<QString> g_cachedCurrency;
std::optional<int> g_cachedMultiplier;

// The snapshot stores texts; a number or boolean stored by an older client reads the same.
// None for an absent key (or null).
std::optional<QString> configText(const QString& key) {
  const QJsonValue v = DB::configs().get(key);
  // An object or array has no plain text form here, so it reads like an absent key and the default
  // applies.
  if (v.isObject() || v.isArray()) return std::nullopt;
  return jsonText(v);
}

QString configOr(const QString& key, const QString& fallback) { return configText(key).value_or(fallback); }

std::optional<QString> mainText(const QString& key) {
  const QJsonValue v = DB::main().get(key);
  if (v.isObject() || v.isArray()) return std::nullopt;
  return jsonText(v);
}

}  // namespace

std::optional<qint64> MainDB::licenseNumber() {
  const auto text = configText(QStringLiteral("license_id"));
  if (!text) return std::nullopt;
  bool ok = false;
  // Spaces around the number are allowed: " 42 " gives 42, while "42a" and an empty text give
  // none.
  const qint64 id = text->trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

QString MainDB::currency() {
  // The fallback is cached as well: if this runs before the first snapshot is stored, "AED" stays
  // until the cache is forgotten.
  if (!g_cachedCurrency) g_cachedCurrency = configOr(QStringLiteral("branch_currency"), QStringLiteral("AED"));
  return *g_cachedCurrency;
}

int MainDB::priceMultiplier() {
  if (!g_cachedMultiplier) {
    bool ok = false;
    // An absent key becomes an empty text, which toInt rejects, so absent and malformed values
    // share one path to 100: "1000" gives 1000, "10.5" gives 100.
    const int m = configText(QStringLiteral("currency_multiplier")).value_or(QString()).trimmed().toInt(&ok);
    g_cachedMultiplier = ok ? m : 100;
  }
  return *g_cachedMultiplier;
}

QString MainDB::shopType() { return configOr(QStringLiteral("shop_type"), QStringLiteral("grocery")); }
QString MainDB::layout() { return configOr(QStringLiteral("layout_type"), QStringLiteral("default")); }
QString MainDB::storeOpeningTime() { return configOr(QStringLiteral("branch_opening_time"), QStringLiteral("09:00")); }
QString MainDB::storeClosingTime() { return configOr(QStringLiteral("branch_closing_time"), QStringLiteral("21:00")); }
std::optional<QString> MainDB::storeName() { return configText(QStringLiteral("branch_name")); }
std::optional<QString> MainDB::storeAddress() { return configText(QStringLiteral("branch_address1")); }
std::optional<QString> MainDB::address2() { return configText(QStringLiteral("branch_address2")); }
std::optional<QString> MainDB::storePhone() { return configText(QStringLiteral("branch_phone1")); }
std::optional<QString> MainDB::storeEmail() { return configText(QStringLiteral("branch_email")); }
std::optional<QString> MainDB::storeLogo() { return configText(QStringLiteral("branch_logo")); }
// An absent key compares unequal and gives false. The comparison respects case, so "True" is false
// as well.
bool MainDB::printBarcode() { return configText(QStringLiteral("show_barcode")) == QStringLiteral("true"); }
bool MainDB::showSecondaryLangInReceipt() {
  return configText(QStringLiteral("show_sec_lang_in_receipt")) == QStringLiteral("true");
}
QString MainDB::systemSecondaryLanguage() {
  return configOr(QStringLiteral("secondary_language"), QStringLiteral("ar"));
}

void MainDB::setLicenseData(const QMap<QString, QString>& configs) {
  // Without this the getters would go on returning the old currency and multiplier after the new
  // pairs are stored.
  forgetCachedMoney();
  QJsonObject pairs;
  for (auto it = configs.begin(); it != configs.end(); ++it) pairs.insert(it.key(), it.value());
  DB::configs().putAll(pairs);
}

void MainDB::forgetCachedMoney() {
  g_cachedCurrency.reset();
  g_cachedMultiplier.reset();
}

std::optional<QString> MainDB::currentUserId() { return mainText(QStringLiteral("currentUserId")); }

void MainDB::setCurrentUserId(const std::optional<QString>& id) {
  // Null is stored under the key instead of deleting it; currentUserId() reads both as none.
  DB::main().put(QStringLiteral("currentUserId"), id ? QJsonValue(*id) : QJsonValue(QJsonValue::Null));
}

std::optional<QString> MainDB::currentShiftId() { return mainText(QStringLiteral("currentShiftId")); }

void MainDB::setCurrentShiftId(const std::optional<QString>& id) {
  // As with the user id, none is kept as null, which currentShiftId() reads as none.
  DB::main().put(QStringLiteral("currentShiftId"), id ? QJsonValue(*id) : QJsonValue(QJsonValue::Null));
}

std::optional<QJsonObject> MainDB::currentShiftData() {
  const QJsonValue v = DB::main().get(QStringLiteral("currentShiftData"));
  // A value that isn't an object reads as none, the same as a deleted key.
  return v.isObject() ? std::optional<QJsonObject>(v.toObject()) : std::nullopt;
}

void MainDB::setCurrentShiftData(const std::optional<QJsonObject>& shift) {
  if (shift) {
    DB::main().put(QStringLiteral("currentShiftData"), *shift);
  } else {
    DB::main().remove(QStringLiteral("currentShiftData"));
  }
}

}  // namespace norvale
