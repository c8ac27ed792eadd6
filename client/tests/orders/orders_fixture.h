#pragma once
// The real server with a small menu, the owner signed in on the client with an open shift held
// as the current shift, and orders seeded straight through the server's API.

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "core/box_fixture.h"
#include "core/session/auth_repository.h"
#include "core/storage/main_db.h"
#include "core/storage/pos_configs.h"
#include "support/client_helpers.h"
#include "support/test_server.h"

namespace norvale::test {

class OrdersFixture {
 public:
  BoxFixture boxes;
  TestServer server;
  QString shiftId;
  QJsonObject shift;
  // Two products: a flat white at 15.00 and a croissant at 8.00 (5 % tax on top).
  QString flatWhite, flatWhiteVariant, croissant, croissantVariant;

  bool setUp() {
    if (!server.start()) {
      qWarning() << server.error();
      return false;
    }
    const QJsonObject category = server.createCategory(QStringLiteral("Bakery"));
    const QJsonObject a = server.createProduct(QStringLiteral("Flat white"), category["id"].toString(), 1500);
    const QJsonObject b = server.createProduct(QStringLiteral("Croissant"), category["id"].toString(), 800);
    flatWhite = a["id"].toString();
    flatWhiteVariant = a["productVariants"].toArray().first()["id"].toString();
    croissant = b["id"].toString();
    croissantVariant = b["productVariants"].toArray().first()["id"].toString();
    // The store's settings as the client keeps them (tax method, currency, shop type).
    server.useForClient();
    const PosConfigSnapshot snapshot = run(PosConfigs::getConfigs());
    if (snapshot.hasPairs()) MainDB::setLicenseData(snapshot.configs);
    shift = server.openShift(DemoStaff::ownerId, QStringLiteral("1111"), 10000);
    shiftId = shift["id"].toString();
    return signIn(DemoStaff::ownerId, QStringLiteral("1111")) && !shiftId.isEmpty();
  }

  // The member signed in on the client, and the owner's shift as the device's current shift.
  bool signIn(const QString& staffId, const QString& pin) {
    server.useForClient();
    const auto session = run(AuthRepository::instance().login(pin, staffId));
    if (!session) {
      qWarning() << session.error().message;
      return false;
    }
    MainDB::setCurrentUserId(staffId);
    holdShift();
    return true;
  }

  void holdShift() {
    MainDB::setCurrentShiftId(shiftId);
    MainDB::setCurrentShiftData(shift);
  }
  void dropShift() {
    MainDB::setCurrentShiftId(std::nullopt);
    MainDB::setCurrentShiftData(std::nullopt);
  }

  QJsonObject line(const QString& product, const QString& variant, int quantity, qint64 price) const {
    return {{"productId", product}, {"variantId", variant}, {"quantity", quantity}, {"price", price}};
  }
  QJsonObject flatWhites(int quantity) const { return line(flatWhite, flatWhiteVariant, quantity, 1500); }
  QJsonObject croissants(int quantity) const { return line(croissant, croissantVariant, quantity, 800); }
  QJsonObject payment(qint64 amount, const QString& method = QStringLiteral("cash")) const {
    return {{"amount", amount}, {"paymentMethod", method}, {"shiftId", shiftId}, {"takenByUserId", DemoStaff::ownerId}};
  }

  // An order stored by the server (its `data`), or an empty object after a refusal.
  QJsonObject createOrder(const QJsonArray& items, const QJsonArray& payments = {},
                          const QString& orderType = QStringLiteral("in_shop"), const QJsonObject& extra = {}) {
    QJsonObject body{{"orderType", orderType},
                     {"orderChannel", "pos"},
                     {"orderContext", extra.contains("tableId") ? "table" : "counter"},
                     {"openedByUserId", DemoStaff::ownerId},
                     {"shiftId", shiftId},
                     {"items", items},
                     {"payments", payments}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body.insert(it.key(), it.value());
    const ServerReply reply = server.post(QStringLiteral("/v1/orders"), body, server.ownerToken());
    if (reply.status != 201) qWarning() << "order refused:" << reply.body;
    return reply.data().toObject();
  }

  QJsonObject readOrder(const QString& id) {
    return server.get(QStringLiteral("/v1/orders/") + id, server.ownerToken()).data().toObject();
  }
  QJsonObject readShift() {
    return server.get(QStringLiteral("/v1/shifts/") + shiftId, server.ownerToken()).data().toObject();
  }
};

}  // namespace norvale::test
