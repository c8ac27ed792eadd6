// Money and words across the client as the program wires it, against the real server with a
// seeded sale, expense and customer credit: every screen of the side menu, every module of the
// More page, the order details and the shift sheet write an amount one way (the store's mark
// first, a thin space, the amount as toDisplayPrice writes it) and show words, not stored keys
// or stored times. With NORVALE_SHOT_DIR set, each checked screen is also saved there as a
// picture for a person to look at.

#include <QAbstractButton>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>

#include "app/app_fixture.h"
#include "backoffice/more_page.h"
#include "core/money/money.h"
#include "core/storage/main_db.h"
#include "orders/orders_index.h"
#include "shell/controls/currency.h"

using namespace norvale;
using namespace norvale::test;

namespace {

bool insideCurrency(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (qobject_cast<const Currency*>(w) || w->objectName() == QLatin1String("currencyMark")) return true;
  }
  return false;
}

// What a person reads in `root`: the text of each shown label and button, the hint of each
// shown field, and each `Currency` as the mark and its amount.
QStringList shownTexts(QWidget* root) {
  QStringList texts;
  for (const Currency* money : root->findChildren<Currency*>()) {
    if (!money->isVisibleTo(root) || money->amountText().isEmpty()) continue;
    texts << currencyMarkText() + QChar(0x2009) + money->amountText();
  }
  for (const QLabel* label : root->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(root) || insideCurrency(label)) continue;
    texts << label->text();
  }
  for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
    if (button->isVisibleTo(root)) texts << button->text();
  }
  for (const QLineEdit* field : root->findChildren<QLineEdit*>()) {
    if (field->isVisibleTo(root)) texts << field->placeholderText();
  }
  texts.removeAll(QString());
  return texts;
}

// The faults a shown text may have; empty when it has none.
QString faultOf(const QString& text) {
  const QString mark = QRegularExpression::escape(currencyMarkText());
  struct Rule {
    QRegularExpression pattern;
    const char* fault;
  };
  static const QList<Rule> rules{
      {QRegularExpression(QStringLiteral("\\bAED\\b")), "the bare currency code"},
      {QRegularExpression(QStringLiteral("\u062f\\.\u0625")), "the hand-made Arabic mark"},
      {QRegularExpression(QStringLiteral("\\d\\s*") + mark), "the mark after the amount"},
      // The mark, a thin space, then toDisplayPrice's form: no trailing zero after a point.
      {QRegularExpression(mark + QStringLiteral("(?!\u2009-?\\d+(\\.\\d*[1-9])?(?![\\d.]))")),
       "an amount not in the one form"},
      {QRegularExpression(QStringLiteral("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}")), "a stored time"},
      {QRegularExpression(QStringLiteral("\\b[a-z]+_[a-z_]+\\b")), "a stored key"},
      {QRegularExpression(QStringLiteral("\\bx \\d+\\.0\\b")), "a whole quantity with .0"},
  };
  for (const Rule& rule : rules) {
    if (rule.pattern.match(text).hasMatch()) return QString::fromLatin1(rule.fault);
  }
  return {};
}

}  // namespace

class TstMoneyWords : public QObject {
  Q_OBJECT

  AppFixture app_;
  qint64 grandTotal_ = 0;
  qint64 paid_ = 0;
  QString orderId_;

  // Every shown text of `root` is free of the faults above; `expected` must be among them.
  void checkTexts(QWidget* root, const QStringList& expected, const QString& name) {
    if (const QString dir = qEnvironmentVariable("NORVALE_SHOT_DIR"); !dir.isEmpty() && QDir().mkpath(dir)) {
      RootWindow* window = Navigator::instance().window();
      window->grab().save(
          QStringLiteral("%1/money-%2-%3x%4.png").arg(dir, name).arg(window->width()).arg(window->height()));
    }
    const QStringList texts = shownTexts(root);
    for (const QString& text : texts) {
      const QString fault = faultOf(text);
      QVERIFY2(fault.isEmpty(), qPrintable(fault + QStringLiteral(": \"") + text + QLatin1Char('"')));
    }
    for (const QString& want : expected) {
      QVERIFY2(texts.contains(want), qPrintable(QStringLiteral("\"") + want + QStringLiteral("\" not among: ") +
                                                texts.join(QStringLiteral(" | "))));
    }
  }

  IndexPage* openMenu(const QString& key) {
    Navigator::instance().closeAll();
    IndexPage* shell = app_.shell();
    if (!shell) return nullptr;
    for (int i = 0; i < shell->entries().size(); ++i) {
      if (shell->entries()[i].key != key) continue;
      QTest::mouseClick(shell->menuButton(i), Qt::LeftButton);
      if (!QTest::qWaitFor([&] { return shell->selectedKey() == key; }, 5000)) return nullptr;
      if (!settleScreen()) return nullptr;  // the screen's lists arrive from the server
      return shell;
    }
    return nullptr;
  }

