// The customers screen and its forms against the real server: customers without a phone added
// twice, the address and tax number kept, a phone cleared on an edit, a clash refused with the
// server's message, and the add dialog handed to billing's picker.

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrlQuery>
#include <QTest>

#include "backoffice/backoffice_screens.h"
#include "backoffice/customers_screen.h"
#include "backoffice/screen_fixture.h"
#include "billing/billing_screen.h"
#include "core/box_fixture.h"
#include "core/api/pos_orders.h"
#include "core/cache/app_cache_service.h"
#include "core/util/log_privacy.h"
#include "platform/fonts.h"
#include "shell/controls/buttons.h"
#include "shell/shell_screens.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// Drives the customers screen, its add and edit form and billing's customer picker in the client's
// window, and checks the results by asking a live test server directly. Two tests need no screen:
// one looks at the request body built from a customer, one at the masking of logged records. Where
// a test has to see the client's requests or make them fail, a relay stands between client and
// server and passes on the rest. One server is started for the whole class, so a test that needs
// an empty list has to come before those that add customers.
constexpr int kWait = 15000;

// A tap on the customer's chip in the list.
void tapCustomer(CustomersIndex* screen, const QString& id) {
  // Finds the row by id in the screen's own list, whose order matches the rows of the view's
  // model. A customer without an id is compared as an empty string.
  QListView* view = screen->listView();
  int row = -1;
  for (int i = 0; i < screen->shownCustomers().size(); ++i) {
    if (screen->shownCustomers()[i].id.value_or(QString()) == id) row = i;
  }
  QVERIFY(row >= 0);
  // The scroll has to come before visualRect: the rectangle depends on the scroll position, and a
  // click outside the viewport would miss the chip.
  view->scrollTo(view->model()->index(row, 0));
  const QRect shown = view->visualRect(view->model()->index(row, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, shown.center());
}

}  // namespace

class TstCustomers : public QObject {
  Q_OBJECT

  BoxFixture boxes_;
  TestServer server_;

  // Reads the stored record past the client and its cache. The first customer with this name is
  // taken; if there is none, the object is empty and its values read as empty strings.
  QJsonObject serverCustomer(const QString& name) {
    for (const QJsonValue& c : server_.get("/v1/customers", server_.ownerToken()).data().toArray()) {
      if (c.toObject().value("name").toString() == name) return c.toObject();
    }
    return {};
  }

  // Fills in the form on top and submits it, without waiting for the answer. The form is returned
  // so that a caller expecting a refusal can check that the same one is still open; after a
  // success it is closed and the pointer is not to be used. Null means that no form was on top.
  CustomerForm* submitNew(const QString& name, const QString& phone, const QString& address = {},
                          const QString& taxNumber = {}) {
    auto* form = onTop<CustomerForm>();
    if (!form) return nullptr;
    type(form->nameField(), name);
    // type() clears the field before typing, so an empty argument leaves it blank whatever it
    // held.
    type(form->phoneField(), phone);
    type(form->addressField(), address);
    type(form->taxNumberField(), taxNumber);
    click(form->submitButton());
    return form;
  }

 private slots:
  void initTestCase() {
    registerFonts();
    QVERIFY2(server_.start(), qPrintable(server_.error()));
  }

  // The client is pointed at the server before the sign-in, which goes through it, and cached
  // customers are dropped so that each test reads the list anew.
  void init() {
    server_.useForClient();
    AppCacheService::invalidateCustomers();
    QVERIFY(signInMember(DemoStaff::ownerId, "1111"));
  }

  // Runs after failed tests too, so an open form or picker does not stay on top for the next test.
  void cleanup() {
    Navigator::instance().reset();
    AuthRepository::instance().clearSession();
  }

