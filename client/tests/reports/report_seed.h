#pragma once
// A seeded week of sales for the report tests, in a fixed past week (Monday 3 March 2025 to
// Sunday 9 March 2025) and a few days around it.
//
// Everything is made through the API (orders with their payments, refunds, a void, expenses,
// the shifts), each event inside a recorded window of real time. Then the server is stopped and
// every row written inside an event's window (orders, lines, payments, refunds, drawer
// movements, shifts, expenses) is moved to that event's place in the week with SQL on the
// store, and the server is started again. Moving rows by the time they were written needs no
// knowledge of how the rows link up, and the server computes every figure itself.
//
// The process runs in UTC (TZ=UTC, set before the server starts), so the stored local times and
// the client's local times agree and the test does not depend on the machine's zone.

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QTimeZone>
#include <ctime>
#include <functional>

#include "core/session/auth_repository.h"
#include "support/client_helpers.h"
#include "support/test_server.h"

namespace norvale::test {

// Signs the client in as the member (named copies go to the sign-in, never temporaries).
inline bool signInClient(const QString& pin, const QString& staffId) {
  const QString p = pin;
  const QString id = staffId;
  return bool(run(AuthRepository::instance().login(p, id)));
}

// Runs the process in UTC; call before anything reads the local time zone.
inline void useUtcForTests() {
  qputenv("TZ", "UTC");
  ::tzset();
}

struct SeededOrder {
  QString id;
  QString staffId;
  QDateTime at;  // local (UTC) time the order is placed at in the week
  qint64 grandTotal = 0;
  qint64 refunded = 0;
  bool voided = false;
  bool paid = true;
};

class ReportWeek {
 public:
  static QDate monday() { return QDate(2025, 3, 3); }
  static QDateTime at(const QDate& day, int hour, int minute) { return QDateTime(day, QTime(hour, minute)); }

  QString error;
  QList<SeededOrder> orders;
  QString ownerShiftId;
  QString cashierShiftId;
  QString productLatte, productSandwich, productCake;

  // Seeds the store and restarts the server with the moved times.
  bool seed(TestServer& server) {
    ownerToken_ = server.ownerToken();
    cashierToken_ = server.signIn(DemoStaff::cashierId, QStringLiteral("3333")).value("accessToken").toString();
    if (ownerToken_.isEmpty() || cashierToken_.isEmpty()) return fail("sign-in failed");
    const QString category = server.createCategory(QStringLiteral("Cafe"))["id"].toString();
    productLatte = server.createProduct(QStringLiteral("Latte"), category, 1500)["id"].toString();
    productSandwich = server.createProduct(QStringLiteral("Sandwich"), category, 2500)["id"].toString();
    productCake = server.createProduct(QStringLiteral("Cake"), category, 4000)["id"].toString();
    if (productLatte.isEmpty() || productSandwich.isEmpty() || productCake.isEmpty()) return fail("products");

    const QDate mon = monday();
    event(at(mon, 8, 0), [&] {
      ownerShiftId = server
                         .post(QStringLiteral("/v1/shifts/open"),
                               {{"staffId", DemoStaff::ownerId}, {"openingCash", 10000}}, ownerToken_)
                         .data()["id"]
                         .toString();
    });
    event(at(mon, 8, 5), [&] {
      cashierShiftId = server
                           .post(QStringLiteral("/v1/shifts/open"),
                                 {{"staffId", DemoStaff::cashierId}, {"openingCash", 5000}}, cashierToken_)
                           .data()["id"]
                           .toString();
    });
    if (ownerShiftId.isEmpty() || cashierShiftId.isEmpty()) return fail("shifts: " + server.serverLog().right(400));

    // Monday.
    order(server, owner(), at(mon, 9, 15), {{productLatte, 2}}, "cash");
    order(server, cashier(), at(mon, 12, 30), {{productSandwich, 1}}, "card");
    const int refundedMonday = order(server, owner(), at(mon, 18, 45), {{productCake, 1}, {productLatte, 1}}, "cash");
    refundAmount(server, refundedMonday, 500, at(mon, 20, 0));
    event(at(mon, 16, 0), [&] {
      server.post(QStringLiteral("/v1/expenses"),
                  {{"shiftId", ownerShiftId},
                   {"category", "supplies"},
                   {"description", "Milk and cups"},
                   {"amount", 1200},
                   {"paymentSource", "cash"},
                   {"paidBy", DemoStaff::ownerId},
                   {"invoiceRef", "INV-7"}},
                  ownerToken_);
    });
    event(at(mon, 17, 0), [&] {
      server.post(QStringLiteral("/v1/expenses"),
                  {{"shiftId", ownerShiftId},
                   {"category", "maintenance"},
                   {"description", "Coffee machine service"},
                   {"amount", 3000},
                   {"paymentSource", "credit"},
                   {"paidBy", DemoStaff::ownerId}},
                  ownerToken_);
    });
    // Tuesday: a sale just after midnight, a sale and a voided sale.
    const QDate tue = mon.addDays(1);
    order(server, owner(), at(tue, 1, 30), {{productLatte, 1}}, "cash");
    order(server, cashier(), at(tue, 10, 0), {{productSandwich, 1}}, "cash");
    const int voided = order(server, owner(), at(tue, 13, 0), {{productCake, 1}}, "card");
    voidOrder(server, voided, at(tue, 13, 30));
    // Wednesday: one of two cakes is refunded on Thursday.
    const QDate wed = mon.addDays(2);
    order(server, owner(), at(wed, 11, 0), {{productLatte, 3}}, "cash");
    const int twoCakes = order(server, cashier(), at(wed, 15, 0), {{productCake, 2}}, "bank");
    refundAmount(server, twoCakes, 4200, at(wed.addDays(1), 10, 0));
    // Thursday: an order not paid yet.
    order(server, owner(), at(mon.addDays(3), 9, 30), {{productLatte, 1}}, QString());
    // Friday: nothing. Saturday and Sunday evening.
    order(server, owner(), at(mon.addDays(5), 20, 0), {{productSandwich, 1}, {productCake, 1}}, "cash");
    order(server, cashier(), at(mon.addDays(6), 22, 30), {{productLatte, 1}}, "cash");
    // After the week: just after midnight of the next Monday, and later in the month.
    order(server, owner(), at(mon.addDays(7), 1, 0), {{productLatte, 1}}, "cash");
    order(server, owner(), at(QDate(2025, 3, 20), 12, 0), {{productSandwich, 1}}, "card");
    order(server, owner(), at(QDate(2025, 3, 29), 12, 0), {{productLatte, 2}}, "cash");
    // The month before.
    order(server, owner(), at(QDate(2025, 2, 12), 12, 0), {{productCake, 1}}, "cash");
    if (!error.isEmpty()) return false;

    if (!server.restartServer([this](const QString& dataDir) { return moveRows(dataDir); })) {
      return fail("restart: " + server.error());
    }
    return true;
  }

