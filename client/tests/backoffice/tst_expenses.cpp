// The expenses screen and the create-expense dialog: the range presets and labels, then against
// the real server an expense in cash through the open shift and one on credit, the dialog's
// checks, and the screen's totals equal to the server's report for today and for a custom range.

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QUrl>

#include "backoffice/create_expense_dialog.h"
#include "backoffice/expenses_screen.h"
#include "backoffice/screen_fixture.h"
#include "core/api/pos_orders.h"
#include "core/box_fixture.h"
#include "core/money/money.h"
#include "core/records/shift_records.h"
#include "platform/fonts.h"
#include "shell/controls/currency.h"
#include "shell/shift/shift_service.h"
#include "support/fake_http_server.h"
#include "support/scoped_env.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// An upper bound in milliseconds for waits that hang on a server's answer. The waiting macros and
// QSignalSpy::wait() return as soon as the condition holds, so the size costs time only in a
// failing run.
constexpr int kWait = 15000;

// The offset of an RFC 3339 time can hold a "+", which a query string commonly turns into a blank.
// Percent-encoding sends it as %2B, and the colons as %3A.
QString encoded(const QDateTime& t) { return QString::fromLatin1(QUrl::toPercentEncoding(rfc3339Local(t))); }

}  // namespace

class TstExpenses : public QObject {
  Q_OBJECT

  BoxFixture boxes_;
  // One server serves the whole class, so what a test books is still there for the tests after it.
  // Qt Test runs the slots in the order they are declared, and
  // cashAndCreditExpensesAndTheScreensTotals counts on that: it expects nothing booked today and
  // no earlier movement on the shift's drawer. A test that books has to be declared after it.
  TestServer server_;
  // The owner's shift from initTestCase, shared by the tests. They fetch it again by this id when
  // they need its current state or its cash movements.
  QString shiftId_;

  // The server's report of the range, as the screen asks for it.
  ExpenseReportSummary serverSummary(const QDateTime& start, const QDateTime& end, const QString& extra = {}) {
    // The extra text is appended as it stands, so it must begin with "&" and already be encoded,
    // as in "&paymentSource=credit".
    const ServerReply reply = server_.get(
        "/v1/expenses/report?startDate=" + encoded(start) + "&endDate=" + encoded(end) + extra, server_.ownerToken());
    return ExpenseReportSummary::fromMap(reply.data().toObject().value("summary").toObject()).value();
  }

  // The order is total, expenses, withdrawals, credit. It has to match that of
  // ExpensesIndex::shownTotals(), because the two lists are compared position by position and as
  // formatted text.
  static QStringList shown(const ExpenseReportSummary& s) {
    return {moneyText(s.totalAmount), moneyText(s.expenseAmount), moneyText(s.withdrawalAmount),
            moneyText(s.creditAmount)};
  }

  // The shift the device holds as current, set through the shell's shift service.
  void holdShift(const std::optional<QJsonObject>& shift) {
    // No shift is handed on as nullopt, which puts the device in the state of holding none. A map
    // from the server is parsed into a ShiftModel first.
    ShiftService::_persistShift(shift ? std::optional<ShiftModel>(ShiftModel::fromMap(*shift).value()) : std::nullopt);
  }

  CreateExpenseDialog* openDialog() {
    Route* route = CreateExpenseDialog::open();
    // findChild searches only below the route's content, so the dialog has to be nested inside it.
    // Otherwise the result is null and the callers, which do not check it, would crash.
    return qobject_cast<CreateExpenseDialog*>(route->content()->findChild<CreateExpenseDialog*>());
  }

  void fill(CreateExpenseDialog* dialog, const QString& description, const QString& amount, const QString& category,
            const QString& payment, const QString& ref = {}) {
    type(dialog->descriptionField(), description);
    type(dialog->amountField(), amount);
    type(dialog->invoiceRefField(), ref);
    // Both boxes are set by the key stored with the entry, so labels and order may change freely.
    // A key that is not in the box makes findData return -1, which leaves the box with nothing
    // selected.
    dialog->categoryBox()->setCurrentIndex(dialog->categoryBox()->findData(category));
    dialog->paymentBox()->setCurrentIndex(dialog->paymentBox()->findData(payment));
  }

