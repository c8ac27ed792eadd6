// Table management and delivery against the real server: sections and tables created and
// edited from the screen, a table's occupancy through an order's life (started on the table,
// stored by billing, resumed, closed, paid), and a delivery order assigned a driver and
// finished with its cash payment; the takeaway keeps its type.

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "billing/billing_screen.h"
#include "billing/cafeteria_layout.h"
#include "billing/delivery_dialog.h"
#include "core/cache/app_user_db.h"
#include "core/cache/table_db.h"
#include "core/money/money.h"
#include "core/storage/box.h"
#include "orders/delivery_index.h"
#include "orders/orders_fixture.h"
#include "orders/orders_screens.h"
#include "orders/screen_host.h"
#include "orders/table_management.h"
#include "shell/controls/currency.h"
#include "shell/controls/snack.h"
#include "shell/navigator.h"
#include "shell/shell_screens.h"
#include "support/fake_http_server.h"
#include "support/fake_tcp_printer.h"
#include "support/scoped_env.h"
#include "support/test_main.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// Null when no route is open. Opening or closing a route changes the answer, so a pointer taken
// from here must be fetched again after a click that adds or removes a dialog.
QWidget* topContent() {
  Route* top = Navigator::instance().top();
  return top ? top->content() : nullptr;
}

// The first descendant whose text matches exactly, including case; null when the root is null or
// nothing matches. Labels repeat between dialogs, so pass the content of the dialog that is meant,
// not the whole window.
QPushButton* buttonIn(QWidget* root, const QString& label) {
  if (!root) return nullptr;
  for (QPushButton* button : root->findChildren<QPushButton*>()) {
    if (button->text() == label) return button;
  }
  return nullptr;
}

// Hidden labels are included, because findChildren does not look at visibility. A match therefore
// shows that the text exists in the widget, not that the user can see it.
QStringList labelsIn(QWidget* root) {
  QStringList out;
  if (!root) return out;
  for (QLabel* label : root->findChildren<QLabel*>()) out << label->text();
  return out;
}

// Callers rely on position: in the table form index 0 is the number and index 1 the capacity.
// Adding a field to that form or reordering its fields breaks them.
QList<QLineEdit*> fieldsIn(QWidget* root) { return root ? root->findChildren<QLineEdit*>() : QList<QLineEdit*>{}; }

// Keeps the order in which the screen holds its cards, so comparing this list checks the sorting
// as well as the content.
QStringList cardNumbers(const TableManagement& screen) {
  QStringList out;
  for (const TableCard* card : screen.tableCards()) out << card->table().tableNumber;
  return out;
}

}  // namespace

// All tests share the server and signed-in state behind f_, and Qt Test runs the slots in the
// order they are declared. Tests therefore work from ids or counts they read themselves instead of
// assuming an empty server.
class TstTablesAndDelivery : public QObject {
  Q_OBJECT

  OrdersFixture f_;

  // Readies `proxy`, which passes every request on to the real server but answers the delivery
  // staff with the waiter, so these tests name a rider of their own.
  bool riderIsTheWaiter(FakeHttpServer& proxy) {
    // Listening comes first because the callers read the proxy's port as soon as this returns
    // true.
    if (!proxy.listen()) return false;
    proxy.setHandler([this](const SeenRequest& request) {
      if (request.path() == "/v1/staff/delivery") {
        // The id is that of an existing account, so an order that names this rider still refers to
        // a user the real server knows. The name exists in this reply alone, which is why the
        // tests look for it on the driver button.
        const QJsonObject rider{{"id", DemoStaff::waiterId}, {"name", "Ravi Nair"}, {"role", "delivery_person"}};
        return FakeReply{200, QJsonDocument(QJsonObject{{"success", true}, {"data", QJsonArray{rider}}}).toJson()};
      }
      // Takes everything after the first space: "Bearer abc" gives "abc", and a missing header
      // gives an empty token. The request thus reaches the server as the user the client is signed
      // in as.
      const QString token = QString::fromUtf8(request.header("authorization")).section(' ', 1);
      // The body is parsed and passed on as an object, so an empty body or one that is not a JSON
      // object goes out as an empty object. The method and the full target, query included, are
      // unchanged.
      const ServerReply real =
          f_.server.request(request.method, request.target, QJsonDocument::fromJson(request.body).object(), token);
      return FakeReply{real.status, real.body};
    });
    return true;
  }

  // Asks the server on every call, so it shows what was really stored, independent of the device's
  // TableDB. An unknown id gives an empty object, whose fields then read as empty strings or 0 in
  // the comparisons.
  QJsonObject tableOnServer(const QString& id) {
    const QJsonArray tables = f_.server.get("/v1/tables", f_.server.ownerToken()).data().toArray();
    for (const auto& table : tables) {
      if (table.toObject()["id"].toString() == id) return table.toObject();
    }
    return {};
  }

  // Only fills in and submits the form; the caller waits for the outcome, because success and
  // refusal end differently. A failed QCOMPARE in here leaves this helper but not the calling
  // test, which carries on to its own checks.
  void addTable(TableManagement& screen, const QString& number, const QString& capacity) {
    QTest::mouseClick(screen.addTableButton(), Qt::LeftButton);
    QWidget* dialog = topContent();
    const auto fields = fieldsIn(dialog);
    QCOMPARE(fields.size(), 2);
    fields[0]->setText(number);
    fields[1]->setText(capacity);
    QTest::mouseClick(buttonIn(dialog, "Add"), Qt::LeftButton);
  }

