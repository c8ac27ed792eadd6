#pragma once
// The orders the real server holds, read straight from it (not through the client's link), so
// that a test finds the one order a screen just stored without trusting the code under test.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "support/test_server.h"

namespace norvale::test {

// The ids of the orders `listPath` answers with.
inline QStringList storedOrderIds(const TestServer& server, const QString& token,
                                  const QString& listPath = QStringLiteral("/v1/orders")) {
  QStringList ids;
  for (const QJsonValue& v : server.get(listPath, token).data().toArray()) ids << v["id"].toString();
  return ids;
}

// The one order stored since `before` was taken, in full (empty unless exactly one).
inline QJsonObject orderStoredSince(const TestServer& server, const QString& token, const QStringList& before,
                                    const QString& listPath = QStringLiteral("/v1/orders")) {
  QStringList added;
  for (const QString& id : storedOrderIds(server, token, listPath)) {
    if (!before.contains(id)) added << id;
  }
  return added.size() == 1 ? server.get("/v1/orders/" + added.first(), token).data().toObject() : QJsonObject{};
}

}  // namespace norvale::test
