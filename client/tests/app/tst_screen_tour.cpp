// Pictures of every working screen of the client as the program wires it, against the real
// server holding the demo menu, at the window sizes tills use: the side menu's screens, then
// the main dialogs with the demo data (a sale, its refund, the shift's dialogs, the back
// office's editors). For a person to look at all screens in one go: runs only with
// NORVALE_SHOT_DIR set, on a real display (e.g. Xvfb), and writes
// <screen>-<width>x<height>.png into that folder.

#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "app/app_fixture.h"
#include "backoffice/more_page.h"
#include "backoffice/purchase_editor.h"
#include "billing/billing_screen.h"
#include "billing/cafeteria_layout.h"
#include "billing/checkout_dialog.h"
#include "billing/delivery_dialog.h"
#include "billing/pickers.h"
#include "catalogue/export_data_screen.h"
#include "catalogue/product_grid.h"
#include "catalogue/products_screen.h"
#include "core/storage/main_db.h"
#include "orders/correction_dialogs.h"
#include "orders/order_details_dialog.h"
#include "reports/sales_reports.h"
#include "shell/settings/settings_page.h"
#include "shell/shift/shift_sheet.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// Each picture loop goes through this list from the start, so a size added here is pictured on
// every screen. Two slots also take first() to prepare their data, so the list must not be empty.
const QList<QSize> kTillSizes{QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)};

// These three wrappers drop the dialog's result, so the tour can hold each as a plain task while
// it looks at the dialog. The order is taken by value, which keeps it in the coroutine's own frame
// for as long as the dialog waits.
QCoro::Task<void> openDetails(OrderModel order) { (void)co_await showOrderDetailsDialog(std::move(order)); }
QCoro::Task<void> openRefund(OrderModel order) { (void)co_await showRefundDialog(std::move(order)); }
QCoro::Task<void> openVoid(OrderModel order) { (void)co_await showVoidOrderDialog(std::move(order)); }

// Looks at the top route only: its content if that is a T, otherwise the first T inside it. Null
// means no route is open or the top one holds no T, so the same call serves to wait for a dialog
// to open, to close, or to come back on top when the one above it goes.
template <class T>
T* topContent() {
  Route* top = Navigator::instance().top();
  if (!top) return nullptr;
  if (auto* content = qobject_cast<T*>(top->content())) return content;
  return top->content()->findChild<T*>();
}

// One backup in the JSON shape the cloud services answer with. Only the id and time vary;
// "bk-0412" gives the session "s-bk-0412" and the object key "pos/bk-0412.zip".
QJsonObject backupRecord(const QString& id, const QString& createdAt) {
  return {{"id", id},           {"backupSessionId", "s-" + id}, {"licenseId", 1001},
          {"deviceId", "till-1"}, {"bDriveObjectKey", "pos/" + id + ".zip"}, {"archiveChecksum", "9f2c4e"},
          {"archiveSize", 482133}, {"createdAt", createdAt}};
}

}  // namespace

// One app and one server serve all the slots, which Qt Test runs in the order they are declared.
// What a slot saves on the server is still there for the later ones, so a slot that counts or
// picks orders depends on its place in the class.
class TstScreenTour : public QObject {
  Q_OBJECT

  AppFixture app_;
  QString dir_;

  // Access token for asking the server directly, apart from the client's own sign-in. It is empty
  // until orderDialogsAtTillSizes fills it, and storedOrder() needs it.
  QString token_;
  // Id of the sale that orderDialogsAtTillSizes makes and refunds in part, kept so the order can
  // be read again as the server holds it.
  QString refundedOrder_;

  QSize size_;  // the till size being pictured

  // Waits for the screen to settle, checks the window's size, then saves the picture, such as
  // checkout-1024x768.png. Name and size together make the file, so a repeated pair writes over
  // the earlier picture. A failed check returns from this method only: the test is marked failed
  // and the caller carries on.
  void shot(const QString& name) {
    QVERIFY(settleScreen());  // images, lists and charts arrive from the server
    RootWindow* window = Navigator::instance().window();
    // No screen may need more room than the till has: the window stays as it was sized.
    QVERIFY2(window->size() == size_, qPrintable(QStringLiteral("%1 widened the window to %2x%3")
                                                     .arg(name).arg(window->width()).arg(window->height())));
    const QString file =
        QStringLiteral("%1/%2-%3x%4.png").arg(dir_, name).arg(window->width()).arg(window->height());
    // The format follows from the .png ending. save() returns false when the file can't be
    // written, and the path is then the failure message.
    QVERIFY2(window->grab().save(file), qPrintable(file));
  }

