// Sales rung up on the billing screen against the real server: a cash sale from a product tap
// to the stored order and its receipt, the payment kinds of the checkout, taxes and add-ons,
// a table order and its shadow, a delivery order and a scanned barcode.

#include "billing/sale_flows_fixture.h"

using namespace norvale;
using namespace norvale::test;

// Drives the billing screen and its checkout as a cashier would, then reads the stored order back
// and compares the two. The usual path is to open billing, fill the cart, note the known order
// ids, press a save button, wait for the cart to empty and pick out the order whose id is new. The
// ids must be noted before the save, or the new order cannot be told from older ones. Amounts are
// whole minor units (3150), while text fields hold display units ("31.5"). Shift id, tax rate and
// layout are shared settings, so the code that changes one sets it again afterwards.
class TstSaleFlows : public SaleFlowsFixture {
  Q_OBJECT

 private slots:
  // "Most Ordered" keeps the order it was ranked in for the whole shift, whatever sells
  // meanwhile, and is ranked again for the next shift.
  void mostOrderedHoldsForTheShiftAndIsRankedAgainForTheNext() {
    // Keeps one entry per product, an empty string where there is no id, so positions in the
    // result match positions in the ranking.
    const auto ids = [](const QList<POSProduct>& products) {
      QStringList out;
      for (const POSProduct& p : products) out << p.id.value_or(QString());
      return out;
    };
    const QStringList first = ids(run(ShiftRanking::mostOrdered()).products);
    // Both must be present before their places are compared: indexOf gives -1 for a missing id,
    // which would pass for the highest rank.
    QVERIFY(first.contains(flatWhiteId_) && first.contains(sconeId_));
    // Fifty of whichever of the two stands lower sell in this shift.
    const QString risen = first.indexOf(flatWhiteId_) > first.indexOf(sconeId_) ? flatWhiteId_ : sconeId_;
    const QString shiftToken = server_.signIn(DemoStaff::ownerId, "1111")["accessToken"].toString();
    // The sale goes straight to the server instead of through the cart, so fifty units need one
    // request and no screen.
    const ServerReply sale = server_.post(
        "/v1/orders",
        {{"orderType", "pickup"},
         {"orderChannel", "pos"},
         {"orderContext", "counter"},
         {"shiftId", shiftId_},
         {"items", QJsonArray{QJsonObject{{"productId", risen}, {"quantity", 50}}}}},
        shiftToken);
    QVERIFY2(sale.status == 201, sale.body.constData());
    // The amount is taken from the server's own grandTotal, so the order is paid in full whatever
    // the product costs.
    const ServerReply paid = server_.post(
        "/v1/orders/" + sale.data().toObject()["id"].toString() + "/payments",
        {{"amount", sale.data().toObject()["grandTotal"].toInteger()}, {"paymentMethod", "card"}, {"shiftId", shiftId_}},
        shiftToken);
    QVERIFY2(paid.status < 300, paid.body.constData());
    // Drops the cached sales figures. Otherwise the unchanged ranking checked next could come from
    // stale numbers and would not show that the ranking is held for the shift.
    AppCacheService::invalidateOrderStats();
    QCOMPARE(ids(run(ShiftRanking::mostOrdered()).products), first);
    QCOMPARE(ShiftRanking::rankedShift(), std::optional<QString>(shiftId_));

    // The next shift ranks by the sales as they stand.
    MainDB::setCurrentShiftId(QStringLiteral("the-next-shift"));
    const QStringList next = ids(run(ShiftRanking::mostOrdered()).products);
    // value(0) yields an empty string for an empty list, so an empty ranking fails the comparison
    // instead of reading out of range.
    QCOMPARE(next.value(0), risen);
    QCOMPARE(ShiftRanking::rankedShift(), std::optional<QString>(QStringLiteral("the-next-shift")));
    // Puts the fixture's shift back, so the invented id does not outlast this test.
    MainDB::setCurrentShiftId(shiftId_);
  }

