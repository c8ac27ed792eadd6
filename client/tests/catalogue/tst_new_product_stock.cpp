// A product added through the real forms, with the store's defaults, against the real server:
// the form says whether its stock is tracked, its opening stock reaches the server's stock
// ledger, the product sells until that stock runs out, the refusal then names the product in
// words, and the product editor shows and sets the stock the server holds.

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "catalogue/add_product_form.h"
#include "catalogue/product_editor.h"
#include "catalogue/product_grid.h"
#include "catalogue/products_screen.h"
#include "catalogue/register_catalogue_screens.h"
#include "catalogue_fixture.h"
#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "core/storage/pos_configs.h"
#include "platform/fonts.h"
#include "shell/controls/buttons.h"
#include "support/test_main.h"
#include "support/waits.h"

using namespace norvale;
using namespace norvale::test;

namespace {

constexpr int kWait = 15000;

// With NORVALE_SHOT_DIR set and an X display, the screen as a person sees it at three window
// sizes, saved as <dir>/<name>-<width>.png.
void shoot(const QString& name) {
  const QString dir = qEnvironmentVariable("NORVALE_SHOT_DIR");
  const QString display = qEnvironmentVariable("DISPLAY");
  if (dir.isEmpty() || display.isEmpty()) return;
  RootWindow* window = Navigator::instance().window();
  for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
    window->move(0, 0);
    QVERIFY(resizeWindow(window, size));
    QVERIFY(settleScreen());
    QProcess::execute("import", {"-display", display, "-window", "root", "-crop",
                                 QString("%1x%2+0+0").arg(size.width()).arg(size.height()),
                                 dir + "/" + name + "-" + QString::number(size.width()) + ".png"});
  }
  QVERIFY(resizeWindow(window, QSize(1366, 768)));
}