  // Signed in as the owner with the shift open, at `size`, nothing open over the shell.
  void atSize(QSize size) {
    Navigator::instance().closeAll();
    // Set together with the resize, because shot() compares the window with this value and would
    // otherwise measure it against the previous size.
    size_ = size;
    app_.resize(size);
    // Signs in only when the shell isn't already up, so after the first size a loop usually just
    // resizes and keeps its session and shift.
    if (app_.loader().view() != AppLoader::View::Shell) {
      app_.signIn(DemoStaff::ownerId, QStringLiteral("1111"));
      if (app_.shiftGateShown()) app_.openShiftThroughGate(QStringLiteral("100"));
    }
    QVERIFY(app_.shell());
  }

  // Finds the entry by key and clicks the button at the same index, so entries() and menuButton()
  // must keep the same order. A key that no entry has clicks nothing, and the wait below then
  // fails.
  void openMenu(const QString& key) {
    IndexPage* shell = app_.shell();
    Navigator::instance().closeAll();
    for (int i = 0; i < shell->entries().size(); ++i) {
      if (shell->entries()[i].key == key) QTest::mouseClick(shell->menuButton(i), Qt::LeftButton);
    }
    QTRY_COMPARE(shell->selectedKey(), key);
  }

  // Looked up afresh on each call rather than kept, since the shell may replace its screens. It is
  // null without a shell or a billing screen, so the helpers that use it need billing opened
  // first.
  Billing* billing() { return app_.shell() ? app_.shell()->findChild<Billing*>() : nullptr; }

  // First product of that name among those billing has loaded. An unknown name gives a default
  // product rather than a failure, so the names used here must match the demo menu.
  POSProduct product(const QString& name) {
    for (const POSProduct& p : billing()->products()) {
      if (p.name == name) return p;
    }
    return {};
  }

  void openBillingWithACartLine() {
    openMenu(QStringLiteral("billing"));
    // The products arrive after the screen does; looking one up earlier would give the empty
    // default.
    QTRY_VERIFY_WITH_TIMEOUT(billing() && !billing()->products().isEmpty(), 15000);
    // Drops whatever an earlier picture left in the cart, so the count of one below holds on every
    // round.
    billing()->clearOrder();
    run(billing()->addProduct(product(QStringLiteral("Flat White"))));
    QTRY_COMPARE(billing()->items().size(), 1);
  }

  // Opens the checkout for the present cart and returns it, or null if it isn't on top within 5
  // seconds; callers check for that. It uses qWaitFor because the QTRY macros return without a
  // value, which a function returning a pointer can't do.
  CheckoutWidget* openCheckout() {
    billing()->checkout();
    CheckoutWidget* checkout = nullptr;
    (void)QTest::qWaitFor([&] { return (checkout = topContent<CheckoutWidget>()) != nullptr; }, 5000);
    return checkout;
  }

  // Reads the order from the server on each call, so polling it shows when a change has really
  // been stored. Data that isn't an object comes back as an empty one.
  QJsonObject storedOrder(const QString& id) {
    return app_.server().get("/v1/orders/" + id, token_).data().toObject();
  }

 private slots:
  void initTestCase() {
    dir_ = qEnvironmentVariable("NORVALE_SHOT_DIR");
    // Decided before the server is started and the menu seeded, so a run without the folder set
    // does neither.
    if (dir_.isEmpty()) NORVALE_SKIP_TOPIC("NORVALE_SHOT_DIR not set");
    QVERIFY(QDir().mkpath(dir_));
    QVERIFY2(app_.start(), qPrintable(app_.error()));
    QVERIFY2(app_.seedDemoMenu(), qPrintable(app_.error()));
  }

  void cleanupTestCase() { app_.stop(); }

