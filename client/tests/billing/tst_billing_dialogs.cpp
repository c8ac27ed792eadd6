// The dialogs of the sale screen reached through their buttons, against the real server: the
// classic layout's product search, save and checkout with its discount dialog, the add-on picker,
// the quantity and price dialogs of a cart line, and the customer and table pickers. Each sale
// ends in the stored order, whose figures are the ones the screens showed.

#include <QCheckBox>
#include <QCoreApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "shell/controls/currency.h"
#include "billing/pickers.h"
#include "sale_fixture.h"
#include "support/test_main.h"

using namespace norvale;
using namespace norvale::test;

class TstBillingDialogs : public QObject {
  Q_OBJECT

  SaleFixture f_;
  QString bagelId_;   // 12.00, with the add-ons Cream cheese 3.00 and Sesame (free)
  QString creamId_;
  QString coffeeId_;  // 10.00
  QString customerId_;
  QString tableId_;

  // The cart panel's row of a line as drawn now (rows of an earlier drawing are gone first).
  QWidget* lineRow(int index) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return f_.drawer()->findChild<QWidget*>(QStringLiteral("cartLine_%1").arg(index));
  }

  template <class T>
  T* inTop(const QString& name) {
    QWidget* top = f_.top();
    return top ? top->findChild<T*>(name) : nullptr;
  }

  // Saves the open checkout as paid in cash and answers the stored order.
  QJsonObject payAndRead(CheckoutWidget* dialog) {
    const QStringList before = f_.orderIds();
    QTest::mouseClick(dialog->findChild<QPushButton*>("checkoutSave"), Qt::LeftButton);
    Billing* billing = f_.billing;
    if (!QTest::qWaitFor([billing] { return billing->items().isEmpty(); }, 10000)) return {};
    return f_.newOrder(before);
  }

 private slots:
  void initTestCase() {
    QString error;
    QVERIFY2(f_.start(&error), qPrintable(error));
    const QString bakery = f_.server.createCategory("Bakery")["id"].toString();
    bagelId_ = f_.server.createProduct("Bagel", bakery, 1200)["id"].toString();
    coffeeId_ = f_.server.createProduct("Filter coffee", bakery, 1000)["id"].toString();
    creamId_ = f_.server.post("/v1/products/" + bagelId_ + "/addons", {{"name", "Cream cheese"}, {"price", 300}}, f_.token())
                   .data()["id"]
                   .toString();
    const QString sesame =
        f_.server.post("/v1/products/" + bagelId_ + "/addons", {{"name", "Sesame"}, {"price", 0}}, f_.token())
            .data()["id"]
            .toString();
    QVERIFY(!bagelId_.isEmpty() && !coffeeId_.isEmpty() && !creamId_.isEmpty() && !sesame.isEmpty());
    customerId_ = f_.server.post("/v1/customers", {{"name", "Noura Saeed"}, {"phone", "0507654321"}}, f_.token())
                      .data()["id"]
                      .toString();
    QVERIFY(!customerId_.isEmpty());
    const QString section =
        f_.server.post("/v1/tables/sections", {{"name", "Garden"}}, f_.token()).data()["id"].toString();
    tableId_ = f_.server.createTable("G1", {{"sectionId", section}})["id"].toString();
    QVERIFY(!tableId_.isEmpty());
  }

  void init() {
    f_.reset();
    AppCacheService::invalidateCustomers();
  }
  void cleanup() { Navigator::instance().closeAll(); }

  // The classic layout: a product found with the search, a takeaway saved unpaid with "Save
  // Order", then a sale with a 10 % discount from the discount dialog checked out in cash.
  void classicSaveAndCheckout() {
    DB::configs().put("layout_type", "classic");
    Billing* billing = f_.openBilling();
    QVERIFY(billing);
    ClassicLayout* classic = f_.classic();
    QVERIFY(classic);
    auto addByName = [&](const QString& query) {
      classic->findChild<QPushButton*>("searchProducts")->click();
      auto* search = inTop<QLineEdit>("productPickerSearch");
      QVERIFY(search);
      QTest::keyClicks(search, query);
      // The list holds the one product of that name.
      QTRY_VERIFY(inTop<QPushButton>("product_0") && !inTop<QPushButton>("product_1"));
      QTest::mouseClick(inTop<QPushButton>("product_0"), Qt::LeftButton);
      QTRY_COMPARE(Navigator::instance().depth(), 0);
    };
    addByName("filter co");
    addByName("filter co");
    QCOMPARE(billing->items().size(), 1);
    QCOMPARE(billing->items().first().quantity, 2);
    // 20.00 + 1.00 VAT.
    QCOMPARE(classic->findChild<QLabel*>("classicTotal")->text(), moneyText(2100));

    // A dine-in sale has no "Save Order"; a takeaway has.
    QVERIFY(!classic->saveButton()->isVisible());
    classic->findChild<QPushButton*>("classicType_takeaway")->click();
    QVERIFY(classic->saveButton()->isVisible());
    const QStringList before = f_.orderIds();
    QTest::mouseClick(classic->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(billing->items().isEmpty(), 10000);
    QCOMPARE(currentSnackText(), QString("Order saved successfully"));
    const QJsonObject saved = f_.newOrder(before);
    QCOMPARE(saved["orderType"].toString(), QString("pickup"));
    QCOMPARE(saved["grandTotal"].toInteger(), 2100);
    QCOMPARE(saved["paymentStatus"].toString(), QString("unpaid"));
    QCOMPARE(classic->orderType(), OrderType::dineIn);

    addByName("bagel");
    classic->findChild<QPushButton*>("classicDiscount")->click();
    QVERIFY(inTop<QPushButton>("modePercent"));
    QTest::mouseClick(inTop<QPushButton>("modePercent"), Qt::LeftButton);
    inTop<QLineEdit>("discountAmount")->setText("10");
    QTest::mouseClick(inTop<QPushButton>("discountApply"), Qt::LeftButton);
    QTRY_COMPARE(Navigator::instance().depth(), 0);
    // 12.00 + 0.60 VAT = 12.60, less 10 %: 1.26.
    QCOMPARE(classic->effectiveDiscount(), 126.0);
    QCOMPARE(classic->total(), 1134.0);
    CheckoutWidget* dialog = f_.openCheckout();
    QVERIFY(dialog);
    QCOMPARE(dialog->discountFigure(), 126.0);
    QCOMPARE(dialog->netTotal(), 1134.0);
    // The discount lines up with the figures above it: its label at their labels' left edge,
    // its amount at their amounts' right edge.
    const auto edges = [](QWidget* row, QWidget* value) {
      QWidget* label = row->findChild<QLabel*>();
      return std::pair{label->mapTo(row->window(), QPoint(0, 0)).x(),
                       value->mapTo(row->window(), QPoint(value->width(), 0)).x()};
    };
    QLabel* subtotal = dialog->findChild<QLabel*>("subtotalValue");
    QLabel* discountValue = dialog->findChild<QWidget*>("discountRow")->findChild<QLabel*>("figureValue");
    QVERIFY(discountValue && discountValue->isVisible());
    QTRY_COMPARE(edges(dialog->findChild<QWidget*>("discountRow"), discountValue),
                 edges(subtotal->parentWidget(), subtotal));
    QVERIFY(discountValue->text().startsWith(QLatin1Char('-')));
    dialog->findChild<QPushButton*>("quick20")->click();
    QCOMPARE(dialog->change(), 866.0);
    const QJsonObject sold = payAndRead(dialog);
    QCOMPARE(sold["discountAmount"].toInteger(), 126);
    QCOMPARE(sold["grandTotal"].toInteger(), 1134);
    QCOMPARE(sold["paymentStatus"].toString(), QString("paid"));
    QCOMPARE(sold["payments"].toArray().first()["tenderAmount"].toInteger(), 2000);
    QCOMPARE(classic->effectiveDiscount(), 0.0);
  }

  // The add-on picker of a line of three: the split switch on gives one bagel with cream cheese
  // beside two without; off, the add-on goes with all three. The line shows its add-on and what
  // it costs with the add-on's tax, and the stored order charges the same.
  void addonPicker_data() {
    QTest::addColumn<bool>("split");
    QTest::addColumn<QList<qint64>>("quantities");
    QTest::addColumn<QString>("pricedLine");  // the price display of the line with the add-on
    QTest::addColumn<qint64>("total");
    // (12.00 + 3.00) x 1.05 = 15.75; the two others 2 x 12.60.
    QTest::newRow("split one off") << true << QList<qint64>{2, 1} << "15.75 x 1 = " + moneyText(1575) << qint64(4095);
    QTest::newRow("all three") << false << QList<qint64>{3} << "15.75 x 3 = " + moneyText(4725) << qint64(4725);
  }

  void addonPicker() {
    QFETCH(bool, split);
    QFETCH(QList<qint64>, quantities);
    QFETCH(QString, pricedLine);
    QFETCH(qint64, total);
    Billing* billing = f_.openBilling();
    QVERIFY(billing);
    for (int i = 0; i < 3; ++i) QVERIFY(f_.tapTile(bagelId_));
    QTRY_COMPARE(billing->items().size(), 1);
    QTRY_COMPARE(billing->items().first().quantity, 3);
    QTRY_VERIFY(lineRow(0) && lineRow(0)->findChild<QToolButton*>("addonButton"));
    QTest::mouseClick(lineRow(0)->findChild<QToolButton*>("addonButton"), Qt::LeftButton);
    auto* splitBox = inTop<QCheckBox>("addonSplit");
    QVERIFY(splitBox);
    QVERIFY(splitBox->isChecked());
    if (!split) splitBox->click();
    // Tiles in the product's order: "Cream cheese" 3.00, "Sesame" FREE.
    QCOMPARE(inTop<QPushButton>("addon_0")->text(), "Cream cheese\n" + moneyText(300));
    QCOMPARE(inTop<QPushButton>("addon_1")->text(), QString("Sesame\nFREE"));
    QTest::mouseClick(inTop<QPushButton>("addon_0"), Qt::LeftButton);
    QTest::mouseClick(inTop<QPushButton>("addonApply"), Qt::LeftButton);
    QTRY_COMPARE(Navigator::instance().depth(), 0);
    QList<qint64> got;
    for (const OrderItemModel& line : billing->items()) got.append(line.quantity);
    QCOMPARE(got, quantities);
    const int withAddon = static_cast<int>(billing->items().size()) - 1;
    QCOMPARE(billing->items().last().kotOptions.keys(), QStringList{creamId_});
    QTRY_VERIFY(lineRow(withAddon));
    QCOMPARE(lineRow(withAddon)->findChild<QPushButton*>("priceDisplay")->text(), pricedLine);
    bool named = false;
    for (QLabel* label : lineRow(withAddon)->findChildren<QLabel*>()) named = named || label->text() == "+ Cream cheese";
    QVERIFY(named);
    QCOMPARE(f_.drawer()->netPayable(), double(total));
    CheckoutWidget* dialog = f_.openCheckout();
    QVERIFY(dialog);
    QCOMPARE(dialog->netTotal(), double(total));
    const QJsonObject stored = payAndRead(dialog);
    QCOMPARE(stored["grandTotal"].toInteger(), total);
  }

  // The quantity dialog sets a whole quantity and refuses a fraction; the price dialog types a
  // price, which this store does not allow at the till: the checkout says so in the server's words.
  void quantityAndPriceDialogs() {
    Billing* billing = f_.openBilling();
    QVERIFY(billing);
    QVERIFY(f_.tapTile(coffeeId_));
    QTRY_VERIFY(lineRow(0));
    QTest::mouseClick(lineRow(0)->findChild<QPushButton*>("quantity"), Qt::LeftButton);
    auto* field = inTop<QLineEdit>("quantityField");
    QVERIFY(field);
    QCOMPARE(field->text(), QString("1"));
    field->setText("1.5");
    QTest::mouseClick(inTop<QPushButton>("quantityUpdate"), Qt::LeftButton);
    QCOMPARE(currentSnackText(), QString("Quantity must be a whole number"));
    QCOMPARE(Navigator::instance().depth(), 1);
    field->setText("4");
    QTest::mouseClick(inTop<QPushButton>("quantityUpdate"), Qt::LeftButton);
    QTRY_COMPARE(Navigator::instance().depth(), 0);
    QCOMPARE(billing->items().first().quantity, 4);
    QTRY_VERIFY(lineRow(0));
    // 4 x 10.00 x 1.05.
    QCOMPARE(lineRow(0)->findChild<QPushButton*>("priceDisplay")->text(), "10.5 x 4 = " + moneyText(4200));
    QTest::mouseClick(lineRow(0)->findChild<QToolButton*>("minus"), Qt::LeftButton);
    QCOMPARE(billing->items().first().quantity, 3);

    QTRY_VERIFY(lineRow(0));
    QTest::mouseClick(lineRow(0)->findChild<QPushButton*>("priceDisplay"), Qt::LeftButton);
    auto* price = inTop<QLineEdit>("priceField");
    QVERIFY(price);
    QCOMPARE(price->text(), QString("10"));
    price->setText("8.5");
    QTest::mouseClick(inTop<QPushButton>("priceUpdate"), Qt::LeftButton);
    QTRY_COMPARE(Navigator::instance().depth(), 0);
    QCOMPARE(billing->items().first().manualPriceOverride, std::optional<double>(850));
    // 3 x 8.50 = 25.50 + 1.27 VAT.
    QCOMPARE(f_.drawer()->netPayable(), 2677.0);
    CheckoutWidget* dialog = f_.openCheckout();
    QVERIFY(dialog);
    const QStringList before = f_.orderIds();
    dialog->findChild<QPushButton*>("checkoutSave")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isBusy() && !dialog->errorText().isEmpty(), 10000);
    QCOMPARE(dialog->errorText(), QString("Manual price change is not allowed"));
    QCOMPARE(f_.orderIds(), before);
    QCOMPARE(billing->items().size(), 1);
  }

  // The customer and table pickers of the cart panel: the picks reach the cart, the checkout and
  // the stored order; "Clear Selection" takes the table off again.
  void customerAndTablePickers() {
    Billing* billing = f_.openBilling();
    QVERIFY(billing);
    QVERIFY(f_.tapTile(coffeeId_));
    QTRY_COMPARE(billing->items().size(), 1);
    QTest::mouseClick(f_.drawer()->findChild<QPushButton*>("tileCustomer"), Qt::LeftButton);
    auto* search = inTop<QLineEdit>("customerSearch");
    QVERIFY(search);
    QTRY_VERIFY(inTop<QPushButton>("customer_0"));
    QTest::keyClicks(search, "noura");
    QTRY_VERIFY(inTop<QPushButton>("customer_0") && !inTop<QPushButton>("customer_1"));
    QTest::mouseClick(inTop<QPushButton>("customer_0"), Qt::LeftButton);
    QTRY_COMPARE(Navigator::instance().depth(), 0);
    QVERIFY(billing->scope().data.customer);
    QCOMPARE(billing->scope().data.customer->id, std::optional<QString>(customerId_));

    auto pickTable = [&](const QString& button) {
      QTest::mouseClick(f_.drawer()->findChild<QPushButton*>("tileTable"), Qt::LeftButton);
      QTRY_VERIFY(inTop<QPushButton>(button));
      QTest::mouseClick(inTop<QPushButton>(button), Qt::LeftButton);
      QTRY_COMPARE(Navigator::instance().depth(), 0);
    };
    pickTable("table_G1");
    QVERIFY(billing->scope().data.selectedTable);
    QCOMPARE(billing->scope().data.selectedTable->id, tableId_);
    pickTable("tableClear");
    QVERIFY(!billing->scope().data.selectedTable);
    pickTable("table_G1");

    CheckoutWidget* dialog = f_.openCheckout();
    QVERIFY(dialog);
    bool shown = false;
    for (QLabel* label : dialog->findChildren<QLabel*>()) shown = shown || label->text() == "Noura Saeed";
    QVERIFY(shown);
    const QJsonObject stored = payAndRead(dialog);
    QCOMPARE(stored["customerId"].toString(), customerId_);
    QCOMPARE(stored["tableId"].toString(), tableId_);
    QCOMPARE(stored["orderContext"].toString(), QString("table"));
  }

  // A cart line names its variant.
  void lineNamesItsVariant() {
    Billing* billing = f_.openBilling();
    QVERIFY(billing);
    OrderItemModel latte = OrderItemModel::fromProduct("", "Iced Latte", "p-latte", "pcs", "v-large", 1800, 90, "Large");
    OrderItemModel plain = OrderItemModel::fromProduct("", "Water", "p-water", "pcs", "v-default", 300, 15, "Default");
    billing->addLine(latte);
    billing->addLine(plain);
    QTRY_VERIFY(lineRow(1));
    QStringList names;
    for (int i = 0; i < 2; ++i) names.append(lineRow(i)->findChild<QLabel*>("lineName")->text());
    QCOMPARE(names, QStringList({"Iced Latte (Large)", "Water"}));
    billing->clearOrder();
  }
};

NORVALE_TEST(TstBillingDialogs)
#include "tst_billing_dialogs.moc"