void press(QPushButton* button) {
  QVERIFY(button);
  QVERIFY(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

class TstNewProductStock : public QObject {
  Q_OBJECT

  BoxFixture boxes_;
  TestServer server_;
  QString categoryId_;
  QString shiftId_;
  QString cashierToken_;

  Products* open() {
    auto* screen = new Products;
    RootWindow* window = Navigator::instance().window();
    window->resize(1366, 768);
    Navigator::instance().setRoot(screen);
    window->show();
    (void)QTest::qWaitFor([screen] { return !screen->isLoading(); }, kWait);
    return screen;
  }

  QJsonObject productOnServer(const QString& id) {
    return server_.get("/v1/products/" + id, server_.ownerToken()).data().toObject();
  }

  static QJsonObject defaultVariantOf(const QJsonObject& product) {
    for (const QJsonValue& v : product.value("productVariants").toArray()) {
      if (v.toObject().value("isDefault").toBool()) return v.toObject();
    }
    return {};
  }

  // A cash sale by the cashier of `quantity` units, paid in full: the server's answer to the
  // payment (200 once it completed the sale; a refusal keeps the order unpaid).
  ServerReply sell(const QString& productId, const QString& variantId, int quantity) {
    const QJsonObject line{{"productId", productId}, {"variantId", variantId}, {"quantity", quantity}};
    const ServerReply created = server_.post("/v1/orders",
                                             {{"orderType", "in_shop"},
                                              {"orderChannel", "pos"},
                                              {"orderContext", "counter"},
                                              {"openedByUserId", DemoStaff::cashierId},
                                              {"shiftId", shiftId_},
                                              {"items", QJsonArray{line}}},
                                             cashierToken_);
    if (created.status != 201) return created;
    const QJsonObject order = created.data().toObject();
    return server_.post("/v1/orders/" + order.value("id").toString() + "/payments",
                        {{"amount", order.value("grandTotal").toInteger()},
                         {"paymentMethod", "cash"},
                         {"shiftId", shiftId_},
                         {"takenByUserId", DemoStaff::cashierId}},
                        cashierToken_);
  }

 private slots:
  void initTestCase() {
    registerFonts();
    registerCatalogueScreens();
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    categoryId_ = server_.createCategory("Wraps")["id"].toString();
    const QJsonObject shift = server_.openShift(DemoStaff::cashierId, "3333");
    shiftId_ = shift["id"].toString();
    QVERIFY(!shiftId_.isEmpty());
    cashierToken_ = server_.signIn(DemoStaff::cashierId, "3333").value("accessToken").toString();
  }

  void init() {
    server_.useForClient();
    AppCacheService::clearAll();
    QVERIFY(signInAs(DemoStaff::ownerId, "1111"));
    // The settings as the client holds them after start-up: the server's own snapshot.
    const PosConfigSnapshot snapshot = run(PosConfigs::getConfigs());
    QVERIFY(snapshot.hasPairs());
    MainDB::setLicenseData(snapshot.configs);
    QCOMPARE(DB::configs().get("inventory_enabled_by_default").toString(), QString("true"));
  }

  void cleanup() {
    Navigator::instance().reset();
    AuthRepository::instance().clearSession();
  }

  // What the form says of each mode in the demo store (which counts stock by default), and
  // whether it takes a stock.
  void theFormSaysWhetherStockIsTracked_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("takesStock");
    QTest::newRow("store default") << "inherit" << "Stock is tracked (store default)" << true;
    QTest::newRow("always") << "track" << "Stock is tracked" << true;
    QTest::newRow("ignore") << "ignore" << "Stock is not tracked" << false;
  }
  void theFormSaysWhetherStockIsTracked() {
    QFETCH(QString, mode);
    QFETCH(QString, note);
    QFETCH(bool, takesStock);
    Products* screen = open();
    screen->openAddProduct();
    auto* add = onTop<AddProduct>();
    QVERIFY(add);
    add->inventoryModeField()->setCurrentIndex(add->inventoryModeField()->findData(mode));
    QCOMPARE(add->noteOf("Inventory Mode"), note);
    QCOMPARE(add->stockField()->isEnabled(), takesStock);
    QCOMPARE(add->noteOf("Stock Quantity"), takesStock ? QString("With no stock, sales are refused")
                                                       : QString("Not counted for this product"));
    add->stockField()->setText("4");
    QCOMPARE(add->noteOf("Stock Quantity").isEmpty(), takesStock);
    // The store default follows the settings as they come.
    DB::configs().put("inventory_enabled_by_default", "false");
    add->inventoryModeField()->setCurrentIndex(add->inventoryModeField()->findData("track"));
    add->inventoryModeField()->setCurrentIndex(add->inventoryModeField()->findData("inherit"));
    QCOMPARE(add->noteOf("Inventory Mode"), QString("Stock is not tracked (store default)"));
    QVERIFY(!add->stockField()->isEnabled());
  }

  // Added with the defaults and an opening stock of 3: two sales pass, the next is refused in
  // words and moves nothing, and the editor sets a new count.
  void anAddedProductSellsItsOpeningStock() {
    Products* screen = open();
    screen->selectCategory(categoryId_);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), kWait);
    screen->openAddProduct();
    auto* add = onTop<AddProduct>();
    QVERIFY(add);
    add->nameField()->setText("Falafel Wrap");
    add->sellingPriceField()->setText("12.5");
    shoot("add-product-no-stock");
    add->stockField()->setText("3");
    press(add->saveButton());
    QTRY_VERIFY_WITH_TIMEOUT(snackSays("Product Added"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && screen->model()->shownCount() == 1, kWait);
    const QString id = screen->model()->productAt(1)->id.value_or(QString());
    QJsonObject variant = defaultVariantOf(productOnServer(id));
    const QString variantId = variant.value("id").toString();
    QCOMPARE(variant.value("inventory").toObject().value("stock").toInteger(), 3);

    const ServerReply first = sell(id, variantId, 2);
    QCOMPARE(first.status, 200);
    QCOMPARE(defaultVariantOf(productOnServer(id)).value("inventory").toObject().value("stock").toInteger(), 1);
    const ServerReply refused = sell(id, variantId, 2);
    QCOMPARE(refused.status, 400);
    QCOMPARE(refused.errorMessage(), QString("Not enough stock for Falafel Wrap: 1 in stock"));
    QCOMPARE(defaultVariantOf(productOnServer(id)).value("inventory").toObject().value("stock").toInteger(), 1);

    // The editor starts from the stock on the server and books a new count.
    AppCacheService::clearAll();
    screen = open();
    screen->selectCategory(categoryId_);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && screen->model()->shownCount() == 1, kWait);
    screen->openProduct(1);
    auto* editor = onTop<EditProduct>();
    QVERIFY(editor);
    BasicInfoTab* basic = editor->findChild<BasicInfoTab*>();
    QVERIFY(basic);
    QCOMPARE(basic->stockField()->text(), QString("1"));
    QCOMPARE(basic->trackingNote(), QString("Stock is tracked (store default)"));
    shoot("product-editor");
    basic->stockField()->setText("10");
    press(basic->saveButton());
    QTRY_VERIFY_WITH_TIMEOUT(snackSays("Product Info Updated"), kWait);
    QCOMPARE(defaultVariantOf(productOnServer(id)).value("inventory").toObject().value("stock").toInteger(), 10);
    QCOMPARE(sell(id, variantId, 2).status, 200);
  }

  // A product whose stock is not counted sells without any.
  void anIgnoredProductSellsWithoutStock() {
    Products* screen = open();
    screen->selectCategory(categoryId_);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), kWait);
    screen->openAddProduct();
    auto* add = onTop<AddProduct>();
    QVERIFY(add);
    add->nameField()->setText("Hummus Cup");
    add->sellingPriceField()->setText("4");
    add->inventoryModeField()->setCurrentIndex(add->inventoryModeField()->findData("ignore"));
    press(add->saveButton());
    QTRY_VERIFY_WITH_TIMEOUT(snackSays("Product Added"), kWait);
    QString id;
    for (const QJsonValue& p : server_.get("/v1/products", server_.ownerToken()).data().toArray()) {
      if (p.toObject().value("name").toString() == "Hummus Cup") id = p.toObject().value("id").toString();
    }
    QVERIFY(!id.isEmpty());
    QCOMPARE(sell(id, defaultVariantOf(productOnServer(id)).value("id").toString(), 5).status, 200);
  }
};

NORVALE_TEST(TstNewProductStock)
#include "tst_new_product_stock.moc"
