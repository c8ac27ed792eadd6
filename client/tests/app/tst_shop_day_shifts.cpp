// Members' shifts on a shop's day, through the client against the real server: a cashier's card
// sale voided from the owner's till shows on the cashier's sheet alone, and the owner closes the
// cashier's shift from her own sheet, warned of its unpaid order, with the shortfall shown.

#include <QLabel>
#include <QLineEdit>

#include "app/shop_day_fixture.h"
#include "orders/correction_dialogs.h"
#include "orders/dialog_runs.h"
#include "shell/shift/shift_sheet.h"

using namespace norvale;
using namespace norvale::test;

class TstShopDayShifts : public QObject, ShopDayFixture {
  Q_OBJECT

  QString cashierShift_;

 private slots:
  void initTestCase() { openTheDay(); }

  void cleanupTestCase() { closeTheDay(); }

  // The cashier takes a card payment; the owner voids that order from her own till. The card
  // money leaves the cashier's sheet (received, card payments) and shows there as a card void;
  // the owner's sheet keeps nothing of it, and each sheet's drawer terms add up to its expected
  // cash.
  void aCardVoidSeenOnBothMembersSheets() {
    // The manager leaves billing on takeaway with nothing in the cart; the next member starts
    // from the shop's default, not from her choice.
    openBilling();
    QVERIFY(billing()->items().isEmpty());
    billing()->setOrderType(OrderType::takeaway);
    app_.signOutIfSignedIn();
    app_.signIn(DemoStaff::cashierId, QStringLiteral("3333"));
    QVERIFY(app_.shiftGateShown());
    app_.openShiftThroughGate(QStringLiteral("100"));
    cashierShift_ = MainDB::currentShiftId().value_or(QString());
    openBilling();
    QCOMPARE(billing()->scope().data.orderType, OrderType::dineIn);
    run(billing()->addProduct(product(QStringLiteral("Espresso"))));
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    checkout->setPaymentMethod(PaymentMethod::card);
    const QJsonObject sale = completeWith(checkout, "checkoutSave");
    QVERIFY(!sale.isEmpty());
    const qint64 amount = sale["grandTotal"].toInteger();

    app_.signOutIfSignedIn();
    app_.signIn(DemoStaff::ownerId, QStringLiteral("1111"));
    QVERIFY(app_.shiftGateShown());
    app_.openShiftThroughGate(QStringLiteral("50"));
    {
      DialogRun outcome;
      auto task = runVoidOrder(OrderModel::fromMap(stored(sale["id"].toString())).value(), &outcome);
      auto* dialog = topDialog<VoidDialog>();
      QVERIFY(dialog);
      dialog->reasonField()->setText(QStringLiteral("Customer changed her mind"));
      QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 20000);
      QVERIFY(outcome.result);
    }
    Navigator::instance().closeAll();
    app_.openShiftSheet();
    // The owner's sheet: her drawer only; the cashier's card void is none of her refunds.
    for (const char* row : {"rowCashRefunds", "rowCardRefunds", "rowCardVoids", "rowCashVoids", "rowCardPayments"})
      QCOMPARE(shownAmount(row), QStringLiteral("0"));
    QCOMPARE(shownAmount("rowOpening"), QStringLiteral("50"));
    QCOMPARE(shownAmount("rowDrawerSum"), shownAmount("statExpected"));

