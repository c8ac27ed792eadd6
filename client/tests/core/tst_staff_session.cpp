// The staff session against the real server: sign-in, renewal near expiry shared by
// concurrent requests, recovery from a stale token, sign-out and the session check; a scripted
// server only where a fault is needed.

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/net/pos_server_service.h"
#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "support/child_process.h"
#include "support/client_helpers.h"
#include "support/fake_http_server.h"
#include "support/scoped_env.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// Entries planted before a sign-in, which must be gone after it. A key added here is covered by
// both loops of the sign-in test.
const QStringList kLegacyKeys{"authAccessToken", "authRefreshToken", "authAccessExpiry", "authRefreshExpiry",
                              "authStaff"};

// The form the segments of a JWT have: the URL alphabet of Base64, without the padding signs at
// the end.
QString base64Url(const QByteArray& json) {
  return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace

// Most tests talk to a real server process that init() points the client at; those that need a
// fault turn to the scripted one for their own duration. The session sits in the AuthRepository
// singleton and outlives a test, so init() clears it each time.
class TstStaffSession : public QObject {
  Q_OBJECT

  QTemporaryDir boxes_;
  TestServer server_;
  FakeHttpServer fake_;
  // Counts runs of the session-expired callback since init(). It tells a session that was ended by
  // a failure from one the user signed out of.
  int expiryCalls_ = 0;

  AuthRepository& auth() { return AuthRepository::instance(); }

  // The sign-in also makes this the current session. Tests change the returned copy and hand it to
  // persistSession(), which alters only what the client believes; the tokens stay good on the
  // server. On failure an empty session comes back with a warning, so the caller's own checks
  // fail.
  AuthSession signInCashier() {
    auto session = run(auth().login(QStringLiteral("3333"), DemoStaff::cashierId));
    if (!session) qWarning() << "sign-in failed:" << session.error().message;
    return session.value_or(AuthSession{});
  }

 private slots:
  // A failed check in here makes Qt skip all tests, so a server that does not start is reported
  // once with its own error.
  void initTestCase() {
    DB::open(boxes_.path());
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    QVERIFY(fake_.listen());
    auth().setSessionExpiredCallback([this]() -> QCoro::Task<void> {
      ++expiryCalls_;
      co_return;
    });
  }

  void init() {
    // Set anew before every row, since a test before may have pointed the client at the scripted
    // server or at a dead port.
    server_.useForClient();
    auth().clearSession();
    expiryCalls_ = 0;
    fake_.clear();
  }

  void signInKeepsTheSessionWithStaffAndPermissions() {
    for (const auto& key : kLegacyKeys) DB::main().put(key, QStringLiteral("left by an older client"));
    // Created before the sign-in, so that the single change expected below is the sign-in's own.
    QSignalSpy changes(&auth().sessionNotifier(), &ChangeNotifier::changed);

    const auto session = run(auth().login(QStringLiteral("3333"), DemoStaff::cashierId));
    QVERIFY2(session, qPrintable(session ? QString() : session.error().message));
    QVERIFY(session->accessToken.startsWith("at_"));
    QVERIFY(session->refreshToken.startsWith("rt_"));
    const qint64 accessLeft = QDateTime::currentDateTime().secsTo(session->accessExpiry);
    // Between 840 and 900 seconds fits a lifetime of 15 minutes, with a minute to spare for a slow
    // run.
    QVERIFY2(accessLeft > 14 * 60 && accessLeft <= 15 * 60, qPrintable(QString::number(accessLeft)));
    QVERIFY(QDateTime::currentDateTime().secsTo(session->refreshExpiry) > 23 * 3600);
    QCOMPARE(session->staff.id, DemoStaff::cashierId);
    QCOMPARE(session->staff.name, QStringLiteral("Sara Mendes"));
    QCOMPARE(session->staff.role, QStringLiteral("cashier"));
    // The demo's cashier policy denies the daily report.
    QVERIFY(!session->staff.permissions.isEmpty());
    // A list without any entries would allow everything, so this check relies on the one above
    // that the permissions are not empty.
    QVERIFY(!session->staff.hasPermission(QStringLiteral("reports.daily.read")));
    QVERIFY(session->staff.hasPermission(QStringLiteral("orders.write")));

    QCOMPARE(changes.size(), 1);
    QCOMPARE(auth().currentSession()->accessToken, session->accessToken);
    QCOMPARE(auth().currentStaff()->name, QStringLiteral("Sara Mendes"));
    for (const auto& key : kLegacyKeys) QVERIFY2(!DB::main().contains(key), qPrintable(key));
  }

  void signInRefusalsCarryTheServersMessage_data() {
    QTest::addColumn<QString>("staffId");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong PIN") << DemoStaff::waiterId << "0000"
                               << "invalid credentials";
    QTest::newRow("no PIN") << DemoStaff::waiterId << ""
                            << "staffId and pin are required";
  }
  void signInRefusalsCarryTheServersMessage() {
    QFETCH(QString, staffId);
    QFETCH(QString, pin);
    QFETCH(QString, message);
    const auto session = run(auth().login(pin, staffId));
    QVERIFY(!session);
    QCOMPARE(session.error().message, message);
    // The server answered and refused. The flag is kept for requests that got no answer, as in
    // sessionRequestsAreLimitedInTime().
    QVERIFY(!session.error().transport);
    QVERIFY(!auth().currentSession());
  }

  // The rows place the point of renewal between 100 and 121 seconds before the end. A token
  // already past its time is renewed as well and does not end the session, as long as the refresh
  // token holds.
  void renewalWhenTheAccessTokenRunsOutSoon_data() {
    QTest::addColumn<int>("secondsLeft");
    QTest::addColumn<bool>("renewed");
    QTest::newRow("100 s left") << 100 << true;
    QTest::newRow("121 s left") << 121 << false;
    QTest::newRow("already expired") << -5 << true;
  }
  void renewalWhenTheAccessTokenRunsOutSoon() {
    QFETCH(int, secondsLeft);
    QFETCH(bool, renewed);
    AuthSession session = signInCashier();
    // Only the client's note of the expiry changes. The refresh token is real and unspent, so the
    // server grants the renewal.
    session.accessExpiry = QDateTime::currentDateTime().addSecs(secondsLeft);
    auth().persistSession(session);
    QVERIFY(run(auth().ensureFreshAccessToken()));
    QCOMPARE(auth().currentSession()->accessToken != session.accessToken, renewed);
    // The staff record has to come through the renewal, whether or not a new one is made.
    QCOMPARE(auth().currentSession()->staff.name, QStringLiteral("Sara Mendes"));
    QCOMPARE(expiryCalls_, 0);
  }

  // Three requests find the token near its end together: one renewal serves all three. (The
  // server revokes a renewed pair, so a second renewal with the same refresh token would be
  // refused and end the session.)
  void concurrentRequestsShareOneRenewal() {
    AuthSession session = signInCashier();
    session.accessExpiry = QDateTime::currentDateTime().addSecs(30);
    auth().persistSession(session);

    // QCoro tasks start running when they are called, so all three requests are under way before
    // the first is awaited. Using run() on each would finish one before the next begins, and no
    // renewal would be shared.
    auto a = POSServerService::get(QStringLiteral("staff/delivery"));
    auto b = POSServerService::get(QStringLiteral("orders/active"));
    auto c = POSServerService::get(QStringLiteral("tables"));
    // Held by pointer, because a task can be moved but not copied into the list.
    for (auto* task : {&a, &b, &c}) {
      const PosAnswer answer = QCoro::waitFor(*task);
      QVERIFY(answer);
      QVERIFY2(answer->toObject().value("success").toBool(), qPrintable(QJsonDocument(answer->toObject()).toJson()));
    }
    QVERIFY(auth().currentSession());
    QVERIFY(auth().currentSession()->accessToken != session.accessToken);
    QCOMPARE(expiryCalls_, 0);
    // The old refresh token was spent by the one renewal.
    const ServerReply again = server_.post("/v1/auth/refresh", {{"refreshToken", session.refreshToken}});
    // Refused now, so the token was used up. As the session is still alive and no expiry was
    // reported, no second request can have tried it in vain.
    QCOMPARE(again.status, 401);
  }

  // A token the server no longer accepts (no expiry time known): the 401 brings one renewal and
  // the resend succeeds.
  void staleAccessTokenRecoversThroughTheRenewal() {
    AuthSession session = signInCashier();
    session.accessToken = QStringLiteral("at_not-a-token-of-this-server");
    // An invalid time means the expiry is unknown, so nothing is renewed beforehand. The bad token
    // really goes out, and the 401 is what starts the renewal.
    session.accessExpiry = QDateTime();
    auth().persistSession(session);
    const PosAnswer answer = run(POSServerService::get(QStringLiteral("staff/delivery")));
    QVERIFY(answer);
    QCOMPARE(answer->toObject().value("success"), QJsonValue(true));
    QVERIFY(auth().currentSession()->accessToken.startsWith("at_"));
    // The made-up token begins with "at_" too, so the check on the prefix alone would also pass
    // without a renewal.
    QVERIFY(auth().currentSession()->accessToken != session.accessToken);
    QCOMPARE(expiryCalls_, 0);
  }

  // A renewal the server refuses ends the session.
  void refusedRenewalEndsTheSession() {
    AuthSession session = signInCashier();
    session.refreshToken = QStringLiteral("rt_unknown");
    // Ten seconds are few enough to force the renewal, which the server then refuses because it
    // does not know the refresh token.
    session.accessExpiry = QDateTime::currentDateTime().addSecs(10);
    auth().persistSession(session);
    QVERIFY(!run(auth().ensureFreshAccessToken()));
    QVERIFY(!auth().currentSession());
    QCOMPARE(expiryCalls_, 1);
  }

  // A refresh token past its time ends the session without asking the server.
  void expiredRefreshTokenEndsTheSessionLocally() {
    // Kept in a named variable so that it lasts to the end of the test; a temporary would be gone
    // before the first request.
    const auto toFake = clientServerPort(fake_.port());
    AuthSession session = madeUpSession();
    session.accessExpiry = QDateTime::currentDateTime().addSecs(10);
    session.refreshExpiry = QDateTime::currentDateTime().addSecs(-1);
    auth().persistSession(session);
    QVERIFY(!run(auth().ensureFreshAccessToken()));
    QVERIFY(!auth().currentSession());
    QCOMPARE(expiryCalls_, 1);
    // Nothing reached the scripted server: the client decided by its own clock, one second past
    // the end of the refresh token.
    QVERIFY(fake_.requests().isEmpty());
  }

  // Without expiry times nothing is renewed ahead of time.
  void sessionWithoutExpiryIsUsedAsItIs() {
    const auto toFake = clientServerPort(fake_.port());
    auth().persistSession(madeUpSession());
    QVERIFY(run(auth().ensureFreshAccessToken()));
    QVERIFY(fake_.requests().isEmpty());
    auth().clearSession();
    // With no session there is no token to vouch for, so the answer is false. Nothing was ended by
    // it, though, and the expiry callback stays silent.
    QVERIFY(!run(auth().ensureFreshAccessToken()));
    QCOMPARE(expiryCalls_, 0);
  }

  void signOutRevokesTheSession() {
    // The copy is needed because logging out clears the session, and the checks below need both
    // tokens.
    const AuthSession session = signInCashier();
    run(auth().logout());
    QVERIFY(!auth().currentSession());
    // Asked through the test server's own helper and not the client, which no longer has the
    // tokens. Both must be refused: the access token at once and the refresh token for good.
    QCOMPARE(server_.get("/v1/auth/me", session.accessToken).status, 401);
    QCOMPARE(server_.post("/v1/auth/refresh", {{"refreshToken", session.refreshToken}}).status, 401);
  }

  void signOutWithoutServerStillEndsTheSession() {
    auth().persistSession(madeUpSession());
    // A port nobody listens on, so the request to revoke the session fails. The user must still
    // end up signed out on this device.
    const auto nowhere = clientServerPort(freeLoopbackPort());
    run(auth().logout());
    QVERIFY(!auth().currentSession());
  }

  void sessionCheckTakesTheFreshStaffRecord() {
    AuthSession session = signInCashier();
    // The stored name is falsified and the permissions emptied, so that only a record fetched from
    // the server can satisfy the checks below.
    session.staff.name = QStringLiteral("Name before");
    session.staff.permissions.clear();
    auth().persistSession(session);
    const auto checked = run(auth().fetchCurrentSession());
    QVERIFY(checked);
    QCOMPARE(checked->staff.name, QStringLiteral("Sara Mendes"));
    // The check replaces the staff record and leaves the tokens alone.
    QCOMPARE(checked->accessToken, session.accessToken);
    // The emptied list would have allowed this, since an empty list allows everything; a refusal
    // proves that the server's permissions are back.
    QVERIFY(!auth().currentStaff()->hasPermission(QStringLiteral("reports.daily.read")));
  }

  // Session requests get the link's time limit: a server that accepts but never answers is a
  // transport failure, not a hang.
  void sessionRequestsAreLimitedInTime() {
    TimingGuard guard;
    timing().linkLimit = std::chrono::milliseconds(300);
    const auto toFake = clientServerPort(fake_.port());
    fake_.setHandler([](const SeenRequest&) {
      // A perfectly good token answer, only 5000 ms late against a limit of 300 ms. Nothing but
      // the time limit can make the sign-in fail.
      FakeReply reply = FakeHttpServer::json(200, tokenAnswer("at_x", "rt_x"));
      reply.delayMs = 5000;
      return reply;
    });
    QElapsedTimer clock;
    clock.start();
    const auto session = run(auth().login(QStringLiteral("1234"), QStringLiteral("staff-1")));
    QVERIFY(!session);
    QVERIFY(session.error().transport);
    QVERIFY(clock.elapsed() < 3000);

    // A renewal that runs out of time is treated like a refused one: the session is dropped and
    // the callback runs.
    auth().persistSession(madeUpSession());
    QVERIFY(!run(auth().refreshSession()));
    QVERIFY(!auth().currentSession());
    QCOMPARE(expiryCalls_, 1);
  }

  void healthOfTheRealServer() { QVERIFY(run(POSServerService::checkHealth())); }

  // --- Reading the session answers ---

  void renewalAnswerKeepsWhatItLacks() {
    AppUser previous;
    previous.id = QStringLiteral("s1");
    previous.name = QStringLiteral("Previous");
    // The answer has a new access token and nothing else. The refresh token and the staff record
    // must come from the last two arguments, and with no time sent and a token that carries none,
    // the expiry stays unset.
    const QJsonObject answer{{"success", true}, {"data", QJsonObject{{"accessToken", "at_2"}}}};
    const auto session = auth_answers::parseAuthSession(answer, "Session refresh failed", previous, "rt_1");
    QVERIFY(session);
    QCOMPARE(session->accessToken, QStringLiteral("at_2"));
    QCOMPARE(session->refreshToken, QStringLiteral("rt_1"));
    QCOMPARE(session->staff.name, QStringLiteral("Previous"));
    QVERIFY(!session->accessExpiry.isValid());
  }

  // Signing in needs an access token and a staff object, each under its one name. When something
  // is missing and the server sent no message, the error is the text passed in by the caller.
  void answerReading_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");  // empty: a session is built
    QTest::addColumn<QString>("staffName");
    QTest::newRow("refusal") << refusal("invalid credentials") << "invalid credentials"
                             << "";
    QTest::newRow("top-level message") << QByteArray(R"({"success":false,"message":"locked"})") << "locked"
                                       << "";
    // The flag says success, but without tokens there is no session to build, so it counts as a
    // failure.
    QTest::newRow("no tokens, no message")
        << QByteArray(R"({"success":true,"data":{}})") << "Login failed. Check the staff ID and PIN."
        << "";
    QTest::newRow("the server's answer")
        << QByteArray(R"({"success":true,"data":{"accessToken":"a","refreshToken":"r",
               "accessExpiresAt":"2030-01-01T00:00:00Z","staff":{"id":"9","name":"Kim","role":"cashier"}}})")
        << ""
        << "Kim";
    // Each field under the server's one name: other spellings are not read.
    QTest::newRow("snake-case tokens") << QByteArray(R"({"access_token":"a","refresh_token":"r","staff":{"id":"9"}})")
                                       << "Login failed. Check the staff ID and PIN."
                                       << "";
    QTest::newRow("tokens in an object of their own")
        << QByteArray(R"({"data":{"tokens":{"accessToken":"a","refreshToken":"r"},"staff":{"id":"9"}}})")
        << "Login failed. Check the staff ID and PIN."
        << "";
    QTest::newRow("staff under another name")
        << QByteArray(R"({"data":{"accessToken":"a","refreshToken":"r","user":{"id":"9","name":"Kim"}}})")
        << "Login failed. Check the staff ID and PIN."
        << "";
    QTest::newRow("payload as the staff record")
        << QByteArray(R"({"data":{"accessToken":"a","refreshToken":"r","id":"9","name":"Lee"}})")
        << "Login failed. Check the staff ID and PIN."
        << "";
    // A session is built here because the staff object is in its place. Only the name is empty, as
    // neither "fullName" nor "username" is taken for it.
    QTest::newRow("staff name under another name")
        << QByteArray(R"({"data":{"accessToken":"a","refreshToken":"r","staff":{"id":"9","fullName":"Lee",
               "username":"lee"}}})")
        << ""
        << "";
    // Without a previous staff record to fall back on this is an error, unlike in the renewal test
    // above.
    QTest::newRow("tokens without staff") << QByteArray(R"({"data":{"accessToken":"a","refreshToken":"r"}})")
                                          << "Login failed. Check the staff ID and PIN."
                                          << "";
  }
  void answerReading() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    QFETCH(QString, staffName);
    // No previous user and no old refresh token are passed, which is how a sign-in differs from a
    // renewal.
    const auto session = auth_answers::parseAuthSession(QJsonDocument::fromJson(answer).object(),
                                                        "Login failed. Check the staff ID and PIN.");
    if (error.isEmpty()) {
      QVERIFY(session);
      QCOMPARE(session->staff.name, staffName);
    } else {
      QVERIFY(!session);
      QCOMPARE(session.error().message, error);
    }
  }

  // Only the part after the first dot is looked at: "h" and "sig" are no real header or signature,
  // and the first two rows still give a time. 1700000000 seconds after 1970 is 2023-11-14 22:13:20
  // UTC.
  void expiryCarriedInAToken_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QDateTime>("expiry");  // invalid: none
    QTest::newRow("exp number") << "h." + base64Url(R"({"exp":1700000000})") + ".sig"
                                << QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC);
    // The fraction is cut off and not rounded: with .9 the result is still second 20 and not 21.
    QTest::newRow("exp with fraction") << "h." + base64Url(R"({"exp":1700000000.9})")
                                       << QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC);
    QTest::newRow("no dot") << base64Url(R"({"exp":1700000000})") << QDateTime();
    // The same number as a text is not accepted, so the token counts as having no expiry.
    QTest::newRow("exp as text") << "h." + base64Url(R"({"exp":"1700000000"})") << QDateTime();
    QTest::newRow("not JSON") << "h." + base64Url("exp") << QDateTime();
    // The server's own tokens have no dot and so carry no time. For them the expiry has to come
    // from the answer beside the token.
    QTest::newRow("server token") << QStringLiteral("at_Zm9vYmFy") << QDateTime();
  }
  void expiryCarriedInAToken() {
    QFETCH(QString, token);
    QFETCH(QDateTime, expiry);
    const auto decoded = AuthSession::decodeJwtExpiry(token);
    // An invalid time in the table stands for a token without an expiry.
    QCOMPARE(decoded.has_value(), expiry.isValid());
    if (decoded) {
      QCOMPARE(*decoded, expiry);
      // Checked on its own because the comparison above looks at the point in time only and would
      // pass for a UTC value too.
      QCOMPARE(decoded->timeSpec(), Qt::LocalTime);
    }
  }

  // All rows ask for "orders.refund". The first entry with that key decides, a list that does not
  // name it refuses, and a list with no entries at all allows.
  void permissionTest_data() {
    QTest::addColumn<QByteArray>("permissions");
    QTest::addColumn<bool>("allowed");
    // The second entry for the same key has no deny in it, yet the first one has settled the
    // question.
    QTest::newRow("first entry decides")
        << QByteArray(R"([{"permissionKey":"orders.refund","effect":"deny"},{"permissionKey":"orders.refund"}])")
        << false;
    QTest::newRow("allowed") << QByteArray(R"([{"permissionKey":"orders.refund","effect":"allow"}])") << true;
    QTest::newRow("empty list allows all") << QByteArray("[]") << true;
    QTest::newRow("key not listed") << QByteArray(R"([{"permissionKey":"orders.read"}])") << false;
    // One entry lacks its key and the other is no object. Both are dropped, which leaves an empty
    // list, and that allows everything.
    QTest::newRow("entries without key dropped") << QByteArray(R"([{"effect":"deny"},"x"])") << true;
  }
  void permissionTest() {
    QFETCH(QByteArray, permissions);
    QFETCH(bool, allowed);
    const AppUser user =
        AppUser::fromMap(QJsonObject{{"id", "1"}, {"permissions", QJsonDocument::fromJson(permissions).array()}});
    QCOMPARE(user.hasPermission(QStringLiteral("orders.refund")), allowed);
  }
};

NORVALE_TEST(TstStaffSession)
#include "tst_staff_session.moc"
