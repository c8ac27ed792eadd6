// Orders that stay open across visits, through the billing screen against the real server: a
// part-paid order whose balance is paid later, a table order saved, updated, reopened and paid in
// both layouts, and the cart kept while the cashier is on another screen or the client restarts.

#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include "shell/controls/currency.h"
#include "core/session/auth_repository.h"
#include "billing/line_dialogs.h"
#include "billing/pickers.h"
#include "core/money/money.h"
#include "sale_fixture.h"
#include "shell/shift/shift_service.h"
#include "shell/shift/shift_sheet.h"
#include "printing/escpos_golden.h"
#include "support/fake_tcp_printer.h"
#include "support/test_main.h"

using namespace norvale;
using namespace norvale::test;

class TstOpenOrders : public QObject {
  Q_OBJECT

  SaleFixture f_;
  QString latteId_;  // 15.00
  QString muffinId_;  // 17.00
  QString teaId_;     // 8.00
  QString sectionId_;

  // Opens the stored order as the orders screen hands it over.
  Billing* openStoredOrder(const QString& id) {
    const auto order = f_.clientOrder(id);
    if (!order) return nullptr;
    ShellScreenContext context;
    context.pendingOrder = *order;
    return f_.openBilling(context);
  }

  // Opens the table's order as the tables screen does: the device's copy of the order on it.
  Billing* openTableOrder(const QString& tableId) {
    run(TableDB::refresh());
    const auto table = TableDB::getTable(tableId);
    if (!table || !table->currentOrderId) return nullptr;
    const auto shadow = TableOrderDB::getOrder(*table->currentOrderId);
    if (!shadow) return nullptr;
    ShellScreenContext context;
    context.pendingTableOrder = *shadow;
    Billing* billing = f_.openBilling(context);
    if (!billing) return nullptr;
    // The screen asks the server for the order the copy stands for.
    if (!QTest::qWaitFor([billing] { return billing->scope().data.apiOrderId.has_value(); }, 10000)) return nullptr;
    return billing;
  }

  // Rings up two lattes and a muffin (2 x 15.00 + 17.00 = 47.00, with 5 % VAT 49.35) and saves
  // them with 30.00 paid in cash; the stored order, empty when it was not saved.
  QJsonObject savePartPaidInCash(Billing* billing) {
    run(billing->addProduct(f_.product(latteId_)));
    run(billing->addProduct(f_.product(latteId_)));
    run(billing->addProduct(f_.product(muffinId_)));
    const QStringList before = f_.orderIds();
    if (!checkoutSave(CheckoutWidget::Status::Partial, PaymentMethod::cash, "30")) return {};
    return f_.newOrder(before);
  }

  // Saves the cart in the checkout with a status, a method and a part amount.
  bool checkoutSave(CheckoutWidget::Status status, PaymentMethod method, const QString& part = {}) {
    CheckoutWidget* dialog = f_.openCheckout();
    if (!dialog) return false;
    dialog->findChild<QPushButton*>(status == CheckoutWidget::Status::Paid      ? "statusPaid"
                                    : status == CheckoutWidget::Status::Unpaid ? "statusUnpaid"
                                                                               : "statusPartial")
        ->click();
    dialog->findChild<QPushButton*>(method == PaymentMethod::card ? "methodCard" : "methodCash")->click();
    if (!part.isEmpty()) dialog->paidAmountField()->setText(part);
    QTest::mouseClick(dialog->findChild<QPushButton*>("checkoutSave"), Qt::LeftButton);
    Billing* billing = f_.billing;
    return QTest::qWaitFor([billing] { return billing->items().isEmpty(); }, 10000);
  }

 private slots:
  void initTestCase() {
    QString error;
    QVERIFY2(f_.start(&error), qPrintable(error));
    const QString cafe = f_.server.createCategory("Cafe")["id"].toString();
    latteId_ = f_.server.createProduct("Latte", cafe, 1500)["id"].toString();
    muffinId_ = f_.server.createProduct("Muffin", cafe, 1700)["id"].toString();
    teaId_ = f_.server.createProduct("Tea", cafe, 800)["id"].toString();
    QVERIFY(!latteId_.isEmpty() && !muffinId_.isEmpty() && !teaId_.isEmpty());
    sectionId_ = f_.server.post("/v1/tables/sections", {{"name", "Hall"}}, f_.token()).data()["id"].toString();
    QVERIFY(!sectionId_.isEmpty());
  }