 private slots:
  // If this fails, Qt Test skips all the test functions that follow.
  void initTestCase() { QVERIFY(f_.setUp()); }

  // Runs before each test and puts back what another may have changed: the server the client talks
  // to, the shift and the current user. A failed check returns early from its test, so restoring
  // at the end of a test would not be enough.
  void init() {
    f_.server.useForClient();
    f_.holdShift();
    MainDB::setCurrentUserId(DemoStaff::ownerId);
    // The window has to be shown, since isVisible() on a button is false while an ancestor is
    // hidden.
    Navigator::instance().window()->resize(1280, 800);
    Navigator::instance().window()->show();
  }
  // A dialog left open would be taken by the next test for its own through topContent(), and would
  // make its waits for an empty navigator time out.
  void cleanup() { Navigator::instance().closeAll(); }

  // The first number is the row above, the second the row below. An odd chair goes above: 5 gives
  // 3 and 2, and a single chair leaves the lower row empty.
  void chairsSplitAboveAndBelow() {
    QCOMPARE(TableCard::chairRows(1), std::make_pair(1, 0));
    QCOMPARE(TableCard::chairRows(5), std::make_pair(3, 2));
    QCOMPARE(TableCard::chairRows(4), std::make_pair(2, 2));
  }

  // One long walk in which each step builds on the one before: the new section holds the tables,
  // and those tables are then renamed and deleted.
  void sectionsAndTablesAreKeptFromTheScreen() {
    TableManagement& screen = *host(new TableManagement);
    // Waits until sections have arrived or the screen says there are none. Counting earlier could
    // give a number that is too low and spoil the comparison with before + 1.
    QTRY_VERIFY_WITH_TIMEOUT(!TableDB::sections().value().isEmpty() || screen.emptyText() == "No sections defined.", 20000);
    const int before = TableDB::getAllSections().size();

    QTest::mouseClick(screen.addSectionButton(), Qt::LeftButton);
    QWidget* dialog = topContent();
    shoot("add-section-form");
    // The name is still empty, so the form is refused and stays open; the same dialog pointer is
    // used for the second try.
    QTest::mouseClick(buttonIn(dialog, "Add"), Qt::LeftButton);
    QCOMPARE(currentSnackText(), QStringLiteral("Section name is required"));
    // The surrounding spaces are there to be trimmed: the stored name is expected to be "Patio".
    fieldsIn(dialog).first()->setText("  Patio ");
    QTest::mouseClick(buttonIn(dialog, "Add"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Section created"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!Navigator::instance().top(), 20000);
    const QList<Section> sections = TableDB::getAllSections();
    QCOMPARE(sections.size(), before + 1);
    QCOMPARE(sections.last().name, QStringLiteral("Patio"));
    // Display order counts from 0, so the new section gets the former number of sections: with
    // three present it gets 3 and comes last.
    QCOMPARE(sections.last().displayOrder, before);
    // The new section is selected by itself. The tables added below depend on this, as the test
    // never picks a section.
    QCOMPARE(screen.selectedSectionId(), std::optional<QString>(sections.last().id));
    QTRY_COMPARE_WITH_TIMEOUT(screen.emptyText(), QStringLiteral("No tables in this section."), 20000);
    QVERIFY(screen.addTableButton()->isVisible());

    // The form's checks, in order.
    QTest::mouseClick(screen.addTableButton(), Qt::LeftButton);
    dialog = topContent();
    // Both fields are now wrong, and the message about the number shows that it is checked before
    // the capacity.
    fieldsIn(dialog)[1]->setText("");
    QTest::mouseClick(buttonIn(dialog, "Add"), Qt::LeftButton);
    QCOMPARE(currentSnackText(), QStringLiteral("Table number is required"));
    // Zero, a negative, a word and nothing all end in the same message. The number is valid in
    // each round so that the capacity check is reached, and the form stays open between rounds.
    for (const char* capacity : {"0", "-2", "abc", ""}) {
      fieldsIn(dialog)[0]->setText("P1");
      fieldsIn(dialog)[1]->setText(capacity);
      QTest::mouseClick(buttonIn(dialog, "Add"), Qt::LeftButton);
      QCOMPARE(currentSnackText(), QStringLiteral("Capacity must be at least 1"));
    }
    Navigator::instance().closeTop();

    // From the second round on, the message may still be the one from the table before. The wait
    // for the dialog to close is what shows that this table was saved, before the next form is
    // opened.
    for (const char* number : {"P2", "P10", "P1"}) {
      addTable(screen, number, "5");
      QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Table created"), 20000);
      QTRY_VERIFY_WITH_TIMEOUT(!Navigator::instance().top(), 20000);
    }
    // Numbers sort as text, not by value: "P10" comes before "P2" because '1' is less than '2'.
    // They were added in another order so that the sorting shows.
    QTRY_COMPARE_WITH_TIMEOUT(cardNumbers(screen), (QStringList{"P1", "P10", "P2"}), 20000);
    shoot("tables");

    // A number the account already has is refused by the server.
    addTable(screen, "P2", "2");
    // This form does not close after the refusal, so the entry can be corrected; the test closes
    // it itself.
    QTRY_COMPARE_WITH_TIMEOUT(
        currentSnackText(),
        QStringLiteral("Failed to create table. This repeats a name or number that is already taken."), 20000);
    QVERIFY(Navigator::instance().top());
    Navigator::instance().closeTop();

    // Edit mode: a tap edits; the new number is also the name.
    QTest::mouseClick(screen.editToggle(), Qt::LeftButton);
    QCOMPARE(screen.editToggle()->text(), QStringLiteral("Finish Editing"));
    shoot("tables-edit");
    TableCard* p10 = screen.tableCards()[1];
    // The id is copied now and the card looked up again later by cardOf, because the number
    // changes and the list is filled again after the edit.
    const QString p10Id = p10->table().id;
    QTest::mouseClick(p10, Qt::LeftButton);
    dialog = topContent();
    QCOMPARE(fieldsIn(dialog)[0]->text(), QStringLiteral("P10"));
    shoot("edit-table-form");
    fieldsIn(dialog)[0]->setText("P3");
    fieldsIn(dialog)[1]->setText("2");
    QTest::mouseClick(buttonIn(dialog, "Save"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Table updated"), 20000);
    QCOMPARE(tableOnServer(p10Id)["tableNumber"].toString(), QStringLiteral("P3"));
    QCOMPARE(tableOnServer(p10Id)["name"].toString(), QStringLiteral("P3"));
    QCOMPARE(tableOnServer(p10Id)["capacity"].toInt(), 2);
    // With P10 renamed to P3 the card moves from the middle to the end.
    QTRY_COMPARE_WITH_TIMEOUT(cardNumbers(screen), (QStringList{"P1", "P2", "P3"}), 20000);

    // Delete at once.
    QTest::mouseClick(screen.cardOf(p10Id), Qt::LeftButton);
    QTest::mouseClick(buttonIn(topContent(), "Delete"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Table deleted"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(cardNumbers(screen), (QStringList{"P1", "P2"}), 20000);
  }

  // Deleting a section is asked first: "Cancel" keeps it and leaves its form open; "Delete"
  // removes it on the server and closes the form.
  void deletingASectionIsAskedFirst() {
    // Made directly on the server, before the screen exists, so the screen has to load it; hence
    // the wait on held() below.
    const QJsonObject made =
        f_.server.post("/v1/tables/sections", {{"name", "Terrace"}, {"displayOrder", 98}}, f_.server.ownerToken())
            .data()
            .toObject();
    const QString id = made["id"].toString();
    // Asks the server anew each time it is called. Its partner held() looks at the device's copy,
    // and the end of the test needs both to have lost the section.
    const auto onServer = [&] {
      const QJsonArray sections = f_.server.get("/v1/tables/sections", f_.server.ownerToken()).data().toArray();
      return std::any_of(sections.begin(), sections.end(),
                         [&](const QJsonValue& s) { return s.toObject()["id"].toString() == id; });
    };
    TableManagement& screen = *host(new TableManagement);
    const auto held = [&]() -> std::optional<Section> {
      for (const Section& s : TableDB::getAllSections()) {
        if (s.id == id) return s;
      }
      return std::nullopt;
    };
    QTRY_VERIFY_WITH_TIMEOUT(held(), 20000);
    // The route is kept so that, after "Cancel", the test can tell that this very form is on top
    // again and not a new one.
    Route* form = screen.showEditSectionDialog(*held());
    QCOMPARE(fieldsIn(topContent()).first()->text(), QStringLiteral("Terrace"));

    QTest::mouseClick(buttonIn(topContent(), "Delete"), Qt::LeftButton);
    // The question opens as a route of its own above the form, so topContent() now means the
    // question.
    auto* asked = topContent()->findChild<QWidget*>("confirmDialog");
    QVERIFY(asked);
    QCOMPARE(asked->findChild<QLabel*>("confirmHeading")->text(), QStringLiteral("Delete Section?"));
    QCOMPARE(asked->findChild<QLabel*>("confirmMessage")->text(),
             QStringLiteral("Tables in this section will remain in the system, but their section assignment will "
                            "be cleared."));
    QCOMPARE(asked->findChild<QPushButton*>("confirmButton")->text(), QStringLiteral("Delete"));
    shoot("delete-section-confirm");
    QTest::mouseClick(asked->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().top(), form, 20000);
    QVERIFY(onServer());

    QTest::mouseClick(buttonIn(topContent(), "Delete"), Qt::LeftButton);
    // The first question was closed by "Cancel", so its pointer is stale and the new one has to be
    // looked up.
    asked = topContent()->findChild<QWidget*>("confirmDialog");
    QVERIFY(asked);
    QTest::mouseClick(asked->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Section deleted"), 20000);
    // Both routes must go: confirming closes the question and the form beneath it.
    QTRY_VERIFY_WITH_TIMEOUT(!Navigator::instance().top(), 20000);
    QVERIFY(!onServer());
    QVERIFY(!held());
  }

  // A table through an order's life: started on the table, stored by billing, resumed,
  // closed on the device, paid.
  void tableOccupancyFollowsTheOrder() {
    const QJsonObject section =
        f_.server.post("/v1/tables/sections", {{"name", "Hall"}, {"displayOrder", 99}}, f_.server.ownerToken())
            .data()
            .toObject();
    const QJsonObject table = f_.server.createTable("H1", {{"sectionId", section["id"]}, {"capacity", 4}});
    const QString tableId = table["id"].toString();
    // Filled by the callback that the screen calls when an order is to be opened. It is reset
    // before the second use so that a leftover value cannot pass for a new call.
    std::optional<TableOrder> opened;
    TableManagement& screen = *host(new TableManagement([&](const TableOrder& order) { opened = order; }));
    const auto hasHall = [&] {
      const QList<Section> sections = TableDB::getAllSections();
      return std::any_of(sections.begin(), sections.end(),
                         [&](const Section& s) { return s.id == section["id"].toString(); });
    };
    // The section must be held by the device before it can be selected, and its cards are waited
    // for separately after that.
    QTRY_VERIFY_WITH_TIMEOUT(hasHall(), 20000);
    screen.selectSection(section["id"].toString());
    QTRY_VERIFY_WITH_TIMEOUT(screen.cardOf(tableId), 20000);

    // A free table: "New Order" and "Reserve Table", no order.
    QTest::mouseClick(screen.cardOf(tableId), Qt::LeftButton);
    auto* actions = topContent()->findChild<TableActionsDialog*>();
    QVERIFY(actions);
    // The accessors give null for an action that is not offered, so these checks describe which
    // buttons a table in this state has.
    QVERIFY(actions->reserveButton());
    QVERIFY(!actions->markAvailableButton());
    QVERIFY(!actions->openOrderButton());
    QTest::mouseClick(actions->newOrderButton(), Qt::LeftButton);
    // Starting an order involves the server, so the callback is waited for. Afterwards both sides
    // have changed: the device holds the order and the server has the table as occupied.
    QTRY_VERIFY_WITH_TIMEOUT(opened, 20000);
    QCOMPARE(opened->tableId, tableId);
    QCOMPARE(opened->id.size(), 13);
    QVERIFY(TableOrderDB::getOrder(opened->id));
    QCOMPARE(tableOnServer(tableId)["status"].toString(), QStringLiteral("occupied"));

    // Billing stores the order for the table: the server links it.
    const QJsonObject stored = f_.createOrder(QJsonArray{f_.flatWhites(2)}, {}, "in_shop", {{"tableId", tableId}});
    const QString orderId = stored["id"].toString();
    // The order made on the device gives way to the one the server stored under its own id. Both
    // refreshes are needed: the tables bring the link to the order, the orders bring the order
    // itself for the dialog.
    TableOrderDB::deleteOrder(opened->id);
    run(TableDB::refresh());
    run(TableOrderDB::refresh());
    QTRY_VERIFY_WITH_TIMEOUT(screen.cardOf(tableId), 20000);
    QCOMPARE(screen.cardOf(tableId)->table().currentOrderId, std::optional<QString>(orderId));

    QTest::mouseClick(screen.cardOf(tableId), Qt::LeftButton);
    actions = topContent()->findChild<TableActionsDialog*>();
    QCOMPARE(actions->orderStatusText(), QStringLiteral("ACTIVE"));
    shoot("table-actions");
    // An occupied table offers neither freeing it nor reserving it; the way on is to open or close
    // its order.
    QVERIFY(!actions->markAvailableButton());
    QVERIFY(!actions->reserveButton());
    opened.reset();
    QTest::mouseClick(actions->openOrderButton(), Qt::LeftButton);
    // No wait here, unlike for a new order: the order is already on the device and is handed over
    // during the click.
    QVERIFY(opened);
    QCOMPARE(opened->id, orderId);
    // Two flat whites are one line with a quantity, so one item is expected.
    QCOMPARE(opened->items.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!Navigator::instance().top(), 20000);

    // Closing on the device frees the table and leaves the order open on the server.
    QTest::mouseClick(screen.cardOf(tableId), Qt::LeftButton);
    actions = topContent()->findChild<TableActionsDialog*>();
    // "Cancel" leaves the table as it is, its actions still open.
    QTest::mouseClick(actions->closeOrderButton(), Qt::LeftButton);
    QWidget* confirm = topContent();
    QVERIFY(!confirm->findChild<TableActionsDialog*>());
    shoot("close-order-confirm");
    QTest::mouseClick(confirm->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    // Compares pointers: the dialog that was open before the question must be on top again, as it
    // is clicked once more below.
    QTRY_VERIFY_WITH_TIMEOUT(topContent() && topContent()->findChild<TableActionsDialog*>() == actions, 20000);
    QCOMPARE(tableOnServer(tableId)["status"].toString(), QStringLiteral("occupied"));
    QCOMPARE(TableOrderDB::getOrder(orderId)->status, TableOrderStatus::active);
    QTest::mouseClick(actions->closeOrderButton(), Qt::LeftButton);
    confirm = topContent();
    QVERIFY(confirm->findChild<QLabel*>("confirmHeading")->text().startsWith(QStringLiteral("Close Order ")));
    QTest::mouseClick(buttonIn(confirm, "Close Order"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Navigator::instance().top(), 20000);
    // Three states differ on purpose after closing: the table is available, the device's order is
    // completed, and the server's order is still open because nothing has been paid.
    QCOMPARE(tableOnServer(tableId)["status"].toString(), QStringLiteral("available"));
    QCOMPARE(TableOrderDB::getOrder(orderId)->status, TableOrderStatus::completed);
    QCOMPARE(f_.readOrder(orderId)["status"].toString(), QStringLiteral("open"));

    // Paid, the order ends and the server frees its table.
    const ServerReply paid = f_.server.request("PUT", "/v1/orders/" + orderId,
                                               QJsonObject{{"orderType", "in_shop"},
                                                           {"orderChannel", "pos"},
                                                           {"orderContext", "table"},
                                                           {"tableId", tableId},
                                                           {"openedByUserId", DemoStaff::ownerId},
                                                           {"shiftId", f_.shiftId},
                                                           {"items", QJsonArray{f_.flatWhites(2)}},
                                                           {"payments", QJsonArray{f_.payment(3150)}}},
                                               f_.server.ownerToken());
    QCOMPARE(paid.status, 200);
    // The payment went straight to the server, past the client, so the device has to fetch its
    // tables before the card can lose its order.
    run(TableDB::refresh());
    QTRY_VERIFY_WITH_TIMEOUT(screen.cardOf(tableId), 20000);
    QVERIFY(!screen.cardOf(tableId)->table().currentOrderId);
  }

  // Two orders side by side, a delivery and a takeaway, show what is special to a delivery and
  // that finishing one leaves the other in the list.
  void deliveryAssignedAndDelivered() {
    const QJsonObject delivery = f_.createOrder(QJsonArray{f_.croissants(2)}, {}, "delivery");
    const QJsonObject takeaway = f_.createOrder(QJsonArray{f_.flatWhites(1)}, {}, "pickup");
    const QString deliveryId = delivery["id"].toString();
    const QString takeawayId = takeaway["id"].toString();

    FakeHttpServer proxy;
    QVERIFY(riderIsTheWaiter(proxy));
    // The proxy must be listening before its port is read. This value is declared after the proxy
    // and is therefore destroyed before it.
    const auto toProxy = clientServerPort(proxy.port());

    DeliveryIndex& screen = *host(new DeliveryIndex);
    auto* active = qobject_cast<ActiveOrdersTab*>(screen.currentTab());
    QVERIFY(active);
    QTRY_VERIFY_WITH_TIMEOUT(active->cardOf(deliveryId) && active->cardOf(takeawayId), 20000);
    shoot("delivery-active");

    QPushButton* assign = active->cardOf(deliveryId)->findChild<QPushButton*>("driverButton");
    QCOMPARE(assign->text(), QStringLiteral("Assign Driver"));
    // A takeaway has nobody to bring it, so its card has no driver button at all.
    QVERIFY(!active->cardOf(takeawayId)->findChild<QPushButton*>("driverButton"));
    QTest::mouseClick(assign, Qt::LeftButton);
    // The staff list comes over the network, so the row appears some time after the click. It
    // holds the rider the proxy names.
    QTRY_VERIFY_WITH_TIMEOUT(topContent()->findChild<QPushButton*>("driverRow"), 20000);
    shoot("assign-driver");
    QTest::mouseClick(topContent()->findChild<QPushButton*>("driverRow"), Qt::LeftButton);
    QCOMPARE(currentSnackText(), QStringLiteral("Driver Assigned Successfully"));
    // The driver is in the device's order as soon as the click returns; the card's button follows
    // later and is looked up afresh on each try.
    QCOMPARE(TableOrderDB::getOrder(deliveryId)->deliveryPersonId, std::optional<QString>(DemoStaff::waiterId));
    QTRY_COMPARE_WITH_TIMEOUT(active->cardOf(deliveryId)->findChild<QPushButton*>("driverButton")->text(),
                 QStringLiteral("Ravi Nair"), 20000);

    // Delivered: the cashier says how the customer paid; nothing is chosen for them.
    // The card names the order by the number every other screen uses, not by its id.
    const QString number = OrderModel::fromMap(delivery)->orderLabel();
    QVERIFY(number != deliveryId);
    QVERIFY2(labelsIn(active->cardOf(deliveryId)).contains("Order: #" + number),
             qPrintable(labelsIn(active->cardOf(deliveryId)).join('|')));
    QTest::mouseClick(active->cardOf(deliveryId)->findChild<QPushButton*>("finishButton"), Qt::LeftButton);
    QPushButton* confirmDelivery = buttonIn(topContent(), "Confirm");
    // "Confirm" needs two things: a chosen method and the amount due. The first is missing here,
    // and the second is waited for after the method is chosen.
    QVERIFY(confirmDelivery && !confirmDelivery->isEnabled());
    QTest::mouseClick(topContent()->findChild<QPushButton*>("methodCard"), Qt::LeftButton);
    // Once the server has said what is still due.
    QTRY_VERIFY_WITH_TIMEOUT(confirmDelivery->isEnabled(), 20000);
    QCOMPARE(topContent()->findChild<Currency*>("amountToCollect")->amountText(),
             toDisplayPrice(delivery["grandTotal"].toDouble()));
    shoot("confirm-delivery");
    QTest::mouseClick(confirmDelivery, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Order marked as Delivered & Sale Created"), 20000);
    // The finished order leaves the active list, which the message alone does not show.
    QTRY_VERIFY_WITH_TIMEOUT(!active->cardOf(deliveryId), 20000);
    const QJsonObject delivered = f_.readOrder(deliveryId);
    QCOMPARE(delivered["paymentStatus"].toString(), QStringLiteral("paid"));
    QCOMPARE(delivered["deliveryPersonId"].toString(), DemoStaff::waiterId);
    QCOMPARE(delivered["orderType"].toString(), QStringLiteral("delivery"));
    QCOMPARE(delivered["payments"].toArray().size(), 1);
    QCOMPARE(delivered["payments"].toArray()[0].toObject()["paymentMethod"].toString(), QStringLiteral("card"));

    // Done: the takeaway stays a takeaway, and nothing is created twice.
    const int ordersBefore = f_.server.get("/v1/orders", f_.server.ownerToken()).data().toArray().size();
    QTest::mouseClick(active->cardOf(takeawayId)->findChild<QPushButton*>("finishButton"), Qt::LeftButton);
    QPushButton* confirm = buttonIn(topContent(), "Confirm");
    QTest::mouseClick(topContent()->findChild<QPushButton*>("methodCash"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(confirm->isEnabled(), 20000);
    QTest::mouseClick(confirm, Qt::LeftButton);
    // The second click imitates an impatient cashier. It must not add another payment, which the
    // size of 1 below checks.
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!active->cardOf(takeawayId), 20000);
    const QJsonObject done = f_.readOrder(takeawayId);
    QCOMPARE(done["orderType"].toString(), QStringLiteral("pickup"));
    QCOMPARE(done["paymentStatus"].toString(), QStringLiteral("paid"));
    QCOMPARE(done["payments"].toArray().size(), 1);
    QCOMPARE(done["payments"].toArray()[0].toObject()["paymentMethod"].toString(), QStringLiteral("cash"));
    QCOMPARE(f_.server.get("/v1/orders", f_.server.ownerToken()).data().toArray().size(), ordersBefore);
  }

  // From billing to the door: a delivery order saved with "Print & Save" (its receipt on the
  // network printer) shows in the "Active Orders" dialog under the number the receipt carries,
  // and finishing it there records the payment the cashier chose, with its driver.
  void deliverySavedWithPrintAndSaveIsFinishedFromBilling() {
    registerOrdersScreens();
    FakeTcpPrinter printer;
    // The receipt goes to the default printer, so the fake one's address has to be stored before
    // the order is saved.
    DB::main().put("defaultPrinter",
                   QJsonObject{{"name", "Counter"}, {"connectionType", "NETWORK"}, {"address", printer.address()}});
    FakeHttpServer proxy;
    QVERIFY(riderIsTheWaiter(proxy));
    const auto toProxy = clientServerPort(proxy.port());
    // The test never learns the id of the order billing creates, so it remembers the existing ids
    // and later looks for the one that is new.
    QStringList before;
    for (const auto& order : f_.server.get("/v1/orders", f_.server.ownerToken()).data().toArray())
      before << order.toObject()["id"].toString();

    auto* billing = new Billing(ShellScreenContext{});
    Navigator::instance().setRoot(billing);
    QTRY_VERIFY_WITH_TIMEOUT(!billing->products().isEmpty(), 20000);
    std::optional<POSProduct> croissant;
    for (const POSProduct& product : billing->products()) {
      // A product's id is optional and is tested before it is read.
      if (product.id && *product.id == f_.croissant) croissant = product;
    }
    QVERIFY(croissant);
    run(billing->addProduct(*croissant));
    // Set before saving, because the order type is what makes "Save" ask for a driver first.
    billing->setOrderType(OrderType::delivery);
    auto* drawer = dynamic_cast<CafeteriaCartDrawer*>(billing->drawerView());
    QVERIFY(drawer);
    QTest::mouseClick(drawer->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(topContent() && topContent()->findChild<QPushButton*>("driver_0"), 20000);
    QTest::mouseClick(topContent()->findChild<QPushButton*>("driver_0"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(topContent()->findChild<QPushButton*>("deliveryPrintSave")->isEnabled(), 20000);
    QTest::mouseClick(topContent()->findChild<QPushButton*>("deliveryPrintSave"), Qt::LeftButton);
    // A job counts once the client has closed its connection, so the receipt is complete when it
    // is read below. On failure the message on screen is reported, as it may say why nothing was
    // printed.
    QVERIFY2(printer.waitForClosedJobs(1, 20000), qPrintable(currentSnackText()));

    QString id;
    // The lambda is called again on every try and asks the server each time, until an id turns up
    // that was not there before.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                               for (const auto& order : f_.server.get("/v1/orders", f_.server.ownerToken()).data().toArray()) {
                                 if (!before.contains(order.toObject()["id"].toString())) id = order.toObject()["id"].toString();
                               }
                               return !id.isEmpty();
                             }()),
                             20000);
    const QString number = OrderModel::fromMap(f_.readOrder(id))->orderLabel();
    QVERIFY2(printer.jobs().first().contains(number.toLatin1()), "the receipt carries the order's number");

    // Clears what billing has open, so that topContent() below is the dialog with the delivery
    // orders.
    Navigator::instance().closeAll();
    showDeliveryOrders();
    auto* active = topContent()->findChild<ActiveOrdersTab*>();
    QVERIFY(active);
    QTRY_VERIFY_WITH_TIMEOUT(active->cardOf(id), 20000);
    QVERIFY2(labelsIn(active->cardOf(id)).contains("Order: #" + number), qPrintable(labelsIn(active->cardOf(id)).join('|')));
    QCOMPARE(active->cardOf(id)->findChild<QPushButton*>("driverButton")->text(), QStringLiteral("Ravi Nair"));
    shoot("delivery-orders-dialog");
    QTest::mouseClick(active->cardOf(id)->findChild<QPushButton*>("finishButton"), Qt::LeftButton);
    QTest::mouseClick(topContent()->findChild<QPushButton*>("methodCash"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(buttonIn(topContent(), "Confirm")->isEnabled(), 20000);
    QTest::mouseClick(buttonIn(topContent(), "Confirm"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Order marked as Delivered & Sale Created"), 20000);
    const QJsonObject stored = f_.readOrder(id);
    QCOMPARE(stored["paymentStatus"].toString(), QStringLiteral("paid"));
    QCOMPARE(stored["deliveryPersonId"].toString(), DemoStaff::waiterId);
    const QJsonArray payments = stored["payments"].toArray();
    QCOMPARE(payments.size(), 1);
    QCOMPARE(payments[0].toObject()["paymentMethod"].toString(), QStringLiteral("cash"));
    // The cashier enters no amount: the payment takes the order's full total.
    QCOMPARE(payments[0].toObject()["amount"].toInteger(), stored["grandTotal"].toInteger());
    // A null value replaces the printer, since the fake one ends with this test and later saves
    // should not try to reach it.
    DB::main().put("defaultPrinter", QJsonValue());
    Navigator::instance().closeAll();
  }

  // A delivery whose order the server does not hold (it was never stored, or is gone) is
  // created with its payment when it is finished: the update is answered "Order not found".
  void finishingADeliveryTheServerDoesNotKnowCreatesIt() {
    const ServerReply probe = f_.server.request("PUT", "/v1/orders/01JDELIVERYNOTONSERVER0001",
                                                QJsonObject{{"items", QJsonArray{}}}, f_.server.ownerToken());
    // Finishing such a delivery relies on the server answering 404; any other answer is a
    // fault of the server and fails here rather than passing as skipped.
    QVERIFY2(probe.status == 404,
             qPrintable(QStringLiteral("the server answers %1 for an order it does not hold").arg(probe.status)));
    // An order known to the device alone: one croissant at 800 with 40 tax, a total of 840. The
    // product and variant are real ones, so the server can accept the line when the order is
    // created.
    TableOrder shadow;
    shadow.id = QStringLiteral("01JDELIVERYNOTONSERVER0001");
    shadow.createdAt = QDateTime::currentMSecsSinceEpoch();
    shadow.orderType = OrderType::delivery;
    OrderItemModel line;
    line.productId = f_.croissant;
    line.variantId = f_.croissantVariant;
    line.name = QStringLiteral("Croissant");
    line.quantity = 1;
    line.price = 800;
    line.unitTax = 40;
    shadow.items = {line};
    shadow.total = 840;
    // Replaces the whole list of orders on the device, not just adding to it.
    TableOrderDB::orders().set({shadow});
    QStringList before;
    for (const auto& order : f_.server.get("/v1/orders", f_.server.ownerToken()).data().toArray())
      before << order.toObject()["id"].toString();

    ActiveOrdersTab& active = *host(new ActiveOrdersTab);
    QTRY_VERIFY_WITH_TIMEOUT(active.cardOf(shadow.id), 20000);
    QTest::mouseClick(active.cardOf(shadow.id)->findChild<QPushButton*>("finishButton"), Qt::LeftButton);
    QTest::mouseClick(topContent()->findChild<QPushButton*>("methodOnline"), Qt::LeftButton);
    snack(QStringLiteral("finishing"));  // the delivery before this one left the same message up
    QTest::mouseClick(buttonIn(topContent(), "Confirm"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Order marked as Delivered & Sale Created"), 20000);
    // The order is found by comparing ids before and after, so the test does not depend on which
    // id it was given. Exactly one means the failed update left nothing behind.
    QStringList added;
    for (const auto& order : f_.server.get("/v1/orders", f_.server.ownerToken()).data().toArray()) {
      if (!before.contains(order.toObject()["id"].toString())) added << order.toObject()["id"].toString();
    }
    QCOMPARE(added.size(), 1);
    const QJsonObject created = f_.readOrder(added.first());
    QCOMPARE(created["orderType"].toString(), QStringLiteral("delivery"));
    QCOMPARE(created["paymentStatus"].toString(), QStringLiteral("paid"));
    const QJsonArray payments = created["payments"].toArray();
    QCOMPARE(payments.size(), 1);
    // The button called "methodOnline" is stored by the server as "bank".
    QCOMPARE(payments[0].toObject()["paymentMethod"].toString(), QStringLiteral("bank"));
  }

  // Until the server has said which orders are open, the list says it is loading, not that
  // there are none.
  void theListLoadsBeforeItSaysThereIsNothing() {
    FakeHttpServer proxy;
    QVERIFY(proxy.listen());
    // Every request gets an empty list after 1.5 seconds. The delay keeps the loading state up
    // long enough to be checked and photographed.
    proxy.setHandler([](const SeenRequest&) {
      FakeReply none = FakeHttpServer::json(200, R"({"success":true,"data":[]})");
      none.delayMs = 1500;
      return none;
    });
    const auto viaProxy = clientServerPort(proxy.port());
    // Orders still held from earlier tests would appear as cards, and the list would then be
    // neither loading nor empty.
    TableOrderDB::orders().set({});
    ActiveOrdersTab& active = *host(new ActiveOrdersTab);
    QVERIFY(active.isLoading());
    QTRY_VERIFY(labelsIn(&active).contains("Loading orders…"));
    QVERIFY(!labelsIn(&active).contains("No active orders"));
    shoot("delivery-loading");
    QTRY_VERIFY_WITH_TIMEOUT(!active.isLoading(), 20000);
    QTRY_VERIFY(labelsIn(&active).contains("No active orders"));
    f_.server.useForClient();
  }

  // A refusal of the server stays in the confirmation, in words, which stays open with the
  // choice made; nothing is marked delivered.
  void aRefusedDeliveryIsShownInTheConfirmation() {
    const QJsonObject delivery = f_.createOrder(QJsonArray{f_.croissants(1)}, {}, "delivery");
    const QString id = delivery["id"].toString();
    // The shift is dropped after the order has been made, so that the refusal meets the payment
    // and not the order itself.
    f_.dropShift();
    ActiveOrdersTab& active = *host(new ActiveOrdersTab);
    QTRY_VERIFY_WITH_TIMEOUT(active.cardOf(id), 20000);
    QTest::mouseClick(active.cardOf(id)->findChild<QPushButton*>("finishButton"), Qt::LeftButton);
    QTest::mouseClick(topContent()->findChild<QPushButton*>("methodCash"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(buttonIn(topContent(), "Confirm")->isEnabled(), 20000);
    QTest::mouseClick(buttonIn(topContent(), "Confirm"), Qt::LeftButton);
    auto* problem = topContent()->findChild<QLabel*>("deliveryProblem");
    // The label exists from the start but is hidden. isVisibleTo asks whether it would show within
    // its dialog, whatever the state of the window.
    QTRY_VERIFY_WITH_TIMEOUT(problem->isVisibleTo(topContent()), 20000);
    QCOMPARE(problem->text(), QStringLiteral("No active shift found"));
    // The cashier can try again without choosing anew: the method is still checked and "Confirm"
    // is enabled.
    QVERIFY(buttonIn(topContent(), "Confirm")->isEnabled());
    QVERIFY(topContent()->findChild<QPushButton*>("methodCash")->isChecked());
    // Neither side may run ahead: the order stays active on the device and unpaid on the server.
    QCOMPARE(TableOrderDB::getOrder(id)->status, TableOrderStatus::active);
    QCOMPARE(f_.readOrder(id)["paymentStatus"].toString(), QStringLiteral("unpaid"));
    f_.holdShift();
  }

  // A cashier may not change the room: the layout buttons are offered disabled, with the reason.
  void aCashierIsNotOfferedLayoutChanges() {
    // The screen is built after signing in, and a second one is built for the owner, so each shows
    // the rights of the user who was signed in when it was made.
    QVERIFY(f_.signIn(DemoStaff::cashierId, QStringLiteral("3333")));
    TableManagement& screen = *host(new TableManagement);
    QVERIFY(!screen.addSectionButton()->isEnabled());
    QVERIFY(!screen.addTableButton()->isEnabled());
    QCOMPARE(screen.addSectionButton()->toolTip(), QStringLiteral("A manager changes tables and sections"));
    // Signing the owner in again also keeps the cashier's rights from reaching the tests that
    // follow.
    QVERIFY(f_.signIn(DemoStaff::ownerId, QStringLiteral("1111")));
    TableManagement& owners = *host(new TableManagement);
    QVERIFY(owners.addSectionButton()->isEnabled());
  }

  void historyTotalsAndSettlement() {
    AppUserDB::clear();
    QList<TableOrder> shadows;
    // Midday today keeps the orders well away from midnight, so they fall on the day the history
    // shows first.
    const qint64 noon = QDateTime(QDate::currentDate(), QTime(12, 0)).toMSecsSinceEpoch();
    // The takeaway's 900 is there to be left out: the history counts deliveries, so the figures
    // come from 150 and 250.
    for (const auto& [id, total, type] : {std::tuple{QStringLiteral("h-0001"), 150.0, OrderType::delivery},
                                          std::tuple{QStringLiteral("h-0002"), 250.0, OrderType::delivery},
                                          std::tuple{QStringLiteral("h-0003"), 900.0, OrderType::takeaway}}) {
      TableOrder shadow;
      shadow.id = id;
      shadow.createdAt = noon;
      shadow.total = total;
      shadow.orderType = type;
      shadows.append(shadow);
    }
    TableOrderDB::orders().set(shadows);
    TableOrderChanges settled;
    settled.isSettled = true;
    // Saved under the same id, so it replaces h-0001 with a copy in which only the settled mark
    // differs.
    TableOrderDB::saveOrder(shadows[0].copyWith(settled));
    // Without a server the reload keeps the local active shadows.
    const auto nowhere = clientServerPort(1);

    DeliveryHistoryTab& history = *host(new DeliveryHistoryTab);
    // The figures are the number of deliveries, their total, the settled part and the open part.
    // With h-0001 settled that is 2, 400, 150 and 250.
    QTRY_COMPARE_WITH_TIMEOUT(history.stats(), (QStringList{"2", moneyText(400), moneyText(150), moneyText(250)}),
                              20000);
    shoot("delivery-history");
    QTest::mouseClick(history.settleButton("h-0002"), Qt::LeftButton);
    QCOMPARE(currentSnackText(), QStringLiteral("Payment Settled"));
    // Settling h-0002 moves its 250 across: all 400 are settled and nothing is open.
    QCOMPARE(history.stats(), (QStringList{"2", moneyText(400), moneyText(400), moneyText(0)}));
    // The button works both ways. h-0001 was already settled, so this click takes it back and
    // leaves 250 settled and 150 open.
    QTest::mouseClick(history.settleButton("h-0001"), Qt::LeftButton);
    QCOMPARE(history.stats(), (QStringList{"2", moneyText(400), moneyText(250), moneyText(150)}));

    // All the orders are from today, so the day before has none to show.
    history.setSelectedDay(QDate::currentDate().addDays(-1));
    QVERIFY(history.shown().isEmpty());
  }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it; without that the program does not link.
NORVALE_TEST(TstTablesAndDelivery)
#include "tst_tables_and_delivery.moc"
