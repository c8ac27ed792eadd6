// One sale reads one way wherever it is shown: the cart (either layout), the checkout, the order
// details and the printed receipt lay out the same rows, each adding up to its own total to the
// minor unit; the VAT is the tax the server collected, the total and discount the server's, and
// every line's amount has one basis (what the customer pays for it) with its unit price rounded
// one way. Sales with an order discount, with tax inside or on top of prices, with add-ons, with a
// unit price between two minor units, and an order resumed with its discount, rung up through the
// widgets against the real server, the receipt decoded from what the printer received.

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "support/printouts.h"
#include "billing/sale_fixture.h"
#include "core/money/money.h"
#include "core/money/tax_configs.h"
#include "orders/correction_dialogs.h"
#include "orders/dialog_runs.h"
#include "orders/screen_host.h"
#include "platform/fonts.h"
#include "printing/escpos_golden.h"
#include "printing/receipt_pictures.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "support/fake_tcp_printer.h"
#include "support/test_main.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// An amount as a screen or the paper shows it ("AED 6.3", "-AED 6.3", "-6.3 AED", "12"), in
// minor units; the sign is kept.
qint64 shownAmount(const QString& text) {
  static const QRegularExpression number(QStringLiteral("\\d[\\d,]*(?:\\.\\d+)?"));
  const QString trimmed = text.trimmed();
  const QRegularExpressionMatch match = number.match(trimmed);
  if (!match.hasMatch()) return std::numeric_limits<qint64>::min();
  const qint64 amount = parseDisplayAmountToMinorUnits(match.captured(0));
  return trimmed.startsWith(QLatin1Char('-')) ? -amount : amount;
}

// One surface's totals as shown: the amounts of its rows in minor units, the discount as printed
// (with its minus), and its lines.
struct ShownLine {
  QString name;
  QString unitPrice;  // as shown; empty where the surface shows none
  qint64 amount = 0;
};
struct Surface {
  QString name;
  std::optional<qint64> itemsTotal;
  std::optional<qint64> discount;  // as shown: negative
  qint64 subtotal = 0;
  qint64 tax = 0;
  qint64 total = 0;
  QList<ShownLine> lines;
};

// What a surface must show, from the stored order.
struct Expected {
  qint64 total = 0;
  qint64 tax = 0;
  qint64 discount = 0;
  QList<ShownLine> lines;
};

// Why the surface does not read as it must (empty when it does).
QString mismatch(const Surface& s, const Expected& want) {
  const auto fail = [&s](const QString& what) { return s.name + QStringLiteral(": ") + what; };
  if (s.subtotal + s.tax != s.total)
    return fail(QStringLiteral("subtotal %1 + tax %2 is not the total %3").arg(s.subtotal).arg(s.tax).arg(s.total));
  if (s.total != want.total) return fail(QStringLiteral("total %1, not %2").arg(s.total).arg(want.total));
  if (s.tax != want.tax) return fail(QStringLiteral("tax %1, not the tax collected %2").arg(s.tax).arg(want.tax));
  qint64 lines = 0;
  for (const ShownLine& line : s.lines) lines += line.amount;
  if (want.discount > 0) {
    if (!s.itemsTotal || !s.discount) return fail(QStringLiteral("no items total or discount row"));
    if (*s.discount != -want.discount)
      return fail(QStringLiteral("discount shown %1, not -%2").arg(*s.discount).arg(want.discount));
    if (*s.itemsTotal + *s.discount != s.total)
      return fail(QStringLiteral("items %1 less the discount is not the total %2").arg(*s.itemsTotal).arg(s.total));
    if (lines != *s.itemsTotal) return fail(QStringLiteral("lines add up to %1, not %2").arg(lines).arg(*s.itemsTotal));
  } else {
    if (s.itemsTotal || s.discount) return fail(QStringLiteral("discount rows without a discount"));
    if (lines != s.total) return fail(QStringLiteral("lines add up to %1, not %2").arg(lines).arg(s.total));
  }
  if (s.lines.size() != want.lines.size()) return fail(QStringLiteral("%1 lines").arg(s.lines.size()));
  for (qsizetype i = 0; i < want.lines.size(); ++i) {
    const ShownLine& got = s.lines[i];
    const ShownLine& line = want.lines[i];
    if (!got.name.startsWith(line.name))
      return fail(QStringLiteral("line %1 is %2, not %3").arg(i).arg(got.name, line.name));
    if (got.amount != line.amount)
      return fail(QStringLiteral("%1 shows %2, not %3").arg(line.name).arg(got.amount).arg(line.amount));
    if (!got.unitPrice.isEmpty() && !line.unitPrice.isEmpty() && got.unitPrice != line.unitPrice)
      return fail(QStringLiteral("%1 unit price %2, not %3").arg(line.name, got.unitPrice, line.unitPrice));
  }
  return {};
}

