// The server link against a scripted server: which requests carry the token, how answers of
// every kind are decoded, the recovery from a 401 answer, the time limit, the upload and the
// health check.

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include "core/net/pos_server_service.h"
#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "support/client_helpers.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/test_main.h"

using namespace norvale;
using namespace norvale::test;

// Lets a test table hold a whole FakeReply in one column, as addColumn<FakeReply> and QFETCH do
// below. The macro specialises a Qt template, so it has to stay at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(FakeReply)

namespace {

// Wrapping the text in an array lets any JSON value be read, not just an object or a list at the
// top: "[1,2]" becomes "[[1,2]]", whose first element is the list again. Malformed text leaves an
// empty array, and the result is then an undefined value.
QJsonValue parsed(const QByteArray& json) {
  const QJsonDocument doc = QJsonDocument::fromJson("[" + json + "]");
  return doc.array().first();
}

const QByteArray kOk = R"({"success":true,"data":[]})";

}  // namespace

// Qt runs initTestCase() once and init() before each test function and each row of its table. The
// fake server, the box directory and the AuthRepository singleton therefore live through all
// tests, and init() has to undo whatever a test changed in them.
class TstServerLink : public QObject {
  Q_OBJECT

  QTemporaryDir boxes_;
  FakeHttpServer fake_;
  // Optional so that init() can set it up only once the port is known, and again for each row;
  // emplace() destroys the earlier object before it builds the next.
  std::optional<ScopedEnv> toFake_;
  // Runs of the session-expired callback since the last init(). The tests compare exact counts, so
  // a second run for the same failure shows up.
  int expiryCalls_ = 0;

  AuthRepository& auth() { return AuthRepository::instance(); }

 private slots:
  // The boxes lie in a temporary directory, so no session of a real client is read or overwritten.
  // The server must be listening here, because init() asks it for its port. The callback stays
  // registered for the whole run; its co_return is what makes the lambda a coroutine that yields a
  // Task.
  void initTestCase() {
    DB::open(boxes_.path());
    QVERIFY(fake_.listen());
    auth().setSessionExpiredCallback([this]() -> QCoro::Task<void> {
      ++expiryCalls_;
      co_return;
    });
  }

  void init() {
    toFake_.emplace("NORVALE_SERVER_PORT", QByteArray::number(fake_.port()));
    fake_.clear();
    // Every request gets a plain success unless the test sets its own handler. This also replaces
    // the handler of the test before, whose captured references point to locals that no longer
    // exist.
    fake_.setHandler([](const SeenRequest&) { return FakeHttpServer::json(200, kOk); });
    auth().clearSession();
    // Reset last, so that nothing the steps above might set off is counted against the test.
    expiryCalls_ = 0;
  }

