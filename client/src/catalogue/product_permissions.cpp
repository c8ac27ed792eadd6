/*
 * Answers yes or no from the signed-in member's permission entries, and reads success and error
 * text out of a JSON answer. Two opposite defaults stand side by side: the catalogue checks pass a
 * key list to _isAllowed, which says no only when every matching entry denies, while the two
 * backup checks use explicitlyAllowed, which says no unless an entry grants the key. Results are
 * not kept between calls, so a changed session counts from the next call on.
 */
#include "catalogue/product_permissions.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "core/money/money.h"
#include "core/session/auth_repository.h"

namespace norvale {

namespace {

// Keys are compared as whole strings: "products.*" counts because it is listed here, not because a
// pattern is expanded. A new wildcard key has to be added to each list it should serve.
const QStringList& createKeys() {
  static const QStringList keys{"products.create", "products.write", "products.manage", "catalog.create",
                                "catalog.write",   "catalog.manage", "products.*",      "catalog.*"};
  return keys;
}

const QStringList& importKeys() {
  static const QStringList keys{"products.import", "products.create", "products.write",
                                "products.manage", "catalog.create",  "catalog.write",
                                "catalog.manage",  "products.*",      "catalog.*"};
  return keys;
}

// Explicit grant: an entry with exactly this key whose effect is not "deny" (the first entry
// with the key decides).
bool explicitlyAllowed(const QString& key) {
  const auto staff = AuthRepository::instance().currentStaff();
  if (!staff) return false;
  for (const UserPermission& entry : staff->permissions) {
    // Returns at the first entry with the key, so a later duplicate is not looked at; _isAllowed
    // instead reads on past a "deny".
    if (entry.permissionKey == key) return entry.isAllowed();
  }
  return false;
}

}  // namespace

bool ProductPermissions::_isAllowed(const QStringList& keys) {
  const auto staff = AuthRepository::instance().currentStaff();
  if (!staff || staff->permissions.isEmpty()) return true;
  // Tells "no entry names a key" (yes) from "only denials do" (no). With "products.write" denied
  // and "products.manage" allowed, the loop passes the first and returns true at the second.
  bool matched = false;
  for (const UserPermission& entry : staff->permissions) {
    if (!keys.contains(entry.permissionKey)) continue;
    matched = true;
    if (entry.effect != QStringLiteral("deny")) return true;
  }
  return !matched;
}

bool ProductPermissions::canCreateProduct() { return _isAllowed(createKeys()); }

// A lone "deny" on "products.import" stops importing but not creating; a lone "deny" on
// "products.create" stops both.
bool ProductPermissions::canImportProducts() { return canCreateProduct() && _isAllowed(importKeys()); }

bool ProductPermissions::canCreateVariant() {
  return _isAllowed({"products.variants.create", "variants.create", "products.update", "products.write",
                     "products.manage", "variants.*", "products.*"});
}

bool ProductPermissions::canUpdateVariant() {
  return _isAllowed({"products.variants.update", "variants.update", "products.update", "products.write",
                     "products.manage", "variants.*", "products.*"});
}

bool ProductPermissions::canDeleteVariant() {
  return _isAllowed({"products.variants.delete", "variants.delete", "products.delete", "products.manage", "variants.*",
                     "products.*"});
}

bool ProductPermissions::isSuccessResponse(const std::optional<QJsonValue>& response) {
  return response && response->isObject() && response->toObject().value(QStringLiteral("success")) == QJsonValue(true);
}

QString ProductPermissions::extractErrorMessage(const std::optional<QJsonValue>& response, const QString& fallback) {
  if (!response || !response->isObject()) return fallback;
  const QJsonObject map = response->toObject();
  // Turns a message of another JSON type into text, so a number, boolean, object or array is shown
  // as compact text instead of being lost.
  const auto textOf = [](const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) return shortestNumberText(value.toDouble());
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    const QJsonDocument doc = value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
  };
  const QJsonValue error = map.value(QStringLiteral("error"));
  // An "error" that is not an object, or whose message is missing or null, falls through to the
  // top-level message.
  if (error.isObject()) {
    const QJsonValue message = error.toObject().value(QStringLiteral("message"));
    if (!message.isUndefined() && !message.isNull()) return textOf(message);
  }
  const QJsonValue message = map.value(QStringLiteral("message"));
  if (!message.isUndefined() && !message.isNull()) return textOf(message);
  return fallback;
}

bool canManageDeviceBackups() { return explicitlyAllowed(QStringLiteral("settings.device.manage")); }

bool canReadDeviceBackups() { return explicitlyAllowed(QStringLiteral("settings.device.read")); }

}  // namespace norvale