  // Doesn't go through atSize(), which would keep the session: each size signs out first so the
  // sign-in screen can be pictured too. The shift gate is pictured only when it comes up.
  void everyScreenAtTillSizes() {
    for (const QSize size : kTillSizes) {
      Navigator::instance().closeAll();
      size_ = size;
      app_.resize(size);
      app_.signOutIfSignedIn();
      shot(QStringLiteral("sign-in"));
      app_.signIn(DemoStaff::ownerId, QStringLiteral("1111"));
      if (app_.shiftGateShown()) {
        shot(QStringLiteral("open-shift"));
        app_.openShiftThroughGate(QStringLiteral("100"));
      }
      IndexPage* shell = app_.shell();
      QVERIFY(shell);
      // Walks the shell's own entries and names each picture by its key, so a screen added to the
      // side menu is pictured without a change here.
      for (int i = 0; i < shell->entries().size(); ++i) {
        Navigator::instance().closeAll();
        const QString key = shell->entries()[i].key;
        QTest::mouseClick(shell->menuButton(i), Qt::LeftButton);
        QTRY_COMPARE(shell->selectedKey(), key);
        shot(key);
      }
      app_.openShiftSheet();
      shot(QStringLiteral("shift-sheet"));
      Navigator::instance().closeAll();
    }
  }

  // The sale's dialogs over billing with one line in the cart: the checkout and its discount
  // dialog, the variant and add-on pickers, the customer and table pickers.
  void billingDialogsAtTillSizes() {
    for (const QSize size : kTillSizes) {
      atSize(size);
      openBillingWithACartLine();
      CheckoutWidget* checkout = openCheckout();
      QVERIFY(checkout);
      shot(QStringLiteral("checkout"));
      QTest::mouseClick(checkout->findChild<QPushButton*>(QStringLiteral("addDiscount")), Qt::LeftButton);
      QTRY_VERIFY(AppFixture::topHas("discountField"));
      AppFixture::inTop<QLineEdit>("discountField")->setText(QStringLiteral("2"));
      shot(QStringLiteral("discount-dialog"));
      AppFixture::click("discountApply");
      // While the discount dialog is on top, the checkout beneath it isn't found, so this waits
      // for the discount to be applied and its dialog to close.
      QTRY_VERIFY(topContent<CheckoutWidget>());
      shot(QStringLiteral("checkout-discounted"));
      Navigator::instance().closeAll();

      const POSProduct cappuccino = product(QStringLiteral("Cappuccino"));
      QVERIFY(!cappuccino.productVariants.isEmpty());
      // Not wrapped in run() as the Flat White is: the task can't finish until a variant is
      // picked, and the click that picks it comes further down.
      billing()->addProduct(cappuccino);  // asks for the variant
      QTRY_VERIFY_WITH_TIMEOUT(AppFixture::topHas("variantDialog"), 5000);
      shot(QStringLiteral("variant-picker"));
      AppFixture::click("variant_0");
      QTRY_COMPARE(billing()->items().size(), 2);

      auto* drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
      QVERIFY(drawer);
      QToolButton* addons = nullptr;
      // The assignment inside the condition is tried again on each poll, so the pointer is set as
      // soon as the drawer has built the button.
      QTRY_VERIFY((addons = drawer->findChild<QToolButton*>(QStringLiteral("addonButton"))) != nullptr);
      QTest::mouseClick(addons, Qt::LeftButton);
      QTRY_VERIFY(AppFixture::topHas("addon_0"));
      // Checked for the picture only. The picker is closed without pressing apply.
      AppFixture::inTop<QPushButton>("addon_0")->setChecked(true);
      shot(QStringLiteral("addon-picker"));
      Navigator::instance().closeAll();

      // The callbacks do nothing, here and in the pickers below, because the dialogs are opened to
      // be pictured and closed without a choice.
      openDeliveryCheckoutDialog([](std::optional<AppUser>) {}, [](std::optional<AppUser>) {});
      shot(QStringLiteral("delivery-person-dialog"));
      Navigator::instance().closeAll();

      openCustomerPicker(std::nullopt, [](const POSCustomer&) {});
      QTRY_VERIFY(AppFixture::topHas("customerPicker"));
      shot(QStringLiteral("customer-picker"));
      Navigator::instance().closeAll();
      openTablePicker([](const TablePick&) {});
      QTRY_VERIFY(AppFixture::topHas("tablePicker"));
      shot(QStringLiteral("table-picker"));
      Navigator::instance().closeAll();
      billing()->clearOrder();
    }
  }

