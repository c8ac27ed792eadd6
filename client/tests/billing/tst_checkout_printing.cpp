// What the printers do after a checkout, against the real server and fake network printers:
// the checkout closes without waiting for a printer that does not answer, a failed receipt or
// kitchen ticket leaves a notice with "Print again", missing kitchen printers are named, the cash
// drawer opens for cash only, and the product grid uses its whole width.

#include <sys/socket.h>
#include <unistd.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTcpSocket>
#include <QToolButton>
#include <QTest>

#include "core/cache/app_user_db.h"
#include "sale_fixture.h"
#include "support/fake_tcp_printer.h"
#include "support/test_main.h"
#include "support/waits.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// A port on 127.0.0.1 that takes no connection at all, like a printer switched off on the
// network: its one queue place is taken, so a new connection waits until the caller gives up.
class SilentPort {
 public:
  SilentPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 0);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Fill the queue.
    for (int i = 0; i < 2; ++i) {
      auto* socket = new QTcpSocket;
      socket->connectToHost(QStringLiteral("127.0.0.1"), port_);
      socket->waitForConnected(300);
      fillers_.append(socket);
    }
  }
  ~SilentPort() {
    qDeleteAll(fillers_);
    ::close(fd_);
  }
  QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

 private:
  int fd_ = -1;
  quint16 port_ = 0;
  QList<QTcpSocket*> fillers_;
};

QJsonObject savedPrinter(const QString& name, const QString& address) {
  return {{"name", name},        {"connectionType", "network"}, {"address", address}, {"ipAddress", address},
          {"macAddress", ""},    {"deviceId", ""},              {"isEnabled", true},   {"addedDate", 1}};
}

}  // namespace

class TstCheckoutPrinting : public QObject {
  Q_OBJECT

  SaleFixture f_;
  QString soupId_;   // kitchen printer "Grill"
  QString juiceId_;  // kitchen printer "Bar", never saved on this device
  QString cakeId_;   // no kitchen printer

  void useReceiptPrinter(const QString& address) {
    DB::main().put("defaultPrinter", QJsonObject{{"name", "Counter"}, {"connectionType", "NETWORK"}, {"address", address}});
  }

  // A cash sale of `productId` through "Mark Complete & Print" (or "Save"), the method chosen.
  bool sell(const QString& productId, bool print, PaymentMethod method = PaymentMethod::cash) {
    return sell(QStringList{productId}, print, method);
  }
  bool sell(const QStringList& productIds, bool print, PaymentMethod method = PaymentMethod::cash) {
    Billing* billing = f_.openBilling();
    if (!billing) return false;
    for (const QString& productId : productIds) {
      const qsizetype lines = billing->items().size();
      if (!f_.tapTile(productId)) return false;
      if (!QTest::qWaitFor([billing, lines] { return billing->items().size() == lines + 1; }, 5000)) return false;
    }
    CheckoutWidget* dialog = f_.openCheckout();
    if (!dialog) return false;
    dialog->findChild<QPushButton*>(method == PaymentMethod::card ? "methodCard" : "methodCash")->click();
    QTest::mouseClick(dialog->findChild<QPushButton*>(print ? "markCompletePrint" : "checkoutSave"), Qt::LeftButton);
    return QTest::qWaitFor([billing] { return billing->items().isEmpty(); }, 10000);
  }

 private slots:
  void initTestCase() {
    QString error;
    QVERIFY2(f_.start(&error), qPrintable(error));
    const QString hot = f_.category("Hot food", {{"printer", "Grill"}})["id"].toString();
    const QString drinks = f_.category("Drinks", {{"printer", "Bar"}})["id"].toString();
    const QString sweets = f_.category("Sweets")["id"].toString();
    soupId_ = f_.server.createProduct("Lentil soup", hot, 1200)["id"].toString();
    juiceId_ = f_.server.createProduct("Orange juice", drinks, 900)["id"].toString();
    cakeId_ = f_.server.createProduct("Carrot cake", sweets, 1400)["id"].toString();
    QVERIFY(!soupId_.isEmpty() && !juiceId_.isEmpty() && !cakeId_.isEmpty());
  }

  void init() {
    f_.reset();
    AppCacheService::invalidateCategories();
  }
  void cleanup() { Navigator::instance().closeAll(); }