  void init() { f_.reset(); }
  void cleanup() { Navigator::instance().closeAll(); }

  // 30.00 cash handed for a 30.00 part payment of 49.35: tendered 30.00, no change. Opened again,
  // the checkout asks for the 19.35 left, and "Paid" by card settles it with one more payment.
  void partPaidOrderPaysItsBalance() {
    Billing* billing = f_.openBilling();
    QVERIFY(billing);
    const QJsonObject stored = savePartPaidInCash(billing);
    QVERIFY(!stored.isEmpty());
    QCOMPARE(currentSnackText(), "Order saved, part paid. Balance due: " + moneyText(1935));
    const QString id = stored["id"].toString();
    QCOMPARE(stored["grandTotal"].toInteger(), 4935);
    QCOMPARE(stored["paidAmount"].toInteger(), 3000);
    const QJsonObject part = stored["payments"].toArray().first().toObject();
    QCOMPARE(part["amount"].toInteger(), 3000);
    QCOMPARE(part["tenderAmount"].toInteger(), 3000);
    QCOMPARE(part["changeAmount"].toInteger(), 0);

    billing = openStoredOrder(id);
    QVERIFY(billing);
    QTRY_COMPARE(billing->items().size(), 2);
    CheckoutWidget* dialog = f_.openCheckout();
    QVERIFY(dialog);
    QCOMPARE(dialog->netTotal(), 4935.0);
    QCOMPARE(dialog->alreadyPaid(), 3000.0);
    QCOMPARE(dialog->balanceDue(), 1935.0);
    QCOMPARE(dialog->amountReceivedField()->text(), QString("19.35"));
    QCOMPARE(dialog->findChild<QLabel*>("totalValue")->text(), moneyText(1935));
    QVERIFY(dialog->findChild<QLabel*>("alreadyPaidValue")->isVisible());

    // More than the balance as a part payment is refused on the card, in words, before sending.
    dialog->findChild<QPushButton*>("statusPartial")->click();
    dialog->paidAmountField()->setText("25");
    dialog->findChild<QPushButton*>("checkoutSave")->click();
    QVERIFY2(dialog->errorText().contains("more than the balance due (" + moneyText(1935) + ")"), qPrintable(dialog->errorText()));
    QCOMPARE(f_.serverOrder(id)["paidAmount"].toInteger(), 3000);

    dialog->findChild<QPushButton*>("statusPaid")->click();
    dialog->findChild<QPushButton*>("methodCard")->click();
    dialog->findChild<QPushButton*>("checkoutSave")->click();
    QTRY_VERIFY_WITH_TIMEOUT(billing->items().isEmpty(), 10000);
    QCOMPARE(Navigator::instance().depth(), 0);
    QCOMPARE(currentSnackText(), QString("Checkout completed successfully"));
    const QJsonObject settled = f_.serverOrder(id);
    QCOMPARE(settled["paymentStatus"].toString(), QString("paid"));
    QCOMPARE(settled["paidAmount"].toInteger(), 4935);
    QCOMPARE(settled["balanceAmount"].toInteger(), 0);
    const QJsonArray payments = settled["payments"].toArray();
    QCOMPARE(payments.size(), 2);
    QCOMPARE(payments.last()["amount"].toInteger(), 1935);
    QCOMPARE(payments.last()["paymentMethod"].toString(), QString("card"));
  }