  // A tap on a tile, a checkout in cash with change, the receipt on the printer, and the stored
  // order's figures equal to those the dialog showed.
  void cashSaleFromTapToStoredOrder() {
    // The printer's address must be configured before the sale. As a local of the whole test, the
    // printer is still there when the receipt is awaited at the end.
    FakeTcpPrinter printer;
    usePrinter(printer.address());
    Billing* billing = openBilling();
    QVERIFY(billing);
    // The steps below look for the cafeteria product area, so another layout is reported here
    // rather than as a missing widget.
    QCOMPARE(billing->layoutId(), BillingLayoutId::cafeteriaDrawer);
    auto* area = billing->findChild<CafeteriaProductArea*>();
    QVERIFY(area);
    QTRY_VERIFY(area->chipIds().contains("all_products"));
    area->selectChip("all_products");
    QTRY_VERIFY(!area->shownProducts().isEmpty());
    // Stays -1 if the flat white is not shown, which the check after the loop catches before the
    // row is used as a model index.
    int row = -1;
    for (int i = 0; i < area->shownProducts().size(); ++i) {
      if (area->shownProducts()[i].id == flatWhiteId_) row = i;
    }
    QVERIFY(row >= 0);
    QListView* grid = area->grid();
    // The view has no valid rectangle for a tile until it is laid out, and a click at the centre
    // of an invalid one would miss it.
    QTRY_VERIFY(grid->visualRect(grid->model()->index(row, 0)).isValid());
    const QRect rect = grid->visualRect(grid->model()->index(row, 0));
    // Item views take mouse events on their viewport, and visualRect is in viewport coordinates.
    // Two taps on one tile must give one line of quantity 2, not two lines.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    QTRY_COMPARE(billing->items().size(), 1);
    QCOMPARE(billing->items().first().quantity, 2);

    const QStringList before = orderIds();
    CheckoutWidget* dialog = openCheckout();
    QVERIFY(dialog);
    // Two flat whites at 1500 make 3000, 5 % of that is 150, and the total is 3150. The received
    // field starts at exactly that total, shown without its trailing zero.
    QCOMPARE(dialog->subtotal(), 3000.0);
    QCOMPARE(dialog->tax(), 150.0);
    QCOMPARE(dialog->netTotal(), 3150.0);
    QCOMPARE(dialog->amountReceivedField()->text(), QString("31.5"));
    // The button tenders 50.00, so the change is 5000 - 3150 = 1850.
    dialog->findChild<QPushButton*>("quick50")->click();
    QCOMPARE(dialog->change(), 1850.0);
    QTest::mouseClick(dialog->findChild<QPushButton*>("markCompletePrint"), Qt::LeftButton);
    // The cart empties once the checkout has succeeded, so this wait also marks the point from
    // which the stored order can be read.
    QTRY_VERIFY_WITH_TIMEOUT(billing->items().isEmpty(), 10000);
    QCOMPARE(currentSnackText(), QString("Checkout completed successfully"));
    QCOMPARE(Navigator::instance().depth(), 0);
    const QJsonObject stored = newOrder(before);
    QVERIFY(!stored.isEmpty());
    QCOMPARE(stored["subtotalAmount"].toInteger(), 3000);
    QCOMPARE(stored["taxAmount"].toInteger(), 150);
    QCOMPARE(stored["grandTotal"].toInteger(), 3150);
    QCOMPARE(stored["paymentStatus"].toString(), QString("paid"));
    // A payment keeps the amount settled (3150) apart from the cash handed over (5000). Booking
    // the tender as the amount would overstate the takings by the change.
    const QJsonObject payment = stored["payments"].toArray().first().toObject();
    QCOMPARE(payment["amount"].toInteger(), 3150);
    QCOMPARE(payment["tenderAmount"].toInteger(), 5000);
    QCOMPARE(payment["paymentMethod"].toString(), QString("cash"));
    // The receipt has its own wait, because an emptied cart does not prove that the printer has
    // received anything.
    QVERIFY(printer.waitForClosedJobs(1, 10000));
    QVERIFY(printer.jobs().first().contains("Flat white"));
  }