  // A receipt printer that does not answer: the sale is stored and the checkout gone while the
  // printer is still being tried; its failure then stays as a notice, and "Print again" prints it
  // once the printer is back.
  void checkoutDoesNotWaitForAPrinter() {
    SilentPort off;
    useReceiptPrinter(off.address());
    const QStringList before = f_.orderIds();
    QVERIFY(sell(cakeId_, true));
    QCOMPARE(Navigator::instance().depth(), 0);
    QCOMPARE(currentSnackText(), QString("Checkout completed successfully"));
    QVERIFY(!f_.newOrder(before).isEmpty());
    // The receipt is still on its way.
    QCOMPARE(SalePrinting::running(), 1);
    QVERIFY(PrintNotices::instance().messages().isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(PrintNotices::instance().messages().size(), 1, 20000);
    QCOMPARE(SalePrinting::running(), 0);
    QVERIFY2(PrintNotices::instance().messages().first().startsWith("Receipt of order "),
             qPrintable(PrintNotices::instance().messages().first()));
    QWidget* notice = PrintNotices::instance().notices().first();
    QVERIFY(notice->isVisible());
    // It stays: other messages come and go above it.
    snack("Something else");
    QVERIFY(settleScreen());
    QCOMPARE(PrintNotices::instance().notices().size(), 1);

    FakeTcpPrinter back;
    useReceiptPrinter(back.address());
    QTest::mouseClick(notice->findChild<QPushButton*>("printAgain"), Qt::LeftButton);
    QVERIFY(back.waitForClosedJobs(1, 10000));
    QVERIFY(back.jobs().first().contains("Carrot cake"));
    QTRY_VERIFY(PrintNotices::instance().messages().isEmpty());
  }

  // The kitchen step of a checkout: a kitchen printer that refuses leaves a notice (and prints
  // again when asked), one that was never saved on this device is named; neither stops the sale.
  void kitchenNotices() {
    DB::main().put("printerList", QJsonArray{savedPrinter("Grill", QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort()))});
    QVERIFY(sell(soupId_, false));
    QTRY_COMPARE_WITH_TIMEOUT(PrintNotices::instance().messages().size(), 1, 10000);
    QVERIFY2(PrintNotices::instance().messages().first().startsWith("Kitchen print failed for order "),
             qPrintable(PrintNotices::instance().messages().first()));

    FakeTcpPrinter grill;
    DB::main().put("printerList", QJsonArray{savedPrinter("Grill", grill.address())});
    QTest::mouseClick(PrintNotices::instance().notices().first()->findChild<QPushButton*>("printAgain"),
                      Qt::LeftButton);
    QVERIFY(grill.waitForClosedJobs(1, 10000));
    QVERIFY(grill.jobs().first().contains("Lentil soup"));
    QTRY_VERIFY(PrintNotices::instance().messages().isEmpty());

    // A dismissed notice is gone for good.
    DB::main().put("printerList", QJsonArray{savedPrinter("Grill", QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort()))});
    QVERIFY(sell(soupId_, false));
    QTRY_COMPARE_WITH_TIMEOUT(PrintNotices::instance().messages().size(), 1, 10000);
    QTest::mouseClick(PrintNotices::instance().notices().first()->findChild<QToolButton*>("printNoticeClose"),
                      Qt::LeftButton);
    QTRY_VERIFY(PrintNotices::instance().messages().isEmpty());

