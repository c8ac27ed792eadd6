// Kitchen tickets: golden tickets through network printers, the routing of lines to the printer
// of their category, the names of printers no ticket could reach, and a failed send that leaves
// the other printers their tickets.
#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QTest>

#include "core/box_fixture.h"
#include "core/session/auth_repository.h"
#include "escpos_golden.h"
#include "printing/kitchen_print_service.h"
#include "printing/print_clock.h"
#include "support/client_helpers.h"
#include "support/fake_tcp_printer.h"
#include "support/programs.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;
using norvale::test::BoxFixture;
using norvale::test::FakeTcpPrinter;

namespace {

// The name is the tag of the running data row, so renaming a row makes its test look for another
// golden file.
QString goldenPath(const QString& name) {
  return norvale::test::testSourceDir() + QStringLiteral("/printing/golden/") + name +
         QStringLiteral(".txt");
}

// Serves the categories and products a test put in its lists, so routing can be tested without a
// server. Both tasks finish without waiting on anything. What a print sees is whatever the lists
// hold at that moment.
class FixedCatalogue : public KitchenCatalogue {
 public:
  QList<POSCategory> categoryList;
  QList<POSProduct> productList;
  // Copies: the task moves what it returns, and the lists serve more than one print.
  QCoro::Task<QList<POSCategory>> categories() override { co_return QList<POSCategory>(categoryList); }
  QCoro::Task<QList<POSProduct>> products() override { co_return QList<POSProduct>(productList); }

  // The id from make() is replaced by a fixed one, so products can name their category by an id
  // known beforehand. The printer may be absent (nullopt) or a blank string; the tests use both
  // and expect the same result, no ticket.
  void category(const QString& id, const QString& name, std::optional<QString> printer) {
    POSCategory c = POSCategory::make(name);
    c.id = id;
    c.printer = std::move(printer);
    categoryList.append(c);
  }
  // The category id is not checked against categoryList. This lets a test set up a product whose
  // category is gone.
  void product(const QString& id, std::optional<QString> categoryId) {
    POSProduct p;
    p.id = id;
    p.name = id;
    p.categoryId = std::move(categoryId);
    productList.append(p);
  }
};

// Routing goes by productId, while the name is what the ticket shows. The name also serves as the
// item's id, so two lines with the same name share one id, as the two soup lines do.
OrderItemModel line(const QString& productId, const QString& name, qint64 quantity) {
  OrderItemModel item;
  item.id = name;
  item.productId = productId;
  item.name = name;
  item.quantity = quantity;
  return item;
}

// The same address goes into both "address" and "ipAddress". Passing enabled as false gives a
// printer that is saved but switched off, which is a different case from one missing from the
// list.
QJsonObject savedPrinter(const QString& name, const QString& address, bool enabled = true) {
  return {
      {"name", name},   {"connectionType", "network"}, {"address", address}, {"ipAddress", address}, {"macAddress", ""},
      {"deviceId", ""}, {"isEnabled", enabled},        {"addedDate", 1}};
}

// Waits for the print and adds "<failed>" to missingPrinters for each failed send, so a test that
// compares missingPrinters also notices failures. With one failure and nothing missing the list is
// {"<failed>"}, not empty. Tests that examine failures themselves call the service directly.
KitchenPrintResult printed(const KitchenTicketRequest& request, const std::shared_ptr<KitchenCatalogue>& catalogue) {
  KitchenPrintResult result = QCoro::waitFor(KitchenPrintService::printKitchenTickets(request, catalogue));
  for (const KitchenPrintFailure& failure : result.failedPrinters) {
    qWarning().noquote() << "kitchen print failed:" << failure.printer << failure.message;
    result.missingPrinters.append(QStringLiteral("<failed>"));
  }
  return result;
}

}  // namespace

class TstKitchenTickets : public QObject {
  Q_OBJECT
  BoxFixture boxes_;
  // Built anew by init(), so products or categories one test adds do not reach the next.
  std::shared_ptr<FixedCatalogue> catalogue_;

 private slots:
  // Golden tickets are compared byte for byte, so any time printed on them must be the same on
  // each run.
  void initTestCase() {
    setPrintClock([] { return QDateTime(QDate(2026, 3, 5), QTime(19, 45)); });
  }
  // The clock is set through a free function and not through this object, so it has to be cleared
  // here.
  void cleanupTestCase() { setPrintClock({}); }

