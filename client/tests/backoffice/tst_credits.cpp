// The credits page against the real server: credit given through the picker and paid back, the
// stored balance shown after each change, the day's given and collected figures, two changes made
// at once both counted, amounts refused before anything is sent, and the list of what customers
// owe.

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QTest>

#include "backoffice/backoffice_screens.h"
#include "backoffice/credit_day_book.h"
#include "backoffice/credits_page.h"
#include "backoffice/customers_screen.h"
#include "backoffice/screen_fixture.h"
#include "core/api/pos_catalogue.h"
#include "core/box_fixture.h"
#include "core/cache/app_cache_service.h"
#include "core/storage/box.h"
#include "platform/fonts.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "support/fake_http_server.h"
#include "support/scoped_env.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// Runs CreditsPage in the client's window against a live test server and compares what the page
// shows with what the server stored. Each test starts signed in as the owner with the day book
// removed, drives the page by clicks and typed keys, and waits for its loads before reading it.
// Amounts are typed in currency units and stored in hundredths, so "50" becomes 5000. One server
// is started for the whole class, so the order of the tests counts.
constexpr int kWait = 15000;

// A tap on the card of the row'th customer who owes.
void tapCard(CreditsPage* page, int row) {
  // The cards are items of a list view, not widgets, so the click goes to the viewport at the
  // centre of the item's visualRect, which is in viewport coordinates.
  QListView* view = page->listView();
  const QModelIndex index = view->model()->index(row, 0);
  // A failed QVERIFY marks the test as failed but returns from this helper only; the calling test
  // goes on to its next check.
  QVERIFY(index.isValid());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

// Built in memory only, without the server. The balance is in hundredths, as the server stores it.
POSCustomer owing(const QString& name, double balance) {
  POSCustomer c = POSCustomer::make(name);
  c.creditBalance = balance;
  return c;
}

}  // namespace

class TstCredits : public QObject {
  Q_OBJECT

  BoxFixture boxes_;
  TestServer server_;

  // Asks the server directly with the owner's token, so neither the page nor the client's customer
  // cache can colour the answer. An unknown id gives -1, which no stored balance can be, as the
  // server refuses balances below zero.
  qint64 storedBalance(const QString& id) {
    for (const QJsonValue& c : server_.get("/v1/customers", server_.ownerToken()).data().toArray()) {
      if (c.toObject().value("id").toString() == id) return c.toObject().value("balance").toInteger();
    }
    return -1;
  }

  // Gives `amount` in `mode` through the update dialog on top and waits for the page's reload.
  void adjust(CreditsPage* page, UpdateCreditDialog::Mode mode, const QString& amount) {
    UpdateCreditDialog* dialog = nullptr;
    // The assignment inside the condition is repeated on each poll, so `dialog` ends up as the one
    // that finally appeared. After the picker or a form this can take a round trip to the server.
    QTRY_VERIFY_WITH_TIMEOUT((dialog = onTop<UpdateCreditDialog>()), kWait);
    // Because the dialog opens in AddCredit whatever was done last, only a payment needs a click
    // on its mode button.
    QCOMPARE(dialog->mode(), UpdateCreditDialog::Mode::AddCredit);  // every time
    if (mode == UpdateCreditDialog::Mode::Payment) click(within(dialog, "modePayment"));
    type(dialog->amountField(), amount);
    // The spy has to exist before the click that starts the update. Its wait() then runs the event
    // loop, which lets the request, the answer and the page's reload take place.
    QSignalSpy reloaded(page, &CreditsPage::loaded);
    click(dialog->updateButton());
    QVERIFY(reloaded.wait(kWait));
    QCOMPARE(currentSnackText(), QStringLiteral("Balance Updated"));
    QVERIFY(!Navigator::instance().top());
  }

