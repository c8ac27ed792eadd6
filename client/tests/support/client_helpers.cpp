/*
 * Builds the made-up sessions and JSON answer bodies that tests hand to the client in place of
 * real ones. Success and refusal share one envelope, told apart by `success`: the first carries
 * `data`, the second `error` with a message. The functions keep no state, so they can be called in
 * any order.
 */
#include "support/client_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace norvale::test {

AuthSession madeUpSession(const QString& accessToken, const QString& refreshToken) {
  AuthSession session;
  session.accessToken = accessToken;
  session.refreshToken = refreshToken;
  session.staff.id = QStringLiteral("staff-1");
  session.staff.name = QStringLiteral("Test Cashier");
  return session;
}

QByteArray tokenAnswer(const QString& accessToken, const QString& refreshToken, const QDateTime& accessExpiresAt,
                       const QDateTime& refreshExpiresAt, const QJsonObject& staff) {
  // Qt::ISODate writes whole seconds: an expiry at 12:00:00.750 goes out as 12:00:00, so a time
  // read back may be up to a second earlier.
  QJsonObject data{{QStringLiteral("accessToken"), accessToken},
                   {QStringLiteral("refreshToken"), refreshToken},
                   {QStringLiteral("accessExpiresAt"), accessExpiresAt.toString(Qt::ISODate)},
                   {QStringLiteral("refreshExpiresAt"), refreshExpiresAt.toString(Qt::ISODate)}};
  // An empty `staff` stands for the default cashier, whose id and name match those of
  // madeUpSession.
  data.insert(QStringLiteral("staff"), staff.isEmpty()
                                           ? QJsonObject{{QStringLiteral("id"), QStringLiteral("staff-1")},
                                                         {QStringLiteral("name"), QStringLiteral("Test Cashier")},
                                                         {QStringLiteral("role"), QStringLiteral("cashier")},
                                                         {QStringLiteral("status"), QStringLiteral("active")},
                                                         {QStringLiteral("permissions"), QJsonArray{}}}
                                           : staff);
  return QJsonDocument(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), data}})
      .toJson(QJsonDocument::Compact);
}

QByteArray refusal(const QString& message) {
  return QJsonDocument(QJsonObject{{QStringLiteral("success"), false},
                                   {QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), message}}}})
      .toJson(QJsonDocument::Compact);
}

}  // namespace norvale::test