  // Card, partial, unpaid and discounted sales stored as the checkout showed them.
  void paymentKinds_data() {
    // The enum values travel as int, so they need no metatype of their own, and the test casts
    // them back. The two text columns are what is typed, in display units; paid and discount are
    // the stored minor units.
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("paidText");
    QTest::addColumn<QString>("discountText");
    QTest::addColumn<qint64>("paid");
    QTest::addColumn<qint64>("discount");
    QTest::addColumn<QString>("wireMethod");
    QTest::addColumn<QString>("paymentStatus");
    const int paid = int(CheckoutWidget::Status::Paid), partial = int(CheckoutWidget::Status::Partial),
              unpaid = int(CheckoutWidget::Status::Unpaid);
    // One flat white: 15.00 + 5 % = 15.75.
    QTest::newRow("card") << paid << int(PaymentMethod::card) << ""
                          << "" << qint64(1575) << qint64(0) << "card"
                          << "paid";
    // "4" typed is 400 minor units against a total of 1575, so 1175 stays open.
    QTest::newRow("partial 4") << partial << int(PaymentMethod::cash) << "4"
                               << "" << qint64(400) << qint64(0) << "cash"
                               << "partially_paid";
    // A method is still selected here, but with nothing paid no payment is stored, so the empty
    // wire method is not compared.
    QTest::newRow("unpaid") << unpaid << int(PaymentMethod::online) << ""
                            << "" << qint64(0) << qint64(0) << ""
                            << "unpaid";
    // The discount comes off the total after tax: 1575 - 500 = 1075. Taken off before tax it would
    // give 1000 + 5 % = 1050. The online method is stored under the name "bank".
    QTest::newRow("discounted 5.00") << paid << int(PaymentMethod::online) << ""
                                     << "5.00" << qint64(1075) << qint64(500) << "bank"
                                     << "paid";
  }

