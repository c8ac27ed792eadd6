#pragma once
// The signed-in staff member and the permission test the screens use to show or hide actions.

#include <QJsonObject>
#include <QList>
#include <QString>

namespace norvale {

struct UserPermission {
  QString permissionKey;
  QString effect = QStringLiteral("allow");

  bool isAllowed() const { return effect != QStringLiteral("deny"); }
};

struct AppUser {
  QString id;
  QString name;
  QString role = QStringLiteral("cashier");
  QString status = QStringLiteral("active");
  QList<UserPermission> permissions;

  // An empty permission list allows every key; otherwise the first entry with the key decides,
  // and a key no entry names is refused.
  bool hasPermission(const QString& key) const;

  // Reads the server's staff item: "id", "name", "role", "status" and the "permissions" list
  // (entries without a key are dropped).
  static AppUser fromMap(const QJsonObject& map);
  QJsonObject toMap() const;
};

}  // namespace norvale
