// The current shift against the real server: the gate (resume or open, with opening cash that
// must read as an amount), validation of the shift remembered on the device, cash movements and
// cash expenses, and closing with the figures the server computes.

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include "core/api/pos_shifts.h"
#include "core/cache/app_user_db.h"
#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "shell/controls/currency.h"
#include "shell/controls/snack.h"
#include "shell/navigator.h"
#include "shell/shift/shift_service.h"
#include "support/client_helpers.h"
#include "support/fake_http_server.h"
#include "support/scoped_env.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;

namespace {

void waitForRoute(const char* contentName) {
  QTRY_VERIFY_WITH_TIMEOUT(
      Navigator::instance().top() && Navigator::instance().top()->findChild<QWidget*>(QString::fromLatin1(contentName)),
      15000);
}

template <class T>
T* inTop(const char* name) {
  Route* top = Navigator::instance().top();
  return top ? top->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

void click(const char* name) {
  auto* button = inTop<QPushButton>(name);
  QVERIFY2(button, name);
  QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

class TstShiftService : public QObject {
  Q_OBJECT

  QTemporaryDir boxes_;
  TestServer server_;
  QWidget* screen_ = nullptr;

  AuthRepository& auth() { return AuthRepository::instance(); }

  // Signs the member in as the session controller does: session, "currentUserId", staff list.
  bool signIn(const QString& staffId, const QString& pin) {
    auth().clearSession();
    const auto session = run(auth().login(pin, staffId));
    if (!session) {
      qWarning() << "sign-in failed:" << session.error().message;
      return false;
    }
    MainDB::setCurrentUserId(staffId);
    run(AppUserDB::refresh());
    return true;
  }

  AppUser staff(const QString& id, const QString& name) {
    AppUser user;
    user.id = id;
    user.name = name;
    return user;
  }

  QJsonObject serverShift(const QString& id) {
    return server_.get(QStringLiteral("/v1/shifts/") + id, server_.ownerToken()).data().toObject();
  }

  QJsonValue activeShiftOnServer(const QString& staffId) {
    return server_.get(QStringLiteral("/v1/shifts/active?staffId=") + staffId, server_.ownerToken()).data();
  }

 private slots:
  void initTestCase() {
    DB::open(boxes_.path());
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    RootWindow* window = Navigator::instance().window();
    window->resize(1280, 800);
    screen_ = new QWidget;
    Navigator::instance().setRoot(screen_);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
  }

  void cleanupTestCase() { Navigator::instance().reset(); }

  void init() { ShiftService::clearLocalShift(); }
  void cleanup() { Navigator::instance().closeAll(); }

  // Opening cash that does not read as an amount (or is negative) keeps the form open with a
  // message; it is never booked as 0. A readable one opens the shift with that amount.
  void gateOpensAShiftWithReadableOpeningCash() {
    QVERIFY(signIn(DemoStaff::managerId, QStringLiteral("2222")));
    QSignalSpy changes(&ShiftService::currentShiftNotifier(), &ChangeNotifier::changed);
    auto gate = ShiftService::ensureShiftStartedForUser(screen_, staff(DemoStaff::managerId, "Omar Farouk"));
    waitForRoute("openShiftForm");
    auto* cash = inTop<QLineEdit>("openingCashField");
    QVERIFY(cash);
    QCOMPARE(cash->text(), QStringLiteral("0"));

    const QList<std::pair<QString, QString>> refused{
        {QStringLiteral("abc"), QStringLiteral("\"abc\" is not an amount. Enter a plain number such as 12.50.")},
        {QStringLiteral("12,50"), QStringLiteral("\"12,50\" is not an amount. Enter a plain number such as 12.50.")},
        {QString(), QStringLiteral("Enter an amount.")},
        {QStringLiteral("-5"), QStringLiteral("Opening cash cannot be negative.")},
    };
    for (const auto& [typed, message] : refused) {
      cash->setText(typed);
      click("openShiftButton");
      QVERIFY2(inTop<QWidget>("openShiftForm"), qPrintable(typed));
      auto* error = inTop<QLabel>("openingCashError");
      QVERIFY(error->isVisible());
      QCOMPARE(error->text(), message);
    }
    QVERIFY(!activeShiftOnServer(DemoStaff::managerId).isObject());

    cash->setText(QStringLiteral("1,500.50"));
    inTop<QPlainTextEdit>("openingNotesField")->setPlainText(QStringLiteral("  Float from the safe  "));
    click("openShiftButton");
    QVERIFY(run(std::move(gate)));

    const auto shift = ShiftService::currentShift();
    QVERIFY(shift && shift->status == ShiftStatus::open);
    QCOMPARE(shift->openingCash, 150050.0);
    const QJsonObject stored = serverShift(shift->id);
    QCOMPARE(stored.value("openingCash").toInteger(), 150050);
    QCOMPARE(stored.value("openingNotes").toString(), QStringLiteral("Float from the safe"));
    QCOMPARE(stored.value("deviceId").toString(), DB::main().get("localDeviceId").toString());
    QCOMPARE(MainDB::currentShiftId(), std::optional<QString>(shift->id));
    QCOMPARE(MainDB::currentShiftData()->value("id").toString(), shift->id);
    QVERIFY(changes.size() >= 1);
  }

  // An open shift on the server is offered for resuming; "Cancel" forgets it on this device only.
  void gateResumesTheOpenShift() {
    QVERIFY(signIn(DemoStaff::managerId, QStringLiteral("2222")));
    const QString open = activeShiftOnServer(DemoStaff::managerId).toObject().value("id").toString();
    QVERIFY(!open.isEmpty());

    auto resumed = ShiftService::ensureShiftStartedForUser(screen_, staff(DemoStaff::managerId, "Omar Farouk"));
    waitForRoute("resumeShiftDialog");
    QCOMPARE(inTop<QLabel>("detail0")->text(), QStringLiteral("Omar Farouk"));
    QCOMPARE(inTop<QLabel>("detail2")->text(), moneyText(150050));
    click("resumeShiftButton");
    QVERIFY(run(std::move(resumed)));
    QCOMPARE(ShiftService::currentShift()->id, open);

    auto cancelled = ShiftService::ensureShiftStartedForUser(screen_, staff(DemoStaff::managerId, "Omar Farouk"));
    waitForRoute("resumeShiftDialog");
    click("cancelButton");
    QVERIFY(!run(std::move(cancelled)));
    QVERIFY(!ShiftService::currentShift());
    QCOMPARE(activeShiftOnServer(DemoStaff::managerId).toObject().value("id").toString(), open);
  }

  // Without a screen to ask over, the gate asks nothing.
  void gateWithoutAScreenAnswersFalse() {
    QVERIFY(signIn(DemoStaff::managerId, QStringLiteral("2222")));
    QWidget hidden;
    QVERIFY(!run(ShiftService::ensureShiftStartedForUser(&hidden, staff(DemoStaff::managerId, "Omar Farouk"))));
    QCOMPARE(Navigator::instance().depth(), 0);
  }

  // A shift opened elsewhere while the form was shown: the server refuses the second one, the
  // gate finds the first and answers true without a message.
  void gateTakesAShiftOpenedElsewhereMeanwhile() {
    QVERIFY(signIn(DemoStaff::cashierId, QStringLiteral("3333")));
    auto gate = ShiftService::ensureShiftStartedForUser(screen_, staff(DemoStaff::cashierId, "Sara Mendes"));
    waitForRoute("openShiftForm");
    const QJsonObject elsewhere = server_.openShift(DemoStaff::cashierId, QStringLiteral("3333"), 5000);
    QVERIFY(!elsewhere.value("id").toString().isEmpty());
    inTop<QLineEdit>("openingCashField")->setText(QStringLiteral("10"));
    click("openShiftButton");
    QVERIFY(run(std::move(gate)));
    QCOMPARE(ShiftService::currentShift()->id, elsewhere.value("id").toString());
    QCOMPARE(currentSnackText(), QString());
  }

  // The remembered shift counts only while the server has it open for the same member.
  void validationDropsAShiftOfAnotherMember() {
    QVERIFY(signIn(DemoStaff::managerId, QStringLiteral("2222")));
    const QString managersShift = activeShiftOnServer(DemoStaff::managerId).toObject().value("id").toString();
    const QString cashiersShift = activeShiftOnServer(DemoStaff::cashierId).toObject().value("id").toString();
    QVERIFY(!cashiersShift.isEmpty());
    MainDB::setCurrentShiftId(cashiersShift);
    const auto validated = run(ShiftService::validateCurrentShift());
    QVERIFY(validated);
    QCOMPARE(validated->id, managersShift);
    QCOMPARE(MainDB::currentShiftId(), std::optional<QString>(managersShift));

    MainDB::setCurrentUserId(std::nullopt);
    QVERIFY(!run(ShiftService::validateCurrentShift()));
    QVERIFY(!ShiftService::currentShift());
    const auto refused =
        run(ShiftService::addCashMovement(100, {}, CashMovementPurpose::general, CashMovementType::cashIn));
    QVERIFY(!refused);
    QCOMPARE(refused.error().message, QStringLiteral("No active shift found"));
  }

  // Cash in, a drawer withdrawal and a cash expense reach the shift, and the holder shows the
  // server's new totals after each.
  void cashMovementsAndExpensesUpdateTheShift() {
    QVERIFY(signIn(DemoStaff::managerId, QStringLiteral("2222")));
    QVERIFY(run(ShiftService::validateCurrentShift()));
    const QString id = ShiftService::currentShift()->id;

    const auto in = run(ShiftService::addCashMovement(2000, QStringLiteral("Top-up"), CashMovementPurpose::general,
                                                      CashMovementType::cashIn));
    QVERIFY2(in, qPrintable(in ? QString() : in.error().message));
    QCOMPARE(in->amount, 2000.0);
    QCOMPARE(ShiftService::currentShift()->totalCashIn, 2000.0);

    const auto out = run(ShiftService::addCashMovement(500, QString(), CashMovementPurpose::drawerWithdrawal,
                                                       CashMovementType::cashOut));
    QVERIFY(out);
    QCOMPARE(out->purpose, CashMovementPurpose::drawerWithdrawal);

    const auto expense =
        run(ShiftService::recordExpense(300, QStringLiteral("utilities"), QStringLiteral("Light bulbs")));
    QVERIFY2(expense, qPrintable(expense ? QString() : expense.error().message));
    QCOMPARE(expense->amount, 300);
    QCOMPARE(expense->paymentSource, QStringLiteral("cash"));

    const auto shift = ShiftService::currentShift();
    QCOMPARE(shift->totalExpenses, 300.0);
    QCOMPARE(shift->expectedCash, 150050.0 + 2000 - 500 - 300);
    QCOMPARE(serverShift(id).value("totalCashOut").toInteger(), 500);

    const auto zero =
        run(ShiftService::addCashMovement(0, QString(), CashMovementPurpose::general, CashMovementType::cashIn));
    QVERIFY(!zero);
    QCOMPARE(zero.error().message, QStringLiteral("amount must be greater than zero"));
  }

  // Closing takes the counted cash; the expected cash and the difference are the server's.
  void closeTakesTheServersFigures() {
    QVERIFY(signIn(DemoStaff::managerId, QStringLiteral("2222")));
    QVERIFY(run(ShiftService::validateCurrentShift()));
    const QString id = ShiftService::currentShift()->id;
    const qint64 expected = 150050 + 2000 - 500 - 300;

    const auto closed =
        run(ShiftService::closeCurrentShift(expected - 250, QStringLiteral("Short by 2.50"), QString()));
    QVERIFY2(closed, qPrintable(closed ? QString() : closed.error().message));
    QCOMPARE(closed->id, id);
    QCOMPARE(closed->status, ShiftStatus::closed);
    QCOMPARE(closed->expectedCash, double(expected));
    QCOMPARE(closed->closingCash, double(expected - 250));
    QCOMPARE(closed->difference, -250.0);
    QVERIFY(!ShiftService::currentShift());
    QVERIFY(DB::main().contains("currentShiftId"));
    QVERIFY(DB::main().get("currentShiftId").isNull());
    QVERIFY(!DB::main().contains("currentShiftData"));

    const auto again = run(ShiftService::closeCurrentShift(0, QString(), id));
    QVERIFY(!again);
    QCOMPARE(again.error().message, QStringLiteral("shift is already closed"));
  }

  // A member without the right to close shifts gets the server's refusal.
  void closingWithoutTheRightIsRefused() {
    QVERIFY(signIn(DemoStaff::cashierId, QStringLiteral("3333")));
    QVERIFY(run(ShiftService::validateCurrentShift()));
    const auto refused = run(ShiftService::closeCurrentShift(100, QString(), QString()));
    QVERIFY(!refused);
    QCOMPARE(refused.error().message, QStringLiteral("You don't have permission to close shifts"));
    QVERIFY(ShiftService::hasOpenShift());
  }

  // Every read of a shift the client makes (sign-in's check of the remembered shift and of the
  // member's open shift, the banner's and the sheet's refresh, the open shifts the order
  // details offer for a refund) asks for the shift without its movements, so a long shift's
  // tens of thousands of movements are never read whole; the figures are the server's still.
  void shiftReadsLeaveTheMovementsOut() {
    const QString id = server_.openShift(DemoStaff::ownerId, QStringLiteral("1111"), 1000).value("id").toString();
    QVERIFY(!id.isEmpty());
    const auto closeAfter = qScopeGuard([this, id] {
      server_.post(QStringLiteral("/v1/shifts/") + id + QStringLiteral("/close"), {{"closingCash", 0}},
                   server_.ownerToken());
    });
    for (int i = 0; i < 30; ++i) {
      const ServerReply booked =
          server_.post(QStringLiteral("/v1/shifts/") + id + QStringLiteral("/cash-movements"),
                       {{"type", i % 3 ? "cash_in" : "cash_out"}, {"amount", 100 + i}}, server_.ownerToken());
      QCOMPARE(booked.status, 201);
    }
    QVERIFY(signIn(DemoStaff::ownerId, QStringLiteral("1111")));
    FakeHttpServer relay;
    QVERIFY(relay.listen());
    relay.setHandler([this](const SeenRequest& r) { return server_.relayed(r); });
    const auto viaRelay = clientServerPort(relay.port());

    MainDB::setCurrentShiftId(id);
    QCOMPARE(run(ShiftService::validateCurrentShiftForStaff(DemoStaff::ownerId))->id, id);  // the remembered one
    ShiftService::clearLocalShift();
    QCOMPARE(run(ShiftService::validateCurrentShiftForStaff(DemoStaff::ownerId))->id, id);  // the member's open one
    QCOMPARE(run(ShiftService::refreshActiveShiftForCurrentUser())->id, id);
    QVERIFY(run(ShiftService::refreshShiftById(id)));
    const QList<ShiftModel> open = run(PosShifts::listShifts());
    const auto listed = std::find_if(open.begin(), open.end(), [&](const ShiftModel& s) { return s.id == id; });
    QVERIFY(listed != open.end());

    int reads = 0;
    for (const SeenRequest& r : relay.requests()) {
      if (r.method != "GET" || !r.path().startsWith(QStringLiteral("/v1/shifts"))) continue;
      ++reads;
      QVERIFY2(QUrlQuery(QUrl(r.target).query()).queryItemValue(QStringLiteral("view")) == QStringLiteral("summary"),
               qPrintable(r.target));
    }
    QVERIFY2(reads >= 5, qPrintable(QString::number(reads)));

    const QJsonObject full = serverShift(id);
    QCOMPARE(full.value("cashMovements").toArray().size(), 30);
    for (const ShiftModel& held : {*ShiftService::currentShift(), *listed}) {
      QVERIFY(held.cashMovements.isEmpty());
      QCOMPARE(held.totalCashIn, full.value("totalCashIn").toDouble());
      QCOMPARE(held.totalCashOut, full.value("totalCashOut").toDouble());
      QCOMPARE(held.expectedCash, full.value("expectedCash").toDouble());
    }
  }

  // Once the server has booked a cash movement or an expense, a failing re-read of the shift
  // afterwards does not turn it into a failure (staff would book it again); the held shift stays.
  void aBookedMovementStandsWhenTheShiftCannotBeReadAgain() {
    const QString id = server_.openShift(DemoStaff::ownerId, QStringLiteral("1111"), 1000).value("id").toString();
    QVERIFY(!id.isEmpty());
    QVERIFY(signIn(DemoStaff::ownerId, QStringLiteral("1111")));
    FakeHttpServer relay;
    QVERIFY(relay.listen());
    bool booked = false;
    relay.setHandler([this, &booked](const SeenRequest& r) {
      if (booked && r.method == "GET" && r.path().startsWith("/v1/shifts/")) {
        return FakeHttpServer::json(500, R"({"error":{"message":"database is locked"}})");
      }
      if (r.method == "POST") booked = true;
      return server_.relayed(r);
    });
    const auto toRelay = clientServerPort(relay.port());

    const auto movement =
        run(ShiftService::addCashMovement(700, QStringLiteral("Float"), CashMovementPurpose::general,
                                          CashMovementType::cashIn));
    QVERIFY2(movement, qPrintable(movement ? QString() : movement.error().message));
    QVERIFY(booked);
    booked = false;
    const auto expense = run(ShiftService::recordExpense(200, QStringLiteral("other"), QStringLiteral("Stamps")));
    QVERIFY2(expense, qPrintable(expense ? QString() : expense.error().message));
    QVERIFY(booked);
    QCOMPARE(expense->description, QStringLiteral("Stamps"));

    QCOMPARE(ShiftService::currentShift()->id, id);
    const QJsonArray movements = serverShift(id).value("cashMovements").toArray();
    QCOMPARE(movements.size(), 2);
    QCOMPARE(relay.requestsTo("/v1/expenses").size(), 1);
  }
};

NORVALE_TEST(TstShiftService)
#include "tst_shift_service.moc"