  // A card sale refunded in part, then its details, the refund dialog on both tabs with a
  // reason typed, and the void dialog.
  void orderDialogsAtTillSizes() {
    // The sale and its refund are made once, before the loop, so every size shows the same order.
    atSize(kTillSizes.first());
    token_ = app_.server().signIn(DemoStaff::ownerId, QStringLiteral("1111"))["accessToken"].toString();
    QVERIFY(!token_.isEmpty());
    openBillingWithACartLine();
    run(billing()->addProduct(product(QStringLiteral("Butter Croissant"))));
    // A line with a variant and an add-on, for the details to show both.
    billing()->addProduct(product(QStringLiteral("Cappuccino")));
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::topHas("variantDialog"), 5000);
    AppFixture::click("variant_0");
    // The variant dialog must be gone before the drawer is searched, since the new line's add-on
    // button comes with the line.
    QTRY_VERIFY(AppFixture::topHas("variantDialog") == false);
    {
      auto* drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
      QVERIFY(drawer);
      QList<QToolButton*> addons;
      QTRY_VERIFY(!(addons = drawer->findChildren<QToolButton*>(QStringLiteral("addonButton"))).isEmpty());
      // Takes the last add-on button as that of the line added last, the Cappuccino.
      QTest::mouseClick(addons.last(), Qt::LeftButton);
      QTRY_VERIFY(AppFixture::topHas("addon_0"));
      AppFixture::inTop<QPushButton>("addon_0")->setChecked(true);
      AppFixture::click("addonApply");
      QTRY_VERIFY(!AppFixture::topHas("addon_0"));
    }
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    checkout->setPaymentMethod(PaymentMethod::cash);
    QTest::mouseClick(checkout->findChild<QPushButton*>(QStringLiteral("checkoutSave")), Qt::LeftButton);
    // The cart going empty is the sign that the sale was saved; asking the server sooner could
    // miss it.
    QTRY_VERIFY_WITH_TIMEOUT(billing()->items().isEmpty(), 15000);
    // The slots before this one save no order, so the single order returned is this sale. Saving
    // one earlier would make the result depend on how the server sorts them.
    const QJsonArray orders = app_.server().get("/v1/orders?limit=1", token_).data().toArray();
    QVERIFY(!orders.isEmpty());
    refundedOrder_ = orders.first()[QStringLiteral("id")].toString();
    {
      Navigator::instance().closeAll();
      // A QCoro task runs at once up to its first wait, so the dialog is expected on top on the
      // next line without polling. The same goes for the refund and void dialogs in the loop
      // below.
      auto task = openRefund(OrderModel::fromMap(storedOrder(refundedOrder_)).value());
      auto* refund = topContent<RefundOrderDialog>();
      QVERIFY(refund);
      refund->setMode(RefundMode::amountOnly);
      refund->amountField()->setText(QStringLiteral("5"));
      refund->reasonField()->setText(QStringLiteral("Croissant was cold"));
      QTest::mouseClick(refund->submitButton(), Qt::LeftButton);
      // The field takes whole currency units and the server stores hundredths: "5" typed is 500
      // stored.
      QTRY_VERIFY_WITH_TIMEOUT(storedOrder(refundedOrder_)["refundedAmount"].toInteger() == 500, 20000);
      QTRY_VERIFY(!topContent<RefundOrderDialog>());
    }
    // Read again after the refund; the copy handed to the refund dialog was taken before it and
    // lacks the refunded amount.
    const OrderModel order = OrderModel::fromMap(storedOrder(refundedOrder_)).value();

