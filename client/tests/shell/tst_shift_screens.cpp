// The shift banner, its sheet and the sheet's dialogs against the real server: what they show,
// the input they refuse, and what reaches the server.

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/cache/app_user_db.h"
#include "core/money/money.h"
#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "orders/screen_host.h"
#include "platform/fonts.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/snack.h"
#include "shell/navigator.h"
#include "shell/shift/shift_banner.h"
#include "shell/shift/shift_service.h"
#include "shell/shift/shift_sheet.h"
#include "support/client_helpers.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;

namespace {

template <class T>
T* inTop(const char* name) {
  Route* top = Navigator::instance().top();
  return top ? top->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

void waitForTop(const char* contentName) { QTRY_VERIFY_WITH_TIMEOUT(inTop<QWidget>(contentName), 15000); }

void click(const char* name) {
  auto* button = inTop<QPushButton>(name);
  QVERIFY2(button, name);
  QTest::mouseClick(button, Qt::LeftButton);
}

// The amount a row or tile of the shown sheet reads.
QString shownAmount(const char* rowName) {
  Route* sheet = Navigator::instance().routes().value(0);
  QWidget* row = sheet ? sheet->findChild<QWidget*>(QString::fromLatin1(rowName)) : nullptr;
  auto* amount = row ? row->findChild<Currency*>() : nullptr;
  return amount ? amount->amountText() : QStringLiteral("<none>");
}

}  // namespace

class TstShiftScreens : public QObject {
  Q_OBJECT

  QTemporaryDir boxes_;
  TestServer server_;
  ShiftStatusBanner* banner_ = nullptr;

  bool signIn(const QString& staffId, const QString& pin) {
    AuthRepository::instance().clearSession();
    const auto session = run(AuthRepository::instance().login(pin, staffId));
    if (!session) return false;
    MainDB::setCurrentUserId(staffId);
    run(AppUserDB::refresh());
    return true;
  }

  QJsonObject shiftOnServer(const QString& id) {
    return server_.get(QStringLiteral("/v1/shifts/") + id, server_.ownerToken()).data().toObject();
  }

  // Opens the sheet through the banner and waits for the kind of sheet named.
  void openSheet(const char* kind) {
    Navigator::instance().closeAll();
    QTest::mouseClick(banner_, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(
        Navigator::instance().top() && Navigator::instance().top()->findChild<QWidget*>(QString::fromLatin1(kind)),
        15000);
  }

  void expectSnack(const QString& message) { QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), message, 15000); }

 private slots:
  void initTestCase() {
    if (!qEnvironmentVariableIsEmpty("NORVALE_SHOT_DIR")) {
      // Pictures in the look of the running client.
      registerFonts();
      applyTheme(*qApp);
    }
    DB::open(boxes_.path());
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    RootWindow* window = Navigator::instance().window();
    window->resize(1280, 800);
    auto* page = new QWidget;
    banner_ = new ShiftStatusBanner(page);
    banner_->move(20, 20);
    Navigator::instance().setRoot(page);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
  }

  void cleanupTestCase() { Navigator::instance().reset(); }

  void bannerFollowsTheHolder() {
    ShiftService::clearLocalShift();
    QCOMPARE(banner_->headline(), QStringLiteral("No Open Shift"));
    QCOMPARE(banner_->summary(), QStringLiteral("Tap to open shift"));

    ShiftModel shift;
    shift.id = QStringLiteral("s1");
    shift.status = ShiftStatus::open;
    shift.openedAt = QDateTime(QDate(2025, 3, 7), QTime(14, 5));
    shift.staffName = QStringLiteral("Omar Farouk");
    ShiftService::_persistShift(shift);
    QCOMPARE(banner_->headline(), QStringLiteral("Shift Open"));
    QCOMPARE(banner_->summary(), QStringLiteral("Omar Farouk • 02:05 PM"));

    // Without a name on the shift: the signed-in member from the staff list, "N/A" without a
    // signed-in member, "Cashier" for an id the staff list does not know.
    shift.staffName.reset();
    QVERIFY(signIn(DemoStaff::managerId, QStringLiteral("2222")));
    ShiftService::_persistShift(shift);
    QCOMPARE(banner_->summary(), QStringLiteral("Omar Farouk • 02:05 PM"));
    MainDB::setCurrentUserId(std::nullopt);
    ShiftService::_persistShift(shift);
    QCOMPARE(banner_->summary(), QStringLiteral("N/A • 02:05 PM"));
    MainDB::setCurrentUserId(QStringLiteral("someone-unknown"));
    ShiftService::_persistShift(shift);
    QCOMPARE(banner_->summary(), QStringLiteral("Cashier • 02:05 PM"));
    ShiftService::clearLocalShift();
  }