  // The rows sit on the edges of the rule: "staff" is public but "staff/delivery" below it is not,
  // and "staff/validate-pin" loses its standing with one more segment, so a public path does not
  // open what lies under it. The "/v1/" prefix and a query make no difference.
  // "swagger/index.html" shows a path below the documentation root that is public.
  void publicPaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("isPublic");
    QTest::newRow("staff list") << "staff" << true;
    QTest::newRow("with the prefix") << "/v1/staff" << true;
    QTest::newRow("delivery staff") << "staff/delivery" << false;
    QTest::newRow("pin check") << "staff/validate-pin" << true;
    QTest::newRow("further segment") << "staff/validate-pin/x" << false;
    QTest::newRow("sign-in") << "auth/login" << true;
    QTest::newRow("renewal") << "auth/refresh" << true;
    QTest::newRow("session check") << "auth/me" << false;
    QTest::newRow("snapshot with query") << "configs?x=1" << true;
    QTest::newRow("snapshot refresh") << "configs/refresh" << true;
    QTest::newRow("documentation") << "swagger/index.html" << true;
    QTest::newRow("health") << "health" << true;
    QTest::newRow("upload") << "products/import" << false;
    QTest::newRow("orders") << "orders" << false;
  }
  void publicPaths() {
    QFETCH(QString, path);
    QFETCH(bool, isPublic);
    QCOMPARE(POSServerService::_isPublicPath(path), isPublic);
  }

  // Signed in, only protected routes asked with requiresAuth carry the bearer token; every
  // request carries the JSON content type.
  void bearerTokenGoesOnlyToProtectedRoutes() {
    // Signed in first, as a missing header below proves something only while there is a token that
    // could have been sent.
    auth().persistSession(madeUpSession(QStringLiteral("at_live")));
    QVERIFY(run(POSServerService::get(QStringLiteral("staff"))));
    QVERIFY(run(POSServerService::get(QStringLiteral("staff/delivery"))));
    // The false is requiresAuth: a protected route asked this way goes out without the token
    // although a session exists.
    QVERIFY(run(POSServerService::get(QStringLiteral("orders"), false)));
    QVERIFY(run(POSServerService::post(QStringLiteral("configs/refresh"), {})));
    QVERIFY(run(POSServerService::put(QStringLiteral("tables/7"), {{"status", "occupied"}})));
    QVERIFY(run(POSServerService::del(QStringLiteral("tables/7"))));

    // Each call above is awaited before the next starts, so the index here is the order of the
    // calls: 0 is the staff list, 5 the DELETE. Adding a call in the middle shifts every check
    // after it.
    const auto seen = fake_.requests();
    QCOMPARE(seen.size(), 6);
    // The caller's "staff" has gained the "/v1/" prefix on its way out.
    QCOMPARE(seen[0].target, QStringLiteral("/v1/staff"));
    QVERIFY(!seen[0].hasHeader("Authorization"));
    QCOMPARE(seen[1].header("Authorization"), QByteArray("Bearer at_live"));
    QVERIFY(!seen[2].hasHeader("Authorization"));
    QVERIFY(!seen[3].hasHeader("Authorization"));
    QCOMPARE(seen[4].method, QByteArray("PUT"));
    QCOMPARE(seen[4].body, QByteArray(R"({"status":"occupied"})"));
    QCOMPARE(seen[4].header("Authorization"), QByteArray("Bearer at_live"));
    QCOMPARE(seen[5].method, QByteArray("DELETE"));
    // A DELETE has no body, yet the loop below still expects the JSON content type on it.
    QVERIFY(seen[5].body.isEmpty());
    for (const auto& r : seen) QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
  }

  // An empty logLine means that no error line of either kind may appear. For the rest, expected is
  // the value the caller gets, which for a body that is not JSON is a failure object built from
  // the body text and the status.
  void answersAreDecodedWhateverTheirStatus_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("refusal") << 400 << QByteArray("application/json")
                             << refusal(QStringLiteral("Manual price change is not allowed"))
                             << refusal(QStringLiteral("Manual price change is not allowed"))
                             << QStringLiteral("POS Server Error: 400");
    // Success here depends on the body, not the status: a 200 with plain text turns into success
    // false, with the text as message and 200 as statusCode.
    QTest::newRow("200 without JSON") << 200 << QByteArray("text/plain") << QByteArray("all good")
                                      << QByteArray(
                                             R"({"success":false,"error":{"message":"all good","statusCode":200}})")
                                      << QStringLiteral("Error decoding POS server response: ");
    // An empty body is no JSON either, so it takes the same path as plain text, with an empty
    // message. It is still an answer and not a missing one, because the connection ended in good
    // order.
    QTest::newRow("empty body") << 200 << QByteArray("application/json") << QByteArray()
                                << QByteArray(R"({"success":false,"error":{"message":"","statusCode":200}})")
                                << QStringLiteral("Error decoding POS server response: ");
    // Not JSON and not a success status at once: the line looked for is the one about the status.
    QTest::newRow("plain-text 405")
        << 405 << QByteArray("text/plain; charset=utf-8") << QByteArray("Method Not Allowed")
        << QByteArray(R"({"success":false,"error":{"message":"Method Not Allowed","statusCode":405}})")
        << QStringLiteral("POS Server Error: 405");
    // A list at the top level comes back as a list; the link does not insist on an object.
    QTest::newRow("a list") << 200 << QByteArray("application/json") << QByteArray("[1,2]") << QByteArray("[1,2]")
                            << QString();
    // The bytes c3 a9 are one letter in UTF-8. Read as Latin-1 for want of a charset they would
    // become two characters, and the comparison would fail.
    QTest::newRow("UTF-8 without charset")
        << 200 << QByteArray("application/json") << QByteArray("{\"name\":\"Caf\xc3\xa9\"}")
        << QByteArray("{\"name\":\"Caf\xc3\xa9\"}") << QString();
  }
  void answersAreDecodedWhateverTheirStatus() {
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QFETCH(QString, logLine);
    // Capturing the fetched columns by reference works because run() finishes the request before
    // this function returns.
    fake_.setHandler([&](const SeenRequest&) { return FakeReply{status, body, contentType}; });
    // Set up before the request, so that the lines written while it runs are caught.
    LogCapture log;
    const PosAnswer answer = run(POSServerService::get(QStringLiteral("orders")));
    QVERIFY(answer);
    // Compared as JSON values, so spacing and the order of keys do not matter.
    QCOMPARE(*answer, parsed(expected));
    if (logLine.isEmpty()) {
      QVERIFY(log.startingWith(QStringLiteral("POS Server Error")).isEmpty());
      QVERIFY(log.startingWith(QStringLiteral("Error decoding")).isEmpty());
    } else {
      QVERIFY2(!log.startingWith(logLine).isEmpty(), qPrintable(log.lines().join('\n')));
    }
  }

  // The active-shift look-up declares 404 expected: decoded, but no error line.
  void silentStatusIsNotLogged() {
    fake_.setHandler([](const SeenRequest&) { return FakeHttpServer::json(404, refusal("active shift not found")); });
    LogCapture log;
    // The {404} lists statuses that are not to be logged. Without it this answer would leave a
    // "POS Server Error: 404" line, as the 400 and 405 rows above do.
    const PosAnswer answer = run(POSServerService::get(QStringLiteral("shifts/active?staffId=7"), true, {404}));
    QCOMPARE(answer, std::optional(parsed(refusal("active shift not found"))));
    QVERIFY(log.startingWith(QStringLiteral("POS Server Error")).isEmpty());
    // The query has to reach the server untouched, behind the prefixed path.
    QCOMPARE(fake_.requests().first().target, QStringLiteral("/v1/shifts/active?staffId=7"));
  }

  // Each row scripts the route's answers in turn and the status of the renewal. A renewal is tried
  // only on a protected route and with a session to renew; the resend happens only if the renewal
  // succeeds, and at most once.
  void recoveryFromA401_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<int>>("statuses");  // answers of the route, in turn
    QTest::addColumn<int>("refreshStatus");
    QTest::addColumn<int>("expectedRefreshes");
    QTest::addColumn<int>("expectedStatus");  // the statusCode / success of the answer handed back
    QTest::addColumn<bool>("sessionKept");
    QTest::addColumn<int>("expectedExpiryCalls");
    QTest::newRow("renewed, resend answered")
        << true << "orders" << QList<int>{401, 200} << 200 << 1 << 200 << true << 0;
    // The new token is refused too. There is no second renewal: the 401 goes to the caller, the
    // session is dropped and the expiry callback runs once.
    QTest::newRow("renewed, resend refused again")
        << true << "orders" << QList<int>{401, 401} << 200 << 1 << 401 << false << 1;
    // With the renewal refused nothing is resent, hence a single route answer. The callback runs
    // twice for this one request, so whatever is registered there has to bear being called again.
    QTest::newRow("renewal refused") << true << "orders" << QList<int>{401} << 401 << 1 << 401 << false << 2;
    // No session means no refresh token to send, so no renewal is tried although the fake would
    // grant one. The callback still runs twice.
    QTest::newRow("signed out") << false << "orders" << QList<int>{401} << 200 << 0 << 401 << false << 2;
    // A 401 from a public route says nothing about the token, which was not sent; the session
    // stays and nobody is told of an expiry.
    QTest::newRow("public route") << true << "staff" << QList<int>{401} << 200 << 0 << 401 << true << 0;
  }
  void recoveryFromA401() {
    QFETCH(bool, signedIn);
    QFETCH(QString, path);
    QFETCH(QList<int>, statuses);
    QFETCH(int, refreshStatus);
    QFETCH(int, expectedRefreshes);
    QFETCH(int, expectedStatus);
    QFETCH(bool, sessionKept);
    QFETCH(int, expectedExpiryCalls);
    if (signedIn) auth().persistSession(madeUpSession());
    int routeCalls = 0;
    fake_.setHandler([&](const SeenRequest& r) {
      // The renewal is answered apart from the route, so that routeCalls counts only requests to
      // the route under test.
      if (r.path() == "/v1/auth/refresh") {
        return refreshStatus == 200 ? FakeHttpServer::json(200, tokenAnswer("at_new", "rt_new"))
                                    : FakeHttpServer::json(refreshStatus, refusal("invalid refresh token"));
      }
      // Past the end of the list the answer is 500. With {401}, a resend that should not happen
      // would get index 1 and thus a 500, and both the answer and the count below would be off.
      const int status = statuses.value(routeCalls++, 500);
      return status == 200 ? FakeHttpServer::json(200, kOk)
                           : FakeHttpServer::json(status, refusal("invalid access token"));
    });

    const PosAnswer answer = run(POSServerService::get(path));
    QVERIFY(answer);
    if (expectedStatus == 200) {
      QCOMPARE(*answer, parsed(kOk));
    } else {
      // The caller gets the route's own refusal, not the "invalid refresh token" text of a failed
      // renewal.
      QCOMPARE(*answer, parsed(refusal("invalid access token")));
    }
    QCOMPARE(fake_.requestsTo("/v1/auth/refresh").size(), expectedRefreshes);
    // Exactly as many calls as scripted answers: neither a resend left out nor one too many.
    QCOMPARE(routeCalls, statuses.size());
    QCOMPARE(auth().currentSession().has_value(), sessionKept);
    QCOMPARE(expiryCalls_, expectedExpiryCalls);
    if (expectedRefreshes == 1) {
      const auto refresh = fake_.requestsTo("/v1/auth/refresh").first();
      // "rt_old" is the refresh token of the made-up session; the renewal sends it in the body
      // and, its route being public, without a bearer header.
      QCOMPARE(QJsonDocument::fromJson(refresh.body).object().value("refreshToken").toString(), "rt_old");
      QVERIFY(!refresh.hasHeader("Authorization"));
    }
    // Two scripted answers mean there was a resend. The order is then request, renewal, resend, so
    // the last request must already carry the new token.
    if (statuses.size() == 2) {
      QCOMPARE(fake_.requests().last().header("Authorization"), QByteArray("Bearer at_new"));
    }
    // The public-route row also keeps its session, but with the old token, which is why the status
    // is part of the condition.
    if (sessionKept && expectedStatus == 200) QCOMPARE(auth().currentSession()->accessToken, "at_new");
  }

  // A stalled answer ends at the limit with no result and a log line; so does a dropped
  // connection.
  void transportFailuresYieldNone() {
    TimingGuard guard;
    // The three times are chosen to lie well apart: the limit is 300 ms, the bound checked below
    // 3000 ms and the delayed answer 5000 ms. A slow machine still passes, while a link that waits
    // for the answer does not.
    timing().linkLimit = std::chrono::milliseconds(300);
    // One handler scripts both faults by method: a GET is answered far too late, a POST has its
    // connection closed.
    fake_.setHandler([](const SeenRequest& r) {
      FakeReply reply = FakeHttpServer::json(200, kOk);
      if (r.method == "GET") reply.delayMs = 5000;
      if (r.method == "POST") reply.drop = true;
      return reply;
    });
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(run(POSServerService::get(QStringLiteral("orders"))), std::nullopt);
    QVERIFY2(clock.elapsed() < 3000, "the limit ends the wait");
    QCOMPARE(log.startingWith(QStringLiteral("POS Server Get Error: ")).size(), 1);
    QVERIFY(log.startingWith(QStringLiteral("POS Server Get Error: ")).first().contains("Timeout"));

    // However often the request went out below the link, the caller's one failed call leaves one
    // log line.
    QCOMPARE(run(POSServerService::post(QStringLiteral("orders"), {})), std::nullopt);
    QCOMPARE(log.startingWith(QStringLiteral("POS Server Post Error: ")).size(), 1);
  }

  // A POST whose connection closes before any answer goes out again only when it is
  // replayable, and then with the same body, until it is answered or its attempts are spent;
  // an answer of any status, a late one and a cut one end it as they are. The manager sends a
  // POST twice more on its own, at most, before the link hears of the close.
  void unansweredWritesGoOutAgainOnlyWhenReplayable_data() {
    // Sends are counted at the server, so both the link's attempts and the manager's own repeats
    // are in them, and some rows can only give a range. Three sends is the most for one attempt (1
    // + 2 repeats). The bounds 4 and 12 of the row that is never answered fit four attempts, sent
    // once each or three times each.
    QTest::addColumn<bool>("replayable");
    QTest::addColumn<int>("drops");  // of the first requests, closed without answer (-1: all)
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<int>("minSends");
    QTest::addColumn<int>("maxSends");
    QTest::addColumn<bool>("answered");
    const FakeReply ok = FakeHttpServer::json(200, kOk);
    FakeReply refused = FakeHttpServer::json(400, refusal("shift is not open"));
    // The delay of 5000 ms is beyond the limit of 1000 ms set in the test. The server did get the
    // request, so running out of time does not lead to another send, replayable or not.
    FakeReply late = ok;
    late.delayMs = 5000;
    // Five bytes of the body arrive before the connection breaks. An answer had begun, so this is
    // not the unanswered close that allows a resend.
    FakeReply cut = ok;
    cut.cutAfter = 5;
    QTest::newRow("replayable, closed three times") << true << 3 << ok << 4 << 4 << true;
    QTest::newRow("replayable, never answered") << true << -1 << ok << 4 << 12 << false;
    QTest::newRow("not replayable, closed three times") << false << 3 << ok << 1 << 3 << false;
    QTest::newRow("replayable, refused") << true << 0 << refused << 1 << 1 << true;
    QTest::newRow("replayable, late") << true << 0 << late << 1 << 1 << false;
    QTest::newRow("replayable, cut short") << true << 0 << cut << 1 << 1 << false;
  }
  void unansweredWritesGoOutAgainOnlyWhenReplayable() {
    QFETCH(bool, replayable);
    QFETCH(int, drops);
    QFETCH(FakeReply, reply);
    QFETCH(int, minSends);
    QFETCH(int, maxSends);
    QFETCH(bool, answered);
    TimingGuard guard;
    timing().linkLimit = std::chrono::milliseconds(1000);
    int sends = 0;
    fake_.setHandler([&](const SeenRequest&) {
      FakeReply r = reply;
      // With drops at 3, sends runs 1, 2, 3 and those are closed; the fourth gives 4 <= 3 and is
      // answered. With 0 the first is answered already. A negative value closes all of them, and
      // the short circuit then leaves sends uncounted.
      r.drop = drops < 0 || ++sends <= drops;
      return r;
    });
    // The key stands for what a server can recognise a repeated order by. It must be the same in
    // every send, which the last check of this test covers by comparing whole bodies.
    const QJsonObject body{{"idempotencyKey", "01J0000000000000000000SALE"}, {"items", QJsonArray{1, 2}}};
    const Resend resend = replayable ? Resend::Replayable : Resend::AsTheManagerDoes;
    const bool requiresAuth = true;
    const PosAnswer answer = run(POSServerService::post(QStringLiteral("orders"), body, requiresAuth, resend));
    QCOMPARE(answer.has_value(), answered);
    const auto seen = fake_.requestsTo("/v1/orders");
    // Closed requests are recorded as well; otherwise the lower bound of 4 could not be met when
    // three of them got no answer.
    QVERIFY2(seen.size() >= minSends && seen.size() <= maxSends, qPrintable(QString::number(seen.size())));
    for (const auto& r : seen) QCOMPARE(r.body, QJsonDocument(body).toJson(QJsonDocument::Compact));
  }

  // An answer whose connection breaks after its status and part of its body is no answer:
  // its status must not pass for the whole answer's.
  void anAnswerCutShortYieldsNone_data() {
    // Ten bytes of this body are just {"success" and no valid JSON. The result must be none all
    // the same, and not the failure object that a complete answer without JSON is turned into.
    // With cutAfter at 0 only the status and the headers arrive.
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("cutAfter");
    QTest::newRow("201, half its body") << 201 << 10;
    QTest::newRow("200, no body") << 200 << 0;
    QTest::newRow("422, half its body") << 422 << 10;
  }
  void anAnswerCutShortYieldsNone() {
    QFETCH(int, status);
    QFETCH(int, cutAfter);
    fake_.setHandler([&](const SeenRequest&) {
      FakeReply reply = FakeHttpServer::json(status, R"({"success":true,"data":{"id":"o-1","grandTotal":1260}})");
      reply.cutAfter = cutAfter;
      return reply;
    });
    LogCapture log;
    QCOMPARE(run(POSServerService::post(QStringLiteral("orders"), {})), std::nullopt);
    QCOMPARE(log.startingWith(QStringLiteral("POS Server Post Error: ")).size(), 1);
  }

  void uploadReportsProgressAndRetriesOnceAfter401() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("menu.xlsx"));
    {
      // The inner block closes the file at its end, so that the three bytes are on disk before the
      // upload reads them.
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("abc");
    }
    auth().persistSession(madeUpSession());
    int uploads = 0;
    fake_.setHandler([&](const SeenRequest& r) {
      if (r.path() == "/v1/auth/refresh") return FakeHttpServer::json(200, tokenAnswer("at_new", "rt_new"));
      // The first upload gets the 401, each later one succeeds; the renewal in between is answered
      // above and not counted.
      return ++uploads == 1 ? FakeHttpServer::json(401, refusal("access token expired"))
                            : FakeHttpServer::json(200, R"({"success":true,"data":{"success":1,"failed":0}})");
    });
    QList<QPair<qint64, qint64>> progress;
    const PosAnswer answer = run(POSServerService::multipartPost(file, [&](qint64 sent, qint64 total) {
      progress.append({sent, total});
    }));
    QCOMPARE(answer, std::optional(parsed(R"({"success":true,"data":{"success":1,"failed":0}})")));
    // The total is the file's 3 bytes, not the larger multipart body. The two reports cover the
    // whole call: the refused first upload and the resend do not each report their own run.
    QCOMPARE(progress, (QList<QPair<qint64, qint64>>{{0, 3}, {3, 3}}));
    const auto sent = fake_.requestsTo("/v1/products/import");
    QCOMPARE(sent.size(), 2);
    // Index 1 is the resend. Its body is checked in full because the form has to be built anew; a
    // file already read to its end would leave the part empty.
    QCOMPARE(sent[1].header("Authorization"), QByteArray("Bearer at_new"));
    QVERIFY(sent[1].header("Content-Type").startsWith("multipart/form-data; boundary="));
    QVERIFY(sent[1].body.contains(R"(form-data; name="file"; filename="menu.xlsx")"));
    QVERIFY(sent[1].body.contains("application/octet-stream"));
    // The blank line closes the part's headers and the last line break belongs to the boundary, so
    // the content between them is exactly "abc".
    QVERIFY(sent[1].body.contains("\r\n\r\nabc\r\n"));
    QCOMPARE(expiryCalls_, 0);
  }

  // A 401 after a successful renewal is handed back as it is: no third upload and no expiry
  // handling.
  void uploadRefusedTwiceIsHandedBack() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("menu.xlsx"));
    {
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("abc");
    }
    auth().persistSession(madeUpSession());
    // Renewals succeed while every upload is refused. Unlike the second 401 of an ordinary request
    // in recoveryFromA401, which ends the session, this one leaves the session in place.
    fake_.setHandler([&](const SeenRequest& r) {
      if (r.path() == "/v1/auth/refresh") return FakeHttpServer::json(200, tokenAnswer("at_new", "rt_new"));
      return FakeHttpServer::json(401, refusal("access token expired"));
    });
    const PosAnswer answer = run(POSServerService::multipartPost(file));
    QCOMPARE(answer, std::optional(parsed(refusal("access token expired"))));
    QCOMPARE(fake_.requestsTo("/v1/products/import").size(), 2);
    QCOMPARE(expiryCalls_, 0);
    QVERIFY(auth().currentSession());
  }

  // The file is opened before anything is sent, so the failure costs no request. It is reported
  // like a transport failure: no result and one log line.
  void uploadOfAMissingFileYieldsNone() {
    LogCapture log;
    QCOMPARE(run(POSServerService::multipartPost(QStringLiteral("/nonexistent/menu.xlsx"))), std::nullopt);
    QCOMPARE(log.startingWith(QStringLiteral("POS Server Multipart Post Error: ")).size(), 1);
    QVERIFY(fake_.requests().isEmpty());
  }

  // Healthy takes three things at once: an answer in time, the boolean true under "success" and
  // "ok" as the status in the data. Each row after the first breaks one of them or sends no such
  // body at all.
  void healthCheck_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("healthy");
    QTest::newRow("ok") << 200 << QByteArray(R"({"success":true,"data":{"status":"ok","schemaVersion":16}})") << 0
                        << true;
    QTest::newRow("ping failed") << 503 << refusal("Database ping failed") << 0 << false;
    QTest::newRow("other status") << 200 << QByteArray(R"({"success":true,"data":{"status":"degraded"}})") << 0
                                  << false;
    // Here "success" is the text "true" and not the boolean, which does not count.
    QTest::newRow("success not true") << 200 << QByteArray(R"({"success":"true","data":{"status":"ok"}})") << 0
                                      << false;
    QTest::newRow("no JSON") << 200 << QByteArray("ok") << 0 << false;
    // The body is a healthy one, so only the delay of 2000 ms against the limit of 300 ms can make
    // this false.
    QTest::newRow("too slow") << 200 << QByteArray(R"({"success":true,"data":{"status":"ok"}})") << 2000 << false;
  }
  void healthCheck() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, delayMs);
    QFETCH(bool, healthy);
    TimingGuard guard;
    // The health check has a limit of its own, separate from linkLimit.
    timing().healthLimit = std::chrono::milliseconds(300);
    fake_.setHandler([&](const SeenRequest&) {
      FakeReply reply = FakeHttpServer::json(status, body);
      reply.delayMs = delayMs;
      return reply;
    });
    // Signed in on purpose: the missing Authorization header below then shows that the check
    // leaves the token out.
    auth().persistSession(madeUpSession());
    QCOMPARE(run(POSServerService::checkHealth()), healthy);
    // The health route lies at the root, without the "/v1" prefix the other requests get.
    QCOMPARE(fake_.requests().first().target, QStringLiteral("/health"));
    QVERIFY(!fake_.requests().first().hasHeader("Authorization"));
  }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here,
// after the class.
NORVALE_TEST(TstServerLink)
#include "tst_server_link.moc"