    QVERIFY(sell(juiceId_, false));
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QString("Kitchen printers missing: Bar"), 10000);
    QVERIFY(PrintNotices::instance().messages().isEmpty());
  }

  // Two kitchen printers that both fail: each leaves its own notice, and "Print again" on one
  // sends that printer's ticket alone. A printer that fails does not keep the next from its ticket.
  void aNoticePerFailedKitchenPrinter() {
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort());
    DB::main().put("printerList", QJsonArray{savedPrinter("Grill", closed), savedPrinter("Bar", closed)});
    QVERIFY(sell(QStringList{soupId_, juiceId_}, false));
    QTRY_COMPARE_WITH_TIMEOUT(PrintNotices::instance().messages().size(), 2, 10000);
    const QStringList messages = PrintNotices::instance().messages();
    QVERIFY2(messages[0].startsWith("Kitchen print failed for order ") && messages[0].contains(" at Grill: "),
             qPrintable(messages[0]));
    QVERIFY2(messages[1].startsWith("Kitchen print failed for order ") && messages[1].contains(" at Bar: "),
             qPrintable(messages[1]));

    FakeTcpPrinter grill;
    FakeTcpPrinter bar;
    DB::main().put("printerList", QJsonArray{savedPrinter("Grill", grill.address()), savedPrinter("Bar", bar.address())});
    QTest::mouseClick(PrintNotices::instance().notices().at(1)->findChild<QPushButton*>("printAgain"), Qt::LeftButton);
    QVERIFY(bar.waitForClosedJobs(1, 10000));
    QVERIFY(bar.jobs().first().contains("Orange juice"));
    QVERIFY(!bar.jobs().first().contains("Lentil soup"));
    QTRY_COMPARE(SalePrinting::running(), 0);
    QVERIFY(grill.jobs().isEmpty());
    QTRY_COMPARE(PrintNotices::instance().messages().size(), 1);
    QVERIFY(PrintNotices::instance().messages().first().contains(" at Grill: "));

    QTest::mouseClick(PrintNotices::instance().notices().first()->findChild<QPushButton*>("printAgain"),
                      Qt::LeftButton);
    QVERIFY(grill.waitForClosedJobs(1, 10000));
    QVERIFY(grill.jobs().first().contains("Lentil soup"));
    QVERIFY(!grill.jobs().first().contains("Orange juice"));
    QTRY_VERIFY(PrintNotices::instance().messages().isEmpty());
    QCOMPARE(bar.jobs().size(), 1);

    // Grill down, Bar up: Bar still gets its ticket, and only Grill is left with a notice.
    FakeTcpPrinter barAgain;
    DB::main().put("printerList", QJsonArray{savedPrinter("Grill", closed), savedPrinter("Bar", barAgain.address())});
    QVERIFY(sell(QStringList{soupId_, juiceId_}, false));
    QVERIFY(barAgain.waitForClosedJobs(1, 10000));
    QVERIFY(barAgain.jobs().first().contains("Orange juice"));
    QTRY_COMPARE_WITH_TIMEOUT(PrintNotices::instance().messages().size(), 1, 10000);
    QVERIFY(PrintNotices::instance().messages().first().contains(" at Grill: "));
    PrintNotices::instance().clear();
  }

  // A stored order's receipt printed again from the order as the server keeps it, without
  // opening the drawer; with no receipt printer the cashier is told so. A device that has not
  // loaded its staff list still names the cashier, from the order.
  void printAgainOfAStoredOrder() {
    DB::main().put("openDrawerAfterPrint", true);
    const QStringList before = f_.orderIds();
    QVERIFY(sell(soupId_, false));
    const auto order = f_.clientOrder(f_.newOrder(before)["id"].toString());
    QVERIFY(order);
    SalePrinting::printOrderAgain(*order);
    QTRY_COMPARE(currentSnackText(), QString("No printer configured"));
    FakeTcpPrinter printer;
    useReceiptPrinter(printer.address());
    SalePrinting::printOrderAgain(*order);
    QVERIFY(printer.waitForClosedJobs(1, 10000));
    const QByteArray job = printer.jobs().first();
    QVERIFY(job.contains("Lentil soup"));
    QVERIFY(job.contains("12.6"));
    QVERIFY(!job.contains(QByteArray("\x1b\x70\x30", 3)));
    QVERIFY2(job.contains("Cashier: Layla Haddad"), job.constData());

    AppUserDB::clear();
    QVERIFY(!AppUserDB::get(order->cashierId));
    SalePrinting::printOrderAgain(*order);
    QVERIFY(printer.waitForClosedJobs(2, 10000));
    QVERIFY2(printer.jobs().last().contains("Cashier: Layla Haddad"), printer.jobs().last().constData());
    QVERIFY(!printer.jobs().last().contains("Cashier: N/A"));
  }

  // With the drawer switch on, the receipt opens the drawer for a cash sale only; the receipt
  // names the method in words.
  void drawerOpensForCashOnly_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QByteArray>("named");
    QTest::newRow("cash") << int(PaymentMethod::cash) << true << QByteArray("Payment Method: Cash");
    QTest::newRow("card") << int(PaymentMethod::card) << false << QByteArray("Payment Method: Card");
  }

  void drawerOpensForCashOnly() {
    QFETCH(int, method);
    QFETCH(bool, opens);
    QFETCH(QByteArray, named);
    FakeTcpPrinter printer;
    useReceiptPrinter(printer.address());
    DB::main().put("openDrawerAfterPrint", true);
    DB::configs().put("show_pay_method", "true");
    QVERIFY(sell(cakeId_, true, PaymentMethod(method)));
    DB::configs().remove("show_pay_method");
    QVERIFY(printer.waitForClosedJobs(1, 10000));
    const QByteArray job = printer.jobs().first();
    QCOMPARE(job.contains(QByteArray("\x1b\x70\x30", 3)), opens);
    QVERIFY2(job.contains(named), job.constData());
  }

  // The grid holds as many columns as its width allows, and its tiles fill the row: no strip is
  // left blank beside them, with or without a scroll bar.
  void gridUsesItsWidth_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("1024x768") << QSize(1024, 768);
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
  }

  void gridUsesItsWidth() {
    QFETCH(QSize, window);
    Navigator::instance().window()->resize(window);
    Billing* billing = f_.openBilling();
    QVERIFY(billing);
    auto* area = billing->findChild<CafeteriaProductArea*>();
    QVERIFY(area);
    QTRY_VERIFY(area->chipIds().contains("all_products"));
    area->selectChip("all_products");
    QTRY_VERIFY(!area->shownProducts().isEmpty());
    QVERIFY(settleLayouts());
    QListView* grid = area->grid();
    const int width = grid->width() - 2 * grid->frameWidth();
    QCOMPARE(area->gridColumns(), productGridColumns(width));
    const int cell = grid->gridSize().width();
    const int blank = grid->viewport()->width() - area->gridColumns() * cell;
    QVERIFY2(blank >= 0 && blank <= area->gridColumns(), qPrintable(QString::number(blank)));
    Navigator::instance().window()->resize(1366, 768);
  }

  // Pictures for a person to look at (only with NORVALE_SHOT_DIR set, under a real
  // display): the cart with add-ons and a variant in both layouts, the checkout of a part-paid
  // order, and a failed print's notice.
  void screenshots() {
    const QString dir = qEnvironmentVariable("NORVALE_SHOT_DIR");
    if (dir.isEmpty()) QSKIP("NORVALE_SHOT_DIR not set");
    RootWindow* window = Navigator::instance().window();
    // A part-paid order: 12.00 + 14.00 + 5 %, 10.00 paid.
    SubmitOrderRequest request;
    Billing* first = f_.openBilling();
    QVERIFY(first);
    run(first->addProduct(f_.product(soupId_)));
    run(first->addProduct(f_.product(cakeId_)));
    request.items = first->items();
    request.paidAmount = 1000;
    request.paymentMethod = PaymentMethod::cash;
    request.tenderAmount = 1000;
    const SubmitResult part = run(OrderSubmissionService::submitOrder(request));
    QVERIFY(part);
    first->clearOrder();
    for (const QString& layout : {QString("cafeteria"), QString("classic")}) {
      DB::configs().put("layout_type", layout);
      for (const QSize& size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
        QVERIFY(resizeWindow(window, size));
        const QString tag = QStringLiteral("%1-%2x%3").arg(layout).arg(size.width()).arg(size.height());
        Billing* billing = f_.openBilling();
        QVERIFY(billing);
        run(billing->addProduct(f_.product(cakeId_)));
        run(billing->addProduct(f_.product(cakeId_)));
        OrderItemModel latte =
            OrderItemModel::fromProduct("", "Iced Latte", *f_.product(juiceId_).id, "pcs", std::nullopt, 1800, 90, "Large");
        latte.kotOptions.insert("syrup", 200);
        latte.kotOptionNames.insert("syrup", "Vanilla syrup");
        billing->addLine(latte);
        if (auto* area = billing->findChild<CafeteriaProductArea*>()) {
          area->selectChip("all_products");
          QTRY_VERIFY(!area->shownProducts().isEmpty());
        }
        QVERIFY(settleScreen());
        window->grab().save(QStringLiteral("%1/cart-%2.png").arg(dir, tag));
        billing->clearOrder();
        if (layout == "cafeteria") {
          ShellScreenContext context;
          context.pendingOrder = *f_.clientOrder(part->id);
          billing = f_.openBilling(context);
          QVERIFY(billing);
          QTRY_COMPARE(billing->items().size(), 2);
          CheckoutWidget* dialog = f_.openCheckout();
          QVERIFY(dialog);
          dialog->findChild<QPushButton*>("statusPartial")->click();
          dialog->paidAmountField()->setText("50");
          dialog->findChild<QPushButton*>("checkoutSave")->click();
          QVERIFY(settleScreen());
          window->grab().save(QStringLiteral("%1/checkout-part-paid-%2.png").arg(dir, tag));
          Navigator::instance().closeAll();
          PrintNotices::instance().add("Receipt of order 12 not printed: The printer at 127.0.0.1:9100 refused the "
                                       "connection.",
                                       [] {});
          PrintNotices::instance().add("Kitchen print failed for order 12 at Grill: The printer at 127.0.0.1:9101 "
                                       "refused the connection.",
                                       [] {});
          PrintNotices::instance().add("Kitchen print failed for order 12 at Bar: The printer at 127.0.0.1:9102 "
                                       "refused the connection.",
                                       [] {});
          QVERIFY(settleScreen());
          window->grab().save(QStringLiteral("%1/notices-%2.png").arg(dir, tag));
          PrintNotices::instance().clear();
          billing->clearOrder();
        }
      }
    }
    DB::configs().put("layout_type", "default");
    window->resize(1366, 768);
  }
};

NORVALE_TEST(TstCheckoutPrinting)
#include "tst_checkout_printing.moc"
