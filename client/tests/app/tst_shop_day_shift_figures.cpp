// A shop's day of two members' shifts taken back every way a sale can be, through the client
// against the real server: each figure of a shift reads the same, in the same words, on the
// member's own sheet, in the close dialog of one's own shift and of another member's, on the
// printed shift report and in the server's record. A refund is a refund whichever shift's sale
// it pays back; an order void and a payment void are both voids.

#include <QLabel>
#include <QLineEdit>

#include "app/shop_day_fixture.h"
#include "reports/report_preview_dialog.h"
#include "reports/sales_reports.h"
#include "shell/shift/shift_sheet.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// One figure of a shift: its words, the server's key for it, the row that shows it on the
// sheet and in the close dialog, and whether the shift report prints it.
struct Figure {
  QString words;
  const char* key;
  const char* sheetRow;
  const char* dialogRow;
  bool printed;
};

const QList<Figure>& figures() {
  static const QList<Figure> all{
      {QStringLiteral("Opening Cash"), "openingCash", "rowOpening", "rowOpening", true},
      {QStringLiteral("Cash Sales"), "cashSales", "rowCashSales", "rowCashSales", true},
      {QStringLiteral("Cash In"), "cashPaidIn", "rowCashIn", "rowCashIn", true},
      {QStringLiteral("Cash Out"), "cashPaidOut", "rowCashOut", "rowCashOut", true},
      {QStringLiteral("Cash Refunds"), "cashRefunds", "rowCashRefunds", "rowCashRefunds", true},
      {QStringLiteral("Cash Voids"), "cashVoids", "rowCashVoids", "rowCashVoids", true},
      {QStringLiteral("Expenses"), "totalExpenses", "rowExpenses", "rowExpenses", true},
      {QStringLiteral("Expected Cash"), "expectedCash", "rowDrawerSum", "rowDrawerSum", true},
      {QStringLiteral("Total Received (net of refunds and voids)"), "totalSales", "statReceived", "closeReceived",
       true},
      {QStringLiteral("Card Payments (net of refunds and voids)"), "totalCardPayments", "rowCardPayments",
       "rowCardPayments", false},
      {QStringLiteral("Card Refunds"), "cardRefunds", "rowCardRefunds", "rowCardRefunds", false},
      {QStringLiteral("Card Voids"), "cardVoids", "rowCardVoids", "rowCardVoids", false},
  };
  return all;
}

// What a sheet or dialog shows of each figure, by the figure's key: "words = amount".
QMap<QString, QString> shownFigures(bool dialog) {
  QMap<QString, QString> shown;
  Route* top = Navigator::instance().top();
  for (const Figure& f : figures()) {
    QWidget* row = top ? top->findChild<QWidget*>(QString::fromLatin1(dialog ? f.dialogRow : f.sheetRow)) : nullptr;
    QString words = QStringLiteral("<no row>");
    QString amount = QStringLiteral("<none>");
    if (row) {
      for (auto* label : row->findChildren<QLabel*>()) {
        if (label->text().replace(QLatin1Char('\n'), QLatin1Char(' ')) == f.words) words = f.words;
      }
      if (auto* currency = row->findChild<Currency*>()) amount = currency->amountText();
    }
    shown[QString::fromLatin1(f.key)] = words + QStringLiteral(" = ") + amount;
  }
  return shown;
}

// The same figures as the server's record of the shift holds them.
QMap<QString, QString> recordedFigures(const QJsonObject& shift) {
  QMap<QString, QString> recorded;
  for (const Figure& f : figures()) {
    recorded[QString::fromLatin1(f.key)] = f.words + QStringLiteral(" = ") + toDisplayPrice(shift[f.key].toDouble());
  }
  return recorded;
}

}  // namespace

class TstShopDayShiftFigures : public QObject, ShopDayFixture {
  Q_OBJECT

  QString managerShift_, cashierShift_, ownerShift_, cashierToken_;
  // The cashier's cash sale that nobody took back on her shift.
  QJsonObject kept_;