  // Qt Test runs this before each test function and before each data row. Each printer value
  // stands for one routing case, and the products below lead to those cases.
  void init() {
    catalogue_ = std::make_shared<FixedCatalogue>();
    catalogue_->category("c-grill", "Grill", " Grill ");  // blanks around the name still route
    catalogue_->category("c-drinks", "Drinks", "Bar");
    catalogue_->category("c-sides", "", "Grill");  // no name: "Uncategorized"
    catalogue_->category("c-retail", "Retail", std::nullopt);
    catalogue_->category("c-blank", "Blank", "   ");
    catalogue_->category("c-case", "Cold", "grill");  // letter case differs from the saved "Grill"
    catalogue_->category("c-off", "Desserts", "Pastry");
    catalogue_->category("c-ghost", "Specials", "Ghost");
    // "lost" points to "c-deleted", an id that no category above has: the case of a product that
    // outlived its category.
    for (const auto& [product, category] : QList<std::pair<QString, QString>>{{"kebab", "c-grill"},
                                                                              {"wings", "c-grill"},
                                                                              {"cola", "c-drinks"},
                                                                              {"fries", "c-sides"},
                                                                              {"gum", "c-retail"},
                                                                              {"bread", "c-blank"},
                                                                              {"salad", "c-case"},
                                                                              {"cake", "c-off"},
                                                                              {"soup", "c-ghost"},
                                                                              {"lost", "c-deleted"}}) {
      catalogue_->product(product, category);
    }
    catalogue_->product("loose", std::nullopt);
  }

  // Each tag is also the name of a golden file. In the update row the lines belong to Grill,
  // Grill, the unnamed category and Grill again, which makes three headings on one ticket, since
  // both categories print on "Grill".
  void goldenTickets_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<bool>("update");
    QTest::addColumn<QList<OrderItemModel>>("lines");
    QTest::addColumn<QString>("customer");