  void theBodyCarriesTheServersKeys_data() {
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QString>("phoneBefore");
    QTest::addColumn<QString>("phone");
    // Whether the "phone" key is in the body at all, which is separate from its value being empty.
    QTest::addColumn<bool>("phoneSent");
    QTest::newRow("new, no phone: left out") << true << ""
                                             << "" << false;
    QTest::newRow("new with a phone") << true << ""
                                      << "050" << true;
    QTest::newRow("edited, still no phone: left out") << false << ""
                                                      << "" << false;
    // The one row where an empty string is sent: going from "050" to "" is a change the server has
    // to be told about, unlike a phone that was blank all along.
    QTest::newRow("edited, phone cleared: sent empty") << false << "050"
                                                       << "" << true;
  }
  void theBodyCarriesTheServersKeys() {
    QFETCH(bool, isNew);
    QFETCH(QString, phoneBefore);
    QFETCH(QString, phone);
    QFETCH(bool, phoneSent);
    POSCustomer before = POSCustomer::make("Ann");
    before.phone = phoneBefore;
    // A copy, so that `before` keeps the old phone for the comparison inside customerRequestBody.
    POSCustomer c = before;
    c.phone = phone;
    c.billingAddress = "1 Palm Road";
    c.taxNumber = "TRN-1";
    // nullopt stands for a new customer. For an edit the record as it was is passed, and the phone
    // in it decides whether a blank one is sent.
    const QJsonObject body = customerRequestBody(c, isNew ? std::nullopt : std::optional<POSCustomer>(before));
    // Asked with contains(), because value() of a missing key also reads as "" and could not tell
    // a key left out from one sent empty.
    QCOMPARE(body.contains("phone"), phoneSent);
    if (phoneSent) QCOMPARE(body.value("phone").toString(), phone);
    QVERIFY(!body.contains("email"));  // never had one
    // The server's keys differ from the client's fields: fullName goes out as "name" and
    // billingAddress as "address".
    QCOMPARE(body.value("name").toString(), QStringLiteral("Ann"));
    QCOMPARE(body.value("address").toString(), QStringLiteral("1 Palm Road"));
    QCOMPARE(body.value("taxNumber").toString(), QStringLiteral("TRN-1"));
  }

