#pragma once
// What the catalogue screens offer the signed-in staff member (create and import products,
// create, change and delete variants), and the two readers of a write's answer the catalogue
// forms use.
//
// The offer checks are a courtesy: the server checks its own key on every route, and a refusal
// from it is shown by the form that sent the request. Unlike AppUser::hasPermission, a key the
// member's list does not mention does not block here.

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvale {

class ProductPermissions {
 public:
  static bool canCreateProduct();
  // canCreateProduct first, then a list of its own.
  static bool canImportProducts();
  static bool canCreateVariant();
  static bool canUpdateVariant();
  static bool canDeleteVariant();

  // Whether the answer is an object whose "success" is the boolean true.
  static bool isSuccessResponse(const std::optional<QJsonValue>& response);
  // The message of error.message (even when empty), else the top-level "message", else `fallback`.
  static QString extractErrorMessage(const std::optional<QJsonValue>& response, const QString& fallback);

  // The rule of the five checks over `keys`: yes without a session, a staff record or any
  // permission entry; yes when no entry names one of the keys; else yes when any entry that
  // names one of them does not say exactly "deny".
  static bool _isAllowed(const QStringList& keys);
};

// The key the local backups and the device's cloud backup run need: allowed only when the
// signed-in member's list names it with an effect other than "deny" (absent key, empty list or
// nobody signed in: refused). Read from the session at every call.
bool canManageDeviceBackups();
// The key the list of cloud backups needs, with the same rule.
bool canReadDeviceBackups();

}  // namespace norvale