  // What the seeded orders sold on a calendar day: voided orders left out, refunds taken off.
  qint64 soldOn(const QDate& day, const QString& staffId = {}) const {
    return soldBetween(QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0)), staffId);
  }
  qint64 soldBetween(const QDateTime& from, const QDateTime& to, const QString& staffId = {}) const {
    qint64 sum = 0;
    for (const SeededOrder& o : orders) {
      if (o.voided || o.at < from || o.at >= to) continue;
      if (!staffId.isEmpty() && o.staffId != staffId) continue;
      sum += o.grandTotal - o.refunded;
    }
    return sum;
  }

 private:
  struct Actor {
    QString staffId;
    QString token;
    QString shiftId;
  };
  struct Move {
    QDateTime from;
    QDateTime to;
    QDateTime target;
  };
  struct Line {
    QString productId;
    int quantity;
  };

  Actor owner() const { return {DemoStaff::ownerId, ownerToken_, ownerShiftId}; }
  Actor cashier() const { return {DemoStaff::cashierId, cashierToken_, cashierShiftId}; }

  bool fail(const QString& message) {
    if (error.isEmpty()) error = message;
    return false;
  }

  void event(const QDateTime& target, const std::function<void()>& work) {
    // Each event's window opens after the last one's closed: no row is moved by two of them.
    while (lastEnd_.isValid() && QDateTime::currentDateTimeUtc().addMSecs(-2) <= lastEnd_)
      QThread::yieldCurrentThread();
    const QDateTime from = QDateTime::currentDateTimeUtc().addMSecs(-2);
    work();
    const QDateTime to = QDateTime::currentDateTimeUtc().addMSecs(2);
    moves_.append({from, to, target});
    lastEnd_ = to;
  }

  // Places an order (paid in full with `method` unless it is empty); answers its index.
  int order(TestServer& server, const Actor& actor, const QDateTime& target, const QList<Line>& lines,
            const QString& method) {
    SeededOrder seeded;
    seeded.staffId = actor.staffId;
    seeded.at = target;
    seeded.paid = !method.isEmpty();
    event(target, [&] {
      QJsonArray items;
      for (const Line& line : lines)
        items.append(QJsonObject{{"productId", line.productId}, {"quantity", line.quantity}});
      const ServerReply created = server.post(QStringLiteral("/v1/orders"),
                                              {{"orderType", "in_shop"},
                                               {"orderChannel", "pos"},
                                               {"orderContext", "counter"},
                                               {"openedByUserId", actor.staffId},
                                               {"shiftId", actor.shiftId},
                                               {"items", items},
                                               {"payments", QJsonArray{}}},
                                              actor.token);
      const QJsonObject data = created.data().toObject();
      seeded.id = data["id"].toString();
      seeded.grandTotal = data["grandTotal"].toInteger();
      if (seeded.id.isEmpty()) {
        fail("order: " + QString::fromUtf8(created.body));
        return;
      }
      if (seeded.paid) {
        const ServerReply paid = server.post(QStringLiteral("/v1/orders/") + seeded.id + QStringLiteral("/payments"),
                                             {{"amount", seeded.grandTotal},
                                              {"paymentMethod", method},
                                              {"shiftId", actor.shiftId},
                                              {"takenByUserId", actor.staffId}},
                                             actor.token);
        if (paid.status >= 300) fail("payment: " + QString::fromUtf8(paid.body));
      }
    });
    orders.append(seeded);
    return static_cast<int>(orders.size()) - 1;
  }

  void refundAmount(TestServer& server, int index, qint64 amount, const QDateTime& target) {
    SeededOrder& o = orders[index];
    const Actor actor = owner();  // refunds are the owner's and manager's
    event(target, [&] {
      const ServerReply refunded = server.post(QStringLiteral("/v1/orders/") + o.id + QStringLiteral("/refunds"),
                                               {{"mode", "amount_only"},
                                                {"shiftId", actor.shiftId},
                                                {"createdByUserId", actor.staffId},
                                                {"reason", "Customer complaint"},
                                                {"idempotencyKey", QStringLiteral("refund-%1").arg(index)},
                                                {"amount", amount}},
                                               actor.token);
      if (refunded.status >= 300) fail("refund: " + QString::fromUtf8(refunded.body));
    });
    o.refunded += amount;
  }

  void voidOrder(TestServer& server, int index, const QDateTime& target) {
    SeededOrder& o = orders[index];
    const Actor actor = owner();  // voids are the owner's and manager's
    event(target, [&] {
      const ServerReply voided = server.post(QStringLiteral("/v1/orders/") + o.id + QStringLiteral("/void"),
                                             {{"reason", "Rang up twice"},
                                              {"voidedByUserId", actor.staffId},
                                              {"shiftId", actor.shiftId},
                                              {"idempotencyKey", QStringLiteral("void-%1").arg(index)}},
                                             actor.token);
      if (voided.status >= 300) fail("void: " + QString::fromUtf8(voided.body));
    });
    o.voided = true;
  }

  static QString sqlTime(const QDateTime& t) {
    const QDateTime utc = t.toUTC();
    return utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QStringLiteral("+00:00");
  }
  // The store's own form of a local time: "2025-03-03 09:15:00+00:00".
  static QString storeTime(const QDateTime& t) {
    const int offset = t.offsetFromUtc();
    const QString sign = offset < 0 ? QStringLiteral("-") : QStringLiteral("+");
    const int a = std::abs(offset);
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + sign +
           QStringLiteral("%1:%2").arg(a / 3600, 2, 10, QLatin1Char('0')).arg((a / 60) % 60, 2, 10, QLatin1Char('0'));
  }

  static QString sqlite(const QString& db, const QString& script, bool* ok) {
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), db});
    process.write(script.toUtf8());
    process.closeWriteChannel();
    *ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!*ok) return QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
  }

  bool moveRows(const QString& dataDir) {
    const QString db = dataDir + QStringLiteral("/pos.db");
    static const QStringList tables{"orders",        "order_items",        "order_item_addons",  "payments",
                                    "order_refunds", "order_refund_lines", "cash_movements",     "shifts",
                                    "expenses",      "kitchen_tickets",    "inventory_movements"};
    QString script = QStringLiteral("BEGIN;\n");
    for (const QString& table : tables) {
      bool ok = false;
      const QString columns = sqlite(db, QStringLiteral("SELECT name FROM pragma_table_info('%1');\n").arg(table), &ok);
      if (!ok) return fail("columns of " + table + ": " + columns);
      for (const QString& column : columns.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const bool timeColumn = (column.endsWith(QStringLiteral("_at")) && column != QStringLiteral("deleted_at")) ||
                                column == QStringLiteral("start_time") || column == QStringLiteral("end_time") ||
                                column == QStringLiteral("expense_date");
        if (!timeColumn) continue;
        for (const Move& move : moves_) {
          script += QStringLiteral(
                        "UPDATE %1 SET %2 = '%3' WHERE julianday(%2) BETWEEN julianday('%4') AND "
                        "julianday('%5');\n")
                        .arg(table, column, storeTime(move.target), sqlTime(move.from), sqlTime(move.to));
        }
      }
    }
    script += QStringLiteral("UPDATE orders SET business_date = substr(created_at, 1, 10);\nCOMMIT;\n");
    bool ok = false;
    const QString out = sqlite(db, script, &ok);
    if (!ok) return fail("moving rows: " + out);
    return true;
  }

  QString ownerToken_;
  QString cashierToken_;
  QList<Move> moves_;
  QDateTime lastEnd_;  // the end of the newest event's window
};

}  // namespace norvale::test