  void paymentKinds() {
    QFETCH(int, status);
    QFETCH(int, method);
    QFETCH(QString, paidText);
    QFETCH(QString, discountText);
    QFETCH(qint64, paid);
    QFETCH(qint64, discount);
    QFETCH(QString, wireMethod);
    QFETCH(QString, paymentStatus);
    Billing* billing = openBilling();
    QVERIFY(billing);
    run(billing->addProduct(product(flatWhiteId_)));
    CheckoutWidget* dialog = openCheckout();
    QVERIFY(dialog);
    dialog->setPaymentMethod(PaymentMethod(method));
    dialog->setStatus(CheckoutWidget::Status(status));
    // Fields are touched only when the row has text for them. The other rows rely on what the
    // dialog fills in by itself, such as the full amount for "card".
    if (!paidText.isEmpty()) dialog->paidAmountField()->setText(paidText);
    if (!discountText.isEmpty()) dialog->setDiscountText(discountText);
    const QStringList before = orderIds();
    QTest::mouseClick(dialog->findChild<QPushButton*>("checkoutSave"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(billing->items().isEmpty(), 10000);
    const QJsonObject stored = newOrder(before);
    QVERIFY(!stored.isEmpty());
    QCOMPARE(stored["discountAmount"].toInteger(), discount);
    QCOMPARE(stored["paidAmount"].toInteger(), paid);
    QCOMPARE(stored["paymentStatus"].toString(), paymentStatus);
    const QJsonArray payments = stored["payments"].toArray();
    // An unpaid order must have no payment entry at all, not one with amount zero.
    if (paid == 0) {
      QVERIFY(payments.isEmpty());
    } else {
      QCOMPARE(payments.size(), 1);
      QCOMPARE(payments.first()["paymentMethod"].toString(), wireMethod);
    }
    // Only the discount lowers the grand total. A part payment does not: the "partial 4" row still
    // expects 1575.
    QCOMPARE(stored["grandTotal"].toInteger(), 1575 - discount);
  }

  // Sales whose taxes fall on half minor units: the total the cart and the checkout show is the
  // one stored, the one paid, and the change is worked out from it.
  void halfMinorUnitTaxes_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QStringList>("lines");  // name:price:quantity
    QTest::addColumn<qint64>("tax");
    QTest::addColumn<qint64>("total");
    // Exclusive tax is added to the price and its fraction dropped: 5 % of 1050 is 52.5, booked as
    // 52, so the total is 1102.
    QTest::newRow("exclusive 5 %, one line") << "exclusive" << "5.00" << QStringList{"Bun:1050:1"} << qint64(52)
                                             << qint64(1102);
    // The tax is worked out on the whole line, not per unit: 5 % of 3150 is 157.5, booked as 157,
    // where three units at 52 would give 156.
    QTest::newRow("exclusive 5 %, quantity 3")
        << "exclusive" << "5.00" << QStringList{"Bun:1050:3"} << qint64(157) << qint64(3307);
    // Fractions are dropped line by line before adding: 52.5 and 53.5 become 52 + 53 = 105,
    // although 5 % of the joint 2120 is 106.
    QTest::newRow("exclusive 5 %, two lines")
        << "exclusive" << "5.00" << QStringList{"Bun:1050:1", "Roll:1070:1"} << qint64(105) << qint64(2225);
    // The lines give 151.5, 78.75 and 240.75, booked as 151 + 78 + 240 = 469, which shows that
    // fractions above a half are dropped as well.
    QTest::newRow("exclusive 7.5 %, several lines")
        << "exclusive" << "7.50" << QStringList{"Tart:1010:2", "Bun:1050:1", "Roll:1070:3"} << qint64(469)
        << qint64(6749);
    QTest::newRow("exclusive 8.2 %, quantity 2")
        << "exclusive" << "8.20" << QStringList{"Pie:1005:2", "Roll:1070:1"} << qint64(251) << qint64(3331);
    // Inclusive tax is contained in the price, so the total stays 1000. The share is 1000 x 5 /
    // 105 = 47.62, and here it goes to the nearest unit, 48, instead of being cut.
    QTest::newRow("inclusive 5 %, one line") << "inclusive" << "5.00" << QStringList{"Cake:1000:1"} << qint64(48)
                                             << qint64(1000);
    QTest::newRow("inclusive 7.5 %, quantity 3")
        << "inclusive" << "7.50" << QStringList{"Tart:1010:3"} << qint64(211) << qint64(3030);
    // The shares are 152.33, 76.54 and 75.79, rounded per line to 152 + 77 + 76 = 305.
    QTest::newRow("inclusive 8.2 %, several lines")
        << "inclusive" << "8.20" << QStringList{"Pie:1005:2", "Tart:1010:1", "Cake:1000:1"} << qint64(305)
        << qint64(4020);
  }

  void halfMinorUnitTaxes() {
    QFETCH(QString, method);
    QFETCH(QString, rate);
    QFETCH(QStringList, lines);
    QFETCH(qint64, tax);
    QFETCH(qint64, total);
    // A failed check returns from the function at once, so the rate is put back by a guard. The
    // other tests' figures count on 5 % exclusive.
    const auto restore = qScopeGuard([this] { setServerTax("exclusive", "5.00"); });
    QVERIFY(setServerTax(method, rate));
    QList<std::pair<QString, int>> sale;
    for (const QString& l : lines) {
      // "Bun:1050:3" becomes a new product Bun priced 1050 and three units of it in the sale.
      const QStringList parts = l.split(':');
      sale.append({productPriced(parts[0], parts[1].toLongLong()), parts[2].toInt()});
    }
    Billing* billing = openBilling();
    QVERIFY(billing);
    for (const auto& [id, quantity] : sale) {
      // Units are added one at a time and must merge into one line per product, which the count
      // below confirms. The expected tax depends on it, since split lines would be rounded
      // separately.
      for (int i = 0; i < quantity; ++i) run(billing->addProduct(product(id)));
    }
    QCOMPARE(billing->items().size(), sale.size());
    // The cart must already show the rounded figures, 1102 rather than 1102.5, before the checkout
    // takes them over.
    QCOMPARE(drawer()->netPayable(), double(total));
    QCOMPARE(drawer()->tax(), double(tax));

    CheckoutWidget* dialog = openCheckout();
    QVERIFY(dialog);
    QCOMPARE(dialog->netTotal(), double(total));
    QCOMPARE(dialog->tax(), double(tax));
    QCOMPARE(dialog->amountReceivedField()->text(), toDisplayPrice(total));
    // 100.00 is tendered, more than any row's total, so the change is never negative: for 1102 it
    // is 10000 - 1102 = 8898.
    dialog->amountReceivedField()->setText("100");
    QCOMPARE(dialog->change(), double(10000 - total));
    const QStringList before = orderIds();
    QTest::mouseClick(dialog->findChild<QPushButton*>("checkoutSave"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(billing->items().isEmpty(), 10000);
    const QJsonObject stored = newOrder(before);
    QVERIFY(!stored.isEmpty());
    QCOMPARE(stored["taxAmount"].toInteger(), tax);
    QCOMPARE(stored["grandTotal"].toInteger(), total);
    QCOMPARE(stored["paymentStatus"].toString(), QString("paid"));
    // If client and server rounded differently, the payment would miss the stored total by a unit
    // and could leave a balance here.
    QCOMPARE(stored["balanceAmount"].toInteger(), 0);
    QCOMPARE(stored["changeAmount"].toInteger(), 10000 - total);
    const QJsonArray payments = stored["payments"].toArray();
    QCOMPARE(payments.size(), 1);
    QCOMPARE(payments.first()["amount"].toInteger(), total);
    QCOMPARE(payments.first()["tenderAmount"].toInteger(), 10000);
  }

  // An add-on chosen for a line of three goes with each of the three: the stored line total and
  // tax are the ones the cart and the checkout showed.
  void addonGoesWithEveryUnit() {
    const QString bun = productPriced("Bun", 1050);
    const QJsonObject addon =
        server_.post("/v1/products/" + bun + "/addons", {{"name", "Butter"}, {"price", 55}}, server_.ownerToken())
            .data()
            .toObject();
    // A failed creation leaves the id empty, and the option inserted below would then refer to no
    // add-on.
    QVERIFY(!addon["id"].toString().isEmpty());
    Billing* billing = openBilling();
    QVERIFY(billing);
    for (int i = 0; i < 3; ++i) run(billing->addProduct(product(bun)));
    // This is a copy: the option added to it reaches the cart only when replaceLine puts it in
    // place of the line with the same id.
    OrderItemModel line = billing->items().first();
    line.kotOptions.insert(addon["id"].toString(), 55);
    billing->replaceLine(line.id, line);
    CheckoutWidget* dialog = openCheckout();
    QVERIFY(dialog);
    // (1050 + 55) x 3 = 3315; 5 % of it is 165.75, booked as 165.
    QCOMPARE(dialog->subtotal(), 3315.0);
    QCOMPARE(dialog->tax(), 165.0);
    QCOMPARE(dialog->netTotal(), 3480.0);
    const QStringList before = orderIds();
    QTest::mouseClick(dialog->findChild<QPushButton*>("checkoutSave"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(billing->items().isEmpty(), 10000);
    const QJsonObject stored = newOrder(before);
    QVERIFY(!stored.isEmpty());
    // The server has to reach the same subtotal from the add-on it stores. Counted once for the
    // line, the add-on would give 3150 + 55 = 3205.
    QCOMPARE(stored["subtotalAmount"].toInteger(), 3315);
    QCOMPARE(stored["taxAmount"].toInteger(), 165);
    QCOMPARE(stored["grandTotal"].toInteger(), 3480);
    QCOMPARE(stored["payments"].toArray().first()["amount"].toInteger(), 3480);
  }

  // An unpaid save to a table keeps a shadow linked to the table; the checkout of that shadow
  // frees the table.
  void tableOrderAndItsShadow() {
    const QString sectionId =
        server_.post("/v1/tables/sections", {{"name", "Terrace"}}, server_.ownerToken()).data()["id"].toString();
    QVERIFY(!sectionId.isEmpty());
    const QString tableId = server_.createTable("T5", {{"sectionId", sectionId}})["id"].toString();
    QVERIFY(!tableId.isEmpty());
    // The table was created directly on the server, so the client's own table list must be
    // refreshed before getTable can find it.
    run(TableDB::refresh());
    const auto table = TableDB::getTable(tableId);
    QVERIFY(table);
    Billing* billing = openBilling();
    QVERIFY(billing);
    run(billing->addProduct(product(flatWhiteId_)));
    // Assigning the table before saving makes this a table order: the stored context and table id
    // below follow from it.
    billing->setTable(table);
    const QStringList before = orderIds();
    // The drawer's own save button stores the order without opening the checkout, so no payment is
    // taken.
    QTest::mouseClick(drawer()->saveButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QString("Order saved to T5"), 10000);
    QVERIFY(billing->items().isEmpty());
    const QJsonObject stored = newOrder(before);
    QVERIFY(!stored.isEmpty());
    QCOMPARE(stored["orderContext"].toString(), QString("table"));
    QCOMPARE(stored["tableId"].toString(), tableId);
    // The shadow is kept on the client under the server's order id, which ties the two together.
    const auto shadow = TableOrderDB::getOrder(stored["id"].toString());
    QVERIFY(shadow);
    QCOMPARE(shadow->tableId, tableId);
    QTRY_COMPARE(TableDB::getTable(tableId)->status, TableStatus::occupied);

    // The shadow is handed to a newly opened billing screen through the context. Loading it takes
    // time, so the table and the order id are waited for before the checkout.
    ShellScreenContext context;
    context.pendingTableOrder = *shadow;
    Billing* resumed = openBilling(context);
    QVERIFY(resumed);
    QTRY_VERIFY(resumed->scope().data.selectedTable.has_value());
    QCOMPARE(resumed->items().size(), 1);
    // The shadow's order is on the server: the checkout updates it instead of selling again.
    QTRY_COMPARE(resumed->scope().data.apiOrderId, std::optional<QString>(stored["id"].toString()));
    const QStringList beforeCheckout = orderIds();
    CheckoutWidget* dialog = openCheckout();
    QVERIFY(dialog);
    dialog->findChild<QPushButton*>("checkoutSave")->click();
    (void)QTest::qWaitFor([resumed] { return resumed->items().isEmpty(); }, 10000);
    // Checked again after a wait whose result is ignored, so that a failure reports the message on
    // screen instead of a bare timeout.
    QVERIFY2(resumed->items().isEmpty(), qPrintable(currentSnackText()));
    // An unchanged number of orders, together with the paid status of the same id, shows that the
    // checkout settled the existing order.
    QCOMPARE(orderIds().size(), beforeCheckout.size());
    QCOMPARE(serverOrder(stored["id"].toString())["paymentStatus"].toString(), QString("paid"));
    QTRY_COMPARE(TableDB::getTable(tableId)->status, TableStatus::available);
    // The shadow is not deleted when its order is paid; it remains with the status completed.
    QCOMPARE(TableOrderDB::getOrder(stored["id"].toString())->status, TableOrderStatus::completed);
  }

  // A delivery order saved unpaid with its delivery person.
  void deliveryOrderWithItsPerson() {
    Billing* billing = openBilling();
    QVERIFY(billing);
    run(billing->addProduct(product(sconeId_)));
    billing->setOrderType(OrderType::delivery);
    QTest::mouseClick(drawer()->saveButton(), Qt::LeftButton);
    // The save first asks for the person; nothing is sent while the dialog is open.
    QTRY_COMPARE(Navigator::instance().depth(), 1);
    auto* save = Navigator::instance().top()->content()->findChild<QPushButton*>("deliverySave");
    // The dialog cannot be confirmed until a person is chosen.
    QVERIFY(save && !save->isEnabled());
    // Closing the dialog gives up the save, and the cart keeps its line for the next attempt.
    Navigator::instance().closeTop();
    QCOMPARE(billing->items().size(), 1);

    AppUser person;
    person.id = DemoStaff::waiterId;
    person.name = "Walter";
    const QStringList before = orderIds();
    // Continues the save with a person already given, in place of a choice in the dialog. run
    // waits for it, so the message can be checked directly afterwards.
    run(drawer()->processSave(person, false));
    QCOMPARE(currentSnackText(), QString("Order saved successfully"));
    const QJsonObject stored = newOrder(before);
    QVERIFY(!stored.isEmpty());
    QCOMPARE(stored["orderType"].toString(), QString("delivery"));
    QCOMPARE(stored["deliveryPersonId"].toString(), DemoStaff::waiterId);
    // The person must be on the local shadow as well as on the server's order.
    QCOMPARE(TableOrderDB::getOrder(stored["id"].toString())->deliveryPersonId,
             std::optional<QString>(DemoStaff::waiterId));
  }

  // A scanned barcode adds its product; an unknown code changes nothing.
  void scannedBarcodeAddsItsLine() {
    Billing* billing = openBilling();
    QVERIFY(billing);
    billing->handleScan("4006381333931");
    // The scanned product may arrive after handleScan returns, so the line is waited for. The
    // message for the unknown code below is expected as soon as the call returns.
    QTRY_COMPARE(billing->items().size(), 1);
    QCOMPARE(billing->items().first().productId, sconeId_);
    billing->handleScan("0000");
    QCOMPARE(currentSnackText(), QString("Product not found"));
    QCOMPARE(billing->items().size(), 1);
  }

  // Pictures of both layouts with a cart, for a person to look at (only with
  // NORVALE_SHOT_DIR set, under a real display).
  void screenshots() {
    const QString dir = qEnvironmentVariable("NORVALE_SHOT_DIR");
    if (dir.isEmpty()) QSKIP("NORVALE_SHOT_DIR not set");
    RootWindow* window = Navigator::instance().window();
    for (const QString& layout : {QString("cafeteria"), QString("classic")}) {
      // The layout is set before billing is opened, so that the screen is built with it.
      DB::configs().put("layout_type", layout);
      for (const QSize& size : {QSize(1280, 800), QSize(1600, 1000), QSize(1920, 1080)}) {
        QVERIFY(resizeWindow(window, size));
        Billing* billing = openBilling();
        QVERIFY(billing);
        run(billing->addProduct(product(flatWhiteId_)));
        run(billing->addProduct(product(flatWhiteId_)));
        run(billing->addProduct(product(sconeId_)));
        // The search returns null in a layout without this product area, and the chip step is then
        // skipped.
        if (auto* area = billing->findChild<CafeteriaProductArea*>()) {
          area->selectChip("all_products");
          QTRY_VERIFY(!area->shownProducts().isEmpty());
        }
        // The grab takes whatever is painted at that moment, so the screen has to settle first.
        QVERIFY(settleScreen());
        // Gives names such as billing-classic-1280x800.png, so no layout or size overwrites
        // another's picture.
        window->grab().save(
            QStringLiteral("%1/billing-%2-%3x%4.png").arg(dir, layout).arg(size.width()).arg(size.height()));
        if (layout == "cafeteria") {
          CheckoutWidget* dialog = openCheckout();
          QVERIFY(dialog);
          QVERIFY(settleScreen());
          window->grab().save(QStringLiteral("%1/checkout-%2x%3.png").arg(dir).arg(size.width()).arg(size.height()));
          Navigator::instance().closeAll();
          // The callbacks are empty because these dialogs are only photographed and nothing is
          // entered in them.
          const QList<std::pair<QString, std::function<void()>>> dialogs{
              {"quantity", [] { openQuantityKeypadDialog(2, [](qint64) {}); }},
              {"price", [] { openPriceKeypadDialog(1575, [](double) {}); }},
              {"customers", [] { openCustomerPicker(std::nullopt, [](const POSCustomer&) {}); }}};
          for (const auto& [name, open] : dialogs) {
            open();
            QVERIFY(settleScreen());
            window->grab().save(
                QStringLiteral("%1/%2-%3x%4.png").arg(dir, name).arg(size.width()).arg(size.height()));
            // Closes the dialog before the next one opens, so that they do not pile up in one
            // picture.
            Navigator::instance().closeAll();
          }
        }
        // Empties the cart, so the next size starts again from two flat whites and one scone.
        billing->clearOrder();
      }
    }
    DB::configs().put("layout_type", "default");
    window->resize(1280, 800);
  }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file:
// its generated meta-object code has to be compiled where the class is visible.
NORVALE_TEST(TstSaleFlows)
#include "tst_sale_flows.moc"