  void customersWithoutAPhoneAreAddedTwiceAndEdited() {
    auto* screen = new CustomersIndex;
    showScreen(screen);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), kWait);
    // Needs a server without customers, so this test has to stay ahead of those that add some; the
    // one before it only builds request bodies.
    QVERIFY(within(screen, "customersEmpty")->isVisible());

    // An empty name is stopped under its field; nothing is sent.
    click(within(screen, "addCustomerEmpty"));
    QTRY_VERIFY(onTop<CustomerForm>());
    click(onTop<CustomerForm>()->submitButton());
    // Compared at once, without a wait, as the name is checked in the form before any request.
    QCOMPARE(onTop<CustomerForm>()->nameError(), QStringLiteral("Please enter customer name"));

    shoot("customers-empty");
    // Goes into the form that the empty name left open; submitNew picks it up as the topmost
    // route.
    submitNew("Walk-in One", "", "1 Palm Road", "TRN-100");
    QTRY_VERIFY_WITH_TIMEOUT(!Navigator::instance().top(), kWait);
    QCOMPARE(currentSnackText(), QStringLiteral("Customer added successfully"));
    click(within(screen, "addCustomerButton"));
    QTRY_VERIFY(onTop<CustomerForm>());
    // The second customer with a blank phone must not count as a repeat of the first, although a
    // phone that is filled in may be used only once.
    submitNew("Walk-in Two", "");
    QTRY_VERIFY_WITH_TIMEOUT(!Navigator::instance().top(), kWait);
    QCOMPARE(currentSnackText(), QStringLiteral("Customer added successfully"));

    QCOMPARE(screen->shownCustomers().size(), 2);
    QCOMPARE(screen->shownCustomers().first().fullName, QStringLiteral("Walk-in Two"));  // new chips come first
    shoot("customers");
    const QJsonObject one = serverCustomer("Walk-in One");
    QCOMPARE(one.value("address").toString(), QStringLiteral("1 Palm Road"));
    QCOMPARE(one.value("taxNumber").toString(), QStringLiteral("TRN-100"));
    QVERIFY(one.value("phone").toString().isEmpty());

    // A phone another customer has is refused with the server's words; the form stays.
    click(within(screen, "addCustomerButton"));
    QTRY_VERIFY(onTop<CustomerForm>());
    // Posted straight to the server after the form was opened, so the client's list does not hold
    // this customer and the refusal has to come from the server.
    QVERIFY(server_.post("/v1/customers", {{"name", "Taken"}, {"phone", "0555"}}, server_.ownerToken()).status == 201);
    CustomerForm* form = submitNew("Copy", "0555");
    QTRY_COMPARE_WITH_TIMEOUT(
        currentSnackText(),
        QStringLiteral("Failed to add customer. This repeats a name or number that is already taken."), kWait);
    QVERIFY(snackIsRed());
    // The same form, not a new one, so what was typed is still there to be corrected.
    QCOMPARE(onTop<CustomerForm>(), form);
    // A refused form does not close itself, and it would stay over the list that is tapped next.
    Navigator::instance().closeTop();

    // Edit: a new phone and tax number, then the phone cleared again; no delete is offered.
    tapCustomer(screen, one.value("id").toString());
    QTRY_VERIFY(onTop<CustomerForm>());
    form = onTop<CustomerForm>();
    QCOMPARE(form->taxNumberField()->text(), QStringLiteral("TRN-100"));
    shoot("customer-edit");
    QVERIFY(!buttonLabelled(form, "Delete"));
    type(form->phoneField(), "0777");
    type(form->taxNumberField(), "TRN-200");
    // The second entry of the box is what the server stores as "business", checked below.
    form->typeBox()->setCurrentIndex(1);
    click(form->submitButton());
    QTRY_VERIFY_WITH_TIMEOUT(!Navigator::instance().top(), kWait);
    QCOMPARE(currentSnackText(), QStringLiteral("Customer updated successfully"));
    QCOMPARE(serverCustomer("Walk-in One").value("phone").toString(), QStringLiteral("0777"));
    QCOMPARE(serverCustomer("Walk-in One").value("taxNumber").toString(), QStringLiteral("TRN-200"));
    QCOMPARE(serverCustomer("Walk-in One").value("customerType").toString(), QStringLiteral("business"));
    bool replaced = false;
    // The screen's own list has to carry the new phone after the edit; checking only the server
    // would miss a chip left with the old data.
    for (const POSCustomer& c : screen->shownCustomers()) replaced |= c.phone == QStringLiteral("0777");
    QVERIFY(replaced);

    // Opened from the server's current record, whose phone is "0777". Clearing the field is
    // therefore a change, and the empty phone is sent, as in the data row "edited, phone cleared:
    // sent empty".
    showEditCustomerDialog(*POSCustomer::fromJson(serverCustomer("Walk-in One")), {});
    type(onTop<CustomerForm>()->phoneField(), "");
    click(onTop<CustomerForm>()->submitButton());
    QTRY_VERIFY_WITH_TIMEOUT(!Navigator::instance().top(), kWait);
    QVERIFY(serverCustomer("Walk-in One").value("phone").toString().isEmpty());
  }

  // A customer's personal data reaches the log only masked, wherever a record carrying it is
  // written there: here the order list, whose orders carry their customer.
  void personalDataIsMaskedInTheLog() {
    const QJsonObject customer =
        server_
            .post("/v1/customers",
                  {{"name", "Mariam Saleh"}, {"phone", "0501234567"}, {"email", "mariam@example.com"},
                   {"address", "12 Palm Street"}},
                  server_.ownerToken())
            .data()
            .toObject();
    // An order needs a product, a product needs a category, and the sale is booked on an open
    // shift, so these are made first.
    const QString category = server_.createCategory("Log Wraps").value("id").toString();
    const QJsonObject product = server_.createProduct("Falafel Wrap", category, 1250);
    const QString shiftId = server_.openShift(DemoStaff::ownerId, "1111").value("id").toString();
    // The address is in the order twice over, as its own deliveryAddress and through the customer,
    // and neither may reach the log.
    const ServerReply order = server_.post(
        "/v1/orders",
        {{"orderType", "delivery"},
         {"orderChannel", "pos"},
         {"orderContext", "counter"},
         {"openedByUserId", DemoStaff::ownerId},
         {"shiftId", shiftId},
         {"customerId", customer.value("id").toString()},
         {"deliveryAddress", "12 Palm Street"},
         {"items", QJsonArray{QJsonObject{{"productId", product.value("id").toString()}, {"quantity", 1}}}}},
        server_.ownerToken());
    QCOMPARE(order.status, 201);

    // Started only after the records are made, so that it holds the lines of the one read that
    // follows.
    LogCapture log;
    QVERIFY(!run(PosOrders::getAllOrders()).isEmpty());
    const QStringList lines = log.startingWith("Orders: ");
    QCOMPARE(lines.size(), 1);
    // Parts of the values are looked for, not whole ones: a name masked by half, with "Saleh"
    // still readable, would fail too.
    for (const char* personal : {"Mariam", "Saleh", "0501234567", "mariam@example.com", "Palm Street"}) {
      QVERIFY2(!lines.first().contains(personal), qPrintable(personal));
    }
    // Shows that the customer was in the line and was masked, not simply missing from it.
    QVERIFY(lines.first().contains("[redacted]"));
    QVERIFY(lines.first().contains("Falafel Wrap"));  // what was sold stays readable
  }

  // The masking itself, on a record of every shape the log meets.
  void theMaskKeepsWhatIsNotPersonal() {
    // "name" appears under people and under goods on purpose: whether it is masked depends on the
    // object it belongs to, not on the key alone.
    const QJsonObject record{
        {"customer", QJsonObject{{"name", "Sara"}, {"id", "c-1"}}},
        {"customers", QJsonArray{QJsonObject{{"name", "Omar"}, {"phone", ""}}}},
        {"staff", QJsonObject{{"name", "Layla"}, {"email", "l@example.com"}, {"role", "owner"}}},
        {"items", QJsonArray{QJsonObject{{"name", "Tea"}, {"productName", "Tea"}}}},
        {"customerPhone", 501234567},
        {"accessToken", "abc"},
        {"deliveryAddress", QJsonValue::Null},
    };
    const QJsonObject masked = maskPersonalData(record).toObject();
    QCOMPARE(masked["customer"]["name"].toString(), kRedacted);
    // The id stays, so that a logged record can still be matched to its customer.
    QCOMPARE(masked["customer"]["id"].toString(), QString("c-1"));
    QCOMPARE(masked["customers"][0]["name"].toString(), kRedacted);
    QCOMPARE(masked["customers"][0]["phone"].toString(), QString());  // a blank stays blank
    QCOMPARE(masked["staff"]["name"].toString(), kRedacted);
    QCOMPARE(masked["staff"]["email"].toString(), kRedacted);
    QCOMPARE(masked["staff"]["role"].toString(), QString("owner"));
    // The same key as above, but under "items", so it is kept.
    QCOMPARE(masked["items"][0]["name"].toString(), QString("Tea"));
    // The phone was a number here; it is replaced by the same text as a string would be.
    QCOMPARE(masked["customerPhone"].toString(), kRedacted);
    QCOMPARE(masked["accessToken"].toString(), kRedacted);
    // Null stays null and is not turned into the mask, so the log still shows that no address was
    // given.
    QVERIFY(masked["deliveryAddress"].isNull());
  }

  // The sale screen's own picker: its "Add" opens the add-customer form, and the customer added
  // there is the sale's customer, with the form and the picker closed.
  void billingsPickerAddsAndSelectsTheNewCustomer() {
    // Registered here and not in initTestCase, as this is the only test of the class that opens
    // the customer form from billing's picker.
    registerBackofficeScreens();
    auto* billing = new Billing(ShellScreenContext{});
    showScreen(billing);
    billing->selectCustomer();
    QTRY_VERIFY(onTop(QStringLiteral("customerPicker")));
    click(within(onTop(), QStringLiteral("customerAdd")));
    QTRY_VERIFY(onTop<CustomerForm>());
    shoot("picker-add-customer");
    submitNew("From Billing", "0507770001");
    // The sale gets its customer only once the server has answered the form, so this waits for the
    // sale's data and not for the form to close.
    QTRY_VERIFY_WITH_TIMEOUT(billing->scope().data.customer.has_value(), kWait);
    const POSCustomer picked = *billing->scope().data.customer;
    QCOMPARE(picked.fullName, QStringLiteral("From Billing"));
    // The sale has to hold the id given by the server, not just the name that was typed.
    QCOMPARE(picked.id.value_or(QString()), serverCustomer("From Billing").value("id").toString());
    QVERIFY(!Navigator::instance().top());

    // Opened again, the picker lists the new customer, marked as the sale's.
    billing->selectCustomer();
    // The picker opens before its rows have arrived, so the wait is for the first row and not for
    // the picker.
    QTRY_VERIFY_WITH_TIMEOUT(within<QAbstractButton>(onTop(), QStringLiteral("customer_0")), kWait);
    bool listed = false;
    for (QAbstractButton* row : onTop()->findChildren<QAbstractButton*>()) {
      if (!row->objectName().startsWith("customer_")) continue;
      for (QLabel* l : row->findChildren<QLabel*>()) listed = listed || l->text() == QStringLiteral("From Billing");
    }
    QVERIFY(listed);
  }

  // More customers than one read brings: scrolling reaches every one, each once, newest first;
  // the search is the server's (its answer is what is shown), and a search without a match
  // says so.
  void customersArePagedAndSearchedOnTheServer() {
    const QString token = server_.ownerToken();
    // Fifteen more than one page, so the list cannot be complete after the first read. The numbers
    // are padded to three digits, which makes "Paged 01" match 010 to 019 and nothing else of this
    // series.
    for (int i = 0; i < CustomersIndex::kPageSize + 15; ++i) {
      QCOMPARE(server_.post("/v1/customers", {{"name", QStringLiteral("Paged %1").arg(i, 3, 10, QChar('0'))},
                                              {"phone", QStringLiteral("+97155%1").arg(i, 7, 10, QChar('0'))}},
                            token)
                   .status,
               201);
    }
    // Read directly and without a limit: the whole list in the server's order, to compare the
    // scrolled list with.
    QStringList expected;
    for (const QJsonValue& c : server_.get("/v1/customers", token).data().toArray()) expected << c["id"].toString();

    FakeHttpServer relay;
    QVERIFY(relay.listen());
    // This relay changes nothing; it is there to record what the client asks for.
    relay.setHandler([&](const SeenRequest& request) { return server_.relayed(request); });
    const auto toRelay = clientServerPort(relay.port());

    auto* screen = new CustomersIndex;
    showScreen(screen);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), kWait);
    QCOMPARE(screen->shownCustomers().size(), CustomersIndex::kPageSize);
    QVERIFY(screen->hasMore());
    QVERIFY(relay.requestsTo("/v1/customers").first().target.contains("limit=100"));
    QScrollBar* bar = screen->listView()->verticalScrollBar();
    // The bound of 20 ends the loop if hasMore() never turns false; the comparison below then
    // fails instead of the test hanging.
    for (int i = 0; screen->hasMore() && i < 20; ++i) {
      const qsizetype held = screen->shownCustomers().size();
      // maximum() is read again on each pass, because it grows with the rows of the page just
      // added.
      bar->setValue(bar->maximum());
      QTRY_VERIFY_WITH_TIMEOUT(screen->shownCustomers().size() > held || !screen->hasMore(), kWait);
      // The next scroll waits until this read is over, so that each pass asks for one page.
      QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), kWait);
    }
    QStringList shown;
    for (const POSCustomer& c : screen->shownCustomers()) shown << c.id.value_or(QString());
    // Comparing whole lists checks three things at once: none missing, none twice, and the order
    // kept from page to page.
    QCOMPARE(shown, expected);
    shoot("customers-many");

    // Forgets the reads made while scrolling; otherwise the wait below would be met by one of them
    // before the search was sent.
    relay.clear();
    QTest::keyClicks(screen->searchField(), "Paged 01");
    QTRY_VERIFY_WITH_TIMEOUT(!relay.requestsTo("/v1/customers").isEmpty(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), kWait);
    const QString asked = relay.requestsTo("/v1/customers").last().target;
    // The space is sent as %20 and followed directly by the digits 01, hence "%2001".
    QVERIFY2(asked.contains("search=Paged%2001"), qPrintable(asked));
    QStringList answered;
    // The client's own request is put to the server once more, so the expected answer comes from
    // the very same query.
    for (const QJsonValue& c : server_.get(asked, token).data().toArray()) answered << c["id"].toString();
    QStringList found;
    for (const POSCustomer& c : screen->shownCustomers()) found << c.id.value_or(QString());
    QCOMPARE(found, answered);
    QCOMPARE(found.size(), 10);  // Paged 010 to Paged 019
    for (const POSCustomer& c : screen->shownCustomers()) QVERIFY(c.fullName.startsWith("Paged 01"));

    // Nothing matches: said so, with the search kept.
    QTest::keyClicks(screen->searchField(), "9x");
    QTRY_VERIFY_WITH_TIMEOUT(screen->shownCustomers().isEmpty() && !screen->isLoading(), kWait);
    QCOMPARE(within<QLabel>(screen, "customersEmptyText")->text(), QStringLiteral("No customers match \u201CPaged 019x\u201D"));
    shoot("customers-search");
  }

  // A read that fails shows the failure and "Retry", never "No customers found".
  void aFailedReadIsShownWithRetry() {
    // With at least one customer stored, the list must be filled after Retry, whatever the other
    // tests left.
    QCOMPARE(server_.post("/v1/customers", {{"name", "Listed After Retry"}}, server_.ownerToken()).status, 201);
    FakeHttpServer relay;
    QVERIFY(relay.listen());
    bool failing = true;
    relay.setHandler([&](const SeenRequest& request) {
      if (failing && request.path() == "/v1/customers")
        return FakeHttpServer::json(500, R"({"success":false,"error":{"message":"database is busy"}})");
      return server_.relayed(request);
    });
    const auto toRelay = clientServerPort(relay.port());

    auto* screen = new CustomersIndex;
    showScreen(screen);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), kWait);
    // The text comes from "message" in the error body, so the screen passes on the server's
    // reason.
    QCOMPARE(screen->errorText().value_or(QString()), QStringLiteral("database is busy"));
    QVERIFY(within(screen, "customersFailed")->isVisible());
    QVERIFY(!within(screen, "customersEmpty")->isVisible());
    shoot("customers-failed");
    failing = false;
    click(within(screen, "customersRetry"));
    // Waits for the error to go as well, since right after the click the screen may not have begun
    // loading yet.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && !screen->errorText(), kWait);
    QVERIFY(!screen->shownCustomers().isEmpty());
    QVERIFY(screen->listView()->isVisible());
  }

  // Billing's customer picker reads the server a page at a time: scrolled to its end it reads
  // the next page; its search goes to the server (a customer added after it opened is found,
  // by name, phone or e-mail) and shows exactly the server's matches, in its order; a read
  // that fails shows the failure and Retry, never an empty list.
  void thePickerPagesAndSearchesOnTheServer() {
    const QString token = server_.ownerToken();
    // The picker reads 30 at a time, so 45 are enough to need a second page even when this test
    // runs alone.
    for (int i = 0; i < 45; ++i) {
      QCOMPARE(server_.post("/v1/customers", {{"name", QStringLiteral("Pick Me %1").arg(i, 2, 10, QChar('0'))},
                                              {"phone", QStringLiteral("+97156%1").arg(i, 7, 10, QChar('0'))}},
                            token)
                   .status,
               201);
    }
    FakeHttpServer relay;
    QVERIFY(relay.listen());
    bool failing = false;
    // One entry for each read of the list, failed ones included, with an empty string where
    // nothing was searched for. The last entry is the latest search.
    QStringList searched;
    relay.setHandler([&](const SeenRequest& request) {
      if (request.path() == "/v1/customers") {
        // Decoded in full, so that "%20" or "%40" in the request can be compared with the text as
        // it was typed.
        searched << QUrlQuery(request.target.section(QChar('?'), 1)).queryItemValue("search", QUrl::FullyDecoded);
        if (failing) return FakeHttpServer::json(500, R"({"success":false,"error":{"message":"database is busy"}})");
      }
      return server_.relayed(request);
    });
    const auto toRelay = clientServerPort(relay.port());

    // The rows' customers, top to bottom.
    const auto shownIds = [] {
      // Keyed by the row's number, so that values() comes out from top to bottom whatever order
      // findChildren gives. The keys are numbers because as text "10" would sort before "2".
      QMap<int, QString> rows;
      for (QAbstractButton* row : onTop()->findChildren<QAbstractButton*>()) {
        if (!row->objectName().startsWith("customer_")) continue;
        // "customer_" has nine characters, so mid(9) of "customer_12" gives 12.
        rows.insert(row->objectName().mid(9).toInt(), row->property("customerId").toString());
      }
      return rows.values();
    };
    const auto serverIds = [&](const QString& search) {
      QStringList ids;
      // Encoded because the searches contain spaces and an "@".
      const QString query = search.isEmpty() ? QString() : "?search=" + QUrl::toPercentEncoding(search);
      for (const QJsonValue& c : server_.get("/v1/customers" + query, token).data().toArray()) ids << c["id"].toString();
      return ids;
    };

    auto* billing = new Billing(ShellScreenContext{});
    showScreen(billing);
    billing->selectCustomer();
    // The picker is checked first: shownIds() uses the topmost route's content without a null
    // check.
    QTRY_VERIFY_WITH_TIMEOUT(onTop(QStringLiteral("customerPicker")) && !shownIds().isEmpty(), kWait);
    const QStringList everyone = serverIds({});
    QVERIFY(everyone.size() >= 45);
    QCOMPARE(shownIds(), everyone.mid(0, 30));  // the first page, newest first
    auto* scroll = within<QScrollArea>(onTop(), QStringLiteral("customerPickerList"));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // The second page is added below the first. mid() stops at the end of the list, so with just
    // 45 customers this expects all 45.
    QTRY_COMPARE_WITH_TIMEOUT(shownIds(), everyone.mid(0, 60), kWait);
    shoot("customer-picker");

    // Added after the picker opened: only the server knows of it.
    const QString lateId = server_
                               .post("/v1/customers",
                                     {{"name", "Late Arrival"}, {"phone", "+971509990001"}, {"email", "late@shop.test"}},
                                     token)
                               .data()
                               .toObject()
                               .value("id")
                               .toString();
    QVERIFY(!lateId.isEmpty());
    // `typed` goes into the field and `search` is what the request has to carry; they differ only
    // where blanks are trimmed.
    struct Case {
      QString typed, search;
    };
    for (const Case& c : QList<Case>{{"PICK ME 1", "PICK ME 1"},  // letter case aside: Pick Me 1, 10-19
                                     {"  late arr ", "late arr"},
                                     {"509990", "509990"},  // a fragment of the phone
                                     {"LATE@SHOP", "LATE@SHOP"}}) {
      auto* search = within<QLineEdit>(onTop(), QStringLiteral("customerSearch"));
      search->clear();
      QTest::keyClicks(search, c.typed);
      const QStringList expected = serverIds(c.search);
      // An empty expectation would also be met by a picker that shows nothing, so each search must
      // have a match.
      QVERIFY2(!expected.isEmpty(), qPrintable(c.typed));
      // Asked of the server (trimmed), once the typing paused, and its answer is what is shown.
      QTRY_COMPARE_WITH_TIMEOUT(searched.value(searched.size() - 1), c.search, kWait);
      // The request is recorded before its answer is back, so the rows need a wait of their own.
      QTRY_COMPARE_WITH_TIMEOUT(shownIds(), expected, kWait);
    }
    // The last search was by e-mail, and only the late customer has that address.
    QCOMPARE(shownIds(), QStringList{lateId});
    shoot("customer-picker-search");

    // A failed read: its reason and Retry; Retry reads again.
    failing = true;
    auto* search = within<QLineEdit>(onTop(), QStringLiteral("customerSearch"));
    search->clear();
    QTest::keyClicks(search, "Pick");
    QTRY_VERIFY_WITH_TIMEOUT(within(onTop(), QStringLiteral("customerPickerFailed"))->isVisible(), kWait);
    QCOMPARE(within<QLabel>(onTop(), QStringLiteral("customerPickerError"))->text(), QStringLiteral("database is busy"));
    // `scroll` is still the list found earlier: it is hidden during the failure, so it cannot pass
    // for an empty result.
    QVERIFY(!scroll->isVisible());
    shoot("customer-picker-failed");
    failing = false;
    click(within(onTop(), QStringLiteral("customerPickerRetry")));
    // Retry repeats the read with the search still in the field. At least 45 customers match
    // "Pick", so the first page is a full 30.
    QTRY_COMPARE_WITH_TIMEOUT(shownIds(), serverIds("Pick").mid(0, 30), kWait);
    QVERIFY(scroll->isVisible());
  }
};

NORVALE_TEST(TstCustomers)
#include "tst_customers.moc"