QString labelText(QWidget* in, const QString& name) {
  auto* label = in ? in->findChild<QLabel*>(name) : nullptr;
  return label && label->isVisibleTo(in) ? label->text() : QString();
}

}  // namespace

class TstSaleFigures : public QObject {
  Q_OBJECT

  SaleFixture f_;
  FakeTcpPrinter printer_;
  QHash<QString, QString> products_;  // name → id
  QHash<QString, QString> variants_;  // name → variant id
  QHash<QString, QString> addons_;    // name → id
  QString tableId_;
  QString cashierShift_;  // the cashier's own shift, opened by the first order the cashier opens

  // The store's tax as the server keeps it (in its own table, as a synchronisation would), and
  // the client's copy of the settings read again.
  bool setServerTax(const QString& method) {
    if (!f_.server.setTax(method, "5")) return false;
    const PosConfigSnapshot snapshot = run(PosConfigs::getConfigs());
    MainDB::setLicenseData(snapshot.configs);
    DB::configs().put("shop_type", "cafe");
    return TaxConfigs::taxCalculationMethod() == method;
  }

  template <class T>
  T* inTop(const QString& name) {
    QWidget* top = f_.top();
    return top ? top->findChild<T*>(name) : nullptr;
  }

  QWidget* cartRow(int index) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return f_.drawer()->findChild<QWidget*>(QStringLiteral("cartLine_%1").arg(index));
  }

  // Rings up "Name*quantity" or "Name*quantity+Add-on" in the cafeteria layout: taps on the
  // product's tile, then the add-on picker of its line.
  bool ringUpCafeteria(const QStringList& ring) {
    Billing* billing = f_.billing;
    for (const QString& entry : ring) {
      const QString product = entry.section('*', 0, 0);
      const int quantity = entry.section('*', 1).section('+', 0, 0).toInt();
      const QString addon = entry.section('+', 1);
      const qsizetype lines = billing->items().size();
      for (int i = 0; i < quantity; ++i) {
        if (!f_.tapTile(products_[product])) return false;
        const auto rung = [billing, lines, i] {
          return billing->items().size() == lines + 1 && billing->items().last().quantity == i + 1;
        };
        if (!QTest::qWaitFor(rung, 5000)) return false;
      }
      if (addon.isEmpty()) continue;
      const int row = static_cast<int>(lines);
      if (!QTest::qWaitFor([&] { return cartRow(row) && cartRow(row)->findChild<QToolButton*>("addonButton"); }, 5000))
        return false;
      QTest::mouseClick(cartRow(row)->findChild<QToolButton*>("addonButton"), Qt::LeftButton);
      if (!QTest::qWaitFor([&] { return inTop<QPushButton>("addonApply") != nullptr; }, 5000)) return false;
      for (QPushButton* tile : f_.top()->findChildren<QPushButton*>()) {
        if (tile->objectName().startsWith("addon_") && tile->text().startsWith(addon))
          QTest::mouseClick(tile, Qt::LeftButton);
      }
      QTest::mouseClick(inTop<QPushButton>("addonApply"), Qt::LeftButton);
      if (!QTest::qWaitFor([] { return Navigator::instance().depth() == 0; }, 5000)) return false;
      if (billing->items().value(row).kotOptions.isEmpty()) return false;
    }
    return true;
  }

  // The same in the classic layout: the product found with the search, then its plus key.
  bool ringUpClassic(const QStringList& ring) {
    ClassicLayout* classic = f_.classic();
    Billing* billing = f_.billing;
    for (const QString& entry : ring) {
      const QString product = entry.section('*', 0, 0);
      const int quantity = entry.section('*', 1).toInt();
      classic->findChild<QPushButton*>("searchProducts")->click();
      auto* search = inTop<QLineEdit>("productPickerSearch");
      if (!search) return false;
      QTest::keyClicks(search, product);
      if (!QTest::qWaitFor([&] { return inTop<QPushButton>("product_0") && !inTop<QPushButton>("product_1"); }, 5000))
        return false;
      QTest::mouseClick(inTop<QPushButton>("product_0"), Qt::LeftButton);
      if (!QTest::qWaitFor([] { return Navigator::instance().depth() == 0; }, 5000)) return false;
      const int row = static_cast<int>(billing->items().size()) - 1;
      for (int i = 1; i < quantity; ++i) {
        auto* table = classic->findChild<QTableWidget*>();
        QWidget* cell = table ? table->cellWidget(row, 3) : nullptr;
        if (!cell) return false;
        QTest::mouseClick(cell->findChild<QToolButton*>("classicPlus"), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return billing->items().value(row).quantity == i + 1; }, 5000)) return false;
      }
    }
    return true;
  }

  // An unpaid order stored through the server's API with the lines in `ring` and a flat discount.
  QJsonObject storeOrder(const QStringList& ring, qint64 discount) {
    QJsonArray items;
    for (const QString& entry : ring) {
      const QString product = entry.section('*', 0, 0);
      items.append(QJsonObject{{"productId", products_[product]},
                               {"variantId", variants_[product]},
                               {"quantity", entry.section('*', 1).toInt()}});
    }
    const QJsonObject body{{"orderType", "in_shop"},    {"orderChannel", "pos"},
                           {"orderContext", "counter"}, {"openedByUserId", DemoStaff::ownerId},
                           {"shiftId", f_.shiftId},     {"items", items},
                           {"discountAmount", discount}};
    return f_.server.post("/v1/orders", body, f_.token()).data().toObject();
  }

  Surface cafeteriaCart() {
    Surface s{.name = "cafeteria cart"};
    CafeteriaCartDrawer* drawer = f_.drawer();
    // The rows drawn last, shown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    if (const QString items = labelText(drawer, "itemsTotalValue"); !items.isEmpty()) s.itemsTotal = shownAmount(items);
    if (const QString off = labelText(drawer, "discountValue"); !off.isEmpty()) s.discount = shownAmount(off);
    s.subtotal = shownAmount(labelText(drawer, "subtotalValue"));
    s.tax = shownAmount(labelText(drawer, "taxValue"));
    s.total = shownAmount(labelText(drawer, "netPayableValue"));
    for (int i = 0; cartRow(i); ++i) {
      // "7.88 x 2 = AED 15.75"
      const QString price = cartRow(i)->findChild<QPushButton*>("priceDisplay")->text();
      s.lines.append({cartRow(i)->findChild<QLabel*>("lineName")->text(), price.section(' ', 0, 0),
                      shownAmount(price.section('=', 1))});
    }
    return s;
  }

  Surface classicCart() {
    Surface s{.name = "classic cart"};
    ClassicLayout* classic = f_.classic();
    if (const QString items = labelText(classic, "classicItemsTotal"); !items.isEmpty())
      s.itemsTotal = shownAmount(items);
    const qint64 off = shownAmount(classic->findChild<FigureRowButton*>("classicDiscount")->value());
    if (off != 0) s.discount = off;
    s.subtotal = shownAmount(labelText(classic, "classicSubtotal"));
    s.tax = shownAmount(labelText(classic, "classicTax"));
    s.total = shownAmount(labelText(classic, "classicTotal"));
    auto* table = classic->findChild<QTableWidget*>();
    for (int row = 0; table && row < table->rowCount(); ++row) {
      // Price before tax and the tax of a unit, labelled as such; the line with its tax.
      const qint64 price = shownAmount(table->item(row, 4)->text());
      const qint64 tax = shownAmount(table->item(row, 5)->text());
      s.lines.append(
          {table->item(row, 2)->text(), toDisplayPrice(price + tax), shownAmount(table->item(row, 6)->text())});
    }
    return s;
  }

  Surface checkoutSummary(CheckoutWidget* dialog) {
    Surface s{.name = "checkout"};
    if (const QString items = labelText(dialog, "itemsTotalValue"); !items.isEmpty()) s.itemsTotal = shownAmount(items);
    auto* discount = dialog->findChild<FigureRowButton*>("discountRow");
    if (discount && discount->isVisibleTo(dialog)) s.discount = shownAmount(discount->value());
    s.subtotal = shownAmount(labelText(dialog, "subtotalValue"));
    s.tax = shownAmount(labelText(dialog, "taxValue"));
    s.total = shownAmount(labelText(dialog, "totalValue"));
    return s;
  }

  Surface details(OrderDetailsDialog* dialog) {
    Surface s{.name = "order details"};
    QHash<QString, qint64> rows;
    for (CurrencyDetailRow* row : dialog->findChildren<CurrencyDetailRow*>())
      rows[row->label()] = shownAmount(row->amountText());
    if (rows.contains("Items Total")) s.itemsTotal = rows["Items Total"];
    if (rows.contains("Discount")) s.discount = rows["Discount"];
    s.subtotal = rows.value("Subtotal");
    s.tax = rows.value("Tax");
    s.total = rows.value("Gross Total");
    // The lines top to bottom.
    QList<std::pair<int, ShownLine>> shown;
    for (Currency* amount : dialog->findChildren<Currency*>("itemAmount")) {
      QWidget* tile = amount->parentWidget();
      shown.append({amount->mapTo(dialog, QPoint(0, 0)).y(),
                    {tile->findChild<QLabel*>("itemName")->text(), {}, shownAmount(amount->amountText())}});
    }
    std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [y, line] : shown) s.lines.append(line);
    return s;
  }

  // The receipt as printed: its item rows as text, its totals picture matched against the
  // picture of the stored order's figures (the rows it draws are then those).
  Surface receipt(const QByteArray& bytes, const OrderModel& stored, QStringList* text) {
    Surface s{.name = "receipt"};
    *text = escposLines(bytes);
    int pictures = 0;
    static const QRegularExpression itemRow(QStringLiteral("^(.*\\S)\\s+(-?[\\d.]+)\\s+(\\d+)\\s+(-?[\\d.]+)$"));
    for (const QString& line : *text) {
      if (line == "[picture]") ++pictures;
      if (pictures != 3) continue;
      const QRegularExpressionMatch match = itemRow.match(line.simplified());
      if (match.hasMatch())
        s.lines.append({match.captured(1), match.captured(2), parseDisplayAmountToMinorUnits(match.captured(4))});
    }
    const qint64 discount = std::llround(stored.discountOverall);
    const qint64 total = std::llround(stored.grandTotal());
    const qint64 tax = std::llround(stored.taxCollectedAmount);
    const ReceiptTotals totals{.currency = MainDB::currency(),
                               .taxRateText = "5.00",
                               .taxLabel = TaxConfigs::taxLabel(),
                               .itemsTotal = static_cast<double>(total + discount),
                               .discount = static_cast<double>(discount),
                               .subtotal = static_cast<double>(total - tax),
                               .taxAmount = static_cast<double>(tax),
                               .netTotal = static_cast<double>(total)};
    if (!bytes.contains(billCalculationImage(totals))) {
      s.name += " (totals picture other than the stored order's)";
      return s;
    }
    for (const TotalsRow& row : totalsRows(totals)) {
      const qint64 amount = shownAmount(row.amount);
      if (row.labelKey == "itemsTotal") s.itemsTotal = amount;
      if (row.labelKey == "discount") s.discount = amount;
      if (row.labelKey == "subTotal") s.subtotal = amount;
      if (row.labelKey == "tax") s.tax = amount;
      if (row.labelKey == "netTotal") s.total = amount;
    }
    return s;
  }

  // An espresso of `orderType` opened and left unpaid by the cashier on the cashier's own shift,
  // through the server's API; none when it could not be stored.
  struct Opened {
    QString id;
    QString opener;  // the cashier's name as the server gives it
  };
  std::optional<Opened> openedByTheCashier(const QString& orderType) {
    const QString cashierToken = f_.server.signIn(DemoStaff::cashierId, "3333")["accessToken"].toString();
    if (cashierToken.isEmpty()) return std::nullopt;
    if (cashierShift_.isEmpty()) cashierShift_ = f_.server.openShift(DemoStaff::cashierId, "3333")["id"].toString();
    if (cashierShift_.isEmpty()) return std::nullopt;
    const QJsonObject body{
        {"orderType", orderType},
        {"orderChannel", "pos"},
        {"orderContext", "counter"},
        {"openedByUserId", DemoStaff::cashierId},
        {"shiftId", cashierShift_},
        {"items", QJsonArray{QJsonObject{
                      {"productId", products_["Espresso"]}, {"variantId", variants_["Espresso"]}, {"quantity", 1}}}}};
    const ServerReply opened = f_.server.post("/v1/orders", body, cashierToken);
    if (opened.status != 201) return std::nullopt;
    return Opened{opened.data()["id"].toString(), opened.data()["openedByUser"]["name"].toString()};
  }

 private slots:
  void initTestCase() {
    QVERIFY(registerFonts());
    QString error;
    QVERIFY2(f_.start(&error), qPrintable(error));
    // Made in this order; the sales ring them up in others.
    const QString coffee = f_.server.createCategory("Coffee bar")["id"].toString();
    for (const auto& [name, price] : QList<std::pair<QString, qint64>>{
             {"Cappuccino", 1500}, {"Iced Latte", 2800}, {"Espresso", 1200}, {"Scone", 750}, {"Mint Lemonade", 1050}}) {
      const QJsonObject product = f_.server.createProduct(name, coffee, price);
      products_[name] = product["id"].toString();
      variants_[name] = product["productVariants"].toArray().first()["id"].toString();
      QVERIFY(!products_[name].isEmpty());
    }
    addons_["Vanilla syrup"] = f_.server
                                   .post("/v1/products/" + products_["Iced Latte"] + "/addons",
                                         {{"name", "Vanilla syrup"}, {"price", 200}}, f_.token())
                                   .data()["id"]
                                   .toString();
    QVERIFY(!addons_["Vanilla syrup"].isEmpty());
    const QString section =
        f_.server.post("/v1/tables/sections", {{"name", "Terrace"}}, f_.token()).data()["id"].toString();
    tableId_ = f_.server.createTable("T9", {{"sectionId", section}})["id"].toString();
    QVERIFY(!tableId_.isEmpty());
  }

  void init() {
    f_.reset();
    DB::main().put("defaultPrinter",
                   QJsonObject{{"name", "Counter"}, {"connectionType", "network"}, {"address", printer_.address()}});
  }
  void cleanup() {
    Navigator::instance().closeAll();
    DB::configs().put("layout_type", "default");
  }

  void oneSaleEverywhere_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("how");       // "cafeteria", "classic" or "resumed"
    QTest::addColumn<QStringList>("ring");  // "Name*quantity" or "Name*quantity+Add-on", as rung up
    QTest::addColumn<QString>("discount");  // "10%", a flat amount, or none
    QTest::addColumn<QString>("table");     // the table chosen in the cart, or none
    // "Name|unit price|amount", in the order rung up; the unit price of a line with add-ons is
    // left out (the cart shows it with them, the receipt without, the add-on on its own line).
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("tax");  // collected
    QTest::addColumn<qint64>("discountMinor");

    // 2 x 15.00 and 28.00 with a 2.00 syrup, 5 % on top: 63.00, 10 % off: 56.70 of which 2.70 is
    // VAT (the 3.00 of the lines less the 0.30 the discount took). The discount is given at
    // checkout, so the cart still shows the sale before it.
    QTest::newRow("discount and add-on, tax on top")
        << "exclusive"
        << "cafeteria" << QStringList{"Cappuccino*2", "Iced Latte*1+Vanilla syrup"} << "10%"
        << "T9" << QStringList{"Cappuccino|15.75|3150", "Iced Latte||3150"} << qint64(5670) << qint64(270)
        << qint64(630);
    // 7.50 + 5 % is 7.875 a unit: two are 15.75 (the tax of the line, 0.75), one alone 7.87
    // (0.375 truncated, as the server books it); the unit price shows 7.88 everywhere.
    QTest::newRow("unit price between two fils")
        << "exclusive"
        << "cafeteria" << QStringList{"Scone*2", "Espresso*1"} << QString() << QString()
        << QStringList{"Scone|7.88|1575", "Espresso|12.6|1260"} << qint64(2835) << qint64(135) << qint64(0);
    // In the classic layout with its discount dialog: 45.67 with 2.17 VAT, 10 % (4.57) off.
    QTest::newRow("discount in the classic layout, tax on top")
        << "exclusive"
        << "classic" << QStringList{"Scone*1", "Espresso*3"} << "10%" << QString()
        << QStringList{"Scone|7.87|787", "Espresso|12.6|3780"} << qint64(4110) << qint64(195) << qint64(457);
    // Prices hold the tax: 3 x 10.50 and a 28.00 latte with its 2.00 syrup, 2.93 VAT inside.
    QTest::newRow("tax inside prices, add-on")
        << "inclusive"
        << "cafeteria" << QStringList{"Iced Latte*1+Vanilla syrup", "Mint Lemonade*3"} << QString() << QString()
        << QStringList{"Iced Latte||3000", "Mint Lemonade|10.5|3150"} << qint64(6150) << qint64(293) << qint64(0);
    // 31.50 with 1.50 VAT inside, 2.50 off: 29.00 of which 1.38 is VAT.
    QTest::newRow("tax inside prices, discount in the classic layout")
        << "inclusive"
        << "classic" << QStringList{"Mint Lemonade*3"} << "2.50" << QString() << QStringList{"Mint Lemonade|10.5|3150"}
        << qint64(2900) << qint64(138) << qint64(250);
    // An order stored unpaid with 1.00 off, opened again in the cafeteria cart and paid there.
    QTest::newRow("resumed order with its discount")
        << "exclusive"
        << "resumed" << QStringList{"Mint Lemonade*1", "Espresso*2"} << "1.00" << QString()
        << QStringList{"Mint Lemonade|11.02|1102", "Espresso|12.6|2520"} << qint64(3522) << qint64(167) << qint64(100);
  }

  void oneSaleEverywhere() {
    QFETCH(QString, method);
    QFETCH(QString, how);
    QFETCH(QStringList, ring);
    QFETCH(QString, discount);
    QFETCH(QString, table);
    QFETCH(QStringList, lines);
    QFETCH(qint64, total);
    QFETCH(qint64, tax);
    QFETCH(qint64, discountMinor);
    QVERIFY(setServerTax(method));
    Expected want{.total = total, .tax = tax, .discount = discountMinor};
    for (const QString& line : lines) {
      want.lines.append({line.section('|', 0, 0), line.section('|', 1, 1), line.section('|', 2, 2).toLongLong()});
    }
    const QString shot = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').replace(',', "");

    // The cart.
    DB::configs().put("layout_type", how == "classic" ? "classic" : "default");
    Billing* billing = nullptr;
    QString resumedId;
    if (how == "resumed") {
      const QJsonObject stored = storeOrder(ring, parseDisplayAmountToMinorUnits(discount));
      QVERIFY(!stored.isEmpty());
      resumedId = stored["id"].toString();
      const auto order = f_.clientOrder(resumedId);
      QVERIFY(order);
      ShellScreenContext context;
      context.pendingOrder = *order;
      billing = f_.openBilling(context);
      QVERIFY(billing);
      QTRY_COMPARE(billing->items().size(), ring.size());
    } else {
      billing = f_.openBilling();
      QVERIFY(billing);
      QVERIFY(how == "classic" ? ringUpClassic(ring) : ringUpCafeteria(ring));
    }
    if (how == "classic" && !discount.isEmpty()) {
      f_.classic()->findChild<QPushButton*>("classicDiscount")->click();
      QTRY_VERIFY(inTop<QLineEdit>("discountAmount"));
      if (discount.endsWith('%')) QTest::mouseClick(inTop<QPushButton>("modePercent"), Qt::LeftButton);
      inTop<QLineEdit>("discountAmount")->setText(QString(discount).remove('%'));
      QTest::mouseClick(inTop<QPushButton>("discountApply"), Qt::LeftButton);
      QTRY_COMPARE(Navigator::instance().depth(), 0);
    }
    if (!table.isEmpty()) {
      QTest::mouseClick(f_.drawer()->tableTile(), Qt::LeftButton);
      QTRY_VERIFY(inTop<QPushButton>("table_" + table));
      QTest::mouseClick(inTop<QPushButton>("table_" + table), Qt::LeftButton);
      QTRY_COMPARE(Navigator::instance().depth(), 0);
      // The cart names its table.
      QTRY_COMPARE(f_.drawer()->tableTile()->text(), "Table " + table);
    }
    const Surface cart = how == "classic" ? classicCart() : cafeteriaCart();
    shoot("sale-figures-cart-" + shot);

    // The checkout, with the discount given there when the cart has none.
    CheckoutWidget* dialog = f_.openCheckout();
    QVERIFY(dialog);
    if (how == "cafeteria" && !discount.isEmpty()) {
      dialog->findChild<QPushButton*>("addDiscount")->click();
      QWidget* popup = Navigator::instance().top()->content();
      if (discount.endsWith('%')) popup->findChild<QPushButton*>("modePercentage")->click();
      popup->findChild<QLineEdit*>("discountField")->setText(QString(discount).remove('%'));
      popup->findChild<QPushButton*>("discountApply")->click();
      QTRY_COMPARE(Navigator::instance().top()->content(), static_cast<QWidget*>(dialog));
    }
    const Surface checkout = checkoutSummary(dialog);
    if (!table.isEmpty()) {
      bool named = false;
      for (QLabel* label : dialog->findChildren<QLabel*>()) named = named || label->text() == table;
      QVERIFY2(named, "the checkout does not name the table");
    }
    // The change follows the total, apart from the rows that add up to it.
    dialog->findChild<QPushButton*>("quick100")->click();
    QTRY_VERIFY(dialog->findChild<QLabel*>("changeValue")->isVisible());
    QVERIFY(dialog->findChild<QLabel*>("changeValue")->mapTo(dialog, QPoint(0, 0)).y() >
            dialog->findChild<QWidget*>("totalBox")->mapTo(dialog, QPoint(0, 0)).y());
    shoot("sale-figures-checkout-" + shot);
    const int printed = printer_.closedJobs();
    const QStringList before = f_.orderIds();
    QTest::mouseClick(dialog->findChild<QPushButton*>("markCompletePrint"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(billing->items().isEmpty(), 15000);
    QVERIFY(printer_.waitForClosedJobs(printed + 1, 15000));
    const QByteArray paper = printer_.jobs().last();

    // The stored order: its figures are the ones expected, and every surface shows them.
    const QString id = how == "resumed" ? resumedId : f_.newOrder(before)["id"].toString();
    const auto stored = f_.clientOrder(id);
    QVERIFY(stored);
    QCOMPARE(qint64(std::llround(stored->grandTotal())), total);
    QCOMPARE(qint64(std::llround(stored->taxCollectedAmount)), tax);
    QCOMPARE(qint64(std::llround(stored->discountOverall)), discountMinor);

    DialogRun outcome;
    auto task = runDetails(*stored, &outcome);
    OrderDetailsDialog* shown = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((shown = topDialog<OrderDetailsDialog>()) && !shown->isLoading(), 20000);
    const Surface detailsShown = details(shown);
    shoot("sale-figures-details-" + shot);
    QTest::mouseClick(shown->closeButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 10000);

    QStringList paperText;
    const Surface receiptShown = receipt(paper, *stored, &paperText);
    test::keepPrintout("sale-figures-" + shot, paper);

    // The cart before a discount given at checkout shows the sale before it.
    Expected beforeDiscount = want;
    if (how == "cafeteria" && discountMinor > 0) {
      beforeDiscount.discount = 0;
      beforeDiscount.total = total + discountMinor;
      beforeDiscount.tax = std::llround(stored->taxAmount);
    }
    Surface summary = checkout;
    summary.lines = cart.lines;  // the checkout lists no lines; its rows add up to the cart's
    for (const auto& [surface, expected] : QList<std::pair<Surface, Expected>>{
             {cart, beforeDiscount}, {summary, want}, {detailsShown, want}, {receiptShown, want}}) {
      const QString problem = mismatch(surface, expected);
      QVERIFY2(problem.isEmpty(), qPrintable(problem + "\n" + paperText.join('\n')));
    }
    // Who took the money, and the table it was sold at.
    QVERIFY2(paperText.contains("Cashier: " + AuthRepository::instance().currentStaff()->name),
             qPrintable(paperText.join('\n')));
    if (!table.isEmpty()) QVERIFY(paperText.contains("Table: " + table));
  }

  // A sale the cashier opened and the owner took the money for names the owner after "Cashier:";
  // printed before any payment, it names the cashier who opened it.
  void theReceiptNamesWhoTookThePayment() {
    QVERIFY(setServerTax("exclusive"));
    const auto opened = openedByTheCashier("in_shop");
    QVERIFY(opened);
    const QString id = opened->id;
    const QString opener = opened->opener;
    QVERIFY(!opener.isEmpty());
    const QString owner = AuthRepository::instance().currentStaff()->name;
    QVERIFY(opener != owner);

    const auto unpaid = f_.clientOrder(id);
    QVERIFY(unpaid);
    DialogRun outcome;
    auto task = runDetails(*unpaid, &outcome);
    OrderDetailsDialog* details = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((details = topDialog<OrderDetailsDialog>()) && !details->isLoading(), 20000);
    int printed = printer_.closedJobs();
    QTest::mouseClick(details->printAgainButton(), Qt::LeftButton);
    QVERIFY(printer_.waitForClosedJobs(printed + 1, 15000));
    QVERIFY(escposLines(printer_.jobs().last()).contains("Cashier: " + opener));
    QTest::mouseClick(details->closeButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 10000);

    // Opened at the till, where the owner is signed in, and paid there.
    ShellScreenContext context;
    context.pendingOrder = *unpaid;
    Billing* billing = f_.openBilling(context);
    QVERIFY(billing);
    QTRY_COMPARE(billing->items().size(), 1);
    CheckoutWidget* dialog = f_.openCheckout();
    QVERIFY(dialog);
    printed = printer_.closedJobs();
    QTest::mouseClick(dialog->findChild<QPushButton*>("markCompletePrint"), Qt::LeftButton);
    QVERIFY(printer_.waitForClosedJobs(printed + 1, 15000));
    const QStringList paper = escposLines(printer_.jobs().last());
    QVERIFY2(paper.contains("Cashier: " + owner), qPrintable(paper.join('\n')));
    QCOMPARE(f_.serverOrder(id)["payments"][0]["takenByUserId"].toString(), DemoStaff::ownerId);
  }

  // A delivery the cashier opened, saved again with "Print & Save" at the till where the owner is
  // signed in. No payment is taken: the classic layout's receipt names the one signed in, the
  // cafeteria's the order's opener. Both name the rider, open no drawer, and empty the cart.
  void aSavedDeliveryPrintsItsCashierAndRider_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("namesSignedIn");
    QTest::newRow("classic") << "classic" << true;
    QTest::newRow("cafeteria") << "default" << false;
  }

  void aSavedDeliveryPrintsItsCashierAndRider() {
    QFETCH(QString, layout);
    QFETCH(bool, namesSignedIn);
    const auto opened = openedByTheCashier("delivery");
    QVERIFY(opened);
    const QString owner = AuthRepository::instance().currentStaff()->name;
    QVERIFY(!opened->opener.isEmpty() && opened->opener != owner);
    DB::configs().put("layout_type", layout);
    DB::main().put("openDrawerAfterPrint", true);
    ShellScreenContext context;
    context.pendingOrder = f_.clientOrder(opened->id);
    QVERIFY(context.pendingOrder);
    Billing* billing = f_.openBilling(context);
    QVERIFY(billing);
    QTRY_COMPARE(billing->items().size(), 1);
    QCOMPARE(f_.saveButton()->text(), QStringLiteral("Update Order"));

    const int printed = printer_.closedJobs();
    QTest::mouseClick(f_.saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(inTop<QPushButton>("driver_0"), 15000);
    QTest::mouseClick(inTop<QPushButton>("driver_0"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(inTop<QPushButton>("deliveryPrintSave")->isEnabled(), 15000);
    QTest::mouseClick(inTop<QPushButton>("deliveryPrintSave"), Qt::LeftButton);
    QVERIFY(printer_.waitForClosedJobs(printed + 1, 15000));
    QTRY_VERIFY_WITH_TIMEOUT(billing->items().isEmpty(), 15000);
    QCOMPARE(currentSnackText(), QStringLiteral("Order updated successfully"));

    const QJsonObject stored = f_.serverOrder(opened->id);
    const QString rider = stored["deliveryPerson"]["name"].toString();
    QVERIFY(!rider.isEmpty());
    QCOMPARE(stored["paymentStatus"].toString(), QStringLiteral("unpaid"));
    const QByteArray bytes = printer_.jobs().last();
    const QStringList paper = escposLines(bytes);
    QVERIFY2(paper.contains("Cashier: " + (namesSignedIn ? owner : opened->opener)), qPrintable(paper.join('\n')));
    QVERIFY2(paper.contains("Delivery By: " + rider), qPrintable(paper.join('\n')));
    QVERIFY(!bytes.contains(QByteArray("\x1b\x70\x30", 3)));
  }
};

NORVALE_TEST(TstSaleFigures)
#include "tst_sale_figures.moc"