  // A sale of one `name` paid in full by `method`, rung up by the member on the shift.
  QJsonObject sell(const QString& token, const QString& staffId, const QString& shift, const QString& name,
                   const QString& method) {
    const ServerReply created = app_.server().post(
        "/v1/orders",
        QJsonObject{{"orderType", "pickup"},
                    {"orderChannel", "pos"},
                    {"orderContext", "counter"},
                    {"openedByUserId", staffId},
                    {"shiftId", shift},
                    {"items", QJsonArray{QJsonObject{{"productId", productId(name)}, {"quantity", 1}}}}},
        token);
    if (created.status != 201) return {};
    const QString id = created.data()["id"].toString();
    const ServerReply paid = app_.server().post("/v1/orders/" + id + "/payments",
                                                QJsonObject{{"amount", created.data()["grandTotal"].toInteger()},
                                                            {"paymentMethod", method},
                                                            {"shiftId", shift},
                                                            {"takenByUserId", staffId}},
                                                token);
    return paid.status == 200 ? stored(id) : QJsonObject{};
  }

  // A refund, an order void or a payment void by the manager from his own shift: the status.
  int takeBack(const QJsonObject& order, const QString& how, qint64 amount = 0) {
    const QString id = order["id"].toString();
    QJsonObject body{{"shiftId", managerShift_}, {"reason", "customer"}, {"idempotencyKey", how + "-" + id}};
    QString path = "/v1/orders/" + id;
    if (how == "refund") {
      body["mode"] = "amount_only";
      body["amount"] = amount;
      body["createdByUserId"] = DemoStaff::managerId;
      path += "/refunds";
    } else if (how == "order void") {
      body["voidedByUserId"] = DemoStaff::managerId;
      path += "/void";
    } else {
      body["voidedByUserId"] = DemoStaff::managerId;
      path += "/payments/" + order["payments"].toArray().first()["id"].toString() + "/void";
    }
    return app_.server().post(path, body, token_).status;
  }

  // The amounts printed for the row of `words`: on its line, or on the line below when the words
  // filled the line.
  static QList<qint64> printedAmounts(const QStringList& printed, const QString& words) {
    for (qsizetype i = 0; i < printed.size(); ++i) {
      if (printed[i].startsWith(words + QLatin1Char(' '))) return amountsOn(printed[i].mid(words.size()));
      if (printed[i].trimmed() == words && i + 1 < printed.size()) return amountsOn(printed[i + 1]);
    }
    return {};
  }

  QJsonObject shiftOnServer(const QString& id) {
    return app_.server().get("/v1/shifts/" + id, token_).data().toObject();
  }