    app_.signOutIfSignedIn();
    app_.signIn(DemoStaff::cashierId, QStringLiteral("3333"));
    if (app_.shiftGateShown()) app_.openShiftThroughGate(QString());
    Navigator::instance().closeAll();
    app_.openShiftSheet();
    QCOMPARE(shownAmount("statReceived"), QStringLiteral("0"));
    QCOMPARE(shownAmount("rowCardPayments"), QStringLiteral("0"));
    QCOMPARE(shownAmount("rowCardVoids"), toDisplayPrice(amount));
    QCOMPARE(shownAmount("rowCardRefunds"), QStringLiteral("0"));
    QCOMPARE(shownAmount("rowCashRefunds"), QStringLiteral("0"));
    QCOMPARE(shownAmount("rowDrawerSum"), QStringLiteral("100"));
    QCOMPARE(shownAmount("statExpected"), QStringLiteral("100"));
  }

  // The owner closes the cashier's shift from her sheet with 4.65 less than expected counted.
  // The dialog warns of the cashier's order still unpaid and names it; the difference is shown
  // once the shift is closed; the list of other open shifts follows at once.
  void closingAnotherMembersShift() {
    QVERIFY(!cashierShift_.isEmpty());
    // An order the cashier saved without taking its money.
    const QString cashierToken =
        app_.server().signIn(DemoStaff::cashierId, QStringLiteral("3333"))["accessToken"].toString();
    openBilling();
    const QString espresso = product(QStringLiteral("Espresso")).id.value_or(QString());
    const ServerReply saved = app_.server().post(
        "/v1/orders",
        QJsonObject{{"orderType", "pickup"},
                    {"orderChannel", "pos"},
                    {"orderContext", "counter"},
                    {"shiftId", cashierShift_},
                    {"items", QJsonArray{QJsonObject{{"productId", espresso}, {"quantity", 1}}}}},
        cashierToken);
    QCOMPARE(saved.status, 201);
    const QString unpaidLabel = OrderModel::fromMap(saved.data().toObject()).value().orderLabel();

    app_.signOutIfSignedIn();
    app_.signIn(DemoStaff::ownerId, QStringLiteral("1111"));
    if (app_.shiftGateShown()) app_.openShiftThroughGate(QString());
    Navigator::instance().closeAll();
    app_.openShiftSheet();
    auto* sheet = AppFixture::inTop<ShiftSheet>("shiftSheet");
    QVERIFY(sheet);
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::topHas("closeOtherShiftButton"), 10000);
    QPushButton* closeOther = nullptr;
    for (auto* button : Navigator::instance().top()->findChildren<QPushButton*>("closeOtherShiftButton")) {
      if (button->property("shiftId").toString() == cashierShift_) closeOther = button;
    }
    QVERIFY(closeOther);
    QTest::mouseClick(closeOther, Qt::LeftButton);
    QTRY_VERIFY(AppFixture::topHas("closeShiftDialog"));
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::inTop<QWidget>("unpaidOrdersWarning")->isVisible(), 10000);
    QStringList listed;
    for (auto* line : Navigator::instance().top()->findChildren<QLabel*>("unpaidOrder")) listed << line->text();
    QVERIFY2(listed.join('|').contains(QStringLiteral("Order #") + unpaidLabel), qPrintable(listed.join('|')));

    const QJsonObject before = app_.server().get("/v1/shifts/" + cashierShift_, token_).data().toObject();
    const qint64 expected = before["expectedCash"].toInteger();
    auto* counted = AppFixture::inTop<QLineEdit>("countedCashField");
    QVERIFY(counted);
    QCOMPARE(counted->text(), toDisplayPrice(expected));
    counted->setText(toDisplayPrice(expected - 465));
    AppFixture::click("confirmCloseButton");
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::topHas("shiftClosedDialog"), 15000);
    auto* difference = AppFixture::inTop<QWidget>("closedDifference");
    QVERIFY(difference);
    QCOMPARE(difference->findChild<Currency*>()->amountText(), toDisplayPrice(-465));
    QVERIFY(AppFixture::inTop<QLabel>("closedVerdict")->text().startsWith(toDisplayPrice(465) + " short"));
    const QJsonObject after = app_.server().get("/v1/shifts/" + cashierShift_, token_).data().toObject();
    QCOMPARE(after["status"].toString(), QStringLiteral("closed"));
    QCOMPARE(after["difference"].toInteger(), -465);
    // The owner's own shift stays, and the closed one leaves her list without a refresh.
    QVERIFY(MainDB::currentShiftId());
    AppFixture::click("closedDoneButton");
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->listingOtherShifts(), 10000);
    for (const ShiftModel& other : sheet->otherShifts()) QVERIFY(other.id != cashierShift_);
    // The rows of the list drawn anew replace the old ones once the event loop has run.
    const auto noRowOfTheClosedShift = [&] {
      for (auto* button : Navigator::instance().top()->findChildren<QPushButton*>("closeOtherShiftButton"))
        if (button->property("shiftId").toString() == cashierShift_) return false;
      return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(noRowOfTheClosedShift(), 10000);
  }
};

NORVALE_TEST(TstShopDayShifts)
#include "tst_shop_day_shifts.moc"
