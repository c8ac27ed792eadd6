#pragma once
// One shop's day on the real client against the real server of this build: the demo menu, a
// network receipt printer on 127.0.0.1, the manager signed in with his shift open through the
// gate, and the ways a till rings up a sale, stores it and reads it back. Each program that
// includes it starts its own server, printer and boxes on free ports and in temporary folders.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "support/printouts.h"
#include "app/app_fixture.h"
#include "billing/billing_screen.h"
#include "billing/checkout_dialog.h"
#include "core/money/money.h"
#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "printing/escpos_golden.h"
#include "shell/controls/currency.h"
#include "shell/controls/file_chooser.h"
#include "support/fake_tcp_printer.h"
#include "support/scripted_chooser.h"
#include "support/stored_orders.h"
#include "xlsx/xlsx_reader.h"

namespace norvale::test {

class ShopDayFixture {
 protected:
  AppFixture app_;
  FakeTcpPrinter printer_;
  QString token_;

  // The demo menu on a new server, the receipt printer set, and the manager's shift opened with
  // 200.00 in the drawer, as the day begins.
  void openTheDay() {
    QVERIFY2(app_.start(), qPrintable(app_.error()));
    QVERIFY2(app_.seedDemoMenu(), qPrintable(app_.error()));
    DB::main().put("defaultPrinter",
                   QJsonObject{{"name", "Counter"}, {"connectionType", "NETWORK"}, {"address", printer_.address()}});
    app_.resize(QSize(1366, 768));
    app_.signIn(DemoStaff::managerId, QStringLiteral("2222"));
    QVERIFY(app_.shiftGateShown());
    app_.openShiftThroughGate(QStringLiteral("200"));
    token_ = app_.server().signIn(DemoStaff::managerId, QStringLiteral("2222"))["accessToken"].toString();
    QVERIFY(!token_.isEmpty());
  }

  void closeTheDay() { app_.stop(); }

  // The text lines of an ESC/POS job as a person reads them: commands and pictures dropped, the
  // text runs of one printed line joined by a space.
  static QStringList printedLines(const QByteArray& job) {
    QStringList lines;
    static const QRegularExpression run(QStringLiteral("\"([^\"]*)\""));
    for (const QString& line : readable(job).text.split(QLatin1Char('\n'))) {
      QStringList runs;
      for (auto m = run.globalMatch(line); m.hasNext();) runs << m.next().captured(1).trimmed();
      runs.removeAll(QString());
      if (!runs.isEmpty()) lines << runs.join(QLatin1Char(' '));
    }
    return lines;
  }

  // The amounts printed on a line ("12.60", "-4.60"), in minor units.
  static QList<qint64> amountsOn(const QString& line) {
    QList<qint64> amounts;
    static const QRegularExpression number(QStringLiteral("(?<![\\w.])(-?\\d[\\d,]*(?:\\.\\d{1,2})?)(?![\\d%])"));
    for (auto m = number.globalMatch(line); m.hasNext();) {
      QString text = m.next().captured(1);
      text.remove(QLatin1Char(','));
      amounts << qRound64(text.toDouble() * 100);
    }
    return amounts;
  }

  // The amount shown in a row of the shift sheet.
  static QString shownAmount(const char* rowName) {
    Route* sheet = Navigator::instance().top();
    QWidget* row = sheet ? sheet->findChild<QWidget*>(QString::fromLatin1(rowName)) : nullptr;
    auto* amount = row ? row->findChild<Currency*>() : nullptr;
    return amount ? amount->amountText() : QStringLiteral("<none>");
  }

  Billing* billing() {
    IndexPage* shell = app_.shell();
    return shell ? shell->findChild<Billing*>() : nullptr;
  }

