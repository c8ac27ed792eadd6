// A shop's whole day through the client as a till runs it, against the real server with the
// demo menu and a network receipt printer on 127.0.0.1: the manager opens the shift, rings up
// a cash sale with change, a card sale, a part payment and later its balance, a discounted sale
// with a variant and an add-on, a table order saved, updated, reopened and paid, then corrects
// the day (a refund, a void of an order and of a payment), reads the day's reports and the VAT
// report, and closes the shift with the drawer as the sales say. Every figure of a sale is
// compared where it shows: the checkout, the printed receipt, the stored order, the order
// details, the shift sheet and the reports.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QSet>
#include <QJsonArray>
#include <QPushButton>
#include <QToolButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "app/app_fixture.h"
#include "backoffice/credits_page.h"
#include "backoffice/customers_screen.h"
#include "orders/orders_index.h"
#include "shell/shell_screens.h"
#include "support/programs.h"
#include "billing/billing_screen.h"
#include "billing/cafeteria_layout.h"
#include "billing/checkout_dialog.h"
#include "core/cache/app_cache_service.h"
#include "core/cache/table_db.h"
#include "core/storage/main_db.h"
#include "orders/correction_dialogs.h"
#include "orders/order_details_dialog.h"
#include "orders/delivery_index.h"
#include "orders/dialog_runs.h"
#include "orders/orders_ui.h"
#include "billing/classic_layout.h"
#include "billing/shift_ranking.h"
#include "catalogue/export_logic.h"
#include "catalogue/import_products_dialog.h"
#include "core/money/business_terms.h"
#include "shell/controls/buttons.h"
#include "shell/controls/snack.h"
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QTableWidget>
#include "reports/sales_reports.h"
#include "reports/vat_report.h"
#include "shell/controls/currency.h"
#include "shell/controls/file_chooser.h"
#include "shell/shift/shift_sheet.h"
#include "support/scripted_chooser.h"
#include "xlsx/xlsx_reader.h"
#include "core/money/money.h"
#include "core/storage/box.h"
#include "printing/escpos_golden.h"
#include "support/fake_tcp_printer.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// The text lines of an ESC/POS job as a person reads them: commands and pictures dropped, the
// text runs of one printed line joined by a space.
QStringList printedLines(const QByteArray& job) {
  QStringList lines;
  static const QRegularExpression run(QStringLiteral("\"([^\"]*)\""));
  for (const QString& line : readable(job).text.split(QLatin1Char('\n'))) {
    QStringList runs;
    for (auto m = run.globalMatch(line); m.hasNext();) runs << m.next().captured(1).trimmed();
    runs.removeAll(QString());
    if (!runs.isEmpty()) lines << runs.join(QLatin1Char(' '));
  }
  return lines;
}

// The amounts printed on a line ("12.60", "-4.60"), in minor units.
QList<qint64> amountsOn(const QString& line) {
  QList<qint64> amounts;
  static const QRegularExpression number(QStringLiteral("(?<![\\w.])(-?\\d[\\d,]*(?:\\.\\d{1,2})?)(?![\\d%])"));
  for (auto m = number.globalMatch(line); m.hasNext();) {
    QString text = m.next().captured(1);
    text.remove(QLatin1Char(','));
    amounts << qRound64(text.toDouble() * 100);
  }
  return amounts;
}

// The amount shown in a row of the shift sheet.
QString shownAmount(const char* rowName) {
  Route* sheet = Navigator::instance().top();
  QWidget* row = sheet ? sheet->findChild<QWidget*>(QString::fromLatin1(rowName)) : nullptr;
  auto* amount = row ? row->findChild<Currency*>() : nullptr;
  return amount ? amount->amountText() : QStringLiteral("<none>");
}


}  // namespace

constexpr int kHistoryOrders = 20000;
constexpr int kHistoryCustomers = 150;

class TstShopDay : public QObject {
  Q_OBJECT

  AppFixture app_;
  FakeTcpPrinter printer_;
  QString shiftId_;
  QString token_;
  QString cashSale_, cardSale_, partSale_, discountedSale_, tableSale_, deliverySale_;
  QString cashierShift_;

  Billing* billing() {
    IndexPage* shell = app_.shell();
    return shell ? shell->findChild<Billing*>() : nullptr;
  }

  void openBilling() {
    IndexPage* shell = app_.shell();
    QVERIFY(shell);
    Navigator::instance().closeAll();
    for (int i = 0; i < shell->entries().size(); ++i) {
      if (shell->entries()[i].key == QStringLiteral("billing")) QTest::mouseClick(shell->menuButton(i), Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(billing() && !billing()->products().isEmpty(), 15000);
  }

  // The shell's screen of that menu entry, tapped.
  template <class T>
  T* openShellScreen(const char* key) {
    IndexPage* shell = app_.shell();
    if (!shell) return nullptr;
    Navigator::instance().closeAll();
    for (int i = 0; i < shell->entries().size(); ++i) {
      if (shell->entries()[i].key == QLatin1String(key)) QTest::mouseClick(shell->menuButton(i), Qt::LeftButton);
    }
    T* screen = nullptr;
    (void)QTest::qWaitFor([&] { return (screen = shell->findChild<T*>()) != nullptr && screen->isVisible(); }, 15000);
    return screen;
  }

  POSProduct product(const QString& name) {
    for (const POSProduct& p : billing()->products()) {
      if (p.name == name) return p;
    }
    return {};
  }

  CheckoutWidget* openCheckout() {
    billing()->checkout();
    CheckoutWidget* dialog = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          Route* top = Navigator::instance().top();
          dialog = top ? qobject_cast<CheckoutWidget*>(top->content()) : nullptr;
          return dialog != nullptr;
        },
        5000);
    return dialog;
  }

  QJsonObject serverOrder(const QString& id) { return app_.server().get("/v1/orders/" + id, token_).data().toObject(); }

  QStringList orderIds() {
    QStringList ids;
    for (const QJsonValue& v : app_.server().get("/v1/orders?limit=500", token_).data().toArray()) ids << v["id"].toString();
    return ids;
  }

  // The one order stored since `before` was taken, in full (empty unless exactly one).
  QJsonObject newOrder(const QStringList& before) {
    QStringList added;
    for (const QString& id : orderIds()) {
      if (!before.contains(id)) added << id;
    }
    return added.size() == 1 ? serverOrder(added.first()) : QJsonObject{};
  }

