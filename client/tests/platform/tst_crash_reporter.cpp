/*
 * Checks crash reporting from end to end: a key is parsed, a real process dies and leaves a report
 * on disk, and a reporter then posts it to a local endpoint. The fatal cases start this same
 * program as a child, and environment variables tell its initTestCase how to die and where to
 * write. Reporter and endpoint share one thread, so QCoro::waitFor, which runs an event loop until
 * the task is done, also lets the endpoint answer. Each sending test uses its own temporary folder
 * and endpoint, so counts of files and requests start from zero.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdlib>

#include "platform/crash_reporter.h"
#include "platform/fake_http_endpoint.h"
#include "support/test_main.h"

using norvale::CrashReporter;
using norvale::CrashReportKey;
using norvale::CrashReportSettings;
using norvale::test::FakeHttpEndpoint;

namespace {

constexpr char kPublicKey[] = "0123456789abcdef0123456789abcdef";

// Builds a key for the endpoint's current port: port 40123 ends the key in :40123/42, and events
// then go to /api/42/events. Plain http works here because the address is loopback, as the key
// table below checks.
QString keyFor(const FakeHttpEndpoint& endpoint) {
  return QStringLiteral("http://%1@127.0.0.1:%2/42").arg(kPublicKey).arg(endpoint.port());
}

// Gives null if the key is refused. The parent owns the reporter, so one left behind by a failed
// check, which returns early, is still deleted with the test object.
CrashReporter* newReporter(const FakeHttpEndpoint& endpoint, const QString& folder, QObject* parent) {
  const auto key = CrashReportKey::parse(keyFor(endpoint));
  if (!key) return nullptr;
  return new CrashReporter(*key, CrashReportSettings{keyFor(endpoint), folder, "norvale@test"}, parent);
}

// Lists bare file names, not full paths, and gives an empty list for a folder that does not exist.
QStringList reportsIn(const QString& folder) { return QDir(folder).entryList({"*.json"}, QDir::Files); }

}  // namespace

class TstCrashReporter : public QObject {
  Q_OBJECT

 private slots:
  // This program, started again with NORVALE_CRASH_PROBE set, arms the fatal handlers and ends
  // the way the variable says.
  void initTestCase() {
    const QByteArray probe = qgetenv("NORVALE_CRASH_PROBE");
    // The ordinary run has no probe set and goes on to the tests.
    if (probe.isEmpty()) return;
    CrashReporter::installFatalHandlers(qEnvironmentVariable("NORVALE_CRASH_FOLDER"), "norvale@test");
    // A matching value should end the process here. Any other value, or a signal that did not kill
    // it, reaches _exit(3), which the parent sees as a normal exit and so fails its CrashExit
    // check.
    if (probe == "segv") ::raise(SIGSEGV);
    if (probe == "abort") std::abort();
    if (probe == "qfatal") qFatal("boom %d", 42);
    ::_exit(3);
  }

  void parsesTheServiceKey_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("eventsUrl");  // empty: refused
    const QString hex = kPublicKey;
    QTest::newRow("https") << "https://" + hex + "@reports.example.com/42"
                           << "https://reports.example.com/api/42/events";
    // The last path segment is the project and what precedes it stays in front of api: /ingest/7
    // becomes /ingest/api/7/events.
    QTest::newRow("path prefix and port") << "https://" + hex + "@reports.example.com:8443/ingest/7"
                                          << "https://reports.example.com:8443/ingest/api/7/events";
    // The shared check compares publicKey with the lower-case constant, so this row also requires
    // the parser to lower the case.
    QTest::newRow("upper-case key") << "https://" + hex.toUpper() + "@reports.example.com/42"
                                    << "https://reports.example.com/api/42/events";
    QTest::newRow("http on loopback") << "http://" + hex + "@127.0.0.1:9000/42"
                                      << "http://127.0.0.1:9000/api/42/events";
    QTest::newRow("http elsewhere") << "http://" + hex + "@reports.example.com/42"
                                    << "";
    QTest::newRow("short key") << "https://" + hex.left(31) + "@reports.example.com/42"
                               << "";
    // 31 digits plus a g keep the length at 32, so only the character itself can cause the
    // refusal.
    QTest::newRow("not hexadecimal") << "https://" + hex.left(31) + "g@reports.example.com/42"
                                     << "";
    QTest::newRow("no public key") << "https://reports.example.com/42"
                                   << "";
    QTest::newRow("no project") << "https://" + hex + "@reports.example.com/"
                                << "";
    QTest::newRow("project not a number") << "https://" + hex + "@reports.example.com/abc"
                                          << "";
    QTest::newRow("not an address") << "just some text"
                                    << "";
  }
  void parsesTheServiceKey() {
    QFETCH(QString, key);
    QFETCH(QString, eventsUrl);
    const auto parsed = CrashReportKey::parse(key);
    if (eventsUrl.isEmpty()) {
      QVERIFY(!parsed);
      QVERIFY(!parsed.error().isEmpty());
      return;
    }
    // QVERIFY2 may evaluate its message even when the check passes, so error() is asked for only
    // when there is no value.
    QVERIFY2(parsed, qPrintable(parsed ? QString() : parsed.error()));
    QCOMPARE(parsed->eventsUrl().toString(), eventsUrl);
    QCOMPARE(parsed->publicKey, QString(kPublicKey));
  }

  void isOffWithoutAUsableKey() {
    QTemporaryDir folder;
    QCOMPARE(CrashReporter::install({"", folder.path(), "norvale@test"}), nullptr);
    // This key has a host and a project but no public key part, which parse refuses; install must
    // answer that with null.
    QCOMPARE(CrashReporter::install({"https://nokey.example.com/1", folder.path(), "norvale@test"}), nullptr);
    // Checked last, to show that neither refused call left an instance behind.
    QCOMPARE(CrashReporter::instance(), nullptr);
  }

  // A process that ends on a fatal signal or a fatal Qt message leaves exactly one report; the
  // next start sends it as an event and deletes it.
  void fatalEndIsReportedOnTheNextStart_data() {
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("source");
    QTest::newRow("segmentation fault") << "segv"
                                        << "Fatal signal 11 (SIGSEGV)"
                                        << "signal";
    QTest::newRow("abort") << "abort"
                           << "Fatal signal 6 (SIGABRT)"
                           << "signal";
    // qFatal itself ends in an abort, so this row also shows that the SIGABRT which follows does
    // not add a second report or replace the qt-fatal source.
    QTest::newRow("fatal Qt message") << "qfatal"
                                      << "boom 42"
                                      << "qt-fatal";
  }
  void fatalEndIsReportedOnTheNextStart() {
    QFETCH(QString, probe);
    QFETCH(QString, message);
    QFETCH(QString, source);
    QTemporaryDir folder;

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NORVALE_CRASH_PROBE", probe);
    environment.insert("NORVALE_CRASH_FOLDER", folder.path());
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(folder.path());
    // The modifier runs in the child between fork and exec, so the limit of 0 stops core dumps for
    // the probe and leaves this process as it was.
    child.setChildProcessModifier([] {
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
    });
    child.start(QCoreApplication::applicationFilePath(), {"crash_reporter"});
    QVERIFY(child.waitForStarted(10000));
    // Read while the child is still known to QProcess, since processId() gives 0 once it has
    // finished.
    const qint64 pid = child.processId();
    QVERIFY(child.waitForFinished(30000));
    // The handlers must let the process die of its signal after writing the report; a plain exit
    // would fail here.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(reportsIn(folder.path()).size(), 1);

    FakeHttpEndpoint endpoint;
    auto* reporter = newReporter(endpoint, folder.path(), this);
    QVERIFY(reporter);
    // The result is the number of reports delivered, so it must match the single file found above.
    QCOMPARE(QCoro::waitFor(reporter->sendPending()), 1);
    QVERIFY(reportsIn(folder.path()).isEmpty());

    QCOMPARE(endpoint.requests().size(), 1);
    const auto& request = endpoint.requests().first();
    QCOMPARE(request.method, "POST");
    QCOMPARE(request.path, "/api/42/events");
    QCOMPARE(request.headers.value("x-report-key"), kPublicKey);
    QCOMPARE(request.headers.value("content-type"), "application/json");
    const QJsonObject event = QJsonDocument::fromJson(request.body).object();
    QCOMPARE(event.value("level").toString(), "fatal");
    QCOMPARE(event.value("message").toString(), message);
    QCOMPARE(event.value("release").toString(), "norvale@test");
    QCOMPARE(event.value("tags").toObject().value("source").toString(), source);
    // The pid has to be that of the dead child, not of the process that sends the report.
    QCOMPARE(event.value("extra").toObject().value("pid").toInteger(), pid);
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(event.value("eventId").toString()).hasMatch());
    const QDateTime when = QDateTime::fromString(event.value("timestamp").toString(), Qt::ISODate);
    // Two minutes leave room for a slow machine while still catching a wrong epoch or time zone.
    QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTimeUtc())) < 120);
    delete reporter;
  }

  // A report the service does not take waits for the next start; one that cannot be read is
  // dropped rather than tried for ever.
  void keepsWhatTheServiceDidNotTake() {
    QTemporaryDir folder;
    QFile waiting(folder.filePath("crash-100-1.json"));
    QVERIFY(waiting.open(QIODevice::WriteOnly));
    waiting.write("{\"source\":\"signal\",\"release\":\"norvale@test\",\"pid\":100,\"time\":1700000000,\"signal\":11}");
    waiting.close();
    QFile torn(folder.filePath("crash-101-1.json"));
    QVERIFY(torn.open(QIODevice::WriteOnly));
    // Cut off inside a string, like a file whose writing was interrupted, so it cannot be parsed
    // as JSON.
    torn.write("{\"source\":\"signal\",\"release\":\"norv");
    torn.close();

    FakeHttpEndpoint endpoint;
    endpoint.setStatus(500);
    auto* reporter = newReporter(endpoint, folder.path(), this);
    // Nothing counts as sent after a 500. The torn file is gone after this pass, while the
    // readable one stays.
    QCOMPARE(QCoro::waitFor(reporter->sendPending()), 0);
    QCOMPARE(reportsIn(folder.path()), QStringList{"crash-100-1.json"});

    endpoint.setStatus(200);
    QCOMPARE(QCoro::waitFor(reporter->sendPending()), 1);
    QVERIFY(reportsIn(folder.path()).isEmpty());
    // One request was answered with 500 and one with 200, so the torn report never reached the
    // endpoint.
    QCOMPARE(endpoint.requests().size(), 2);
    // 1700000000 seconds after the epoch is this moment, so the event carries the time of the
    // crash and not the time of sending.
    QCOMPARE(QJsonDocument::fromJson(endpoint.requests().last().body).object().value("timestamp").toString(),
             "2023-11-14T22:13:20Z");
    delete reporter;
  }

  void reportsAnEventNow() {
    QTemporaryDir folder;
    FakeHttpEndpoint endpoint;
    auto* reporter = newReporter(endpoint, folder.path(), this);
    // report() sends directly, with no file or restart in between, and its result tells whether
    // the service took the event.
    QVERIFY(QCoro::waitFor(reporter->report("error", "Receipt printer vanished")));
    QCOMPARE(endpoint.requests().size(), 1);
    const QJsonObject event = QJsonDocument::fromJson(endpoint.requests().first().body).object();
    QCOMPARE(event.value("level").toString(), "error");
    QCOMPARE(event.value("message").toString(), "Receipt printer vanished");

    // The same reporter is used again: a 503 has to come back as false.
    endpoint.setStatus(503);
    QVERIFY(!QCoro::waitFor(reporter->report("error", "again")));
    delete reporter;
  }
};

NORVALE_TEST(TstCrashReporter)
#include "tst_crash_reporter.moc"