    for (const QSize size : kTillSizes) {
      atSize(size);
      openMenu(QStringLiteral("orders"));
      shot(QStringLiteral("orders-with-sales"));
      {
        // The day's figures with the refunded sale, and the weekly report's preview.
        openMenu(QStringLiteral("reports"));
        auto* reports = app_.shell()->findChild<SalesReports*>();
        QVERIFY(reports);
        // Built and not loading isn't enough: without a day's order the picture could show empty
        // figures.
        QTRY_VERIFY_WITH_TIMEOUT(reports->isBuilt() && !reports->isLoading() && !reports->dayOrders().isEmpty(), 15000);
        shot(QStringLiteral("reports-with-sales"));
        auto* page = reports->findChild<QScrollArea*>(QStringLiteral("salesReportsScroll"));
        QVERIFY(page);
        auto* transactions = reports->findChild<QWidget*>(QStringLiteral("dayTransactions"));
        // Finds the section's top within the scrolled page and stops 16 pixels short of it, to
        // leave a gap above: a section at 900 scrolls to 884. The scroll bar limits the value to
        // its own range.
        page->verticalScrollBar()->setValue(transactions->mapTo(page->widget(), QPoint(0, 0)).y() - 16);
        shot(QStringLiteral("reports-transactions"));
        auto* weekly = reports->findChild<QPushButton*>(QStringLiteral("preview_weekly-report"));
        QVERIFY(weekly);
        QTest::mouseClick(weekly, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(reports->previewShown(), 15000);
        shot(QStringLiteral("weekly-report-preview"));
        Navigator::instance().closeAll();
      }
      {
        auto task = openDetails(order);
        QTRY_VERIFY_WITH_TIMEOUT(topContent<OrderDetailsDialog>() && !topContent<OrderDetailsDialog>()->isLoading(),
                                 10000);
        shot(QStringLiteral("order-details"));
        Navigator::instance().closeAll();
      }
      {
        auto task = openRefund(order);
        auto* refund = topContent<RefundOrderDialog>();
        QVERIFY(refund);
        QTest::keyClicks(refund->reasonField(), QStringLiteral("Customer changed their mind"));
        shot(QStringLiteral("refund-items"));
        refund->setMode(RefundMode::amountOnly);
        refund->amountField()->setText(QStringLiteral("3.5"));
        shot(QStringLiteral("refund-amount"));
        // Neither this dialog nor the void one is submitted, so the order stays as it is for the
        // next size.
        Navigator::instance().closeAll();
      }
      {
        auto task = openVoid(order);
        auto* dialog = topContent<VoidDialog>();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->reasonField(), QStringLiteral("Rung up on the wrong table"));
        shot(QStringLiteral("void-dialog"));
        Navigator::instance().closeAll();
      }
    }
  }

  // The shift's sheet and the dialogs opened from it.
  void shiftDialogsAtTillSizes() {
    atSize(kTillSizes.first());
    // An order saved without its money, for the closing dialog to warn of.
    openBillingWithACartLine();
    // The shift and the product id are read from the client while the line is still in the cart;
    // clearing the order comes after.
    const QString shiftId = MainDB::currentShiftId().value_or(QString());
    const QJsonObject line = billing()->items().first().toMap();
    billing()->clearOrder();
    // Posted straight to the server with items but no payment, which is what leaves the order
    // unpaid.
    const ServerReply saved = app_.server().post(
        "/v1/orders",
        QJsonObject{{"orderType", "pickup"},
                    {"orderChannel", "pos"},
                    {"orderContext", "counter"},
                    {"shiftId", shiftId},
                    {"items", QJsonArray{QJsonObject{{"productId", line["productId"]}, {"quantity", 1}}}}},
        app_.server().signIn(DemoStaff::ownerId, QStringLiteral("1111"))["accessToken"].toString());
    QCOMPARE(saved.status, 201);
    for (const QSize size : kTillSizes) {
      atSize(size);
      app_.openShiftSheet();
      shot(QStringLiteral("shift-sheet"));
      // Opens the closing dialog only. It is never confirmed, so the shift stays open for the
      // sizes that follow.
      AppFixture::click("closeShiftButton");
      QTRY_VERIFY(AppFixture::topHas("closeShiftDialog"));
      QTRY_VERIFY_WITH_TIMEOUT(AppFixture::inTop<QWidget>("unpaidOrdersWarning")->isVisible(), 10000);
      shot(QStringLiteral("close-shift-dialog"));
      Navigator::instance().closeAll();
      // Made-up figures, so no real shift has to be closed. The difference is closing less
      // expected cash: 15005 - 15470 = -465, a drawer that is short.
      ShiftModel closed;
      closed.expectedCash = 15470;
      closed.closingCash = 15005;
      closed.difference = -465;
      showShiftClosedDialog(closed, QStringLiteral("Omar Khalil"));
      shot(QStringLiteral("shift-closed-dialog"));
      Navigator::instance().closeAll();
      showCashMovementDialog(CashMovementType::cashIn);
      shot(QStringLiteral("cash-in-dialog"));
      Navigator::instance().closeAll();
    }
  }

  // The back office: print settings, the confirmation, the cloud backups sheet, the product forms, the purchase
  // editor, and the More page's expenses and credits.
  void backOfficeAtTillSizes() {
    // Keeps the default services except the two that read cloud backups, which answer from here
    // with fixed records.
    ExportDataServices services = ExportDataServices::defaults();
    services.latestCloudBackup = []() -> QCoro::Task<QJsonObject> {
      co_return QJsonObject{{"success", true}, {"data", backupRecord("bk-0412", "2026-12-24T06:00:00Z")},
                            {"message", "Request failed"}};
    };
    services.listCloudBackups = []() -> QCoro::Task<QJsonObject> {
      QJsonArray items;
      // Six backups, newest first, for the 24th down to the 19th. The id's last part is the day
      // less 12: the 24th gives bk-0412, the same record the latest-backup service returns, and
      // the 19th gives bk-047.
      for (int day = 24; day > 18; --day) {
        items.append(backupRecord(QStringLiteral("bk-04%1").arg(day - 12),
                                  QStringLiteral("2026-12-%1T06:00:00Z").arg(day)));
      }
      co_return QJsonObject{{"success", true}, {"data", QJsonObject{{"items", items}}}, {"message", "Request failed"}};
    };

    for (const QSize size : kTillSizes) {
      atSize(size);
      openMenu(QStringLiteral("settings"));
      auto* settings = app_.shell()->findChild<SettingsPage*>();
      QVERIFY(settings);
      settings->select(0);  // "Print"
      shot(QStringLiteral("print-settings"));
      // The one confirmation every screen asks through, as the data page asks it.
      settings->select(2);
      QWidget* resetSales = settings->findChild<QWidget*>(QStringLiteral("resetSales"));
      QVERIFY(resetSales);
      QTest::mouseClick(resetSales, Qt::LeftButton, {}, resetSales->rect().center());
      QTRY_VERIFY(AppFixture::topHas("confirmDialog"));
      shot(QStringLiteral("confirmation"));
      // Closes the confirmation without pressing any of its buttons. Confirming would go ahead
      // with the reset of the sales.
      Navigator::instance().closeAll();

      ExportDataAddon backups(services);
      run(backups.showCloudBackups());
      QTRY_VERIFY(AppFixture::topHas("cloudBackupsSheet"));
      shot(QStringLiteral("cloud-backups"));
      Navigator::instance().closeAll();

      openMenu(QStringLiteral("products"));
      auto* products = app_.shell()->findChild<Products*>();
      QVERIFY(products);
      // The first row is the "add new" tile, so more than one row means a product has arrived and
      // row 1 can be opened.
      QTRY_VERIFY_WITH_TIMEOUT(!products->isLoading() && products->model()->rowCount() > 1, 15000);
      products->openProduct(1);
      QTRY_VERIFY(Navigator::instance().top());
      shot(QStringLiteral("product-editor"));
      Navigator::instance().closeAll();
      products->openAddProduct();
      QTRY_VERIFY(Navigator::instance().top());
      shot(QStringLiteral("add-product"));
      Navigator::instance().closeAll();

      // No purchase is passed, so the editor opens for a new one.
      AddEditPurchase::open(std::nullopt);
      QTRY_VERIFY(Navigator::instance().top());
      shot(QStringLiteral("purchase-editor"));
      Navigator::instance().closeAll();

      openMenu(QStringLiteral("more"));
      auto* more = app_.shell()->findChild<MoreIndex*>();
      QVERIFY(more);
      // Modules are found by id rather than by place, so reordering them does no harm. An id that
      // is missing selects nothing, and the compare below then fails unless that module was
      // already shown.
      for (const char* id : {more_module_ids::kExpenses, more_module_ids::kCredits}) {
        for (int i = 0; i < more->modules().size(); ++i) {
          if (more->modules()[i].id == QLatin1String(id)) more->select(i);
        }
        QTRY_COMPARE(more->shownModuleId(), QString::fromLatin1(id));
        shot(QString::fromLatin1(id) == QLatin1String(more_module_ids::kExpenses) ? QStringLiteral("expenses")
                                                                                  : QStringLiteral("more-credits"));
      }
    }
  }
};

NORVALE_TEST(TstScreenTour)
#include "tst_screen_tour.moc"