 private slots:
  void initTestCase() {
    QVERIFY2(app_.start(), qPrintable(app_.error()));
    app_.signIn(DemoStaff::ownerId, QStringLiteral("1111"));
    QVERIFY(app_.shiftGateShown());
    app_.openShiftThroughGate(QStringLiteral("100"));
    TestServer& server = app_.server();
    const QString token = server.signIn(DemoStaff::ownerId, QStringLiteral("1111")).value("accessToken").toString();
    const QString shiftId = MainDB::currentShiftId().value_or(QString());
    QVERIFY(!shiftId.isEmpty());

    // A part-paid takeaway sale of a price that ends in a zero (18.90), with a discount.
    const QString category = server.createCategory(QStringLiteral("Tea")).value("id").toString();
    const QString tea = server.createProduct(QStringLiteral("Karak Tea"), category, 1890).value("id").toString();
    QVERIFY(!tea.isEmpty());
    const ServerReply order = server.post(
        "/v1/orders",
        {{"orderType", "pickup"},
         {"orderChannel", "pos"},
         {"orderContext", "counter"},
         {"shiftId", shiftId},
         {"discountAmount", 100},
         {"items", QJsonArray{QJsonObject{{"productId", tea}, {"quantity", 2}}}},
         {"payments", QJsonArray{QJsonObject{{"amount", 1000}, {"paymentMethod", "cash"}, {"shiftId", shiftId}}}}},
        token);
    QVERIFY2(order.status == 201, order.body.constData());
    const QJsonObject stored = order.data().toObject();
    orderId_ = stored.value("id").toString();
    grandTotal_ = stored.value("grandTotal").toInteger();
    paid_ = stored.value("paidAmount").toInteger();
    QVERIFY(grandTotal_ > 0);

    // An expense of the shift and a customer who owes.
    QCOMPARE(server
                 .post("/v1/expenses",
                       {{"category", "utilities"},
                        {"description", "Water bill"},
                        {"amount", 4550},
                        {"paymentSource", "cash"},
                        {"shiftId", shiftId}},
                       token)
                 .status,
             201);
    const QString customer = server.post("/v1/customers", {{"name", "Hana"}, {"phone", "0501"}}, token)
                                 .data()
                                 .toObject()
                                 .value("id")
                                 .toString();
    QVERIFY(!customer.isEmpty());
    QCOMPARE(server.request("PUT", "/v1/customers/" + customer, {{"name", "Hana"}, {"creditAdjustment", 2500}}, token)
                 .status,
             200);
  }

  void cleanupTestCase() { app_.stop(); }

  // Each screen of the side menu, with an amount of the seeded records it must show.
  void sideMenuScreens_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("orders") << "orders" << QStringList{};
    QTest::newRow("tables") << "tables" << QStringList{};
    QTest::newRow("products") << "products" << QStringList{};
    QTest::newRow("customers") << "customers" << QStringList{};
    QTest::newRow("credits") << "credits" << QStringList{};
    QTest::newRow("reports") << "reports" << QStringList{};
    QTest::newRow("settings") << "settings" << QStringList{};
  }

  void sideMenuScreens() {
    QFETCH(QString, key);
    QFETCH(QStringList, expected);
    if (key == QLatin1String("orders")) expected << moneyText(grandTotal_);
    if (key == QLatin1String("credits")) expected << moneyText(2500);
    IndexPage* shell = openMenu(key);
    QVERIFY2(shell, qPrintable(key));
    checkTexts(shell, expected, key);
  }

  // The seeded sale's details: its figures, its line and its payment in the one form.
  void orderDetails() {
    IndexPage* shell = openMenu(QStringLiteral("orders"));
    QVERIFY(shell);
    OrderCard* card = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          for (OrderCard* c : shell->findChildren<OrderCard*>()) {
            if (c->order().id == orderId_) card = c;
          }
          return card != nullptr;
        }(),
        10000);
    QTest::mouseClick(card->viewButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance().top() != nullptr, 10000);
    QVERIFY(settleScreen());
    // The payment was handed over as it was paid, so it is its own tender; the discount comes off.
    const QStringList expected{moneyText(grandTotal_),
                               moneyText(paid_),
                               moneyText(grandTotal_ - paid_),
                               currencyMarkText() + QChar(0x2009) + toDisplayPrice(-100),
                               QStringLiteral("Tendered ") + moneyText(paid_),
                               QStringLiteral("Default x 2")};
    checkTexts(Navigator::instance().top(), expected, QStringLiteral("order-details"));

    // Its refund, by amount: the hint names what may still be given back.
    Route* details = Navigator::instance().top();
    QPushButton* refund = nullptr;
    for (QPushButton* button : details->findChildren<QPushButton*>()) {
      if (button->text() == QLatin1String("Refund")) refund = button;
    }
    QVERIFY(refund);
    QTest::mouseClick(refund, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance().top() != details, 10000);
    auto* tabs = Navigator::instance().top()->findChild<QTabBar*>();
    QVERIFY(tabs);
    tabs->setCurrentIndex(1);
    QVERIFY(settleScreen());
    checkTexts(Navigator::instance().top(), {QStringLiteral("Up to ") + moneyText(paid_)}, QStringLiteral("refund"));
    Navigator::instance().closeAll();
  }

  // Each module of the More page.
  void moreModules() {
    IndexPage* shell = openMenu(QStringLiteral("more"));
    QVERIFY(shell);
    auto* more = shell->findChild<MoreIndex*>();
    QVERIFY(more);
    for (int i = 0; i < more->modules().size(); ++i) {
      more->select(i);
      QVERIFY(settleScreen());
      const QString id = more->modules()[i].id;
      QStringList expected;
      if (id == QLatin1String(more_module_ids::kExpenses)) {
        expected << moneyText(4550) << QStringLiteral("Utilities") << QStringLiteral("Cash");
      }
      checkTexts(shell, expected, id);
      if (QTest::currentTestFailed()) {
        qWarning("in the module %s", qPrintable(id));
        return;
      }
    }
  }

  // The shift sheet: what the drawer opened with and holds.
  void shiftSheet() {
    Navigator::instance().closeAll();
    app_.openShiftSheet();
    QVERIFY(settleScreen());
    checkTexts(Navigator::instance().top(), {moneyText(10000)}, QStringLiteral("shift-sheet"));
    Navigator::instance().closeAll();
  }
};

NORVALE_TEST(TstMoneyWords)
#include "tst_money_words.moc"