  // A part-paid order cut below what was paid, through "Update Order": the difference goes
  // back as change of the cash payment, and the shift sheet counts the sale as it now stands.
  // Voided afterwards, the payment takes out of the drawer only what it still left there.
  void editBelowWhatWasPaidHandsTheChangeBack() {
    const auto sheetFigures = [this] {
      const QJsonObject s = f_.server.get("/v1/shifts/" + f_.shiftId, f_.token()).data().toObject();
      return std::pair{s["totalSales"].toInteger(), s["expectedCash"].toInteger()};
    };
    const auto [salesBefore, drawerBefore] = sheetFigures();
    Billing* billing = f_.openBilling();
    QVERIFY(billing);
    const QString id = savePartPaidInCash(billing)["id"].toString();
    QVERIFY(!id.isEmpty());

    // Only the muffin stays: 17.00 + 0.85 VAT = 17.85, and 12.15 of the 30.00 goes back.
    billing = openStoredOrder(id);
    QVERIFY(billing);
    QTRY_COMPARE(billing->items().size(), 2);
    QCOMPARE(f_.saveButton()->text(), QString("Update Order"));
    for (const OrderItemModel& line : QList<OrderItemModel>(billing->items()))
      if (line.productId == latteId_) billing->removeLine(line.id);
    QCOMPARE(billing->items().size(), 1);
    QTest::mouseClick(f_.saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(billing->items().isEmpty(), 10000);
    // The cashier is told what to hand back; the receipt of the changed order finds no printer
    // on this till, and says so.
    Route* top = Navigator::instance().top();
    auto* giveBack = top ? top->content()->findChild<QLabel*>("giveBackAmount") : nullptr;
    QVERIFY(giveBack);
    QCOMPARE(giveBack->text(), "Give back " + moneyText(1215));
    QTRY_COMPARE(currentSnackText(), QString("No printer configured"));
    Navigator::instance().closeAll();

    const QJsonObject edited = f_.serverOrder(id);
    QCOMPARE(edited["grandTotal"].toInteger(), 1785);
    QCOMPARE(edited["paidAmount"].toInteger(), 1785);
    QCOMPARE(edited["changeAmount"].toInteger(), 1215);
    QCOMPARE(edited["paymentStatus"].toString(), QString("paid"));
    const QJsonObject payment = edited["payments"].toArray().first().toObject();
    QCOMPARE(payment["amount"].toInteger(), 1785);
    QCOMPARE(payment["tenderAmount"].toInteger(), 3000);
    QCOMPARE(payment["changeAmount"].toInteger(), 1215);

    // The sheet, as the cashier opens it: the sale at 17.85, the drawer 17.85 fuller.
    QVERIFY(run(ShiftService::refreshShiftById(f_.shiftId)).has_value());
    Route* route = showShiftSheet();
    QTRY_VERIFY_WITH_TIMEOUT(route->findChild<QWidget*>("activeShiftSheet"), 10000);
    const auto shown = [route](const char* name) {
      QWidget* tile = route->findChild<QWidget*>(QString::fromLatin1(name));
      auto* amount = tile ? tile->findChild<Currency*>() : nullptr;
      return amount ? amount->amountText() : QStringLiteral("<none>");
    };
    QCOMPARE(shown("statReceived"), toDisplayPrice(salesBefore + 1785));
    QCOMPARE(shown("statExpected"), toDisplayPrice(drawerBefore + 1785));
    QCOMPARE(shown("rowCashOut"), toDisplayPrice(0));
    Navigator::instance().closeAll();

    // Voided as rung up in error: 17.85 leaves the drawer (the 12.15 went back already).
    const QJsonObject voided =
        f_.server
            .post("/v1/orders/" + id + "/payments/" + payment["id"].toString() + "/void",
                  {{"shiftId", f_.shiftId}, {"reason", "rung up in error"}, {"idempotencyKey", "void-edited"}},
                  f_.token())
            .data()
            .toObject();
    QCOMPARE(voided["balanceAmount"].toInteger(), 1785);
    QCOMPARE(sheetFigures(), (std::pair{salesBefore, drawerBefore}));
  }

  // However an order is cut below what was paid (either layout's "Update Order", or the
  // checkout's "Save"), the cashier is told what to hand back, the drawer opens for it whatever
  // the store's switch says, and the changed order's receipt prints with the cash handed over
  // and the change.
  void everySaveOfALoweredOrderSaysWhatToGiveBack_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("throughCheckout");
    QTest::newRow("cafeteria, Update Order") << "default" << false;
    QTest::newRow("classic, Update Order") << "classic" << false;
    QTest::newRow("cafeteria, checkout") << "default" << true;
    QTest::newRow("classic, checkout") << "classic" << true;
  }
  void everySaveOfALoweredOrderSaysWhatToGiveBack() {
    QFETCH(QString, layout);
    QFETCH(bool, throughCheckout);
    FakeTcpPrinter printer;
    DB::main().put("defaultPrinter",
                   QJsonObject{{"name", "Counter"}, {"connectionType", "NETWORK"}, {"address", printer.address()}});
    DB::configs().put("layout_type", layout);
    Billing* billing = f_.openBilling();
    QVERIFY(billing);
    // The classic layout saves without payment only away from the tables.
    billing->setOrderType(OrderType::takeaway);
    const QString id = savePartPaidInCash(billing)["id"].toString();
    QVERIFY(!id.isEmpty());

    billing = openStoredOrder(id);
    QVERIFY(billing);
    QTRY_COMPARE(billing->items().size(), 2);
    for (const OrderItemModel& line : QList<OrderItemModel>(billing->items()))
      if (line.productId == latteId_) billing->removeLine(line.id);
    const int jobs = printer.closedJobs();
    if (throughCheckout) {
      CheckoutWidget* checkout = f_.openCheckout();
      QVERIFY(checkout);
      QCOMPARE(checkout->balanceDue(), 0.0);
      QTest::mouseClick(checkout->findChild<QPushButton*>("checkoutSave"), Qt::LeftButton);
    } else {
      QCOMPARE(f_.saveButton()->text(), QString("Update Order"));
      QTest::mouseClick(f_.saveButton(), Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(billing->items().isEmpty(), 10000);
    Route* top = Navigator::instance().top();
    auto* giveBack = top ? top->content()->findChild<QLabel*>("giveBackAmount") : nullptr;
    QVERIFY(giveBack);
    QCOMPARE(giveBack->text(), "Give back " + moneyText(1215));
    QCOMPARE(f_.serverOrder(id)["paidAmount"].toInteger(), 1785);

    QVERIFY(printer.waitForClosedJobs(jobs + 1, 10000));
    const QByteArray receipt = printer.jobs().at(jobs);
    QVERIFY2(receipt.contains(QByteArray::fromHex("1b70303330")), "the drawer stayed shut");
    const QStringList lines = escposLines(receipt);
    const auto has = [&lines](const QString& text) {
      for (const QString& line : lines) {
        if (line.simplified() == text) return true;
      }
      return false;
    };
    for (const QString& line : QStringList{"Cash 17.85 AED", "Tendered 30 AED", "Change 12.15 AED", "Total Paid 17.85 AED",
                                "Balance Due 0 AED"}) {
      QVERIFY2(has(line), qPrintable(line + " not in\n" + lines.join('\n')));
    }
    QTest::mouseClick(top->content()->findChild<QPushButton*>("giveBackDone"), Qt::LeftButton);
    QTRY_VERIFY(!Navigator::instance().top() || !Navigator::instance().top()->content()->findChild<QLabel*>("giveBackAmount"));
  }

  // A part-paid order raised by a tea: either layout's "Update Order" asks for the rest in the
  // checkout and stores nothing until it is paid there.
  void aRaisedPaidOrderAsksForTheRest_data() {
    QTest::addColumn<QString>("layout");
    QTest::newRow("cafeteria") << "default";
    QTest::newRow("classic") << "classic";
  }
  void aRaisedPaidOrderAsksForTheRest() {
    QFETCH(QString, layout);
    DB::configs().put("layout_type", layout);
    Billing* billing = f_.openBilling();
    QVERIFY(billing);
    billing->setOrderType(OrderType::takeaway);
    const QString id = savePartPaidInCash(billing)["id"].toString();
    QVERIFY(!id.isEmpty());

    billing = openStoredOrder(id);
    QVERIFY(billing);
    QTRY_COMPARE(billing->items().size(), 2);
    run(billing->addProduct(f_.product(teaId_)));
    QTest::mouseClick(f_.saveButton(), Qt::LeftButton);
    CheckoutWidget* checkout = f_.top<CheckoutWidget>();
    QVERIFY(checkout);
    QCOMPARE(checkout->alreadyPaid(), 3000.0);
    QCOMPARE(checkout->balanceDue(), 2775.0);  // 55.00 + 5 % less 30.00
    QCOMPARE(f_.serverOrder(id)["grandTotal"].toInteger(), 4935);
    QTest::mouseClick(checkout->findChild<QPushButton*>("checkoutSave"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(billing->items().isEmpty(), 10000);
    const QJsonObject paid = f_.serverOrder(id);
    QCOMPARE(paid["grandTotal"].toInteger(), 5775);
    QCOMPARE(paid["paidAmount"].toInteger(), 5775);
    QCOMPARE(paid["paymentStatus"].toString(), QString("paid"));
  }

  // What the checkout says after a save is what the order now is.
  void checkoutSaysWhatWasStored_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("paymentStatus");
    // One tea: 8.00 + 0.40 VAT.
    QTest::newRow("paid") << int(CheckoutWidget::Status::Paid) << "" << "" << "Checkout completed successfully"
                          << "paid";
    QTest::newRow("unpaid") << int(CheckoutWidget::Status::Unpaid) << "" << "" << "Order saved, unpaid" << "unpaid";
    QTest::newRow("part paid") << int(CheckoutWidget::Status::Partial) << "5" << ""
                               << "Order saved, part paid. Balance due: " + moneyText(340) << "partially_paid";
    QTest::newRow("discounted to nothing") << int(CheckoutWidget::Status::Paid) << "" << "8.40"
                                           << "Checkout completed successfully" << "paid";
  }

  void checkoutSaysWhatWasStored() {
    QFETCH(int, status);
    QFETCH(QString, part);
    QFETCH(QString, discount);
    QFETCH(QString, message);
    QFETCH(QString, paymentStatus);
    Billing* billing = f_.openBilling();
    QVERIFY(billing);
    run(billing->addProduct(f_.product(teaId_)));
    CheckoutWidget* dialog = f_.openCheckout();
    QVERIFY(dialog);
    dialog->setStatus(CheckoutWidget::Status(status));
    if (!part.isEmpty()) dialog->paidAmountField()->setText(part);
    if (!discount.isEmpty()) dialog->setDiscountText(discount);
    const QStringList before = f_.orderIds();
    QTest::mouseClick(dialog->findChild<QPushButton*>("checkoutSave"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(billing->items().isEmpty(), 10000);
    QCOMPARE(currentSnackText(), message);
    QCOMPARE(f_.newOrder(before)["paymentStatus"].toString(), paymentStatus);
  }

  // A refusal of the server is shown on the checkout in its words; the dialog keeps what was
  // entered and nothing is paid.
  void serverRefusalShowsOnTheCheckout() {
    Billing* billing = f_.openBilling();
    QVERIFY(billing);
    run(billing->addProduct(f_.product(teaId_)));
    const QStringList before = f_.orderIds();
    QVERIFY(checkoutSave(CheckoutWidget::Status::Unpaid, PaymentMethod::cash));
    QCOMPARE(currentSnackText(), QString("Order saved, unpaid"));
    const QString id = f_.newOrder(before)["id"].toString();
    QVERIFY(!id.isEmpty());
    billing = openStoredOrder(id);
    QVERIFY(billing);
    QTRY_COMPARE(billing->items().size(), 1);
    // Meanwhile the order is voided at another till.
    const ServerReply voided =
        f_.server.post("/v1/orders/" + id + "/void", {{"reason", "Customer left"}, {"shiftId", f_.shiftId}, {"idempotencyKey", "void-" + id}}, f_.token());
    QVERIFY2(voided.status == 200, voided.body.constData());
    CheckoutWidget* dialog = f_.openCheckout();
    QVERIFY(dialog);
    dialog->findChild<QPushButton*>("checkoutSave")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isBusy() && !dialog->errorText().isEmpty(), 10000);
    QCOMPARE(Navigator::instance().top()->content(), dialog);
    QCOMPARE(dialog->errorText(), currentSnackText());
    QCOMPARE(billing->items().size(), 1);
    QCOMPARE(f_.serverOrder(id)["paidAmount"].toInteger(), 0);
  }

  // A table order saved, updated with more lines and reopened twice keeps every line; a part
  // payment keeps it open on its table; the last checkout charges the whole order.
  void tableOrderKeepsEveryLine_data() {
    QTest::addColumn<QString>("layout");
    QTest::newRow("cafeteria") << "cafeteria";
    QTest::newRow("classic") << "classic";
  }

  void tableOrderKeepsEveryLine() {
    QFETCH(QString, layout);
    DB::configs().put("layout_type", layout);
    const QString tableId = f_.server.createTable("T-" + layout, {{"sectionId", sectionId_}})["id"].toString();
    QVERIFY(!tableId.isEmpty());
    run(TableDB::refresh());
    Billing* billing = f_.openBilling();
    QVERIFY(billing);
    QCOMPARE(billing->layoutId(), layout == "classic" ? BillingLayoutId::classic : BillingLayoutId::cafeteriaDrawer);
    billing->setTable(TableDB::getTable(tableId));
    run(billing->addProduct(f_.product(latteId_)));
    const QStringList before = f_.orderIds();
    if (layout == "classic") {
      // The classic layout saves a dine-in order unpaid through its checkout.
      QVERIFY(!f_.saveButton()->isVisible());
      QVERIFY(checkoutSave(CheckoutWidget::Status::Unpaid, PaymentMethod::cash));
    } else {
      QTest::mouseClick(f_.saveButton(), Qt::LeftButton);
      QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QString("Order saved to T-cafeteria"), 10000);
    }
    const QString id = f_.newOrder(before)["id"].toString();
    QVERIFY(!id.isEmpty());
    run(TableDB::refresh());
    QCOMPARE(TableDB::getTable(tableId)->currentOrderId, std::optional<QString>(id));

    // Twice: reopened from the table, one more line, "Update Order".
    const QStringList more{muffinId_, teaId_};
    for (int round = 0; round < more.size(); ++round) {
      billing = openTableOrder(tableId);
      QVERIFY(billing);
      QTRY_COMPARE(billing->items().size(), round + 1);
      QCOMPARE(f_.saveButton()->text(), QString("Update Order"));
      run(billing->addProduct(f_.product(more[round])));
      QTest::mouseClick(f_.saveButton(), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(billing->items().isEmpty(), 10000);
      QCOMPARE(currentSnackText(), QString("Order updated successfully"));
      QCOMPARE(f_.serverOrder(id)["items"].toArray().size(), round + 2);
    }
    // 15.00 + 17.00 + 8.00 = 40.00, with VAT 42.00; 10.00 paid now, the rest later.
    billing = openTableOrder(tableId);
    QVERIFY(billing);
    QTRY_COMPARE(billing->items().size(), 3);
    QVERIFY(checkoutSave(CheckoutWidget::Status::Partial, PaymentMethod::cash, "10"));
    QCOMPARE(f_.serverOrder(id)["paidAmount"].toInteger(), 1000);
    QCOMPARE(TableDB::getTable(tableId)->status, TableStatus::occupied);
    QCOMPARE(TableOrderDB::getOrder(id)->status, TableOrderStatus::active);

    billing = openTableOrder(tableId);
    QVERIFY(billing);
    QTRY_COMPARE(billing->items().size(), 3);
    CheckoutWidget* dialog = f_.openCheckout();
    QVERIFY(dialog);
    QCOMPARE(dialog->balanceDue(), 3200.0);
    dialog->findChild<QPushButton*>("checkoutSave")->click();
    QTRY_VERIFY_WITH_TIMEOUT(billing->items().isEmpty(), 10000);
    const QJsonObject paid = f_.serverOrder(id);
    QCOMPARE(paid["items"].toArray().size(), 3);
    QCOMPARE(paid["grandTotal"].toInteger(), 4200);
    QCOMPARE(paid["paidAmount"].toInteger(), 4200);
    QCOMPARE(paid["paymentStatus"].toString(), QString("paid"));
    QTRY_COMPARE(TableDB::getTable(tableId)->status, TableStatus::available);
    QCOMPARE(TableOrderDB::getOrder(id)->status, TableOrderStatus::completed);
  }

  // A cashier, who may not manage tables, saves an order to a table: the server links it and
  // occupies the table itself, and the till shows the table occupied, with nothing refused.
  void aCashiersTableOrderIsSavedToItsTable() {
    const QString tableId = f_.server.createTable("C-1", {{"sectionId", sectionId_}})["id"].toString();
    QVERIFY(!tableId.isEmpty());
    QVERIFY(run(AuthRepository::instance().login("3333", DemoStaff::cashierId)));
    MainDB::setCurrentUserId(DemoStaff::cashierId);
    const QString cashierShift = f_.server.openShift(DemoStaff::cashierId, "3333", 0)["id"].toString();
    QVERIFY(!cashierShift.isEmpty());
    MainDB::setCurrentShiftId(cashierShift);
    const auto restore = qScopeGuard([&] {
      (void)run(AuthRepository::instance().login("1111", DemoStaff::ownerId));
      MainDB::setCurrentUserId(DemoStaff::ownerId);
      MainDB::setCurrentShiftId(f_.shiftId);
    });
    run(TableDB::refresh());
    Billing* billing = f_.openBilling();
    QVERIFY(billing);
    billing->setTable(TableDB::getTable(tableId));
    run(billing->addProduct(f_.product(latteId_)));
    const QStringList before = f_.orderIds();
    QTest::mouseClick(f_.saveButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QString("Order saved to C-1"), 10000);
    const QString id = f_.newOrder(before)["id"].toString();
    QVERIFY(!id.isEmpty());
    // As the till holds it now, without reading the tables again here.
    QCOMPARE(TableDB::getTable(tableId)->status, TableStatus::occupied);
    QCOMPARE(TableDB::getTable(tableId)->currentOrderId, std::optional<QString>(id));
  }

  // The cart (lines, order type, customer, table, note, discount) outlives the screen and the
  // client: leaving billing and coming back, or opening the device's boxes again after a restart.
  void cartSurvivesLeavingAndRestart_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("restart");
    QTest::newRow("cafeteria, another screen") << "cafeteria" << false;
    QTest::newRow("cafeteria, restart") << "cafeteria" << true;
    QTest::newRow("classic, another screen") << "classic" << false;
    QTest::newRow("classic, restart") << "classic" << true;
  }

  void cartSurvivesLeavingAndRestart() {
    QFETCH(QString, layout);
    QFETCH(bool, restart);
    DB::configs().put("layout_type", layout);
    const QString tableId =
        f_.server.createTable(QString("K-%1-%2").arg(layout).arg(restart), {{"sectionId", sectionId_}})["id"].toString();
    run(TableDB::refresh());
    Billing* billing = f_.openBilling();
    QVERIFY(billing);
    run(billing->addProduct(f_.product(latteId_)));
    run(billing->addProduct(f_.product(latteId_)));
    run(billing->addProduct(f_.product(teaId_)));
    billing->setTable(TableDB::getTable(tableId));
    billing->setNotes("No sugar");
    POSCustomer customer = POSCustomer::make("Mariam");
    customer.id = "cust-1";
    customer.phone = "0501234567";
    if (layout == "classic") {
      // Through the classic summary's own controls.
      f_.classic()->findChild<QPushButton*>("classicType_takeaway")->click();
      f_.classic()->findChild<QPushButton*>("classicDiscount")->click();
      QWidget* discount = f_.top();
      QVERIFY(discount);
      discount->findChild<QLineEdit*>("discountAmount")->setText("2");
      discount->findChild<QPushButton*>("discountApply")->click();
      QCOMPARE(f_.classic()->effectiveDiscount(), 200.0);
      f_.classic()->setCustomer(customer);
    } else {
      billing->setOrderType(OrderType::takeaway);
      billing->setCustomer(customer);
      billing->setDiscount(200);
    }
    const QList<OrderItemModel> lines = billing->items();

    f_.leaveBilling();
    // A restart: the boxes read again from the files on disk.
    if (restart) DB::open(QFileInfo(DB::main().path()).absolutePath());
    billing = f_.openBilling();
    QVERIFY(billing);
    const BillingLayoutData cart = billing->scope().data;
    QCOMPARE(cart.items, lines);
    QCOMPARE(cart.orderType, OrderType::takeaway);
    QVERIFY(cart.customer);
    QCOMPARE(cart.customer->fullName, QString("Mariam"));
    QCOMPARE(cart.customer->id, std::optional<QString>("cust-1"));
    QVERIFY(cart.selectedTable);
    QCOMPARE(cart.selectedTable->id, tableId);
    QCOMPARE(cart.notes, QString("No sugar"));
    QCOMPARE(cart.discount, 200.0);
    if (layout == "classic") {
      QCOMPARE(f_.classic()->orderType(), OrderType::takeaway);
      QCOMPARE(f_.classic()->effectiveDiscount(), 200.0);
      // 2 x 15.00 + 8.00 = 38.00 + 1.90 VAT - 2.00.
      QCOMPARE(f_.classic()->total(), 3790.0);
    } else {
      QCOMPARE(f_.drawer()->netPayable(), 3790.0);
    }
    // A sale completed empties what is kept.
    billing->clearOrder();
    f_.leaveBilling();
    billing = f_.openBilling();
    QVERIFY(billing);
    QVERIFY(billing->items().isEmpty());
    QCOMPARE(billing->scope().data.orderType, OrderType::dineIn);
    QVERIFY(!billing->scope().data.customer);
  }
};

NORVALE_TEST(TstOpenOrders)
#include "tst_open_orders.moc"
