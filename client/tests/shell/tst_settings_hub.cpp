// The settings hub: its tabs and the reset tiles, which clear only what they say and never
// claim a deletion that did not happen.

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/storage/box.h"
#include "shell/controls/snack.h"
#include "shell/navigator.h"
#include "shell/settings/settings_page.h"
#include "shell/shell_screens.h"
#include "support/test_main.h"
#include "support/waits.h"

using namespace norvale;

namespace {

QPushButton* dialogButton(const char* name) {
  Route* top = Navigator::instance().top();
  return top ? top->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
}

QString dialogTitle() {
  Route* top = Navigator::instance().top();
  if (!top) return {};
  const auto labels = top->findChildren<QLabel*>();
  return labels.isEmpty() ? QString() : labels.first()->text();
}

// Press on the topmost dialog's button.
void press(const char* name) {
  QPushButton* button = dialogButton(name);
  QVERIFY2(button, name);
  QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

Q_DECLARE_METATYPE(QList<QByteArray>)

class TstSettingsHub : public QObject {
  Q_OBJECT

  QTemporaryDir boxes_;
  SettingsPage* page_ = nullptr;

  QWidget* tile(const char* name) { return page_->findChild<QWidget*>(QString::fromLatin1(name)); }

 private slots:
  void initTestCase() { DB::open(boxes_.path()); }

  void init() {
    DB::main().putAll({{"currentUserId", "staff-1"}, {"currentShiftId", "shift-1"}, {"printerList", "[]"}});
    DB::configs().putAll({{"branch_name", "Demo"}, {"currency_multiplier", "100"}});
    DB::reports().putAll({{"daily", "cached figures"}, {"monthly", "cached figures"}});
    RootWindow* window = Navigator::instance().window();
    window->resize(1280, 800);
    page_ = new SettingsPage;
    Navigator::instance().setRoot(page_);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
  }

  void cleanup() { Navigator::instance().reset(); }

  void tabsInOrderWithTheComingPrintPage() {
    QStringList names;
    for (const auto& tab : page_->tabs()) names << tab.name;
    QCOMPARE(names, (QStringList{"Print", "Backup", "Factory Reset"}));
    QCOMPARE(page_->selectedIndex(), 0);
    QVERIFY(page_->tabs()[0].page->isVisible());
    QCOMPARE(page_->tabs()[0].page->objectName(), QStringLiteral("printSettingsComing"));
    QCOMPARE(page_->tabs()[1].page->objectName(), QStringLiteral("backupPanel"));
    QTest::mouseClick(page_->tabButton(2), Qt::LeftButton);
    QCOMPARE(page_->selectedIndex(), 2);
    QVERIFY(page_->tabs()[2].page->isVisible());
    QVERIFY(!page_->tabs()[0].page->isVisible());
  }

  void thePrintPageComesFromTheScreenRegistry() {
    ShellScreens::registerFactory(shell_screen_keys::kPrintSettings, [](const ShellScreenContext&) {
      auto* page = new QWidget;
      page->setObjectName(QStringLiteral("realPrintSettings"));
      return page;
    });
    SettingsPage hub;
    ShellScreens::unregisterFactory(shell_screen_keys::kPrintSettings);
    QCOMPARE(hub.tabs()[0].page->objectName(), QStringLiteral("realPrintSettings"));
  }

  // Each tile, pressed through all its confirmations (the listed buttons in turn): what it
  // clears and what it says. Products and customers are the server's: nothing is asked, nothing
  // is changed, and the message says nothing was deleted.
  void tiles_data() {
    QTest::addColumn<QByteArray>("tile");
    QTest::addColumn<QStringList>("confirmationTitles");
    QTest::addColumn<QList<QByteArray>>("presses");
    QTest::addColumn<bool>("reportsCleared");
    QTest::addColumn<QString>("message");

    QTest::newRow("products") << QByteArray("resetProducts") << QStringList() << QList<QByteArray>() << false
                              << "Nothing was deleted: products and categories are kept on the server. Ask your "
                                 "administrator to reset them there.";
    QTest::newRow("customers") << QByteArray("resetCustomers") << QStringList() << QList<QByteArray>() << false
                               << "Nothing was deleted: customers are kept on the server. Ask your administrator to "
                                  "remove them there.";
    QTest::newRow("sales") << QByteArray("resetSales") << QStringList{"Reset Sales History?"}
                           << QList<QByteArray>{"confirmButton"} << true
                           << "Sales reports on this device were cleared. Bills and orders are kept on the server.";
    QTest::newRow("sales, cancelled") << QByteArray("resetSales") << QStringList{"Reset Sales History?"}
                                      << QList<QByteArray>{"cancelButton"} << false << QString();
    QTest::newRow("factory reset")
        << QByteArray("factoryResetTile") << QStringList{"FACTORY RESET?", "ARE YOU ABSOLUTELY SURE?"}
        << QList<QByteArray>{"confirmButton", "confirmButton"} << true
        << "Report data on this device was cleared. Products, sales, customers and settings were not deleted.";
    QTest::newRow("factory reset, second thoughts")
        << QByteArray("factoryResetTile") << QStringList{"FACTORY RESET?", "ARE YOU ABSOLUTELY SURE?"}
        << QList<QByteArray>{"confirmButton", "cancelButton"} << false << QString();
  }
  void tiles() {
    QFETCH(QByteArray, tile);
    QFETCH(QStringList, confirmationTitles);
    QFETCH(QList<QByteArray>, presses);
    QFETCH(bool, reportsCleared);
    QFETCH(QString, message);
    const QJsonObject mainBefore = DB::main().all();
    const QJsonObject configsBefore = DB::configs().all();
    const QJsonObject reportsBefore = DB::reports().all();

    page_->select(2);
    QWidget* target = this->tile(tile.constData());
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    for (int i = 0; i < presses.size(); ++i) {
      // The answer of a confirmation comes back one turn of the event loop after its press.
      QTRY_COMPARE(dialogTitle(), confirmationTitles.value(i));
      // Every confirmation's action reads "Confirm", whatever it resets.
      QPushButton* action = dialogButton("confirmButton");
      QVERIFY(action);
      QCOMPARE(action->text(), QStringLiteral("Confirm"));
      press(presses[i].constData());
    }
    QTRY_COMPARE(Navigator::instance().depth(), 0);
    if (reportsCleared) {
      // The last answer runs the reset: wait for what it clears and says, however slow the machine.
      QTRY_COMPARE(DB::reports().all(), QJsonObject());
      QTRY_COMPARE(currentSnackText(), message);
    } else {
      // Nothing is to run: once what a wrong answer would set going has run, nothing has changed.
      QVERIFY(test::settleScreen());
      QCOMPARE(DB::reports().all(), reportsBefore);
      QCOMPARE(currentSnackText(), message);
    }
    QCOMPARE(DB::main().all(), mainBefore);
    QCOMPARE(DB::configs().all(), configsBefore);
  }

  // A tap outside the confirmation closes it and runs nothing.
  void dismissingTheConfirmationRunsNothing() {
    page_->select(2);
    QWidget* target = tile("resetSales");
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    QCOMPARE(Navigator::instance().depth(), 1);
    QTest::mouseClick(Navigator::instance().top(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(test::settleScreen());
    QCOMPARE(Navigator::instance().depth(), 0);
    QVERIFY(!DB::reports().all().isEmpty());
  }
};

NORVALE_TEST(TstSettingsHub)
#include "tst_settings_hub.moc"
