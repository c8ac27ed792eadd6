/*
 * Reads a staff member from JSON, writes one back under the same keys, and answers whether a
 * permission key is granted. The permission list keeps the order in which it was read, because the
 * lookup stops at the first entry with the key.
 */
#include "core/session/app_user.h"

#include <QJsonArray>

#include "core/util/json_text.h"

namespace norvale {

bool AppUser::hasPermission(const QString& key) const {
  if (permissions.isEmpty()) return true;
  for (const auto& p : permissions) {
    // The first match ends the search, so with a "deny" followed by an "allow" for one key the
    // answer is no.
    if (p.permissionKey == key) return p.isAllowed();
  }
  return false;
}

AppUser AppUser::fromMap(const QJsonObject& map) {
  AppUser user;
  user.id = firstText(map, {QStringLiteral("id")}).value_or(QString());
  user.name = firstText(map, {QStringLiteral("name")}).value_or(QString());
  // Role and status fall back to the same texts as the defaults in the struct; change both places
  // together.
  user.role = firstText(map, {QStringLiteral("role")}).value_or(QStringLiteral("cashier"));
  user.status = firstText(map, {QStringLiteral("status")}).value_or(QStringLiteral("active"));
  const QJsonValue list = map.value(QStringLiteral("permissions"));
  if (list.isArray()) {
    for (const QJsonValue& entry : list.toArray()) {
      if (!entry.isObject()) continue;
      const QJsonObject e = entry.toObject();
      UserPermission p;
      p.permissionKey = jsonText(e.value(QStringLiteral("permissionKey"))).value_or(QString());
      // An entry without an effect counts as "allow", and isAllowed refuses only the exact text
      // "deny".
      p.effect = jsonText(e.value(QStringLiteral("effect"))).value_or(QStringLiteral("allow"));
      if (!p.permissionKey.isEmpty()) user.permissions.append(p);
    }
  }
  return user;
}

// Effects are written as held, so an unfamiliar one survives a round trip through fromMap.
QJsonObject AppUser::toMap() const {
  QJsonArray list;
  for (const auto& p : permissions) {
    list.append(QJsonObject{{QStringLiteral("permissionKey"), p.permissionKey}, {QStringLiteral("effect"), p.effect}});
  }
  return QJsonObject{{QStringLiteral("id"), id},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("role"), role},
                     {QStringLiteral("status"), status},
                     {QStringLiteral("permissions"), list}};
}

}  // namespace norvale