  // Presses a checkout button and waits until the sale is stored and the cart emptied.
  QJsonObject completeWith(CheckoutWidget* checkout, const char* button) {
    const QStringList before = orderIds();
    QTest::mouseClick(checkout->findChild<QPushButton*>(button), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return billing()->items().isEmpty(); }, 15000)) return {};
    return newOrder(before);
  }

  // The receipt the printer took for the newest job. With NORVALE_SHOT_DIR set its bytes are
  // kept there too, named after the test, for escpos_render.py.
  QStringList lastReceipt(int jobs) {
    if (!printer_.waitForClosedJobs(jobs, 15000)) return {};
    const QByteArray job = printer_.jobs().at(jobs - 1);
    if (const QString dir = qEnvironmentVariable("NORVALE_SHOT_DIR"); !dir.isEmpty()) {
      QFile file(QStringLiteral("%1/receipt-%2.bin").arg(dir, QString::fromLatin1(QTest::currentTestFunction())));
      if (file.open(QIODevice::WriteOnly)) file.write(job);
    }
    return printedLines(job);
  }

  // The printed receipt of a sale agrees with the stored order: its item lines (each with
  // everything charged on it: add-ons and their tax) add up to the order's total before the
  // order discount.
  void receiptAgrees(const QStringList& receipt, const QJsonObject& order) {
    QVERIFY2(!receipt.isEmpty(), "no receipt was printed");
    // Item lines: below the first rule, above the cashier's line, with a unit figure, a
    // quantity and the line's amount.
    qint64 lines = 0;
    bool below = false;
    for (const QString& line : receipt) {
      if (line.startsWith(QStringLiteral("-----"))) below = true;
      if (line.startsWith(QStringLiteral("Cashier"))) break;
      if (below && amountsOn(line).size() >= 3) lines += amountsOn(line).last();
    }
    // The order discount comes off the lines' amounts, tax included.
    const qint64 total = order["grandTotal"].toInteger();
    const qint64 discount = order["discountAmount"].toInteger();
    QVERIFY2(lines == total + discount, qPrintable(QStringLiteral("lines %1, total %2, discount %3\n")
                                                       .arg(lines).arg(total).arg(discount) + receipt.join('\n')));
  }

  // Every order of the day as the server answers it now.
  QJsonObject stored(const QString& id) { return serverOrder(id); }

  // What the checkout says went wrong, while it is open.
  static QString refusal(const QPointer<CheckoutWidget>& checkout) { return checkout ? checkout->errorText() : QString(); }

  // The receipt's payments block: the lines between the rule below the totals and the cashier.
  static QStringList paymentLines(const QStringList& receipt) {
    qsizetype cashier = 0;
    while (cashier < receipt.size() && !receipt[cashier].startsWith(QStringLiteral("Cashier: "))) ++cashier;
    if (cashier == receipt.size()) return {QStringLiteral("<no cashier line>")};
    qsizetype rule = cashier - 1;
    while (rule >= 0 && !receipt[rule].startsWith(QStringLiteral("-----"))) --rule;
    return receipt.mid(rule + 1, cashier - rule - 1);
  }
  static QString lineStarting(const QStringList& lines, const QString& start) {
    for (const QString& line : lines) {
      if (line.startsWith(start)) return line;
    }
    return QStringLiteral("<no line %1>").arg(start);
  }

  // The stored order brought back to billing for an edit (Orders, then Edit).
  void editInBilling(const QString& id, int lines) {
    app_.shell()->openOrderInBilling(OrderModel::fromMap(stored(id)).value());
    QTRY_VERIFY_WITH_TIMEOUT(billing() && billing()->items().size() == lines, 15000);
    QTRY_COMPARE(billing()->scope().data.apiOrderId, std::optional<QString>(id));
  }

  // The window at the three till sizes, kept in NORVALE_SHOT_DIR when it is set.
  void screenshots(const QString& name) {
    const QString dir = qEnvironmentVariable("NORVALE_SHOT_DIR");
    if (dir.isEmpty()) return;
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
      app_.resize(size);
      QTest::qWait(300);
      Navigator::instance().window()->grab().save(
          QStringLiteral("%1/%2-%3x%4.png").arg(dir, name).arg(size.width()).arg(size.height()));
    }
    app_.resize(QSize(1366, 768));
  }

  // Leaves billing for another screen and comes back: the shell builds billing anew.
  void comeBackToBilling(const char* through = "orders") {
    IndexPage* shell = app_.shell();
    QVERIFY(shell);
    Navigator::instance().closeAll();
    for (int i = 0; i < shell->entries().size(); ++i) {
      if (shell->entries()[i].key == QString::fromLatin1(through)) QTest::mouseClick(shell->menuButton(i), Qt::LeftButton);
    }
    QTRY_COMPARE(shell->selectedKey(), QString::fromLatin1(through));
    QTRY_VERIFY(!billing());  // the screen left is gone
    openBilling();
  }

  // The window as a picture in NORVALE_SHOT_DIR, named after what it shows and the size.
  void shoot(const QString& what) {
    const QString dir = qEnvironmentVariable("NORVALE_SHOT_DIR");
    if (dir.isEmpty()) return;
    QTest::qWait(300);
    QWidget* window = Navigator::instance().window();
    QVERIFY(window->grab().save(QStringLiteral("%1/%2-%3x%4.png").arg(dir, what).arg(window->width()).arg(window->height())));
  }

  // The products as the server holds them, for comparing before and after.
  QByteArray catalogue() {
    const QJsonArray products = app_.server().get("/v1/products", token_).data().toArray();
    return QJsonDocument(products).toJson(QJsonDocument::Compact);
  }

  // Uploads a workbook through the import dialog and waits for its result.
  ImportProductsDialog* importThroughTheDialog(const QString& path, std::shared_ptr<ScriptedChooser> chooser) {
    showImportProductsDialog([]() -> QCoro::Task<void> { co_return; });
    Route* top = Navigator::instance().top();
    auto* dialog = top ? top->findChild<ImportProductsDialog*>() : nullptr;
    if (!dialog) return nullptr;
    chooser->openPath = path;
    run(dialog->pickFile());
    if (dialog->fileName().isEmpty()) return nullptr;
    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return !dialog->isImporting() && dialog->resultMessage().has_value(); }, 20000)) {
      return nullptr;
    }
    return dialog;
  }

  // Whether a text drawn in `font` fits a box, wrapping at words when `wrap`.
  static bool fits(const QString& text, const QFont& font, const QRect& box, bool wrap) {
    const QFontMetrics m(font);
    if (!wrap) return m.horizontalAdvance(text) <= box.width();
    const QRect needed = m.boundingRect(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    return needed.width() <= box.width() && needed.height() <= box.height();
  }

 private slots:
  void initTestCase() {
    QVERIFY2(app_.start(), qPrintable(app_.error()));
    QVERIFY2(app_.seedDemoMenu(), qPrintable(app_.error()));
    DB::main().put("defaultPrinter",
                   QJsonObject{{"name", "Counter"}, {"connectionType", "NETWORK"}, {"address", printer_.address()}});
    app_.resize(QSize(1366, 768));
    app_.signIn(DemoStaff::managerId, QStringLiteral("2222"));
    QVERIFY(app_.shiftGateShown());
    app_.openShiftThroughGate(QStringLiteral("200"));
    token_ = app_.server().signIn(DemoStaff::managerId, QStringLiteral("2222"))["accessToken"].toString();
    QVERIFY(!token_.isEmpty());
  }

  void cleanupTestCase() { app_.stop(); }

  // Two flat whites in cash with 50.00 handed over: the change is on the screen, the receipt and
  // the stored payment alike.
  void aCashSaleWithChange() {
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Flat White"))));
    run(billing()->addProduct(product(QStringLiteral("Flat White"))));
    QTRY_COMPARE(billing()->items().size(), 1);
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    QCOMPARE(checkout->netTotal(), 3570.0);  // 34.00 + 5 %
    checkout->findChild<QPushButton*>("quick50")->click();
    QCOMPARE(checkout->change(), 1430.0);
    const int jobs = printer_.closedJobs();
    const QJsonObject order = completeWith(checkout, "markCompletePrint");
    QVERIFY(!order.isEmpty());
    QCOMPARE(order["grandTotal"].toInteger(), 3570);
    const QJsonObject payment = order["payments"].toArray().first().toObject();
    QCOMPARE(payment["tenderAmount"].toInteger(), 5000);
    QCOMPARE(payment["changeAmount"].toInteger(), 1430);
    const QStringList receipt = lastReceipt(jobs + 1);
    receiptAgrees(receipt, order);
    cashSale_ = order["id"].toString();
  }

  // An espresso by card: no cash tendered, nothing given back.
  void aCardSale() {
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Espresso"))));
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    QCOMPARE(checkout->netTotal(), 1260.0);
    checkout->setPaymentMethod(PaymentMethod::card);
    const QJsonObject order = completeWith(checkout, "checkoutSave");
    QVERIFY(!order.isEmpty());
    const QJsonArray payments = order["payments"].toArray();
    QCOMPARE(payments.size(), 1);
    QCOMPARE(payments[0]["paymentMethod"].toString(), QStringLiteral("card"));
    QCOMPARE(payments[0]["amount"].toInteger(), 1260);
    QCOMPARE(payments[0]["changeAmount"].toInteger(), 0);
    cardSale_ = order["id"].toString();
  }

  // 20.00 in cash on a 35.70 shakshuka: stored as handed over, with the rest as the balance;
  // the order brought back to billing asks for the balance only, and paying it settles it.
  void aPartPaymentAndThenItsBalance() {
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Shakshuka"))));
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    QCOMPARE(checkout->netTotal(), 3570.0);
    checkout->setStatus(CheckoutWidget::Status::Partial);
    checkout->paidAmountField()->setText(QStringLiteral("20"));
    QJsonObject order = completeWith(checkout, "checkoutSave");
    QVERIFY(!order.isEmpty());
    QCOMPARE(order["paymentStatus"].toString(), QStringLiteral("partially_paid"));
    QCOMPARE(order["paidAmount"].toInteger(), 2000);
    QJsonObject payment = order["payments"].toArray().first().toObject();
    QCOMPARE(payment["amount"].toInteger(), 2000);
    QCOMPARE(payment["tenderAmount"].toInteger(), 2000);
    QCOMPARE(payment["changeAmount"].toInteger(), 0);
    partSale_ = order["id"].toString();

    app_.shell()->openOrderInBilling(OrderModel::fromMap(order).value());
    QTRY_VERIFY_WITH_TIMEOUT(billing() && billing()->items().size() == 1, 15000);
    checkout = openCheckout();
    QVERIFY(checkout);
    QCOMPARE(checkout->amountReceivedField()->text(), QStringLiteral("15.7"));
    checkout->setStatus(CheckoutWidget::Status::Paid);
    const QStringList before = orderIds();
    QTest::mouseClick(checkout->findChild<QPushButton*>("checkoutSave"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(stored(partSale_)["paymentStatus"].toString() == QStringLiteral("paid"), 15000);
    QCOMPARE(orderIds().size(), before.size());  // the same order, not a second one
    order = stored(partSale_);
    QCOMPARE(order["paidAmount"].toInteger(), 3570);
    QCOMPARE(order["grandTotal"].toInteger(), 3570);
    QCOMPARE(order["payments"].toArray().size(), 2);
  }

  // A takeaway of 48.30 paid 30.00 in cash, then brought back from the orders and paid off by
  // card: the second receipt lists both payments, the cash one with what was handed over and
  // the change, the total paid and no balance, and names both methods.
  void aPartPaymentPaidOffByCard() {
    DB::configs().put("show_pay_method", "true");
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Shakshuka"))));
    run(billing()->addProduct(product(QStringLiteral("Espresso"))));
    billing()->setOrderType(OrderType::takeaway);
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    QCOMPARE(checkout->netTotal(), 4830.0);  // (34.00 + 12.00) + 5 %
    checkout->setStatus(CheckoutWidget::Status::Partial);
    checkout->paidAmountField()->setText(QStringLiteral("30"));
    int jobs = printer_.closedJobs();
    const QJsonObject order = completeWith(checkout, "markCompletePrint");
    QVERIFY(!order.isEmpty());
    QCOMPARE(order["paidAmount"].toInteger(), 3000);
    QStringList receipt = lastReceipt(jobs + 1);
    QCOMPARE(paymentLines(receipt), (QStringList{"Cash 30 AED", "Tendered 30 AED", "Change 0 AED", "Total Paid 30 AED",
                                                 "Balance Due 18.3 AED"}));
    QCOMPARE(lineStarting(receipt, "Payment Method"), QStringLiteral("Payment Method: Cash"));

    const QString id = order["id"].toString();
    editInBilling(id, 2);
    checkout = openCheckout();
    QVERIFY(checkout);
    QCOMPARE(checkout->balanceDue(), 1830.0);
    QCOMPARE(checkout->amountReceivedField()->text(), QStringLiteral("18.3"));
    checkout->setPaymentMethod(PaymentMethod::card);
    jobs = printer_.closedJobs();
    QTest::mouseClick(checkout->findChild<QPushButton*>("markCompletePrint"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(stored(id)["paymentStatus"].toString() == QStringLiteral("paid"), 15000);
    const QJsonObject paid = stored(id);
    QCOMPARE(paid["paidAmount"].toInteger(), 4830);
    QCOMPARE(paid["payments"].toArray().size(), 2);
    QCOMPARE(paid["payments"][1]["paymentMethod"].toString(), QStringLiteral("card"));
    QCOMPARE(paid["payments"][1]["amount"].toInteger(), 1830);
    receipt = lastReceipt(jobs + 1);
    QCOMPARE(paymentLines(receipt), (QStringList{"Cash 30 AED", "Tendered 30 AED", "Change 0 AED", "Card 18.3 AED",
                                                 "Total Paid 48.3 AED", "Balance Due 0 AED"}));
    QCOMPARE(lineStarting(receipt, "Payment Method"), QStringLiteral("Payment Method: Cash + Card"));
    receiptAgrees(receipt, paid);
    DB::configs().remove("show_pay_method");
  }

  // 50.00 in cash on 53.55, then the shakshuka taken off and the order updated: the server gives
  // 32.15 back, and the cashier is told so before the screen closes; the drawer opens and the
  // changed order's receipt prints with the cash handed over and the change.
  void aLoweredPaidOrder() {
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Flat White"))));
    run(billing()->addProduct(product(QStringLiteral("Shakshuka"))));
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    QCOMPARE(checkout->netTotal(), 5355.0);
    checkout->setStatus(CheckoutWidget::Status::Partial);
    checkout->paidAmountField()->setText(QStringLiteral("50"));
    const QJsonObject order = completeWith(checkout, "checkoutSave");
    QVERIFY(!order.isEmpty());
    QCOMPARE(order["paidAmount"].toInteger(), 5000);
    const QString id = order["id"].toString();

    editInBilling(id, 2);
    for (const OrderItemModel& line : billing()->items()) {
      if (line.name == QStringLiteral("Shakshuka")) billing()->removeLine(line.id);
    }
    QCOMPARE(billing()->items().size(), 1);
    auto* drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
    QVERIFY(drawer);
    QCOMPARE(drawer->saveButton()->text(), QStringLiteral("Update Order"));
    const int jobs = printer_.closedJobs();
    QTest::mouseClick(drawer->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::topHas("giveBackDialog"), 15000);
    QCOMPARE(AppFixture::inTop<QLabel>("giveBackAmount")->text(), QStringLiteral("Give back 32.15"));

    const QJsonObject lowered = stored(id);
    QCOMPARE(lowered["grandTotal"].toInteger(), 1785);
    QCOMPARE(lowered["paidAmount"].toInteger(), 1785);
    QCOMPARE(lowered["payments"][0]["changeAmount"].toInteger(), 3215);
    QVERIFY(printer_.waitForClosedJobs(jobs + 1, 15000));
    const QByteArray job = printer_.jobs().at(jobs);
    QVERIFY2(job.contains(QByteArray::fromHex("1b70303330")), "the drawer was not opened for the change");
    const QStringList receipt = lastReceipt(jobs + 1);
    QCOMPARE(paymentLines(receipt), (QStringList{"Cash 17.85 AED", "Tendered 50 AED", "Change 32.15 AED",
                                                 "Total Paid 17.85 AED", "Balance Due 0 AED"}));
    receiptAgrees(receipt, lowered);
    screenshots(QStringLiteral("give-back"));
    AppFixture::click("giveBackDone");
    QTRY_VERIFY(!AppFixture::topHas("giveBackDialog"));
  }

  // 10.00 paid in cash on a 12.60 espresso, then a flat white added: "Update Order" asks for the
  // rest of the raised total in the checkout (nothing is stored before), and paying it there
  // settles the one order.
  void aRaisedPaidOrder() {
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Espresso"))));
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    checkout->setStatus(CheckoutWidget::Status::Partial);
    checkout->paidAmountField()->setText(QStringLiteral("10"));
    const QPointer<CheckoutWidget> first(checkout);
    const QJsonObject order = completeWith(checkout, "checkoutSave");
    QVERIFY2(!order.isEmpty(), qPrintable(refusal(first)));
    QCOMPARE(order["paidAmount"].toInteger(), 1000);
    const QString id = order["id"].toString();

    editInBilling(id, 1);
    run(billing()->addProduct(product(QStringLiteral("Flat White"))));
    QCOMPARE(billing()->items().size(), 2);
    auto* drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
    QVERIFY(drawer);
    QTest::mouseClick(drawer->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT((checkout = qobject_cast<CheckoutWidget*>(Navigator::instance().top()->content())), 5000);
    QCOMPARE(checkout->netTotal(), 3045.0);
    QCOMPARE(checkout->alreadyPaid(), 1000.0);
    QCOMPARE(checkout->balanceDue(), 2045.0);
    QCOMPARE(checkout->findChild<QLabel*>("totalValue")->text(), moneyText(2045));
    QCOMPARE(checkout->amountReceivedField()->text(), QStringLiteral("20.45"));
    QCOMPARE(stored(id)["grandTotal"].toInteger(), 1260);  // nothing stored yet
    screenshots(QStringLiteral("raised-order-checkout"));
    const QStringList before = orderIds();
    const QPointer<CheckoutWidget> second(checkout);
    QTest::mouseClick(checkout->findChild<QPushButton*>("checkoutSave"), Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(stored(id)["grandTotal"].toInteger() == 3045, qPrintable(refusal(second)), 15000);
    const QJsonObject raised = stored(id);
    QCOMPARE(raised["paymentStatus"].toString(), QStringLiteral("paid"));
    QCOMPARE(raised["paidAmount"].toInteger(), 3045);
    QCOMPARE(raised["payments"].toArray().size(), 2);
    QCOMPARE(raised["payments"][1]["amount"].toInteger(), 2045);
    QCOMPARE(orderIds().size(), before.size());
  }

  // A karak tea paid 5.00 in cash and the rest by card: the sales export names both methods in
  // its payment column, while sales of one method keep their one word.
  void aSplitCashAndCardSaleThroughTheExport() {
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Karak Tea"))));
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    checkout->setStatus(CheckoutWidget::Status::Partial);
    checkout->paidAmountField()->setText(QStringLiteral("5"));
    const QPointer<CheckoutWidget> first(checkout);
    const QJsonObject order = completeWith(checkout, "checkoutSave");
    QVERIFY2(!order.isEmpty(), qPrintable(refusal(first)));
    const QString id = order["id"].toString();
    editInBilling(id, 1);
    checkout = openCheckout();
    QVERIFY(checkout);
    checkout->setPaymentMethod(PaymentMethod::card);
    QTest::mouseClick(checkout->findChild<QPushButton*>("checkoutSave"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(stored(id)["paymentStatus"].toString() == QStringLiteral("paid"), 15000);

    const QTemporaryDir folder;
    auto chooser = std::make_shared<ScriptedChooser>();
    chooser->savePath = folder.filePath(QStringLiteral("sales.xlsx"));
    setFileChooser(chooser);
    QCOMPARE(run(ExportLogic::exportSales()), std::nullopt);
    QFile file(*chooser->savePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    auto workbook = xlsx::Workbook::Open(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    QVERIFY(workbook);
    const auto rows = workbook->rows(0).value_or(std::vector<xlsx::Row>{});
    QHash<QString, QString> methods;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      methods.insert(QString::fromStdString(rows[i].at(0)), QString::fromStdString(rows[i].at(5)));
    }
    const auto number = [&](const QString& orderId) { return QString::number(stored(orderId)["orderNumber"].toInteger()); };
    QCOMPARE(methods.value(number(id)), QStringLiteral("Cash + Card"));
    QCOMPARE(methods.value(number(cashSale_)), QStringLiteral("Cash"));
    QCOMPARE(methods.value(number(cardSale_)), QStringLiteral("Card"));
  }

  // Two large cappuccinos with an extra shot each, 10 % off the order: the variant and the add-on
  // reach the stored lines, the discount the order, and the receipt's lines carry the add-on.
  void aDiscountedSaleWithAVariantAndAnAddOn() {
    openBilling();
    const POSProduct cappuccino = product(QStringLiteral("Cappuccino"));
    QVERIFY(!cappuccino.productVariants.isEmpty());
    billing()->addProduct(cappuccino);  // asks for the variant
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::topHas("variantDialog"), 5000);
    int large = -1;
    for (int i = 0; i < cappuccino.productVariants.size(); ++i) {
      if (cappuccino.productVariants[i].name == QStringLiteral("Large")) large = i;
    }
    QVERIFY(large >= 0);
    AppFixture::click(qPrintable(QStringLiteral("variant_%1").arg(large)));
    QTRY_COMPARE(billing()->items().size(), 1);
    QCOMPARE(billing()->items().first().variantName.value_or(QString()), QStringLiteral("Large"));

    auto* drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
    QVERIFY(drawer);
    QToolButton* addons = nullptr;
    QTRY_VERIFY((addons = drawer->findChild<QToolButton*>(QStringLiteral("addonButton"))) != nullptr);
    QTest::mouseClick(addons, Qt::LeftButton);
    QTRY_VERIFY(AppFixture::topHas("addon_0"));
    AppFixture::inTop<QPushButton>("addon_0")->setChecked(true);  // "Extra shot", 3.00
    AppFixture::click("addonApply");
    QTRY_COMPARE(billing()->items().first().kotOptions.size(), 1);
    billing()->setQuantity(billing()->items().first().id, 2);
    QCOMPARE(billing()->items().first().quantity, 2);

    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    QCOMPARE(checkout->subtotal(), 4600.0);  // 2 × (20.00 + 3.00)
    checkout->setDiscountText(QStringLiteral("4.60"));
    const double shown = checkout->netTotal();
    const QString shownTax = checkout->findChild<QLabel*>(QStringLiteral("taxValue"))->text();
    const QString discountTax = checkout->findChild<QLabel*>(QStringLiteral("discountTaxNote"))->text();
    const int jobs = printer_.closedJobs();
    const QJsonObject order = completeWith(checkout, "markCompletePrint");
    QVERIFY(!order.isEmpty());
    QCOMPARE(order["discountAmount"].toInteger(), 460);
    QCOMPARE(double(order["grandTotal"].toInteger()), shown);
    // The checkout's tax line said what the invoice says: the tax after the discount's share.
    const qint64 invoiced = order["taxCollectedAmount"].toInteger();
    QVERIFY(invoiced < order["taxAmount"].toInteger());
    QVERIFY2(shownTax.contains(toDisplayPrice(invoiced)), qPrintable(shownTax + " / " + toDisplayPrice(invoiced)));
    // The discount's share of the tax is said beside it, so that the figures add up.
    QVERIFY2(discountTax.contains(toDisplayPrice(order["taxAmount"].toInteger() - invoiced)), qPrintable(discountTax));
    const QJsonObject line = order["items"].toArray().first().toObject();
    QCOMPARE(line["variantName"].toString(), QStringLiteral("Large"));
    QCOMPARE(line["quantity"].toInteger(), 2);
    const QStringList receipt = lastReceipt(jobs + 1);
    QVERIFY2(receipt.join('\n').contains(QStringLiteral("Large")), qPrintable(receipt.join('\n')));
    receiptAgrees(receipt, order);
    discountedSale_ = order["id"].toString();

    // The details list the variant and the add-on of the line, and the tax invoiced.
    DialogRun details;
    auto task = runDetails(OrderModel::fromMap(order).value(), &details);
    OrderDetailsDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = topDialog<OrderDetailsDialog>()) && !dialog->isLoading(), 10000);
    QStringList lines;
    for (auto* label : dialog->findChildren<QLabel*>(QStringLiteral("itemVariant"))) lines << label->text();
    for (auto* label : dialog->findChildren<QLabel*>(QStringLiteral("itemAddon"))) lines << label->text();
    QVERIFY2(lines.join('|').contains(QStringLiteral("Large x 2")), qPrintable(lines.join('|')));
    QVERIFY2(lines.join('|').contains(QStringLiteral("+ Extra shot")), qPrintable(lines.join('|')));
    QString tax;
    for (auto* row : dialog->findChildren<CurrencyDetailRow*>()) {
      if (row->label() == QStringLiteral("Tax")) tax = row->amountText();
    }
    QCOMPARE(tax, toDisplayPrice(invoiced));
    Navigator::instance().closeAll();
    QTRY_VERIFY_WITH_TIMEOUT(details.done, 5000);
  }

  // A table's order saved with one line, reopened and updated with a second, reopened again and
  // paid: both lines are kept and the whole amount is charged, on the one order.
  void aTableOrderSavedUpdatedReopenedAndPaid() {
    run(TableDB::refresh());
    const QList<RestaurantTable> tables = TableDB::getAllTables();
    QVERIFY(!tables.isEmpty());
    const RestaurantTable table = tables.first();
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Karak Tea"))));
    billing()->setTable(table);
    const QStringList before = orderIds();
    auto* drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
    QTest::mouseClick(drawer->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(billing()->items().isEmpty(), 15000);
    const QJsonObject saved = newOrder(before);
    QVERIFY(!saved.isEmpty());
    tableSale_ = saved["id"].toString();

    const auto reopen = [&](int lines) {
      const auto shadow = TableOrderDB::getOrder(tableSale_);
      QVERIFY(shadow);
      app_.shell()->openTableOrderInBilling(*shadow);
      QTRY_VERIFY_WITH_TIMEOUT(billing() && billing()->items().size() == lines, 15000);
      QTRY_COMPARE(billing()->scope().data.apiOrderId, std::optional<QString>(tableSale_));
    };
    reopen(1);
    run(billing()->addProduct(product(QStringLiteral("Butter Croissant"))));
    QCOMPARE(billing()->items().size(), 2);
    drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
    QTest::mouseClick(drawer->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(billing()->items().isEmpty(), 15000);
    QCOMPARE(stored(tableSale_)["items"].toArray().size(), 2);

    reopen(2);
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    QCOMPARE(checkout->netTotal(), 1785.0);  // (8.00 + 9.00) + 5 %
    QTest::mouseClick(checkout->findChild<QPushButton*>("checkoutSave"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(stored(tableSale_)["paymentStatus"].toString() == QStringLiteral("paid"), 15000);
    const QJsonObject paid = stored(tableSale_);
    QCOMPARE(paid["items"].toArray().size(), 2);
    QCOMPARE(paid["grandTotal"].toInteger(), 1785);
    QCOMPARE(paid["paidAmount"].toInteger(), 1785);
    QCOMPARE(orderIds().size(), before.size() + 1);
  }

  // A delivery saved from billing with its rider and its receipt printed, then marked delivered
  // from the active orders: asked how it was paid, it is paid by card, once, in full.
  void aDeliveryMarkedDelivered() {
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Avocado Toast"))));
    billing()->setOrderType(OrderType::delivery);
    const QStringList before = orderIds();
    const int jobs = printer_.closedJobs();
    auto* drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
    QTest::mouseClick(drawer->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::topHas("driver_0"), 15000);
    AppFixture::click("driver_0");
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::inTop<QPushButton>("deliveryPrintSave")->isEnabled(), 15000);
    AppFixture::click("deliveryPrintSave");
    QTRY_VERIFY_WITH_TIMEOUT(newOrder(before).size() > 0, 15000);
    const QJsonObject saved = newOrder(before);
    deliverySale_ = saved["id"].toString();
    QCOMPARE(saved["deliveryPersonId"].toString(), DemoStaff::riderId);
    QCOMPARE(saved["paymentStatus"].toString(), QStringLiteral("unpaid"));
    receiptAgrees(lastReceipt(jobs + 1), saved);

    Navigator::instance().closeAll();
    auto* active = new ActiveOrdersTab;
    Navigator::instance().push(active);
    QTRY_VERIFY_WITH_TIMEOUT(active->cardOf(deliverySale_), 15000);
    QTest::mouseClick(active->cardOf(deliverySale_)->findChild<QPushButton*>("finishButton"), Qt::LeftButton);
    QTRY_VERIFY(AppFixture::topHas("methodCard"));
    AppFixture::click("methodCard");
    for (QPushButton* button : Navigator::instance().top()->findChildren<QPushButton*>()) {
      if (button->text() == QStringLiteral("Confirm")) QTest::mouseClick(button, Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(stored(deliverySale_)["paymentStatus"].toString() == QStringLiteral("paid"), 15000);
    const QJsonObject paid = stored(deliverySale_);
    QCOMPARE(paid["payments"].toArray().size(), 1);
    QCOMPARE(paid["payments"][0]["paymentMethod"].toString(), QStringLiteral("card"));
    QCOMPARE(paid["payments"][0]["amount"].toInteger(), paid["grandTotal"].toInteger());
    QCOMPARE(orderIds().size(), before.size() + 1);
    // Paid on delivery: its receipt prints, with the card payment and nothing owed.
    const QStringList receipt = lastReceipt(jobs + 2);
    const QString total = toDisplayPrice(double(paid["grandTotal"].toInteger()));
    QCOMPARE(paymentLines(receipt), (QStringList{"Card " + total + " AED", "Total Paid " + total + " AED",
                                                 "Balance Due 0 AED"}));
    QCOMPARE(lineStarting(receipt, "Delivery By"), QStringLiteral("Delivery By: ") + paid["deliveryPerson"]["name"].toString());
    receiptAgrees(receipt, paid);
    Navigator::instance().closeAll();
  }

  // The shop's own products export carries every variant and add-on, and imports back into the
  // same catalogue without changing it; a sheet with a bad price names the refused row and why,
  // and the result stays on screen until the manager closes it.
  void anImportWithABadRowAndAReImportOfTheShopsOwnExport() {
    Navigator::instance().closeAll();
    const QTemporaryDir folder;
    auto chooser = std::make_shared<ScriptedChooser>();
    chooser->savePath = folder.filePath(QStringLiteral("products.xlsx"));
    setFileChooser(chooser);
    QCOMPARE(run(ExportLogic::exportProducts()), std::nullopt);
    QFile file(*chooser->savePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    auto workbook = xlsx::Workbook::Open(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    QVERIFY(workbook);
    const auto rows = workbook->rows(0).value_or(std::vector<xlsx::Row>{});
    QVERIFY(!rows.empty());
    QCOMPARE(QString::fromStdString(rows[0].at(1)), QStringLiteral("Variant"));
    int cappuccinos = 0;
    bool addOns = false;
    for (const auto& row : rows) {
      if (row.empty() || row[0] != "Cappuccino") continue;
      ++cappuccinos;
      if (row.size() > 10 && row[10].find("Extra shot") != std::string::npos) addOns = true;
    }
    QCOMPARE(cappuccinos, 2);  // its default variant and "Large"
    QVERIFY(addOns);

    const QByteArray before = catalogue();
    ImportProductsDialog* dialog = importThroughTheDialog(*chooser->savePath, chooser);
    QVERIFY(dialog);
    QVERIFY2(dialog->isDone(), qPrintable(dialog->resultMessage().value_or(QString())));
    QVERIFY2(dialog->refusedRows().isEmpty(), qPrintable(dialog->refusedRows().join('\n')));
    QVERIFY2(dialog->resultMessage()->startsWith(QStringLiteral("Imported 0 products, ")) &&
                 dialog->resultMessage()->endsWith(QStringLiteral(" already up to date.")),
             qPrintable(*dialog->resultMessage()));
    QCOMPARE(catalogue(), before);
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    QTRY_VERIFY(!Navigator::instance().top());

    // A sheet with one price nobody can read.
    const QString sheetPath = folder.filePath(QStringLiteral("new-cakes.xlsx"));
    SheetData sheet{QStringLiteral("Cakes"), {QStringLiteral("Name"), QStringLiteral("Price")}, {}};
    sheet.rows << QVariantList{QStringLiteral("Date Cake"), QStringLiteral("14.00")}
               << QVariantList{QStringLiteral("Fig Roll"), QStringLiteral("fourteen")};
    QCOMPARE(ExportLogic::writeWorkbook(sheet, sheetPath), std::nullopt);
    app_.resize(QSize(1366, 768));
    QWidget* snackBefore = currentSnack();
    dialog = importThroughTheDialog(sheetPath, chooser);
    QVERIFY(dialog);
    QPointer<ImportProductsDialog> shown(dialog);
    QCOMPARE(*dialog->resultMessage(), QStringLiteral("Imported 1 products. 1 rows could not be imported."));
    QCOMPARE(dialog->refusedRows(), QStringList{QStringLiteral("Row 3 · Fig Roll: invalid price \"fourteen\"")});
    // No new "Import Complete" over the refused row.
    QVERIFY(currentSnack() == snackBefore || currentSnackText() != QStringLiteral("Import Complete"));
    QTest::qWait(1500);  // long after the old self-closing
    QVERIFY(shown);
    QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("importRefusals"))->isVisible());
    shoot(QStringLiteral("import-refused-row"));
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    QTRY_VERIFY(!shown);
    setFileChooser(nullptr);
  }

  // The classic layout on a small till: every cart line shows its name, quantity and total in
  // full, nothing scrolls sideways, untracked products show no stock, and the order types carry
  // the shop's words.
  void theClassicLayoutAt1024x768() {
    DB::configs().put("layout_type", "classic");
    app_.resize(QSize(1024, 768));
    comeBackToBilling();
    QCOMPARE(billing()->layoutId(), BillingLayoutId::classic);
    auto* classic = dynamic_cast<ClassicLayout*>(billing()->mainView());
    QVERIFY(classic);
    run(billing()->addProduct(product(QStringLiteral("Butter Croissant"))));
    run(billing()->addProduct(product(QStringLiteral("Avocado Toast"))));
    run(billing()->addProduct(product(QStringLiteral("Shakshuka"))));
    billing()->setQuantity(billing()->items().first().id, 12);
    QTRY_COMPARE(classic->table()->rowCount(), 3);

    QCOMPARE(classic->findChild<QPushButton*>(QStringLiteral("classicType_dineIn"))->text(), BusinessTerms::inShopFor());
    QCOMPARE(classic->findChild<QPushButton*>(QStringLiteral("classicType_takeaway"))->text(),
             BusinessTerms::pickupFor());
    // The demo menu counts no stock, so no product says "Stock: 0".
    QTRY_VERIFY(classic->findChild<QPushButton*>(QStringLiteral("mostOrdered_0")));
    // The list in the order ranked when billing first showed in this shift, the day's sales
    // since notwithstanding.
    QCOMPARE(ShiftRanking::rankedShift(), MainDB::currentShiftId());
    QCOMPARE(classic->mostOrderedIds(), ShiftRanking::rankedIds());
    QVERIFY(classic->findChildren<QLabel*>(QStringLiteral("stockLine")).isEmpty());

    for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
      app_.resize(size);
      QTest::qWait(100);
      QCOMPARE(Navigator::instance().window()->size(), size);  // the layout fits the till's screen
      QTableWidget* table = classic->table();
      QVERIFY(!table->horizontalScrollBar()->isVisible());
      const int room = table->viewport()->width();
      for (const int column : {2, 3, 6}) {  // Name, Qty, Total
        QVERIFY2(!table->isColumnHidden(column), qPrintable(QStringLiteral("column %1 hidden").arg(column)));
        QVERIFY2(table->columnViewportPosition(column) + table->columnWidth(column) <= room,
                 qPrintable(QStringLiteral("column %1 runs past the table at %2x%3")
                                .arg(column).arg(size.width()).arg(size.height())));
        const int header = table->horizontalHeader()->sectionSizeHint(column);
        QVERIFY2(header <= table->columnWidth(column), qPrintable(table->horizontalHeaderItem(column)->text()));
      }
      for (int row = 0; row < table->rowCount(); ++row) {
        const auto cellBox = [&](int column) { return table->visualRect(table->model()->index(row, column)).adjusted(3, 1, -3, -1); };
        const QString name = table->item(row, 2)->text();
        QVERIFY2(fits(name, table->font(), cellBox(2), true),
                 qPrintable(QStringLiteral("%1 cut at %2x%3").arg(name).arg(size.width()).arg(size.height())));
        const QString total = table->item(row, 6)->text();
        QVERIFY2(fits(total, table->font(), cellBox(6), false), qPrintable(total));
        QWidget* qty = table->cellWidget(row, 3);
        QVERIFY(qty->sizeHint().width() <= table->columnWidth(3));
        auto* count = qty->findChild<QPushButton*>(QStringLiteral("classicQuantity"));
        QVERIFY(count->fontMetrics().horizontalAdvance(count->text()) <= count->width());
      }
      QCOMPARE(table->item(0, 2)->text(), QStringLiteral("Butter Croissant"));
      for (const char* type : {"classicType_dineIn", "classicType_takeaway", "classicType_delivery"}) {
        auto* chip = classic->findChild<QPushButton*>(QString::fromLatin1(type));
        QFont bold = chip->font();
        bold.setBold(true);
        QVERIFY2(QFontMetrics(bold).horizontalAdvance(chip->text()) < chip->width(), type);
      }
      shoot(QStringLiteral("classic-billing"));
    }
    billing()->clearOrder();
    DB::configs().put("layout_type", "default");
    app_.resize(QSize(1366, 768));
    comeBackToBilling();
    QCOMPARE(billing()->layoutId(), BillingLayoutId::cafeteriaDrawer);
  }

  // The cafeteria cart at the three till sizes: names, quantities and line totals whole.
  void theCafeteriaCartAtEveryTillSize() {
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Butter Croissant"))));
    run(billing()->addProduct(product(QStringLiteral("Avocado Toast"))));
    billing()->setQuantity(billing()->items().first().id, 12);
    auto* drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
    QVERIFY(drawer);
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
      app_.resize(size);
      QTest::qWait(150);
      QCOMPARE(Navigator::instance().window()->size(), size);  // the layout fits the till's screen
      const QList<QLabel*> names = drawer->findChildren<QLabel*>(QStringLiteral("lineName"));
      QCOMPARE(names.size(), 2);
      for (QLabel* name : names) {
        QVERIFY2(name->heightForWidth(name->width()) <= name->height(), qPrintable(name->text()));
      }
      for (QPushButton* price : drawer->findChildren<QPushButton*>(QStringLiteral("priceDisplay"))) {
        QVERIFY2(price->fontMetrics().horizontalAdvance(price->text()) <= price->width(),
                 qPrintable(QStringLiteral("%1 at %2").arg(price->text()).arg(size.width())));
      }
      for (QPushButton* count : drawer->findChildren<QPushButton*>(QStringLiteral("quantity"))) {
        QVERIFY(count->fontMetrics().horizontalAdvance(count->text()) <= count->width());
      }
      // Every category chip shows whole within the strip.
      auto* area = billing()->findChild<CafeteriaProductArea*>();
      QVERIFY(area);
      QTRY_VERIFY(!area->chipIds().isEmpty());
      CategoryChipStrip* strip = area->chipStrip();
      for (const QString& id : area->chipIds()) {
        const QRect chip = area->chipRect(id);
        QVERIFY2(chip.right() < strip->width() && chip.bottom() < strip->parentWidget()->height(),
                 qPrintable(QStringLiteral("chip %1 cut at %2").arg(id).arg(size.width())));
      }
      shoot(QStringLiteral("cafeteria-cart"));
    }
    billing()->clearOrder();
    app_.resize(QSize(1366, 768));
  }

  // Two sales in a row by the same tile of "Most Ordered", a saved order and a visit to another
  // screen: the tile still sells the product it sold first; the cashier's re-rank sorts anew.
  void twoSalesInARowTappingTheSameTile() {
    openBilling();
    auto* area = billing()->findChild<CafeteriaProductArea*>();
    QVERIFY(area);
    QTRY_VERIFY_WITH_TIMEOUT(area->selectedChip() == QStringLiteral("most_ordered") && !area->shownProducts().isEmpty(),
                             15000);
    const auto order = [&] {
      QStringList ids;
      for (const POSProduct& p : area->shownProducts()) ids << p.id.value_or(QString());
      return ids;
    };
    const QStringList first = order();
    // A tile of a product without a variant choice, a few places down.
    int tile = -1;
    for (int i = 2; i < area->shownProducts().size() && tile < 0; ++i) {
      if (area->shownProducts()[i].productVariants.size() <= 1) tile = i;
    }
    QVERIFY(tile >= 0);
    const QString tapped = first[tile];
    const auto tapTile = [&] {
      QListView* grid = area->grid();
      const QRect box = grid->visualRect(grid->model()->index(tile, 0));
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box.center());
    };
    for (int sale = 0; sale < 2; ++sale) {
      tapTile();
      QTRY_COMPARE(billing()->items().size(), 1);
      QCOMPARE(billing()->items().first().productId, tapped);
      CheckoutWidget* checkout = openCheckout();
      QVERIFY(checkout);
      QVERIFY(!completeWith(checkout, "checkoutSave").isEmpty());
      QTest::qWait(200);
      QCOMPARE(order(), first);
    }
    // A saved takeaway order.
    tapTile();
    QTRY_COMPARE(billing()->items().size(), 1);
    QCOMPARE(billing()->items().first().productId, tapped);
    billing()->setOrderType(OrderType::takeaway);
    auto* drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
    QTest::mouseClick(drawer->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(billing()->items().isEmpty(), 15000);
    QCOMPARE(order(), first);

    // Back from another screen: a new billing screen, the same tiles.
    comeBackToBilling();
    area = billing()->findChild<CafeteriaProductArea*>();
    QVERIFY(area);
    QTRY_VERIFY_WITH_TIMEOUT(area->selectedChip() == QStringLiteral("most_ordered") && !area->shownProducts().isEmpty(),
                             15000);
    QCOMPARE(order(), first);
    QCOMPARE(ShiftRanking::rankedShift(), MainDB::currentShiftId());

    // Asked for, the ranking follows the day's sales as the server counts them.
    QTest::mouseClick(area->rerankButton(), Qt::LeftButton);
    AppCacheService::invalidateOrderStats();
    QStringList server;
    for (const POSProduct& p : run(AppCacheService::getMostOrderedProducts())) server << p.id.value_or(QString());
    QTRY_COMPARE_WITH_TIMEOUT(order(), server, 15000);
    QCOMPARE(ShiftRanking::rankedIds(), server);
  }

  // The card sale refunded in full, the cash sale voided, and the first part payment voided:
  // each through its dialog from the order's details.
  void theDayIsCorrected() {
    Navigator::instance().closeAll();
    // Refund of the espresso, by amount.
    {
      DialogRun outcome;
      auto task = runRefund(OrderModel::fromMap(stored(cardSale_)).value(), &outcome);
      auto* dialog = topDialog<RefundOrderDialog>();
      QVERIFY(dialog);
      dialog->setMode(RefundMode::amountOnly);
      dialog->amountField()->setText(QStringLiteral("12.6"));
      dialog->reasonField()->setText(QStringLiteral("Spilled"));
      const int jobs = printer_.closedJobs();
      QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 20000);
      QVERIFY(outcome.result);
      QCOMPARE(stored(cardSale_)["refundedAmount"].toInteger(), 1260);
      // Its slip: what went back, how, and why; a card refund leaves the drawer shut.
      const QStringList slip = lastReceipt(jobs + 1);
      QCOMPARE(slip.value(0), QStringLiteral("REFUND"));
      QCOMPARE(lineStarting(slip, "Card"), QStringLiteral("Card -12.6 AED"));
      QCOMPARE(lineStarting(slip, "Total Refunded"), QStringLiteral("Total Refunded 12.6 AED"));
      QCOMPARE(lineStarting(slip, "Reason"), QStringLiteral("Reason: Spilled"));
      QVERIFY(!printer_.jobs().at(jobs).contains(QByteArray::fromHex("1b70303330")));
    }
    // Void of the two flat whites.
    {
      DialogRun outcome;
      auto task = runVoidOrder(OrderModel::fromMap(stored(cashSale_)).value(), &outcome);
      auto* dialog = topDialog<VoidDialog>();
      QVERIFY(dialog);
      QCOMPARE(dialog->reasonField()->text(), QString());
      dialog->reasonField()->setText(QStringLiteral("Rung up twice"));
      // The drawer opens for the cash going back when the store has it open after a print.
      DB::main().put("openDrawerAfterPrint", true);
      const int jobs = printer_.closedJobs();
      QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 20000);
      QVERIFY(outcome.result);
      QCOMPARE(stored(cashSale_)["status"].toString(), QStringLiteral("voided"));
      const QStringList slip = lastReceipt(jobs + 1);
      DB::main().remove("openDrawerAfterPrint");
      QCOMPARE(slip.value(0), QStringLiteral("VOID"));
      QCOMPARE(lineStarting(slip, "Cash"), QStringLiteral("Cash -35.7 AED"));
      QCOMPARE(lineStarting(slip, "Total Voided"), QStringLiteral("Total Voided 35.7 AED"));
      QCOMPARE(lineStarting(slip, "Reason"), QStringLiteral("Reason: Rung up twice"));
      QVERIFY(printer_.jobs().at(jobs).contains(QByteArray::fromHex("1b70303330")));
    }
    // Void of the first payment of the shakshuka.
    {
      const QJsonObject order = stored(partSale_);
      const OrderModel model = OrderModel::fromMap(order).value();
      QVERIFY(!model.payments.isEmpty());
      DialogRun outcome;
      auto task = runVoidPayment(model, model.payments.first(), &outcome);
      auto* dialog = topDialog<VoidDialog>();
      QVERIFY(dialog);
      dialog->reasonField()->setText(QStringLiteral("Wrong amount"));
      const int jobs = printer_.closedJobs();
      QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 20000);
      QVERIFY(outcome.result);
      QCOMPARE(stored(partSale_)["paidAmount"].toInteger(), 1570);
      // Only the payment voided is on its slip, not the one that stands.
      const QStringList slip = lastReceipt(jobs + 1);
      QCOMPARE(slip.value(0), QStringLiteral("PAYMENT VOID"));
      QCOMPARE(lineStarting(slip, "Cash"), QStringLiteral("Cash -20 AED"));
      QCOMPARE(slip.filter(QRegularExpression(QStringLiteral("^Cash "))).size(), 1);
      QCOMPARE(lineStarting(slip, "Total Voided"), QStringLiteral("Total Voided 20 AED"));
    }
  }

  // The VAT report counts, for this month, the tax each sale that took payment collected (the
  // figure on its receipt), less the tax its refunds gave back; the sales spreadsheet has one
  // row per order with its stored total and whether it is finished.
  void theReportsAndExportsAgreeWithTheOrders() {
    qint64 vat = 0;
    QHash<QString, QJsonObject> orders;
    for (const QString& id : orderIds()) {
      const QJsonObject order = stored(id);
      orders.insert(QString::number(order["orderNumber"].toInteger()), order);
      const QString payment = order["paymentStatus"].toString();
      if (order["status"].toString() == QStringLiteral("voided") || payment == QStringLiteral("unpaid")) continue;
      vat += order["taxCollectedAmount"].toInteger();
      for (const QJsonValue& refund : order["refunds"].toArray()) {
        if (refund["status"].toString() == QStringLiteral("completed")) vat -= refund["taxAmount"].toInteger();
      }
    }
    // The Sales Overview counts the day's orders net of refunds, unpaid ones included and voided
    // ones left out, as its label says.
    qint64 daySales = 0;
    for (const QJsonObject& order : orders) {
      if (order["status"].toString() == QStringLiteral("voided")) continue;
      daySales += order["grandTotal"].toInteger() - order["refundedAmount"].toInteger();
    }
    {
      SalesReports reports;
      reports.resize(1366, 768);
      reports.show();
      QTRY_COMPARE_WITH_TIMEOUT(qRound64(reports.daySales()), daySales, 15000);
      if (const QString dir = qEnvironmentVariable("NORVALE_SHOT_DIR"); !dir.isEmpty()) {
        QTest::qWait(500);
        QVERIFY(reports.grab().save(dir + QStringLiteral("/reports-after-the-day-1366x768.png")));
      }
    }
    {
      VatReportIndex vatScreen;
      vatScreen.resize(1366, 768);
      vatScreen.show();
      QTRY_VERIFY_WITH_TIMEOUT(vatScreen.figures().has_value(), 15000);
      QCOMPARE(qRound64(vatScreen.figures()->salesVAT), vat);
    }

    const QTemporaryDir folder;
    auto chooser = std::make_shared<ScriptedChooser>();
    chooser->savePath = folder.filePath(QStringLiteral("sales.xlsx"));
    setFileChooser(chooser);
    QCOMPARE(run(ExportLogic::exportSales()), std::nullopt);
    QFile file(*chooser->savePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    auto workbook = xlsx::Workbook::Open(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    QVERIFY(workbook);
    const auto rows = workbook->rows(0).value_or(std::vector<xlsx::Row>{});
    QCOMPARE(int(rows.size()), orders.size() + 1);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const QString number = QString::fromStdString(rows[i].at(0));
      QVERIFY2(orders.contains(number), qPrintable(number));
      const QJsonObject& order = orders[number];
      QCOMPARE(qRound64(QString::fromStdString(rows[i].at(3)).toDouble() * 100), order["grandTotal"].toInteger());
      const bool finished = order["status"].toString() == QStringLiteral("completed");
      QCOMPARE(QString::fromStdString(rows[i].at(7)), finished ? QStringLiteral("Yes") : QStringLiteral("No"));
    }
  }

  // The drawer holds the opening cash and the cash of the day's payments that stand (voids
  // and cash refunds taken out, change never counted): the sheet expects exactly that, and
  // closing with it counted leaves no difference.
  void theShiftClosesWithNoDifference() {
    qint64 cash = 20000;
    for (const QString& id : orderIds()) {
      for (const QJsonValue& p : stored(id)["payments"].toArray()) {
        if (p["paymentMethod"].toString() != QStringLiteral("cash")) continue;
        const QString status = p["status"].toString();
        const qint64 amount = p["amount"].toInteger();
        if (status != QStringLiteral("completed")) continue;
        // Money taken in, and its reversals (a refund given back or a void) taken out.
        cash += p["kind"].toString() == QStringLiteral("payment") ? amount : -amount;
      }
    }
    Navigator::instance().closeAll();
    app_.openShiftSheet();
    // Nobody put cash in or took it out by hand: the change given and the voided payment are
    // neither.
    QCOMPARE(shownAmount("rowCashIn"), QStringLiteral("0"));
    QCOMPARE(shownAmount("rowCashOut"), QStringLiteral("0"));
    AppFixture::click("closeShiftButton");
    QTRY_VERIFY(AppFixture::topHas("closeShiftDialog"));
    auto* counted = AppFixture::inTop<QLineEdit>("countedCashField");
    QVERIFY(counted);
    QCOMPARE(counted->text(), toDisplayPrice(cash));
    const QString shiftId = MainDB::currentShiftId().value_or(QString());
    AppFixture::click("confirmCloseButton");
    QTRY_VERIFY_WITH_TIMEOUT(!MainDB::currentShiftId(), 15000);
    const QJsonObject shift = app_.server().get("/v1/shifts/" + shiftId, token_).data().toObject();
    QCOMPARE(shift["status"].toString(), QStringLiteral("closed"));
    QCOMPARE(shift["expectedCash"].toInteger(), cash);
    QCOMPARE(shift["difference"].toInteger(), 0);
  }

  // The cashier takes a card payment; the owner voids that order from her own till. The card
  // money leaves the cashier's sheet (received, card payments) and shows there as a card void;
  // the owner's sheet keeps nothing of it, and each sheet's drawer terms add up to its expected
  // cash.
  void aCardVoidSeenOnBothMembersSheets() {
    // The manager leaves billing on takeaway with nothing in the cart; the next member starts
    // from the shop's default, not from her choice.
    openBilling();
    QVERIFY(billing()->items().isEmpty());
    billing()->setOrderType(OrderType::takeaway);
    app_.signOutIfSignedIn();
    app_.signIn(DemoStaff::cashierId, QStringLiteral("3333"));
    QVERIFY(app_.shiftGateShown());
    app_.openShiftThroughGate(QStringLiteral("100"));
    cashierShift_ = MainDB::currentShiftId().value_or(QString());
    openBilling();
    QCOMPARE(billing()->scope().data.orderType, OrderType::dineIn);
    run(billing()->addProduct(product(QStringLiteral("Espresso"))));
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    checkout->setPaymentMethod(PaymentMethod::card);
    const QJsonObject sale = completeWith(checkout, "checkoutSave");
    QVERIFY(!sale.isEmpty());
    const qint64 amount = sale["grandTotal"].toInteger();

    app_.signOutIfSignedIn();
    app_.signIn(DemoStaff::ownerId, QStringLiteral("1111"));
    QVERIFY(app_.shiftGateShown());
    app_.openShiftThroughGate(QStringLiteral("50"));
    {
      DialogRun outcome;
      auto task = runVoidOrder(OrderModel::fromMap(stored(sale["id"].toString())).value(), &outcome);
      auto* dialog = topDialog<VoidDialog>();
      QVERIFY(dialog);
      dialog->reasonField()->setText(QStringLiteral("Customer changed her mind"));
      QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 20000);
      QVERIFY(outcome.result);
    }
    Navigator::instance().closeAll();
    app_.openShiftSheet();
    // The owner's sheet: her drawer only; the cashier's card void is none of her refunds.
    for (const char* row : {"rowCashRefunds", "rowCardRefunds", "rowCardVoids", "rowCashVoids", "rowCardPayments"})
      QCOMPARE(shownAmount(row), QStringLiteral("0"));
    QCOMPARE(shownAmount("rowOpening"), QStringLiteral("50"));
    QCOMPARE(shownAmount("rowDrawerSum"), shownAmount("statExpected"));

    app_.signOutIfSignedIn();
    app_.signIn(DemoStaff::cashierId, QStringLiteral("3333"));
    if (app_.shiftGateShown()) app_.openShiftThroughGate(QString());
    Navigator::instance().closeAll();
    app_.openShiftSheet();
    QCOMPARE(shownAmount("statReceived"), QStringLiteral("0"));
    QCOMPARE(shownAmount("rowCardPayments"), QStringLiteral("0"));
    QCOMPARE(shownAmount("rowCardVoids"), toDisplayPrice(amount));
    QCOMPARE(shownAmount("rowCardRefunds"), QStringLiteral("0"));
    QCOMPARE(shownAmount("rowCashRefunds"), QStringLiteral("0"));
    QCOMPARE(shownAmount("rowDrawerSum"), QStringLiteral("100"));
    QCOMPARE(shownAmount("statExpected"), QStringLiteral("100"));
  }

  // The owner closes the cashier's shift from her sheet with 4.65 less than expected counted.
  // The dialog warns of the cashier's order still unpaid and names it; the difference is shown
  // once the shift is closed; the list of other open shifts follows at once.
  void closingAnotherMembersShift() {
    QVERIFY(!cashierShift_.isEmpty());
    // An order the cashier saved without taking its money.
    const QString cashierToken =
        app_.server().signIn(DemoStaff::cashierId, QStringLiteral("3333"))["accessToken"].toString();
    openBilling();
    const QString espresso = product(QStringLiteral("Espresso")).id.value_or(QString());
    const ServerReply saved = app_.server().post(
        "/v1/orders",
        QJsonObject{{"orderType", "pickup"},
                    {"orderChannel", "pos"},
                    {"orderContext", "counter"},
                    {"shiftId", cashierShift_},
                    {"items", QJsonArray{QJsonObject{{"productId", espresso}, {"quantity", 1}}}}},
        cashierToken);
    QCOMPARE(saved.status, 201);
    const QString unpaidLabel = OrderModel::fromMap(saved.data().toObject()).value().orderLabel();

    app_.signOutIfSignedIn();
    app_.signIn(DemoStaff::ownerId, QStringLiteral("1111"));
    if (app_.shiftGateShown()) app_.openShiftThroughGate(QString());
    Navigator::instance().closeAll();
    app_.openShiftSheet();
    auto* sheet = AppFixture::inTop<ShiftSheet>("shiftSheet");
    QVERIFY(sheet);
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::topHas("closeOtherShiftButton"), 10000);
    QPushButton* closeOther = nullptr;
    for (auto* button : Navigator::instance().top()->findChildren<QPushButton*>("closeOtherShiftButton")) {
      if (button->property("shiftId").toString() == cashierShift_) closeOther = button;
    }
    QVERIFY(closeOther);
    QTest::mouseClick(closeOther, Qt::LeftButton);
    QTRY_VERIFY(AppFixture::topHas("closeShiftDialog"));
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::inTop<QWidget>("unpaidOrdersWarning")->isVisible(), 10000);
    QStringList listed;
    for (auto* line : Navigator::instance().top()->findChildren<QLabel*>("unpaidOrder")) listed << line->text();
    QVERIFY2(listed.join('|').contains(QStringLiteral("Order #") + unpaidLabel), qPrintable(listed.join('|')));

    const QJsonObject before = app_.server().get("/v1/shifts/" + cashierShift_, token_).data().toObject();
    const qint64 expected = before["expectedCash"].toInteger();
    auto* counted = AppFixture::inTop<QLineEdit>("countedCashField");
    QVERIFY(counted);
    QCOMPARE(counted->text(), toDisplayPrice(expected));
    counted->setText(toDisplayPrice(expected - 465));
    AppFixture::click("confirmCloseButton");
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::topHas("shiftClosedDialog"), 15000);
    auto* difference = AppFixture::inTop<QWidget>("closedDifference");
    QVERIFY(difference);
    QCOMPARE(difference->findChild<Currency*>()->amountText(), toDisplayPrice(-465));
    QVERIFY(AppFixture::inTop<QLabel>("closedVerdict")->text().startsWith(toDisplayPrice(465) + " short"));
    const QJsonObject after = app_.server().get("/v1/shifts/" + cashierShift_, token_).data().toObject();
    QCOMPARE(after["status"].toString(), QStringLiteral("closed"));
    QCOMPARE(after["difference"].toInteger(), -465);
    // The owner's own shift stays, and the closed one leaves her list without a refresh.
    QVERIFY(MainDB::currentShiftId());
    AppFixture::click("closedDoneButton");
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->listingOtherShifts(), 10000);
    for (const ShiftModel& other : sheet->otherShifts()) QVERIFY(other.id != cashierShift_);
    // The rows of the list drawn anew replace the old ones once the event loop has run.
    const auto noRowOfTheClosedShift = [&] {
      for (auto* button : Navigator::instance().top()->findChildren<QPushButton*>("closeOtherShiftButton"))
        if (button->property("shiftId").toString() == cashierShift_) return false;
      return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(noRowOfTheClosedShift(), 10000);
  }

  // The store a year old: a year of sales written behind the day (with the server stopped, as
  // the benchmarks' seeder writes it), then customers, some owing, purchases (some cancelled)
  // and expenses through the API.
  void aYearOfHistoryBehindTheDay() {
    const bool seeded = app_.server().restartServer([](const QString& data) {
      QProcess seed;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("POS_LOCAL_SECRET_KEY"), QStringLiteral("client-test-machine-key"));
      seed.setProcessEnvironment(env);
      seed.start(historySeedBinary(), {QStringLiteral("--store"), QDir(data).filePath(QStringLiteral("pos.db")),
                                       QStringLiteral("--orders"), QString::number(kHistoryOrders),
                                       QStringLiteral("--years"), QStringLiteral("1")});
      return seed.waitForFinished(120000) && seed.exitCode() == 0;
    });
    QVERIFY2(seeded, qPrintable(app_.server().error()));
    for (int i = 0; i < kHistoryCustomers; ++i) {
      const ServerReply made = app_.server().post(
          "/v1/customers",
          {{"name", QStringLiteral("History Customer %1").arg(i, 4, 10, QChar('0'))},
           {"phone", QStringLiteral("+97156%1").arg(i, 7, 10, QChar('0'))}},
          token_);
      QCOMPARE(made.status, 201);
      if (i % 10 == 0) {
        QCOMPARE(app_.server()
                     .request("PUT", "/v1/customers/" + made.data()["id"].toString(), {{"creditAdjustment", 500 + i}},
                              token_)
                     .status,
                 200);
      }
    }
    QVERIFY(app_.server().get("/v1/orders/sales?limit=1&offset=" + QString::number(kHistoryOrders / 2), token_)
                .data()
                .toArray()
                .size() == 1);
  }

  // Every orders list on it: the newest page first, as the server orders it (the day's own
  // sales on top), the paid list without voided orders and with refunds shown net, and the
  // next page read as the grid scrolls, with cards only for what is in sight.
  void theOrderListsOnTheYearOldStore() {
    auto* index = openShellScreen<OrdersIndex>(shell_screen_keys::orders);
    QVERIFY(index);
    const QList<std::pair<OrdersTab, QString>> lists{
        {OrdersTab::sales, "/v1/orders/sales"},       {OrdersTab::table, "/v1/orders/table"},
        {OrdersTab::takeaway, "/v1/orders/takeaway"}, {OrdersTab::delivery, "/v1/orders/delivery"},
        {OrdersTab::voided, "/v1/orders?status=voided"}, {OrdersTab::active, "/v1/orders/active"}};
    for (const auto& [tab, route] : lists) {
      index->selectTab(tab);
      OrdersListView* list = index->currentList();
      QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading(), 20000);
      QVERIFY2(!list->errorText(), qPrintable(list->errorText().value_or(QString())));
      QStringList newest;
      const QString page = route + (route.contains('?') ? "&" : "?") + "limit=60&offset=0";
      for (const QJsonValue& o : app_.server().get(page, token_).data().toArray()) {
        const bool voided = o["status"].toString() == "voided" || o["paymentStatus"].toString() == "voided";
        if (tab != OrdersTab::sales || !voided) newest << o["id"].toString();
      }
      QStringList shown;
      for (const OrderModel& o : list->orders()) shown << o.id;
      QVERIFY2(shown.size() <= kOrdersPageSize, qPrintable(route));
      QCOMPARE(shown, newest.mid(0, shown.size()));
      for (OrderCard* card : list->grid()->cards()) {
        const OrderModel& o = card->order();
        if (o.refundedAmount > 0 && !o.isVoided()) {
          QCOMPARE(card->findChild<Currency*>("orderCardTotal")->amountText(), toDisplayPrice(o.netTotal()));
          QVERIFY(card->findChild<Currency*>("orderCardRefunded"));
        }
      }
    }
    index->selectTab(OrdersTab::sales);
    OrdersListView* paid = index->currentList();
    QTRY_VERIFY_WITH_TIMEOUT(!paid->isLoading(), 20000);
    QVERIFY(paid->hasMore());
    QCOMPARE(paid->orders().first().createdAt.date(), QDate::currentDate());
    bool refundShown = false;
    for (const OrderModel& o : paid->orders()) refundShown = refundShown || o.refundedAmount > 0;
    QVERIFY2(refundShown, "the day's refund is among the newest paid orders");
    const qsizetype first = paid->orders().size();
    for (int i = 0; i < 3; ++i) {
      QScrollBar* bar = paid->grid()->verticalScrollBar();
      bar->setValue(bar->maximum());
      QTRY_VERIFY_WITH_TIMEOUT(!paid->isLoadingMore(), 20000);
    }
    QVERIFY(paid->orders().size() > first);
    QVERIFY(paid->grid()->cards().size() < paid->orders().size());
    QSet<QString> ids;
    for (const OrderModel& o : paid->orders()) ids.insert(o.id);
    QCOMPARE(ids.size(), paid->orders().size());
    for (int i = 1; i < paid->orders().size(); ++i) {
      QVERIFY(paid->orders()[i - 1].createdAt >= paid->orders()[i].createdAt);
    }
  }

  // Customers and credits on it: a page of customers, the searched one found, and every
  // customer who owes counted in the credits.
  void customersAndCreditsOnTheYearOldStore() {
    auto* customers = openShellScreen<CustomersIndex>(shell_screen_keys::customers);
    QVERIFY(customers);
    QTRY_VERIFY_WITH_TIMEOUT(!customers->isLoading(), 20000);
    QVERIFY(!customers->errorText());
    QCOMPARE(customers->shownCustomers().size(), CustomersIndex::kPageSize);
    QVERIFY(customers->hasMore());
    customers->searchField()->setText(QStringLiteral("History Customer 0042"));
    emit customers->searchField()->returnPressed();
    QTRY_VERIFY_WITH_TIMEOUT(!customers->isLoading(), 20000);
    QCOMPARE(customers->shownCustomers().size(), 1);
    QCOMPARE(customers->shownCustomers().first().fullName, QStringLiteral("History Customer 0042"));

    auto* credits = openShellScreen<CreditsPage>(shell_screen_keys::credits);
    QVERIFY(credits);
    QTRY_VERIFY_WITH_TIMEOUT(!credits->isLoading() && !credits->isCounting(), 20000);
    QVERIFY(!credits->errorText());
    qint64 owed = 0;
    int owing = 0;
    for (const QJsonValue& c : app_.server().get("/v1/customers", token_).data().toArray()) {
      const auto customer = POSCustomer::fromJson(c.toObject());
      if (customer && customer->creditBalance > 0) {
        ++owing;
        owed += qRound64(customer->creditBalance);
      }
    }
    QCOMPARE(credits->shownCustomers().size(), owing);
    QCOMPARE(qRound64(credits->totalOutstanding()), owed);
  }
};

NORVALE_TEST(TstShopDay)
#include "tst_shop_day.moc"