 private slots:
  void initTestCase() {
    registerFonts();
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    const QJsonObject shift = server_.openShift(DemoStaff::ownerId, "1111", 10000);
    shiftId_ = shift.value("id").toString();
    // A failure in initTestCase keeps Qt Test from running the test functions at all, so a shift
    // that did not open shows up here once and not as a string of odd failures later.
    QVERIFY(!shiftId_.isEmpty());
  }

  // Runs before each test and each data row. The sign-in is needed every time because cleanup
  // clears the session, and the client is pointed at the real server again because some tests send
  // it to a relay.
  void init() {
    server_.useForClient();
    QVERIFY(signInMember(DemoStaff::ownerId, "1111"));
    showScreen(new QWidget);
  }

  // Also runs after a failed test, so a dialog left open, by a failed check or on purpose, does
  // not reach the next one.
  void cleanup() {
    Navigator::instance().reset();
    AuthRepository::instance().clearSession();
  }

  // The rows pin down that a run of separators counts as one, that those at the ends vanish and
  // that the other letters are lowered: "__cash -  OUT_" has the words "cash" and "OUT" and gives
  // "Cash Out".
  void titleCaseSplitsAtUnderscoresBlanksAndHyphens_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("withdrawal") << "drawer_withdrawal"
                                << "Drawer Withdrawal";
    QTest::newRow("runs of separators") << "__cash -  OUT_"
                                        << "Cash Out";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("one word") << "cASH"
                              << "Cash";
  }
  void titleCaseSplitsAtUnderscoresBlanksAndHyphens() {
    QFETCH(QString, in);
    QTEST(titleCase(in), "out");
  }

  void presetRanges_data() {
    QTest::addColumn<int>("preset");
    QTest::addColumn<QDate>("now");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    // The presets travel through the data table as int, a type QtTest can already store, and are
    // cast back in the test.
    const int week = int(ExpenseRangePreset::week);
    const int month = int(ExpenseRangePreset::month);
    QTest::newRow("today") << int(ExpenseRangePreset::today) << QDate(2026, 12, 14) << QDate(2026, 12, 14)
                           << QDate(2026, 12, 14);
    QTest::newRow("week from a Wednesday") << week << QDate(2025, 3, 5) << QDate(2025, 3, 3) << QDate(2025, 3, 9);
    QTest::newRow("week from a Monday") << week << QDate(2025, 3, 3) << QDate(2025, 3, 3) << QDate(2025, 3, 9);
    // A week runs from Monday to Sunday, so Sunday the 9th still belongs to the week begun on the
    // 3rd. Counting from Sunday would fail this row.
    QTest::newRow("week from a Sunday") << week << QDate(2025, 3, 9) << QDate(2025, 3, 3) << QDate(2025, 3, 9);
    QTest::newRow("February of a leap year") << month << QDate(2024, 2, 10) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("December") << month << QDate(2025, 12, 31) << QDate(2025, 12, 1) << QDate(2025, 12, 31);
  }
  void presetRanges() {
    QFETCH(int, preset);
    QFETCH(QDate, now);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    // The half past three in the afternoon must not show in the result: the range covers whole
    // days, from midnight to the last millisecond of the last day.
    const auto [start, end] = expensePresetRange(ExpenseRangePreset(preset), QDateTime(now, QTime(15, 30)));
    QCOMPARE(start, QDateTime(first, QTime(0, 0)));
    QCOMPARE(end, QDateTime(last, QTime(23, 59, 59, 999)));
  }

  // Each row has one bad field beside a good one, so the refusal can only come from the field the
  // row is about. "1,000" is refused outright and not read as 1 or as 1000.
  void theDialogStopsWhatCannotBeBooked_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("amount");
    QTest::newRow("no description") << ""
                                    << "5";
    QTest::newRow("blanks only") << "   "
                                 << "5";
    QTest::newRow("grouping comma") << "Milk"
                                    << "1,000";
    QTest::newRow("zero") << "Milk"
                          << "0";
    QTest::newRow("letters") << "Milk"
                             << "ten";
  }
  void theDialogStopsWhatCannotBeBooked() {
    QFETCH(QString, description);
    QFETCH(QString, amount);
    CreateExpenseDialog* dialog = openDialog();
    // Paid on credit, because Save is disabled for cash when the device holds no shift, and the
    // click would then never reach the check of the input.
    fill(dialog, description, amount, "other", "credit");
    click(dialog->saveButton());
    QCOMPARE(currentSnackText(), QStringLiteral("Enter a valid description and amount"));
    QVERIFY(snackIsRed());
    QVERIFY(Navigator::instance().top());  // still open, input kept
    QCOMPARE(dialog->amountField()->text(), amount);
  }

  void cashNeedsAnOpenShiftCreditDoesNot() {
    holdShift(std::nullopt);
    CreateExpenseDialog* dialog = openDialog();
    // The dialog opens on cash, the entry at index 0, so the missing shift blocks it before
    // anything is typed.
    QVERIFY(!dialog->saveButton()->isEnabled());
    QCOMPARE(dialog->notice()->text(),
             QStringLiteral("No active shift found. Open a shift before recording a cash expense."));
    dialog->paymentBox()->setCurrentIndex(1);  // Credit
    QVERIFY(dialog->saveButton()->isEnabled());
    QVERIFY(!dialog->notice()->isVisible());
    dialog->paymentBox()->setCurrentIndex(0);
    // The dialog follows the shift as it comes and goes.
    const QJsonObject shift = server_.get("/v1/shifts/" + shiftId_, server_.ownerToken()).data().toObject();
    // The dialog is already open and back on cash here. Save becoming enabled shows that it
    // listens for shift changes and does not just look once on opening.
    holdShift(shift);
    QVERIFY(dialog->saveButton()->isEnabled());
    QCOMPARE(dialog->notice()->text(),
             QStringLiteral("This will be linked to the active shift and recorded as a cash expense."));
  }

  void cashAndCreditExpensesAndTheScreensTotals() {
    const QJsonObject shift = server_.get("/v1/shifts/" + shiftId_, server_.ownerToken()).data().toObject();
    holdShift(shift);
    // One expense of yesterday, outside "Today".
    const QDateTime yesterday = QDateTime(QDate::currentDate().addDays(-1), QTime(10, 0));
    // Posted straight to the server, past the dialog, with the amount in hundredths: 70000 is what
    // would be typed as 700.
    QCOMPARE(server_
                 .post("/v1/expenses",
                       {{"category", "rent"},
                        {"description", "Rent"},
                        {"amount", 70000},
                        {"paymentSource", "credit"},
                        {"expenseDate", rfc3339Local(yesterday)}},
                       server_.ownerToken())
                 .status,
             201);

    auto* screen = new ExpensesIndex;
    // Watched before the screen is shown: showing it runs the event loop.
    QSignalSpy loaded(screen, &ExpensesIndex::reportLoaded);
    showScreen(screen);
    // The first load may already have ended inside showScreen. wait() counts only signals that
    // come after it is called, so without the first half it could sit out its whole time and fail.
    QVERIFY(!loaded.isEmpty() || loaded.wait(kWait));
    QCOMPARE(screen->shownTotals(), shown(serverSummary(screen->rangeStart(), screen->rangeEnd())));
    // Yesterday's rent is on the server, so a total of zero shows that the "Today" range leaves it
    // out.
    QCOMPARE(screen->report().summary.totalAmount, 0);
    const int loadsBefore = screen->loadsStarted();

    // In cash through the shift: the server books it on the shift's drawer.
    click(within(screen, "addExpense"));
    QTRY_VERIFY(onTop<CreateExpenseDialog>());
    CreateExpenseDialog* dialog = onTop<CreateExpenseDialog>();
    // The blanks around "Milk" must be gone in the stored expense, and "12.5" must arrive as 1250.
    fill(dialog, "  Milk  ", "12.5", "inventory", "cash", "INV-7");
    shoot("expense-dialog");
    click(dialog->saveButton());
    QTRY_VERIFY_WITH_TIMEOUT(!Navigator::instance().top(), kWait);
    // The spy has counted since before the first load, so that load is one and the reload after
    // saving makes two.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, kWait);  // the reload may end while the dialog closes
    QCOMPARE(screen->loadsStarted(), loadsBefore + 1);  // one reload

    // On credit, without a shift.
    click(within(screen, "addExpense"));
    QTRY_VERIFY(onTop<CreateExpenseDialog>());
    // An invoice reference of blanks only must be stored as none at all, which is checked below.
    fill(onTop<CreateExpenseDialog>(), "Napkins", "40", "other", "credit", "   ");
    click(onTop<CreateExpenseDialog>()->saveButton());
    QTRY_VERIFY_WITH_TIMEOUT(!Navigator::instance().top(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 3, kWait);

    const ExpenseReport& report = screen->report();
    QCOMPARE(report.items.size(), 2);
    const ExpenseModel& credit = report.items[0];  // newest first
    const ExpenseModel& cash = report.items[1];
    QCOMPARE(cash.description, QStringLiteral("Milk"));
    QCOMPARE(cash.amount, 1250);
    QCOMPARE(cash.paymentSource, QStringLiteral("cash"));
    QCOMPARE(cash.shiftId.value_or(QString()), shiftId_);
    QCOMPARE(cash.invoiceRef.value_or(QString()), QStringLiteral("INV-7"));
    QCOMPARE(credit.amount, 4000);
    QCOMPARE(credit.paymentSource, QStringLiteral("credit"));
    // The device still held the open shift when this one was booked, so the missing link comes
    // from the payment source and not from a missing shift.
    QVERIFY(!credit.shiftId || credit.shiftId->isEmpty());
    QVERIFY(!credit.invoiceRef);
    const QJsonArray movements =
        server_.get("/v1/shifts/" + shiftId_, server_.ownerToken()).data().toObject().value("cashMovements").toArray();
    // Only the cash expense reaches the drawer. A second movement here would mean the credit one
    // had been taken out of the till too.
    QCOMPARE(movements.size(), 1);
    QCOMPARE(movements.first().toObject().value("amount").toInteger(), 1250);

    // Today: the two of today, equal to the server's report of the same range.
    QCOMPARE(screen->shownTotals(), shown(serverSummary(screen->rangeStart(), screen->rangeEnd())));
    // 1250 + 4000 = 5250 in total, all of it expenses and none withdrawals. The credit figure is a
    // part of that total and not an addition to it.
    QCOMPARE(screen->shownTotals(), (QStringList{moneyText(5250), moneyText(5250), moneyText(0), moneyText(4000)}));
    shoot("expenses");

    // A custom range of yesterday alone: the rent only.
    screen->applyCustomRange(yesterday.date(), yesterday.date());
    QVERIFY(loaded.wait(kWait));
    QCOMPARE(screen->preset(), ExpenseRangePreset::custom);
    QCOMPARE(screen->shownTotals(), shown(serverSummary(screen->rangeStart(), screen->rangeEnd())));
    // The rent was on credit, so the same 70000 stands in the total, under expenses and under
    // credit.
    QCOMPARE(screen->shownTotals(), (QStringList{moneyText(70000), moneyText(70000), moneyText(0), moneyText(70000)}));

    // This month by credit only.
    screen->applyPreset(ExpenseRangePreset::month);
    screen->setPaymentFilter("credit");
    QVERIFY(loaded.wait(kWait));
    QCOMPARE(screen->shownTotals(),
             shown(serverSummary(screen->rangeStart(), screen->rangeEnd(), "&paymentSource=credit")));
    // On the first of a month yesterday falls in the month before, and only the napkins' 4000
    // remain. On other days the rent is added: 70000 + 4000 = 74000.
    const bool rentThisMonth = yesterday.date().month() == QDate::currentDate().month();
    QCOMPARE(screen->report().summary.creditAmount, rentThisMonth ? 74000 : 4000);
    // The filter drops the milk's 1250, though it lies within the month.
    QCOMPARE(screen->report().summary.cashAmount, 0);
  }

  void aRefusedCashExpenseKeepsTheDialogWithTheServersMessage() {
    // The device believes a shift is open, but the member has none on the server any more.
    QVERIFY(signInMember(DemoStaff::managerId, "2222"));
    // Built by hand and held only by the device. An open status is enough for the dialog to allow
    // cash, so the refusal has to come from the server.
    ShiftModel gone;
    gone.id = QStringLiteral("gone");
    gone.staffId = DemoStaff::managerId;
    gone.status = ShiftStatus::open;
    ShiftService::_persistShift(gone);
    CreateExpenseDialog* dialog = openDialog();
    fill(dialog, "Ice", "3", "other", "cash");
    click(dialog->saveButton());
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("No active shift found"), kWait);
    QVERIFY(snackIsRed());
    QVERIFY(Navigator::instance().top());
    // The refusal also makes the device drop the shift it wrongly held, so it no longer counts as
    // open there.
    QVERIFY(!ShiftService::hasOpenShift());
  }

  // The server stores a cash expense but re-reading the shift afterwards fails: the expense is
  // saved as far as staff can tell (the dialog closes, no red message), so nobody books it twice,
  // and the device keeps the shift it held.
  void aStoredCashExpenseIsSavedThoughTheShiftCannotBeReadAgain() {
    // Asks the server directly and not through the relay, so the count still works while the relay
    // is failing shift reads.
    const auto movements = [this] {
      return server_.get("/v1/shifts/" + shiftId_, server_.ownerToken()).data().toObject()["cashMovements"].toArray();
    };
    holdShift(server_.get("/v1/shifts/" + shiftId_, server_.ownerToken()).data().toObject());
    // Compared as a difference, because an earlier test has already booked a movement on this
    // shift.
    const qsizetype before = movements().size();
    FakeHttpServer relay;
    QVERIFY(relay.listen());
    relay.setHandler([this, &relay](const SeenRequest& r) {
      // Shift reads pass until the relay has seen a request for expenses. From then on they fail,
      // which places the fault exactly between storing the expense and reading the shift again.
      const bool stored = !relay.requestsTo("/v1/expenses").isEmpty();
      if (stored && r.method == "GET" && r.path().startsWith("/v1/shifts/")) {
        return FakeHttpServer::json(500, R"({"error":{"message":"database is locked"}})");
      }
      return server_.relayed(r);
    });
    const auto toRelay = clientServerPort(relay.port());

    CreateExpenseDialog* dialog = openDialog();
    fill(dialog, "Ice cubes", "6", "other", "cash");
    click(dialog->saveButton());
    QTRY_VERIFY_WITH_TIMEOUT(!Navigator::instance().top(), kWait);
    QVERIFY(!snackIsRed());
    // Proves that the failing read really took place. Without it the test would also pass if the
    // client never read the shift again.
    QVERIFY2(!relay.requestsTo("/v1/shifts/" + shiftId_).isEmpty(), "the shift was read again");
    // Exactly one request: the failed read must not make the client send the expense a second
    // time.
    QCOMPARE(relay.requestsTo("/v1/expenses").size(), 1);
    const QJsonArray after = movements();
    QCOMPARE(after.size(), before + 1);
    // The movement carries the expense's description as its note, which tells it apart from those
    // already on the shift.
    QCOMPARE(std::count_if(after.begin(), after.end(), [](const QJsonValue& m) { return m["note"] == "Ice cubes"; }),
             1);
    QVERIFY(ShiftService::hasOpenShift());
    QCOMPARE(ShiftService::currentShift()->id, shiftId_);
  }

  // A range of many expenses puts a screenful of ledger rows up and adds the next ones on
  // "Show more", every one of the report's in the end, once each.
  void aLongLedgerIsShownAScreenfulAtATime() {
    // More than one step, so that "Show more" has to appear and the last click adds an incomplete
    // batch.
    const int wanted = ExpensesIndex::kLedgerStep + 12;
    for (int i = 0; i < wanted; ++i) {
      QCOMPARE(server_
                   .post("/v1/expenses",
                         {{"category", "other"},
                          {"description", QStringLiteral("Ledger row %1").arg(i)},
                          {"amount", 100 + i},
                          {"paymentSource", "credit"},
                          {"expenseDate", rfc3339Local(QDateTime::currentDateTime())}},
                         server_.ownerToken())
                   .status,
               201);
    }
    auto* screen = new ExpensesIndex;
    showScreen(screen);
    // isLoading() alone could be false before the first load has begun, so a started load is asked
    // for as well.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && screen->loadsStarted() > 0, kWait);
    const int total = static_cast<int>(screen->report().items.size());
    // Not an exact count, because expenses that earlier tests booked today are in the same report.
    QVERIFY(total >= wanted);
    QCOMPARE(screen->ledgerRowsShown(), int(ExpensesIndex::kLedgerStep));
    // Counts the tiles that exist as widgets, so rows that were built but merely hidden would be
    // caught.
    QCOMPARE(screen->findChildren<QWidget*>("expenseTile").size(), int(ExpensesIndex::kLedgerStep));
    QVERIFY(screen->ledgerMoreButton()->isVisible());
    while (screen->ledgerMoreButton()->isVisible()) click(screen->ledgerMoreButton());
    QCOMPARE(screen->ledgerRowsShown(), total);
    QStringList descriptions;
    for (const QLabel* l : screen->findChildren<QLabel*>("expenseDescription")) descriptions << l->text();
    QCOMPARE(descriptions.size(), total);
    // The size of the list catches missing rows and the size of the set repeated ones. This also
    // needs the expenses other tests book today to have descriptions that differ from each other.
    QCOMPARE(QSet<QString>(descriptions.begin(), descriptions.end()).size(), total);
  }

  // The report could not be read: the ledger says so with "Retry", not "No expenses found".
  void aFailedReadIsShownInTheLedgerWithRetry() {
    FakeHttpServer relay;
    QVERIFY(relay.listen());
    // The handler holds this by reference, so clearing it further down mends the relay for the
    // retry without a new handler.
    bool failing = true;
    relay.setHandler([&](const SeenRequest& r) {
      // Only the report fails. Other requests still reach the real server, so the failure shown
      // can be put down to this one read.
      if (failing && r.path() == "/v1/expenses/report")
        return FakeHttpServer::json(500, R"({"success":false,"error":{"message":"database is locked"}})");
      return server_.relayed(r);
    });
    const auto toRelay = clientServerPort(relay.port());
    auto* screen = new ExpensesIndex;
    showScreen(screen);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && screen->loadsStarted() > 0, kWait);
    QVERIFY(screen->failure());
    QVERIFY(within(screen, "ledgerFailed"));
    QVERIFY(!screen->findChild<QWidget*>("ledgerEmpty"));
    // Four dashes, one for each total. Zero amounts would look like a day without expenses.
    QCOMPARE(screen->shownTotals(), QStringList(4, QStringLiteral("\u2014")));
    shoot("expenses-failed");
    failing = false;
    click(within(screen, "ledgerRetry"));
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && !screen->failure(), kWait);
    QVERIFY(!screen->findChild<QWidget*>("ledgerFailed"));
  }
};

NORVALE_TEST(TstExpenses)
#include "tst_expenses.moc"