 private slots:
  // The picker's row showing `name`, once the picker lists it.
  QWidget* pickerRow(const QString& name) {
    // Though declared among the slots, this is not run as a test: Qt Test runs only slots that
    // return void and take no arguments. The result stays null when the time runs out, and click()
    // then fails on it. If two rows show the same name, the later one found is returned.
    QWidget* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          if (!onTop(QStringLiteral("customerPicker"))) return false;
          for (QAbstractButton* row : onTop()->findChildren<QAbstractButton*>()) {
            // The underscore keeps out the picker's other buttons: "customer_0" is a row,
            // "customerAdd" is not.
            if (!row->objectName().startsWith("customer_")) continue;
            for (QLabel* l : row->findChildren<QLabel*>()) {
              if (l->text() == name) found = row;
            }
          }
          return found != nullptr;
        },
        kWait);
    return found;
  }

  void initTestCase() {
    registerFonts();
    registerBackofficeScreens();
    // A failure here makes Qt Test skip the tests of the class, so none of them runs without a
    // server.
    QVERIFY2(server_.start(), qPrintable(server_.error()));
  }

  // Runs before each data row as well as each plain test. The client is pointed at the server
  // first, because the sign-in at the end already goes through it.
  void init() {
    server_.useForClient();
    AppCacheService::invalidateCustomers();
    // The day's figures are kept in this box and would otherwise carry over from the test before;
    // creditGivenThroughThePickerAndPaidBack expects to start at "0" for both.
    DB::main().remove("creditDayBook");
    QVERIFY(signInMember(DemoStaff::ownerId, "1111"));
  }

  // Also runs after a failed test, so a dialog left open there does not cover the next test's
  // page.
  void cleanup() {
    Navigator::instance().reset();
    AuthRepository::instance().clearSession();
  }

  void onlyCustomersWhoOweAreListedLargestFirst() {
    // Zero and -300 drop out because only balances above zero are owed. 5000 is passed in before
    // 12000, so the expected order can come only from sorting.
    const auto listed =
        customersWithCredit({owing("Zero", 0), owing("Five", 5000), owing("Twelve", 12000), owing("Minus", -300)});
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed[0].fullName, QStringLiteral("Twelve"));
    QCOMPARE(listed[1].fullName, QStringLiteral("Five"));
  }

  void creditGivenThroughThePickerAndPaidBack() {
    const QString id = server_.post("/v1/customers", {{"name", "Hana"}, {"phone", "0501"}}, server_.ownerToken())
                           .data()
                           .toObject()
                           .value("id")
                           .toString();
    auto* page = new CreditsPage;
    showScreen(page);
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), kWait);
    // Needs a server on which nobody owes anything. That holds because the only test declared
    // before this one keeps its customers in memory.
    QVERIFY(within<QLabel>(page, "noCredits")->isVisible());
    QCOMPARE(page->shownSubtitle(), QStringLiteral("0 customers pending"));

    // Four strings: the amount given and its caption, then the amount collected and its caption.
    // The captions change once there is an amount.
    QCOMPARE(page->shownToday(),
             QStringList({"0", "No credits added", "0", "No payments received"}));

    // The picker (billing's) hands the customer over; only the update dialog stays open.
    page->openAddCredit();
    QWidget* row = pickerRow("Hana");
    click(row);
    QTRY_VERIFY(onTop<UpdateCreditDialog>());
    // A depth of 1 means the picker was closed, not just covered by the dialog.
    QCOMPARE(Navigator::instance().depth(), 1);
    adjust(page, UpdateCreditDialog::Mode::AddCredit, "50");
    // "50" was typed, so 5000 hundredths are stored, while the page's total reads "50" again.
    QCOMPARE(storedBalance(id), 5000);
    QCOMPARE(page->shownCustomers().size(), 1);
    QCOMPARE(page->shownTotal(), QStringLiteral("50"));
    QCOMPARE(page->shownSubtitle(), QStringLiteral("1 customers pending"));
    QCOMPARE(page->shownToday(), QStringList({"50", "Credits added", "0", "No payments received"}));
    shoot("credits");

    // Paid back in two steps; each time the page shows the stored balance.
    tapCard(page, 0);
    QTRY_VERIFY(onTop<UpdateCreditDialog>());
    shoot("credit-dialog");
    adjust(page, UpdateCreditDialog::Mode::Payment, "20");
    QCOMPARE(storedBalance(id), 3000);
    // 5000 less 2000 leaves 3000, so the customer is still listed and row 0 can be tapped for the
    // second payment.
    QCOMPARE(page->shownCustomers().first().creditBalance, 3000.0);
    tapCard(page, 0);
    adjust(page, UpdateCreditDialog::Mode::Payment, "30");
    QCOMPARE(storedBalance(id), 0);
    QVERIFY(page->shownCustomers().isEmpty());
    QCOMPARE(page->shownTotal(), QStringLiteral("0"));
    // The day's figures count movements, not what is still owed: 50 given and 20 + 30 = 50
    // collected, although the balance is back at 0.
    QCOMPARE(page->shownToday(), QStringList({"50", "Credits added", "50", "Payments received"}));
    // A page shown anew reads the same day.
    auto* again = new CreditsPage;
    // The second page has seen none of the changes, so equal figures show that they are read from
    // storage and not held by the first page.
    showScreen(again);
    QTRY_VERIFY_WITH_TIMEOUT(!again->isLoading(), kWait);
    QCOMPARE(again->shownToday(), QStringList({"50", "Credits added", "50", "Payments received"}));
  }

  void theDayFollowsTheStoresHours_data() {
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("closing");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("day");
    // Closing comes after opening, so the business day is the calendar day, even at 01:30, before
    // the store opens.
    QTest::newRow("day hours") << "09:00" << "21:00" << "2026-03-10T01:30:00" << "2026-03-10";
    // Closing at 02:00 is earlier than opening at 09:00, so the day runs past midnight and 01:30
    // on the 10th still belongs to the 9th.
    QTest::newRow("open past midnight, before closing") << "09:00" << "02:00" << "2026-03-10T01:30:00"
                                                        << "2026-03-09";
    // The closing time itself is outside the day: exactly 02:00 already counts to the 10th.
    QTest::newRow("open past midnight, after closing") << "09:00" << "02:00" << "2026-03-10T02:00:00"
                                                       << "2026-03-10";
  }
  void theDayFollowsTheStoresHours() {
    QFETCH(QString, opening);
    QFETCH(QString, closing);
    QFETCH(QString, at);
    QFETCH(QString, day);
    DB::configs().put("branch_opening_time", opening);
    DB::configs().put("branch_closing_time", closing);
    const QDateTime moment = QDateTime::fromString(at, Qt::ISODate);
    QCOMPARE(creditBusinessDate(moment).toString(Qt::ISODate), day);
    // What was given that day is not the next day's.
    recordCreditChange(700, moment);
    recordCreditChange(-200, moment);
    QCOMPARE(creditTotalsToday(moment).given, 700);
    QCOMPARE(creditTotalsToday(moment).collected, 200);
    QCOMPARE(creditTotalsToday(moment.addDays(1)).given, 0);
    recordCreditChange(100, moment.addDays(1));
    QCOMPARE(creditTotalsToday(moment.addDays(1)).given, 100);
    // The book keeps one day only. Recording 100 for the next day started it afresh, so the
    // earlier day now reads 0 instead of 700.
    QCOMPARE(creditTotalsToday(moment).given, 0);
    DB::configs().remove("branch_opening_time");
    DB::configs().remove("branch_closing_time");
  }

  void aCustomerAddedInThePickerGetsTheUpdateDialog() {
    auto* page = new CreditsPage;
    showScreen(page);
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), kWait);
    page->openAddCredit();
    QTRY_VERIFY(onTop(QStringLiteral("customerPicker")));
    shoot("credit-picker");
    click(within(onTop(), "customerAdd"));
    QTRY_VERIFY(onTop<CustomerForm>());
    type(onTop<CustomerForm>()->nameField(), "New Debtor");
    click(onTop<CustomerForm>()->submitButton());
    QTRY_VERIFY_WITH_TIMEOUT(onTop<UpdateCreditDialog>(), kWait);
    // Both the picker and the customer form are gone; only the update dialog is left.
    QCOMPARE(Navigator::instance().depth(), 1);
    adjust(page, UpdateCreditDialog::Mode::AddCredit, "12.5");
    // Hana was paid back to 0 earlier, so this customer is the only one who owes and comes first.
    QCOMPARE(page->shownCustomers().first().fullName, QStringLiteral("New Debtor"));
    QCOMPARE(page->shownCustomers().first().creditBalance, 1250.0);
  }

  // The customers could not be read: the page says so with "Retry", not "No outstanding
  // credits!" over a total of 0.
  void aFailedReadIsShownWithRetryNotAsNoCredits() {
    FakeHttpServer relay;
    QVERIFY(relay.listen());
    // The handler captures this by reference, so setting it to false later lets the same relay
    // pass the requests on.
    bool failing = true;
    relay.setHandler([&](const SeenRequest& request) {
      if (failing && request.path() == "/v1/customers")
        return FakeHttpServer::json(502, "Bad gateway");
      return server_.relayed(request);
    });
    const auto toRelay = clientServerPort(relay.port());
    const QString id = server_.post("/v1/customers", {{"name", "Owes"}}, server_.ownerToken()).data()["id"].toString();
    // This goes through the client, and so through the relay while it is failing. Only the exact
    // path "/v1/customers" is answered with 502; other requests reach the server.
    QVERIFY(run(PosCustomers::updateCustomerChecked(id, QJsonObject{{"creditAdjustment", 900}})));

    auto* page = new CreditsPage;
    showScreen(page);
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), kWait);
    QVERIFY(page->errorText());
    QVERIFY(within<QLabel>(page, "creditsError")->isVisible());
    QVERIFY(!within<QLabel>(page, "noCredits")->isVisible());
    shoot("credits-failed");
    failing = false;
    click(within(page, "creditsRetry"));
    // The total is read below, so the wait also covers isCounting(), not just the load of the
    // list.
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading() && !page->isCounting(), kWait);
    QVERIFY(!page->errorText());
    bool listed = false;
    // Looked up by id, and the total checked only as a lower bound, because customers of earlier
    // tests may owe as well.
    for (const POSCustomer& c : page->shownCustomers()) listed = listed || c.id == id;
    QVERIFY(listed);
    QVERIFY(page->totalOutstanding() >= 900);
  }

  void amountsThatCannotBeBookedSendNothing_data() {
    QTest::addColumn<QString>("amount");
    QTest::newRow("empty") << "";
    QTest::newRow("zero") << "0";
    QTest::newRow("a point only") << ".";
  }
  void amountsThatCannotBeBookedSendNothing() {
    QFETCH(QString, amount);
    // Each data row creates its own customer, with the amount in the name to keep the rows apart.
    const QString id = server_.post("/v1/customers", {{"name", "Refused " + amount}}, server_.ownerToken())
                           .data()
                           .toObject()
                           .value("id")
                           .toString();
    auto* page = new CreditsPage;
    showScreen(page);
    // Opens the dialog directly, without picker or card; an id and a name are enough to make the
    // customer.
    Route* route = page->showUpdateDialog(*POSCustomer::fromJson(QJsonObject{{"id", id}, {"name", "Refused"}}));
    auto* dialog = route->content()->findChild<UpdateCreditDialog*>();
    type(dialog->amountField(), amount);
    click(dialog->updateButton());
    QCOMPARE(currentSnackText(), QStringLiteral("Invalid Amount"));
    QVERIFY(snackIsRed());
    // The same route must still be on top, so that the amount can be corrected in place.
    QCOMPARE(Navigator::instance().top(), route);
    QCOMPARE(storedBalance(id), 0);
  }

  void twoAdjustmentsAtOnceBothCount() {
    const QString id = server_.post("/v1/customers", {{"name", "Busy"}}, server_.ownerToken())
                           .data()
                           .toObject()
                           .value("id")
                           .toString();
    // A balance to start from, so that either order of the two changes keeps it at or
    // above zero (the server refuses a balance below zero).
    QVERIFY(run(PosCustomers::updateCustomerChecked(id, QJsonObject{{"creditAdjustment", 500}})));
    // creditAdjustment is a signed change, not a new balance, which is what lets two requests add
    // up instead of the later one overwriting the earlier.
    const QJsonObject give{{"creditAdjustment", 700}};
    const QJsonObject pay{{"creditAdjustment", -200}};
    // Both calls are made before either result is waited for; waiting in between would fix their
    // order.
    auto first = PosCustomers::updateCustomerChecked(id, give);
    auto second = PosCustomers::updateCustomerChecked(id, pay);
    const auto a = run(std::move(first));
    const auto b = run(std::move(second));
    QVERIFY(a && b);
    // Either order ends at 1000: 500 + 700 = 1200, then 1200 - 200, or 500 - 200 = 300, then 300 +
    // 700. The answers below differ with the order, so both pairs are accepted.
    QCOMPARE(storedBalance(id), 1000);
    // Each answer carries the balance stored by that change.
    QVERIFY((a->creditBalance == 1200 && b->creditBalance == 1000) ||
            (b->creditBalance == 300 && a->creditBalance == 1000));
  }
};

NORVALE_TEST(TstCredits)
#include "tst_credits.moc"