  void openBilling() {
    IndexPage* shell = app_.shell();
    QVERIFY(shell);
    Navigator::instance().closeAll();
    for (int i = 0; i < shell->entries().size(); ++i) {
      if (shell->entries()[i].key == QStringLiteral("billing")) QTest::mouseClick(shell->menuButton(i), Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(billing() && !billing()->products().isEmpty(), 15000);
  }

  // The shell's screen of that menu entry, tapped.
  // Runs an export (`start` makes its task) into the file `path` and reads back the workbook's
  // first sheet. Empty, with the reason in `why`, when the export or the read fails. The file
  // chooser stays set to answer `path`.
  template <class Start>
  static std::vector<xlsx::Row> exportedSheet(Start start, const QString& path, QString* why) {
    auto chooser = std::make_shared<ScriptedChooser>();
    chooser->savePath = path;
    setFileChooser(chooser);
    if (const auto failure = run(start())) {
      *why = QStringLiteral("the export failed: ") + *failure;
      return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      *why = QStringLiteral("the export wrote no file");
      return {};
    }
    const QByteArray bytes = file.readAll();
    auto workbook = xlsx::Workbook::Open(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!workbook) {
      *why = QStringLiteral("the exported file is no workbook");
      return {};
    }
    return workbook->rows(0).value_or(std::vector<xlsx::Row>{});
  }

  template <class T>
  T* openShellScreen(const char* key) {
    IndexPage* shell = app_.shell();
    if (!shell) return nullptr;
    Navigator::instance().closeAll();
    for (int i = 0; i < shell->entries().size(); ++i) {
      if (shell->entries()[i].key == QLatin1String(key)) QTest::mouseClick(shell->menuButton(i), Qt::LeftButton);
    }
    T* screen = nullptr;
    (void)QTest::qWaitFor([&] { return (screen = shell->findChild<T*>()) != nullptr && screen->isVisible(); }, 15000);
    return screen;
  }

  POSProduct product(const QString& name) {
    for (const POSProduct& p : billing()->products()) {
      if (p.name == name) return p;
    }
    return {};
  }

  CheckoutWidget* openCheckout() {
    billing()->checkout();
    CheckoutWidget* dialog = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          Route* top = Navigator::instance().top();
          dialog = top ? qobject_cast<CheckoutWidget*>(top->content()) : nullptr;
          return dialog != nullptr;
        },
        5000);
    return dialog;
  }

  QJsonObject serverOrder(const QString& id) { return app_.server().get("/v1/orders/" + id, token_).data().toObject(); }

  QStringList orderIds() { return storedOrderIds(app_.server(), token_, QStringLiteral("/v1/orders?limit=500")); }

  // The one order stored since `before` was taken, in full (empty unless exactly one).
  QJsonObject newOrder(const QStringList& before) {
    return orderStoredSince(app_.server(), token_, before, QStringLiteral("/v1/orders?limit=500"));
  }