  // From the no-open-shift sheet the gate opens a shift; the sheet closes and the banner turns.
  void openingFromTheSheet() {
    QVERIFY(signIn(DemoStaff::managerId, QStringLiteral("2222")));
    openSheet("noOpenShiftSheet");
    click("openShiftButton");
    waitForTop("openShiftForm");
    shoot("open-shift-form");
    inTop<QLineEdit>("openingCashField")->setText(QStringLiteral("100"));
    click("openShiftButton");
    QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().depth(), 0, 15000);
    QCOMPARE(banner_->headline(), QStringLiteral("Shift Open"));
    QCOMPARE(ShiftService::currentShift()->openingCash, 10000.0);
  }

  // Cash in and a drawer withdrawal: recorded with their purposes, the open sheet redraws its
  // rows; bad amounts never reach the server.
  void cashMovementsFromTheSheet() {
    openSheet("activeShiftSheet");
    QCOMPARE(shownAmount("statOpening"), QStringLiteral("100"));
    const QString id = ShiftService::currentShift()->id;

    click("cashInButton");
    waitForTop("cashMovementDialog");
    QVERIFY(!inTop<QCheckBox>("recordAsExpense"));  // cash in never offers the expense switch
    inTop<QLineEdit>("amountField")->setText(QStringLiteral("25.50"));
    inTop<QPlainTextEdit>("noteField")->setPlainText(QStringLiteral("Change float"));
    click("saveButton");
    expectSnack(QStringLiteral("Cash In recorded successfully."));
    QTRY_COMPARE_WITH_TIMEOUT(shownAmount("rowCashIn"), QStringLiteral("25.5"), 5000);
    QCOMPARE(Navigator::instance().depth(), 1);  // the sheet stays

    click("cashOutButton");
    waitForTop("cashMovementDialog");
    auto* asExpense = inTop<QCheckBox>("recordAsExpense");
    QVERIFY(asExpense->isChecked());
    shoot("cash-out");
    asExpense->setChecked(false);
    QCOMPARE(inTop<QLabel>("noteLabel")->text(), QStringLiteral("Note"));
    QCOMPARE(inTop<QLabel>("expenseSwitchSubtitle")->text(),
             QStringLiteral("This reduces drawer cash but is tracked as a drawer withdrawal, not an expense."));
    inTop<QLineEdit>("amountField")->setText(QStringLiteral("5"));
    click("saveButton");
    expectSnack(QStringLiteral("Cash Out recorded successfully."));
    QTRY_COMPARE_WITH_TIMEOUT(shownAmount("rowCashOut"), QStringLiteral("5"), 5000);

    QJsonArray movements = shiftOnServer(id).value("cashMovements").toArray();
    QStringList seen;
    for (const auto& m : movements) {
      const QJsonObject o = m.toObject();
      seen << o.value("type").toString() + "/" + o.value("purpose").toString() + "/" +
                  QString::number(o.value("amount").toInteger()) + "/" + o.value("note").toString();
    }
    QVERIFY2(seen.contains("cash_in/general/2550/Change float"), qPrintable(seen.join(", ")));
    QVERIFY2(seen.contains("cash_out/drawer_withdrawal/500/"), qPrintable(seen.join(", ")));

    // Refused in the dialog before anything is sent; the dialog stays open with what was typed.
    click("cashInButton");
    waitForTop("cashMovementDialog");
    const QString invalid = QStringLiteral("Please enter a valid non-negative amount.");
    const QString comma = QStringLiteral("Enter the amount without commas, for example 1000 or 1000.50.");
    for (const auto& [typed, message] : {std::pair{QStringLiteral("abc"), invalid}, std::pair{QStringLiteral("-3"), invalid},
                                         std::pair{QString(), invalid}, std::pair{QStringLiteral("1,000"), comma},
                                         std::pair{QStringLiteral("12,50"), comma}}) {
      inTop<QLineEdit>("amountField")->setText(typed);
      click("saveButton");
      QCOMPARE(inTop<QLabel>("cashMovementError")->text(), message);
      QVERIFY(inTop<QLabel>("cashMovementError")->isVisibleTo(inTop<QWidget>("cashMovementDialog")));
      QCOMPARE(inTop<QLineEdit>("amountField")->text(), typed);
    }
    QCOMPARE(shiftOnServer(id).value("cashMovements").toArray().size(), movements.size());

    // Zero passes the dialog; the server's refusal is shown in it, as a sentence.
    inTop<QLineEdit>("amountField")->setText(QStringLiteral("0"));
    click("saveButton");
    QTRY_COMPARE_WITH_TIMEOUT(inTop<QLabel>("cashMovementError")->text(),
                              QStringLiteral("Amount must be greater than zero."), 15000);
    shoot("cash-in-refused");
    QVERIFY(inTop<QWidget>("cashMovementDialog"));
    Navigator::instance().closeTop();
  }

  // A cash out recorded as an expense, without a note: "Shift expense" in the chosen category.
  void cashOutAsAnExpense() {
    openSheet("activeShiftSheet");
    click("cashOutButton");
    waitForTop("cashMovementDialog");
    auto* category = inTop<QComboBox>("expenseCategory");
    QCOMPARE(category->currentData().toString(), QStringLiteral("other"));
    QStringList shown;
    for (int i = 0; i < category->count(); ++i) shown << category->itemText(i);
    QCOMPARE(shown, (QStringList{"Inventory", "Utilities", "Rent", "Salary", "Maintenance", "Marketing", "Other"}));
    category->setCurrentIndex(2);
    inTop<QLineEdit>("amountField")->setText(QStringLiteral("12"));
    click("saveButton");
    expectSnack(QStringLiteral("Cash Out recorded successfully."));
    QTRY_COMPARE_WITH_TIMEOUT(shownAmount("rowExpenses"), QStringLiteral("12"), 5000);

    const auto report = server_.get(QStringLiteral("/v1/expenses/report"), server_.ownerToken()).data().toObject();
    bool found = false;
    for (const auto& item : report.value("items").toArray()) {
      const QJsonObject o = item.toObject();
      if (o.value("description").toString() == "Shift expense" && o.value("category").toString() == "rent" &&
          o.value("amount").toInteger() == 1200)
        found = true;
    }
    QVERIFY2(found, QJsonDocument(report).toJson().constData());
  }

  // Left while the server still weighs it, a refused cash in is not lost with its dialog: the
  // refusal comes as a failure message instead, and nothing was booked.
  void aRefusalAfterTheDialogWasLeftIsStillShown() {
    openSheet("activeShiftSheet");
    const QString id = ShiftService::currentShift()->id;
    const auto before = shiftOnServer(id).value("cashMovements").toArray().size();
    click("cashInButton");
    waitForTop("cashMovementDialog");
    inTop<QLineEdit>("amountField")->setText(QStringLiteral("0"));
    click("saveButton");
    QVERIFY(isButtonBusy(inTop<QPushButton>("saveButton")));
    click("cancelButton");
    QCOMPARE(Navigator::instance().depth(), 1);  // the sheet alone
    expectSnack(QStringLiteral("Amount must be greater than zero."));
    QCOMPARE(shiftOnServer(id).value("cashMovements").toArray().size(), before);
  }

  void refreshShowsAMessage() {
    openSheet("activeShiftSheet");
    click("refreshButton");
    expectSnack(QStringLiteral("Shift refreshed"));
  }

  // The counted cash starts at the expected cash; an unreadable count is refused; a good one
  // closes the shift and the sheet turns into the no-open-shift sheet in place.
  void closingFromTheSheet() {
    openSheet("activeShiftSheet");
    const auto shift = *ShiftService::currentShift();
    click("closeShiftButton");
    waitForTop("closeShiftDialog");
    QCOMPARE(inTop<QLineEdit>("countedCashField")->text(), toDisplayPrice(shift.expectedCash));
    inTop<QLineEdit>("countedCashField")->clear();
    click("confirmCloseButton");
    QCOMPARE(inTop<QLabel>("closeShiftError")->text(), QStringLiteral("Please enter a valid counted cash amount."));
    inTop<QLineEdit>("countedCashField")->setText(QStringLiteral("1,000"));
    click("confirmCloseButton");
    shoot("close-shift-comma");
    QCOMPARE(inTop<QLabel>("closeShiftError")->text(),
             QStringLiteral("Enter the amount without commas, for example 1000 or 1000.50."));
    QVERIFY(ShiftService::hasOpenShift());
    QCOMPARE(shiftOnServer(shift.id).value("status").toString(), QStringLiteral("open"));

    inTop<QLineEdit>("countedCashField")->setText(QStringLiteral("90"));
    inTop<QPlainTextEdit>("closingNotesField")->setPlainText(QStringLiteral("Counted twice"));
    click("confirmCloseButton");
    expectSnack(QStringLiteral("Shift closed successfully."));
    // What the close came to: the server's expected cash, the count and their difference.
    waitForTop("shiftClosedDialog");
    shoot("shift-closed");
    const QJsonObject closed = shiftOnServer(shift.id);
    QCOMPARE(inTop<QWidget>("closedDifference")->findChild<Currency*>()->amountText(),
             toDisplayPrice(closed.value("difference").toDouble()));
    QCOMPARE(inTop<QWidget>("closedExpected")->findChild<Currency*>()->amountText(),
             toDisplayPrice(closed.value("expectedCash").toDouble()));
    // Beneath the summary the sheet turned into the no-open-shift sheet; leaving the summary
    // leaves the sheet too, since the work with that shift is done.
    Route* sheet = Navigator::instance().routes().value(0);
    QVERIFY(sheet && sheet->findChild<QWidget*>("noOpenShiftSheet"));
    click("closedDoneButton");
    QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().depth(), 0, 5000);
    QCOMPARE(banner_->headline(), QStringLiteral("No Open Shift"));
    QCOMPARE(closed.value("status").toString(), QStringLiteral("closed"));
    QCOMPARE(closed.value("closingCash").toInteger(), 9000);
    QCOMPARE(closed.value("closingNotes").toString(), QStringLiteral("Counted twice"));
    QCOMPARE(closed.value("difference").toInteger(), 9000 - closed.value("expectedCash").toInteger());
    Navigator::instance().closeAll();
  }

  // A cashier is not offered what only a manager may do: closing and cash movements are
  // disabled with the reason. A manager signed in on the same till sees the cashier's shift
  // among the other open shifts and closes it, keeping their own.
  void aManagerClosesTheCashiersShift() {
    QVERIFY(signIn(DemoStaff::cashierId, QStringLiteral("3333")));
    const QString cashierShift =
        server_.openShift(DemoStaff::cashierId, QStringLiteral("3333"), 1000).value("id").toString();
    openSheet("activeShiftSheet");
    QVERIFY(!inTop<QPushButton>("closeShiftButton")->isEnabled());
    QCOMPARE(inTop<QLabel>("closeShiftReason")->text(), QStringLiteral("A manager closes the shift"));
    QVERIFY(!inTop<QPushButton>("cashInButton")->isEnabled());
    QVERIFY(!inTop<QPushButton>("cashOutButton")->isEnabled());
    QVERIFY(!inTop<QWidget>("otherShiftsPanel"));
    shoot("shift-sheet-cashier");
    Navigator::instance().closeAll();

    QVERIFY(signIn(DemoStaff::managerId, QStringLiteral("2222")));
    const QString managerShift =
        server_.openShift(DemoStaff::managerId, QStringLiteral("2222"), 500).value("id").toString();
    openSheet("activeShiftSheet");
    QVERIFY(inTop<QPushButton>("closeShiftButton")->isEnabled());
    QVERIFY(!inTop<QLabel>("closeShiftReason"));
    QPushButton* closeOther = nullptr;
    const auto closeButtonOf = [](const QString& shiftId) -> QPushButton* {
      for (auto* b : Navigator::instance().top()->findChildren<QPushButton*>("closeOtherShiftButton")) {
        if (b->property("shiftId").toString() == shiftId) return b;
      }
      return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT((closeOther = closeButtonOf(cashierShift)) != nullptr, 15000);
    shoot("shift-sheet-manager");
    QVERIFY(!closeButtonOf(managerShift));
    QTest::mouseClick(closeOther, Qt::LeftButton);
    waitForTop("closeShiftDialog");
    QVERIFY(inTop<QLabel>("closeShiftOwner")->text().endsWith(QStringLiteral("'s shift")));
    inTop<QLineEdit>("countedCashField")->setText(QStringLiteral("10"));
    click("confirmCloseButton");
    QTRY_VERIFY_WITH_TIMEOUT(!inTop<QWidget>("closeShiftDialog"), 15000);
    expectSnack(QStringLiteral("Shift closed successfully."));
    QCOMPARE(shiftOnServer(cashierShift).value("status").toString(), QStringLiteral("closed"));
    QCOMPARE(shiftOnServer(cashierShift).value("closingCash").toInteger(), 1000);
    // The manager's own shift is still the till's.
    QCOMPARE(shiftOnServer(managerShift).value("status").toString(), QStringLiteral("open"));
    QVERIFY(ShiftService::hasOpenShift());
    QCOMPARE(ShiftService::currentShift()->id, managerShift);
    Navigator::instance().closeAll();
  }

  void titleCase() {
    QCOMPARE(shiftTitleCase(QStringLiteral("inventory")), QStringLiteral("Inventory"));
    QCOMPARE(shiftTitleCase(QStringLiteral("drawer_withdrawal")), QStringLiteral("Drawer Withdrawal"));
    QCOMPARE(shiftTitleCase(QStringLiteral(" pETTY--cash  box_")), QStringLiteral("Petty Cash Box"));
    QCOMPARE(shiftTitleCase(QString()), QString());
  }
};

NORVALE_TEST(TstShiftScreens)
#include "tst_shift_screens.moc"