    // One category: no headings. Table, customer, notes, a variant and add-ons.
    OrderItemModel kebab = line("kebab", "Lamb Kebab", 3);
    // The blanks around the variant, and around the customer's name in this row, are passed on as
    // they are; the golden file settles how they print.
    kebab.variantName = " Large ";
    kebab.kotOptionNames = {{"a1", "Extra Garlic"}, {"a2", "No Onion"}};
    QTest::newRow("kitchen_ticket_one_category")
        << "80mm" << false << QList<OrderItemModel>{kebab, line("wings", "Hot Wings", 1)} << "  Mary Ann ";
    // Categories alternate: a heading at every change, the same category headed again.
    QTest::newRow("kitchen_update_headings")
        << "58mm" << true
        << QList<OrderItemModel>{line("kebab", "Lamb Kebab", 2), line("wings", "Hot Wings", 1),
                                 line("fries", "Fries", 1), line("kebab", "Lamb Kebab", 1)}
        << "   ";
    // Arabic item, add-on and customer names: each of their lines a picture, never question marks.
    OrderItemModel shawarma = line("kebab", "\u0634\u0627\u0648\u0631\u0645\u0627 \u062f\u062c\u0627\u062c", 2);
    shawarma.kotOptionNames = {{"a1", "\u062b\u0648\u0645 \u0625\u0636\u0627\u0641\u064a"}};
    QTest::newRow("kitchen_ticket_arabic")
        << "72mm" << false << QList<OrderItemModel>{shawarma, line("wings", "Hot Wings", 1)}
        << "\u0645\u0631\u064a\u0645";
  }

  // Prints one order on a fake network printer and compares the bytes it received. The lines of
  // each row all route to "Grill", so exactly one job is expected, even where the categories
  // differ.
  void goldenTickets() {
    QFETCH(QString, paper);
    QFETCH(bool, update);
    QFETCH(QList<OrderItemModel>, lines);
    QFETCH(QString, customer);
    FakeTcpPrinter grill;
    BoxFixture::set({}, {{"paperSize", paper}, {"printerList", QJsonArray{savedPrinter("Grill", grill.address())}}});

    KitchenTicketRequest request;
    request.isUpdate = update;
    request.lines = lines;
    request.orderReference = "#1042";
    // A new ticket has a named table and notes with blanks around them. The update has empty
    // notes, a table without a name and a blank customer, so its golden file also fixes what a
    // ticket looks like when these are empty.
    if (!update) {
      request.customerName = customer;
      request.notes = " No nuts, allergy ";
      request.orderType = OrderType::dineIn;
      request.table = RestaurantTable::make("T4", "s1", 4);
    } else {
      request.customerName = customer;
      request.notes = "";
      request.orderType = OrderType::delivery;
      request.table = RestaurantTable::make("", "s1", 4);
    }
    QCOMPARE(printed(request, catalogue_).missingPrinters, QStringList());
    // The bytes arrive over a socket, so the job is read after its connection has closed; read
    // earlier, it could be incomplete.
    QVERIFY(grill.waitForClosedJobs(1));
    QCOMPARE(grill.jobs().size(), 1);
    // With NORVALE_UPDATE_GOLDEN=1 this rewrites the golden file and passes; with any other value
    // it compares.
    QVERIFY(test::matchesGolden(grill.jobs().first(), QTest::currentDataTag(), goldenPath(QTest::currentDataTag())));
  }

  // Thirteen lines go in. Kebab and fries reach Grill and cola reaches Bar; salad, cake and the
  // two soups name printers that cannot be used; the other six are left out without a report.
  void linesGoToTheirCategoriesPrinters() {
    FakeTcpPrinter grill;
    FakeTcpPrinter bar;
    // A failed attempt to send to the switched-off Pastry would show as "<failed>" in the list
    // compared below.
    BoxFixture::set(
        {}, {{"printerList", QJsonArray{savedPrinter("Grill", grill.address()), savedPrinter("Bar", bar.address()),
                                        savedPrinter("Pastry", "10.0.0.9", false)}}});
    KitchenTicketRequest request;
    request.orderReference = "#7";
    request.orderType = OrderType::takeaway;
    request.lines = {line("salad", "Salad", 1),  // "grill" is not "Grill"
                     line("kebab", "Lamb Kebab", 1), line("cola", "Cola", 2),
                     line("gum", "Gum", 1),          // category without a printer
                     line("bread", "Bread", 1),      // a blank printer name
                     line("lost", "Lost", 1),        // category no longer in the catalogue
                     line("loose", "Loose", 1),      // product without a category
                     line("unknown", "Unknown", 1),  // product not in the catalogue
                     line("wings", "Hot Wings", 0),  // nothing to make
                     line("cake", "Cake", 1),        // printer switched off
                     line("soup", "Soup", 1),        // printer never saved
                     line("soup", "Soup", 2),        // ... named once
                     line("fries", "Fries", 1)};
    // The names come in the order their lines first appear: salad, cake, soup. A line with no
    // printer to name, such as gum or lost, adds nothing here.
    QCOMPARE(printed(request, catalogue_).missingPrinters, (QStringList{"grill", "Pastry", "Ghost"}));
    QVERIFY(grill.waitForClosedJobs(1));
    QVERIFY(bar.waitForClosedJobs(1));
    QCOMPARE(grill.jobs().size(), 1);
    QCOMPARE(bar.jobs().size(), 1);
    const QString grillTicket = test::readable(grill.jobs().first()).text;
    // In the readable form each printed text stands in quotes, so including them matches the whole
    // text. The two categories share one ticket though their printer was stored as " Grill " and
    // "Grill".
    QVERIFY(grillTicket.contains("\"Categories: Grill, Uncategorized\""));
    QVERIFY(grillTicket.indexOf("\"1 x Lamb Kebab\"") < grillTicket.indexOf("\"1 x Fries\""));
    QVERIFY(!grillTicket.contains("Hot Wings"));
    const QString barTicket = test::readable(bar.jobs().first()).text;
    QVERIFY(barTicket.contains("\"2 x Cola\""));
    QVERIFY(barTicket.contains("\"Type: Takeaway\""));
    QVERIFY(!barTicket.contains("Lamb Kebab"));
  }

  // Lines without a printer are not an error: no ticket goes out and no printer is reported
  // missing. Grill is saved and reachable, so a line wrongly sent to it would be seen.
  void nothingRoutedPrintsNothing() {
    FakeTcpPrinter grill;
    BoxFixture::set({}, {{"printerList", QJsonArray{savedPrinter("Grill", grill.address())}}});
    KitchenTicketRequest request;
    request.lines = {line("gum", "Gum", 1), line("bread", "Bread", 3)};
    QCOMPARE(printed(request, catalogue_).missingPrinters, QStringList());
    QTest::qWait(50);  // what must not happen: a ticket sent would have reached the printer by now
    QVERIFY(grill.jobs().isEmpty());
  }

  void routesByTheServersCatalogue() {
    // The client's catalogue cache, filled from the real server.
    test::TestServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    // This logs in the client itself. The post below carries the server's owner token instead.
    QVERIFY(test::run(AuthRepository::instance().login("1111", test::DemoStaff::ownerId)));
    const QString categoryId =
        server
            .post("/v1/categories", {{"name", "Hot food"}, {"isActive", true}, {"printer", "Pass"}},
                  server.ownerToken())
            .data()
            .toObject()
            .value("id")
            .toString();
    // Stops here if the category was not created; otherwise the product would get an empty
    // category id and the routing check would fail for an unrelated reason.
    QVERIFY(!categoryId.isEmpty());
    const QString productId = server.createProduct("Lentil Soup", categoryId, 900).value("id").toString();
    QVERIFY(!productId.isEmpty());

    FakeTcpPrinter pass;
    BoxFixture::set({}, {{"printerList", QJsonArray{savedPrinter("Pass", pass.address())}}});
    KitchenTicketRequest request;
    request.orderReference = "#1";
    // "Ghost" is an item's name here, not a printer. Its product id is unknown to the server, so
    // the line must be left off without a missing printer being reported.
    request.lines = {line(productId, "Lentil Soup", 2), line("not-in-the-catalogue", "Ghost", 1)};
    // No catalogue is passed, so the service uses its own, which is what this test is about.
    const auto result = QCoro::waitFor(KitchenPrintService::printKitchenTickets(request));
    QVERIFY(result.failedPrinters.isEmpty());
    QCOMPARE(result.missingPrinters, QStringList());
    QVERIFY(pass.waitForClosedJobs(1));
    const QString ticket = test::readable(pass.jobs().first()).text;
    QVERIFY(ticket.contains("\"2 x Lentil Soup\""));
    QVERIFY(ticket.contains("\"Categories: Hot food\""));
    QVERIFY(!ticket.contains("Ghost"));
  }

  // A printer that fails does not keep the next one from its ticket; each failure is named with
  // its printer, and a ticket printed again for one printer goes to that printer alone.
  void aFailedSendDoesNotStopTheOtherPrinters() {
    FakeTcpPrinter bar;
    // Nothing listens on this port, so the connection fails on this machine without depending on a
    // network.
    const QString gone = QStringLiteral("127.0.0.1:%1").arg(test::closedLoopbackPort());
    BoxFixture::set({}, {{"printerList", QJsonArray{savedPrinter("Grill", gone), savedPrinter("Bar", bar.address())}}});
    KitchenTicketRequest request;
    // One line for each outcome: kebab goes to the printer that fails, cola to the one that works,
    // and soup to one that was never saved.
    request.lines = {line("kebab", "Lamb Kebab", 1), line("cola", "Cola", 1), line("soup", "Soup", 1)};
    // Called directly because printed() would mix the failure into missingPrinters, and the two
    // lists are checked apart here.
    const KitchenPrintResult result = QCoro::waitFor(KitchenPrintService::printKitchenTickets(request, catalogue_));
    QCOMPARE(result.failedPrinters.size(), 1);
    QCOMPARE(result.failedPrinters.first().printer, QString("Grill"));
    QVERIFY2(result.failedPrinters.first().message.contains(gone), qPrintable(result.failedPrinters.first().message));
    QCOMPARE(result.missingPrinters, QStringList{"Ghost"});
    QVERIFY(bar.waitForClosedJobs(1));
    QVERIFY(test::readable(bar.jobs().first()).text.contains("\"1 x Cola\""));

    // Grill is saved again under the same name with a working address, as if the printer had come
    // back. The request keeps its three lines.
    FakeTcpPrinter grill;
    BoxFixture::set({}, {{"printerList", QJsonArray{savedPrinter("Grill", grill.address()), savedPrinter("Bar", bar.address())}}});
    request.onlyPrinter = QStringLiteral("Grill");
    const KitchenPrintResult again = QCoro::waitFor(KitchenPrintService::printKitchenTickets(request, catalogue_));
    QVERIFY(again.failedPrinters.isEmpty());
    // Soup is still in the request, but its printer Ghost is not named again when the print is
    // limited to Grill.
    QVERIFY(again.missingPrinters.isEmpty());
    QVERIFY(grill.waitForClosedJobs(1));
    const QString ticket = test::readable(grill.jobs().first()).text;
    QVERIFY(ticket.contains("\"1 x Lamb Kebab\""));
    QVERIFY(!ticket.contains("Cola"));
    // The one job is from the first print; a second cola ticket would make it two.
    QCOMPARE(bar.jobs().size(), 1);
  }
};

// The .moc include that follows is needed because a class with Q_OBJECT is declared in this source
// file; without it the program would not link.
NORVALE_TEST(TstKitchenTickets)
#include "tst_kitchen_tickets.moc"