  // Presses a checkout button and waits until the sale is stored and the cart emptied.
  QJsonObject completeWith(CheckoutWidget* checkout, const char* button) {
    const QStringList before = orderIds();
    QTest::mouseClick(checkout->findChild<QPushButton*>(button), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return billing()->items().isEmpty(); }, 15000)) return {};
    return newOrder(before);
  }

  // The receipt the printer took for the newest job. With NORVALE_SHOT_DIR set its bytes are
  // kept there too, named after the test, for escpos_render.py.
  QStringList lastReceipt(int jobs) {
    if (!printer_.waitForClosedJobs(jobs, 15000)) return {};
    const QByteArray job = printer_.jobs().at(jobs - 1);
    test::keepPrintout(QStringLiteral("receipt-") + QString::fromLatin1(QTest::currentTestFunction()), job);
    return printedLines(job);
  }

  // The printed receipt of a sale agrees with the stored order: its item lines (each with
  // everything charged on it: add-ons and their tax) add up to the order's total before the
  // order discount.
  void receiptAgrees(const QStringList& receipt, const QJsonObject& order) {
    QVERIFY2(!receipt.isEmpty(), "no receipt was printed");
    // Item lines: below the first rule, above the cashier's line, with a unit figure, a
    // quantity and the line's amount.
    qint64 lines = 0;
    bool below = false;
    for (const QString& line : receipt) {
      if (line.startsWith(QStringLiteral("-----"))) below = true;
      if (line.startsWith(QStringLiteral("Cashier"))) break;
      if (below && amountsOn(line).size() >= 3) lines += amountsOn(line).last();
    }
    // The order discount comes off the lines' amounts, tax included.
    const qint64 total = order["grandTotal"].toInteger();
    const qint64 discount = order["discountAmount"].toInteger();
    QVERIFY2(lines == total + discount, qPrintable(QStringLiteral("lines %1, total %2, discount %3\n")
                                                       .arg(lines).arg(total).arg(discount) + receipt.join('\n')));
  }

  // Every order of the day as the server answers it now.
  QJsonObject stored(const QString& id) { return serverOrder(id); }

  // What the checkout says went wrong, while it is open.
  static QString refusal(const QPointer<CheckoutWidget>& checkout) { return checkout ? checkout->errorText() : QString(); }

  // The receipt's payments block: the lines between the rule below the totals and the cashier.
  static QStringList paymentLines(const QStringList& receipt) {
    qsizetype cashier = 0;
    while (cashier < receipt.size() && !receipt[cashier].startsWith(QStringLiteral("Cashier: "))) ++cashier;
    if (cashier == receipt.size()) return {QStringLiteral("<no cashier line>")};
    qsizetype rule = cashier - 1;
    while (rule >= 0 && !receipt[rule].startsWith(QStringLiteral("-----"))) --rule;
    return receipt.mid(rule + 1, cashier - rule - 1);
  }
  static QString lineStarting(const QStringList& lines, const QString& start) {
    for (const QString& line : lines) {
      if (line.startsWith(start)) return line;
    }
    return QStringLiteral("<no line %1>").arg(start);
  }

  // The stored order brought back to billing for an edit (Orders, then Edit).
  void editInBilling(const QString& id, int lines) {
    app_.shell()->openOrderInBilling(OrderModel::fromMap(stored(id)).value());
    QTRY_VERIFY_WITH_TIMEOUT(billing() && billing()->items().size() == lines, 15000);
    QTRY_COMPARE(billing()->scope().data.apiOrderId, std::optional<QString>(id));
  }

  // The window as a picture in NORVALE_SHOT_DIR, named after what it shows and the size.
  void shoot(const QString& what) {
    const QString dir = qEnvironmentVariable("NORVALE_SHOT_DIR");
    if (dir.isEmpty()) return;
    QVERIFY(settleScreen());
    QWidget* window = Navigator::instance().window();
    QVERIFY(window->grab().save(QStringLiteral("%1/%2-%3x%4.png").arg(dir, what).arg(window->width()).arg(window->height())));
  }

  // The id of the catalogue's product of that name, as the server holds it.
  QString productId(const QString& name) {
    for (const QJsonValue& p : app_.server().get("/v1/products", token_).data().toArray()) {
      if (p["name"].toString() == name) return p["id"].toString();
    }
    return {};
  }

  // An order of one product stored straight through the server's API in the manager's shift and
  // not paid, for a day that needs orders behind the screens under test (empty when refused).
  QJsonObject saveThroughTheServer(const QString& name, int quantity, const QString& orderType) {
    const QString product = productId(name);
    if (product.isEmpty()) return {};
    const ServerReply created = app_.server().post(
        "/v1/orders",
        QJsonObject{{"orderType", orderType},
                    {"orderChannel", "pos"},
                    {"orderContext", "counter"},
                    {"openedByUserId", DemoStaff::managerId},
                    {"shiftId", MainDB::currentShiftId().value_or(QString())},
                    {"items", QJsonArray{QJsonObject{{"productId", product}, {"quantity", quantity}}}}},
        token_);
    return created.status == 201 ? created.data().toObject() : QJsonObject{};
  }

  // The same order paid in full by `method` (empty when refused).
  QJsonObject sellThroughTheServer(const QString& name, int quantity, const QString& method) {
    const QJsonObject order = saveThroughTheServer(name, quantity, QStringLiteral("in_shop"));
    if (order.isEmpty()) return {};
    const ServerReply paid = app_.server().post("/v1/orders/" + order["id"].toString() + "/payments",
                                                QJsonObject{{"amount", order["grandTotal"].toInteger()},
                                                            {"paymentMethod", method},
                                                            {"shiftId", MainDB::currentShiftId().value_or(QString())},
                                                            {"takenByUserId", DemoStaff::managerId}},
                                                token_);
    return paid.status == 200 ? stored(order["id"].toString()) : QJsonObject{};
  }

  // A refund of `amount` through the server's API, by the manager in his shift: the status.
  int refundThroughTheServer(const QString& id, qint64 amount, const QString& reason) {
    return app_.server()
        .post("/v1/orders/" + id + "/refunds",
              QJsonObject{{"mode", "amount_only"},
                          {"amount", amount},
                          {"shiftId", MainDB::currentShiftId().value_or(QString())},
                          {"createdByUserId", DemoStaff::managerId},
                          {"reason", reason},
                          {"idempotencyKey", "refund-" + id}},
              token_)
        .status;
  }

  // A void of the whole order through the server's API, by the manager in his shift: the status.
  int voidThroughTheServer(const QString& id, const QString& reason) {
    return app_.server()
        .post("/v1/orders/" + id + "/void",
              QJsonObject{{"reason", reason},
                          {"voidedByUserId", DemoStaff::managerId},
                          {"shiftId", MainDB::currentShiftId().value_or(QString())},
                          {"idempotencyKey", "void-" + id}},
              token_)
        .status;
  }
};

}  // namespace norvale::test