  // The window at the three till sizes, kept in NORVALE_SHOT_DIR when it is set.
  void screenshots(const QString& name) {
    if (qEnvironmentVariableIsEmpty("NORVALE_SHOT_DIR")) return;
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
      app_.resize(size);
      shoot(name);
    }
    app_.resize(QSize(1366, 768));
  }

  void signInAs(const QString& staffId, const QString& pin, const QString& openingCash) {
    app_.signOutIfSignedIn();
    app_.signIn(staffId, pin);
    if (app_.shiftGateShown()) app_.openShiftThroughGate(openingCash);
    Navigator::instance().closeAll();
  }

  // The "Close" of another member's shift on the signed-in member's sheet.
  static QPushButton* closeButtonOf(const QString& shiftId) {
    Route* top = Navigator::instance().top();
    if (!top) return nullptr;
    for (auto* button : top->findChildren<QPushButton*>("closeOtherShiftButton")) {
      if (button->property("shiftId").toString() == shiftId) return button;
    }
    return nullptr;
  }

  // The close dialog of another member's shift, opened from the sheet: what it shows.
  QMap<QString, QString> closeDialogOf(const QString& shiftId, const QString& shot) {
    QPushButton* close = nullptr;
    if (!QTest::qWaitFor([&] { return (close = closeButtonOf(shiftId)) != nullptr; }, 15000)) return {};
    QTest::mouseClick(close, Qt::LeftButton);
    if (!QTest::qWaitFor([] { return AppFixture::topHas("closeShiftDialog"); }, 15000)) return {};
    screenshots(shot);
    return shownFigures(true);
  }

  // The day's shift report, printed from the reports screen: each figure it prints is the sum of
  // the same figure of the day's shifts.
  void printedReportAddsUp() {
    Navigator::instance().closeAll();
    auto* reports = openShellScreen<SalesReports>("reports");
    QVERIFY(reports);
    QTRY_VERIFY_WITH_TIMEOUT(reports->findChild<QPushButton*>("preview_shift-report"), 15000);
    QTest::mouseClick(reports->findChild<QPushButton*>("preview_shift-report"), Qt::LeftButton);
    ReportPreviewDialog* preview = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (preview = Navigator::instance().top() ? Navigator::instance().top()->findChild<ReportPreviewDialog*>()
                                               : nullptr) != nullptr,
        15000);
    const int jobs = printer_.closedJobs();
    QTest::mouseClick(preview->printButton(), Qt::LeftButton);
    const QStringList printed = lastReceipt(jobs + 1);
    QVERIFY(!printed.isEmpty());
    QMap<QString, qint64> dayTotals;
    for (const QString& id : {managerShift_, cashierShift_, ownerShift_}) {
      const QJsonObject shift = shiftOnServer(id);
      for (const Figure& f : figures()) dayTotals[QString::fromLatin1(f.key)] += shift[f.key].toInteger();
    }
    for (const Figure& f : figures()) {
      if (!f.printed) continue;
      const QList<qint64> amounts = printedAmounts(printed, f.words);
      QVERIFY2(!amounts.isEmpty(), qPrintable(f.words + "\n" + printed.join('\n')));
      QCOMPARE(amounts.last(), dayTotals[QString::fromLatin1(f.key)]);
    }
    Navigator::instance().closeAll();
  }

 private slots:
  void initTestCase() {
    openTheDay();
    managerShift_ = MainDB::currentShiftId().value_or(QString());
    QVERIFY(!managerShift_.isEmpty());
    // The cashier opens her drawer with 150.00 at the same till.
    signInAs(DemoStaff::cashierId, QStringLiteral("3333"), QStringLiteral("150"));
    cashierShift_ = MainDB::currentShiftId().value_or(QString());
    QVERIFY(!cashierShift_.isEmpty() && cashierShift_ != managerShift_);
    cashierToken_ = app_.server().signIn(DemoStaff::cashierId, QStringLiteral("3333"))["accessToken"].toString();
  }

  void cleanupTestCase() { closeTheDay(); }

  void eachFigureReadsTheSameOnEverySurface() {
    // The cashier's sales, each taken back from the manager's till but one: a cash sale
    // refunded in part, a cash and a card sale voided whole, a cash and a card payment voided.
    const auto cashierSale = [&](const char* name, const char* method) {
      return sell(cashierToken_, DemoStaff::cashierId, cashierShift_, QString::fromLatin1(name),
                  QString::fromLatin1(method));
    };
    const QJsonObject refunded = cashierSale("Shakshuka", "cash");
    const QJsonObject cashOrderVoided = cashierSale("Avocado Toast", "cash");
    const QJsonObject cardOrderVoided = cashierSale("Iced Latte", "card");
    const QJsonObject cashPaymentVoided = cashierSale("Cinnamon Roll", "cash");
    const QJsonObject cardPaymentVoided = cashierSale("Flat White", "card");
    kept_ = cashierSale("Espresso", "cash");
    const QJsonObject& kept = kept_;
    // The manager's own cash sale, refunded in part by himself, and 10.00 put into his drawer.
    const QJsonObject ownRefunded = sell(token_, DemoStaff::managerId, managerShift_, "Granola Bowl", "cash");
    for (const QJsonObject& sale :
         {refunded, cashOrderVoided, cardOrderVoided, cashPaymentVoided, cardPaymentVoided, kept, ownRefunded})
      QVERIFY(!sale.isEmpty());
    QCOMPARE(takeBack(refunded, "refund", 500), 200);
    QCOMPARE(takeBack(ownRefunded, "refund", 300), 200);
    QCOMPARE(takeBack(cashOrderVoided, "order void"), 200);
    QCOMPARE(takeBack(cardOrderVoided, "order void"), 200);
    QCOMPARE(takeBack(cashPaymentVoided, "payment void"), 200);
    QCOMPARE(takeBack(cardPaymentVoided, "payment void"), 200);
    QCOMPARE(
        app_.server()
            .post("/v1/shifts/" + managerShift_ + "/cash-movements",
                  QJsonObject{{"type", "cash_in"}, {"amount", 1000}, {"createdById", DemoStaff::managerId}}, token_)
            .status,
        201);

    // What each way of taking a sale back comes to on the books of the shift that pays it.
    const auto total = [](const QJsonObject& sale) { return sale["grandTotal"].toInteger(); };
    struct Case {
      const char* name;
      QString shift;
      const char* key;
      qint64 want;
    };
    const QList<Case> cases{
        // A refund is the paying shift's refund and less of what it received, of its own sale
        // (3.00) or of the cashier's (5.00) alike; the cashier's sale stays as she sold it.
        {"refunds are paid by the manager's drawer", managerShift_, "cashRefunds", 300 + 500},
        {"the manager received his sale less both refunds", managerShift_, "totalSales", total(ownRefunded) - 800},
        {"the cashier paid no refund", cashierShift_, "cashRefunds", 0},
        // Voids of either kind leave the shift that took the sale, as voids and not refunds.
        {"order and payment voids of cash are cash voids", cashierShift_, "cashVoids",
         total(cashOrderVoided) + total(cashPaymentVoided)},
        {"order and payment voids of cards are card voids", cashierShift_, "cardVoids",
         total(cardOrderVoided) + total(cardPaymentVoided)},
        {"no void is a refund", cashierShift_, "totalRefunds", 0},
        {"the cashier received what she kept", cashierShift_, "totalSales", total(refunded) + total(kept)},
        {"the voided card sales left her card payments", cashierShift_, "totalCardPayments", 0},
        {"the manager's books hold none of the voids", managerShift_, "cashVoids", 0},
    };
    for (const Case& c : cases) {
      const qint64 got = shiftOnServer(c.shift)[c.key].toInteger();
      QVERIFY2(got == c.want,
               qPrintable(QStringLiteral("%1: %2 is %3, not %4").arg(c.name, c.key).arg(got).arg(c.want)));
    }

    // The manager's own sheet and his own close dialog.
    signInAs(DemoStaff::managerId, QStringLiteral("2222"), QString());
    app_.openShiftSheet();
    QTRY_COMPARE_WITH_TIMEOUT(shownFigures(false), recordedFigures(shiftOnServer(managerShift_)), 10000);
    QCOMPARE(shownAmount("statOpening"), shownAmount("rowOpening"));
    QCOMPARE(shownAmount("statExpected"), shownAmount("rowDrawerSum"));
    const auto managerSheet = shownFigures(false);
    screenshots(QStringLiteral("shift-figures-sheet-manager"));
    AppFixture::click("closeShiftButton");
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::topHas("closeShiftDialog"), 15000);
    QVERIFY(!AppFixture::topHas("closeShiftOwner"));
    QCOMPARE(shownFigures(true), managerSheet);
    screenshots(QStringLiteral("shift-figures-close-own"));
    AppFixture::click("cancelButton");

    // The cashier's own sheet.
    signInAs(DemoStaff::cashierId, QStringLiteral("3333"), QString());
    app_.openShiftSheet();
    QTRY_COMPARE_WITH_TIMEOUT(shownFigures(false), recordedFigures(shiftOnServer(cashierShift_)), 10000);
    const auto cashierSheet = shownFigures(false);
    screenshots(QStringLiteral("shift-figures-sheet-cashier"));

    // The owner, on her own shift, closes both from "Other open shifts": each dialog shows what
    // the member's own sheet shows.
    signInAs(DemoStaff::ownerId, QStringLiteral("1111"), QStringLiteral("0"));
    ownerShift_ = MainDB::currentShiftId().value_or(QString());
    app_.openShiftSheet();
    QCOMPARE(closeDialogOf(cashierShift_, QStringLiteral("shift-figures-close-cashiers")), cashierSheet);
    QVERIFY(AppFixture::inTop<QLabel>("closeShiftOwner")->text().startsWith(QStringLiteral("Sara Mendes")));
    AppFixture::click("cancelButton");
    QCOMPARE(closeDialogOf(managerShift_, QStringLiteral("shift-figures-close-managers")), managerSheet);
    AppFixture::click("cancelButton");

    // The day's shift report, printed from the reports screen: each drawer figure is the sum of
    // the same figure of the day's shifts.
    printedReportAddsUp();
    if (QTest::currentTestFailed()) return;

    // The owner closes the cashier's shift counting what its figures say: it closes square.
    Navigator::instance().closeAll();
    app_.openShiftSheet();
    QVERIFY(!closeDialogOf(cashierShift_, QStringLiteral("shift-figures-close-cashiers")).isEmpty());
    const qint64 expected = shiftOnServer(cashierShift_)["expectedCash"].toInteger();
    QCOMPARE(AppFixture::inTop<QLineEdit>("countedCashField")->text(), toDisplayPrice(expected));
    AppFixture::click("confirmCloseButton");
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::topHas("shiftClosedDialog"), 15000);
    QCOMPARE(shiftOnServer(cashierShift_)["difference"].toInteger(), 0);
  }

  // Once the cashier's shift has closed, the manager voids her cash sale that was kept: the void
  // is his, on his books alone. It is one of his cash voids and less of what he received; the
  // cash his drawer gave back is no less of his cash in (he never took it in) but a cash-out of
  // his drawer, so every sheet, dialog and the printout still add up to his expected cash. The
  // cashier's shift reads as it closed.
  void aClosedShiftsSaleVoidedLaterIsTheVoidersVoid() {
    QVERIFY(!kept_.isEmpty());
    QCOMPARE(shiftOnServer(cashierShift_)["status"].toString(), QStringLiteral("closed"));
    const QJsonObject cashierClosed = shiftOnServer(cashierShift_);
    const QJsonObject before = shiftOnServer(managerShift_);
    QCOMPARE(takeBack(kept_, "payment void"), 200);
    const qint64 voided = kept_["grandTotal"].toInteger();

    const QJsonObject after = shiftOnServer(managerShift_);
    struct Change {
      const char* key;
      qint64 by;
    };
    for (const Change& c :
         {Change{"cashVoids", voided}, Change{"totalSales", -voided}, Change{"expectedCash", -voided},
          Change{"totalCashOut", voided}, Change{"totalCashIn", 0}, Change{"cashSales", 0}, Change{"cashPaidIn", 0},
          Change{"cashPaidOut", 0}, Change{"totalRefunds", 0}, Change{"totalCardPayments", 0}}) {
      const qint64 got = after[c.key].toInteger() - before[c.key].toInteger();
      QVERIFY2(got == c.by, qPrintable(QStringLiteral("%1 moved by %2, not %3").arg(c.key).arg(got).arg(c.by)));
    }
    QCOMPARE(shiftOnServer(cashierShift_), cashierClosed);

    // His own sheet and close dialog, and the owner's close dialog of his shift.
    signInAs(DemoStaff::managerId, QStringLiteral("2222"), QString());
    app_.openShiftSheet();
    QTRY_COMPARE_WITH_TIMEOUT(shownFigures(false), recordedFigures(after), 10000);
    QVERIFY(!AppFixture::topHas("drawerBelowNothing"));
    const auto managerSheet = shownFigures(false);
    screenshots(QStringLiteral("shift-figures-sheet-manager-late-void"));
    AppFixture::click("closeShiftButton");
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::topHas("closeShiftDialog"), 15000);
    QCOMPARE(shownFigures(true), managerSheet);
    AppFixture::click("cancelButton");
    signInAs(DemoStaff::ownerId, QStringLiteral("1111"), QString());
    app_.openShiftSheet();
    QCOMPARE(closeDialogOf(managerShift_, QStringLiteral("shift-figures-close-managers-late-void")), managerSheet);
    AppFixture::click("cancelButton");

    printedReportAddsUp();
  }
};

NORVALE_TEST(TstShopDayShiftFigures)
#include "tst_shop_day_shift_figures.moc"
