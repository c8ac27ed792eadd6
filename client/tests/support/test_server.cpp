/*
 * Runs the real server against a demo back office for tests, and talks to it over HTTP without the
 * client's code. start() seeds a store, starts the demo, and launches the server with the demo's
 * address in its environment; prepareManaged() does the first two and leaves the server to be
 * started elsewhere. Both leave `port_` set, which the request helpers and the client's port
 * variable rely on. A step that fails leaves its reason in `error_`.
 */
#include "support/test_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include "support/child_process.h"
#include "support/programs.h"

namespace norvale::test {
namespace {

constexpr auto kApiKey = "client-test-api-key";
constexpr auto kMachineKey = "client-test-machine-key";

// The manager is a child of the application object, so that must exist before the first request,
// and no request can follow its end. NoProxy keeps loopback requests from being sent through a
// proxy.
QNetworkAccessManager& fixtureNetwork() {
  static QNetworkAccessManager* manager = [] {
    auto* m = new QNetworkAccessManager(QCoreApplication::instance());
    m->setProxy(QNetworkProxy::NoProxy);
    return m;
  }();
  return *manager;
}

// Waits in a local event loop, so timers and sockets of this thread go on working meanwhile; a
// FakeHttpServer in the same test can still answer. At the timeout abort() makes the reply finish,
// which ends the loop. Without any HTTP answer the status is 0.
ServerReply blockingRequest(const QByteArray& method, const QUrl& url, const QByteArray& body, const QString& token,
                            int timeoutMs) {
  QNetworkRequest request(url);
  request.setRawHeader("Content-Type", "application/json");
  if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  const bool withBody = method == "POST" || method == "PUT" || method == "PATCH";
  QNetworkReply* reply = withBody ? fixtureNetwork().sendCustomRequest(request, method, body)
                                  : fixtureNetwork().sendCustomRequest(request, method);
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  timer.start(timeoutMs);
  // A reply that had already finished would never quit the loop.
  if (!reply->isFinished()) loop.exec();
  ServerReply out;
  out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->isOpen()) out.body = reply->readAll();  // closed when no connection was made
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(out.body, &error);
  // A body that is not JSON leaves `json` at its default; the raw bytes are in `body` either way.
  if (error.error == QJsonParseError::NoError)
    out.json = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
  reply->deleteLater();
  return out;
}

}  // namespace

TestServer::TestServer() = default;

// The server goes first, while the demo it talks to is still up. Each gets 5 seconds to end on its
// own before it is killed.
TestServer::~TestServer() {
  for (auto* process : {server_.get(), demo_.get()}) {
    if (!process || process->state() == QProcess::NotRunning) continue;
    process->terminate();
    if (!process->waitForFinished(5000)) {
      process->kill();
      process->waitForFinished(2000);
    }
  }
}

// Returns false so that a caller can record the reason and leave in one statement.
bool TestServer::fail(const QString& message) {
  error_ = message;
  return false;
}

// Starts from the environment of the test run, so a LISTEN_ADDRESS set there would otherwise reach
// the server.
QProcessEnvironment TestServer::baseEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("POS_LOCAL_SECRET_KEY"), QString::fromLatin1(kMachineKey));
  env.insert(QStringLiteral("NORVALE_SQL_LOG"), QStringLiteral("off"));
  env.remove(QStringLiteral("LISTEN_ADDRESS"));
  return env;
}

// Gives the demo's base address, or nothing with `error_` set. The seed must have ended before a
// server opens the store, and it writes the same API key the demo is started with.
std::optional<QString> TestServer::seedAndStartDemo(const QString& dataFolder, const QProcessEnvironment& env) {
  // The store with the API key the demo back office expects.
  QProcess seed;
  endWithThisProcess(seed);
  seed.setProcessEnvironment(env);
  seed.start(storeSeedBinary(), {dataFolder, QString::fromLatin1(kApiKey)});
  // waitForFinished is also false when the program could not be started, and the exit code means
  // something only after a normal exit.
  if (!seed.waitForFinished(60000) || seed.exitStatus() != QProcess::NormalExit || seed.exitCode() != 0) {
    fail(QStringLiteral("store seed failed: ") + QString::fromUtf8(seed.readAllStandardError()));
    return std::nullopt;
  }

  // The demo back office on a port of its own choosing; its first line names it.
  demo_ = std::make_unique<QProcess>();
  endWithThisProcess(*demo_);
  demo_->setProcessEnvironment(env);
  // Backups the demo receives stay in the test's own folder.
  demo_->setWorkingDirectory(dir_.path());
  // Errors go to a file, as nobody reads them here; standard output stays a pipe because the
  // address is read from it.
  demo_->setStandardErrorFile(dir_.filePath(QStringLiteral("demo-stderr.txt")));
  demo_->start(demoBackofficeBinary(), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--api-key"),
                                        QString::fromLatin1(kApiKey)});
  if (!demo_->waitForStarted(10000)) {
    fail(QStringLiteral("demo back office did not start"));
    return std::nullopt;
  }
  QByteArray firstLine;
  QElapsedTimer clock;
  clock.start();
  // The line may come in pieces. One quiet second is no failure while the process runs; the loop
  // gives up when the process has ended or after 30 seconds.
  while (!firstLine.contains('\n') && clock.elapsed() < 30000) {
    if (!demo_->waitForReadyRead(1000) && demo_->state() == QProcess::NotRunning) break;
    firstLine += demo_->readAllStandardOutput();
  }
  static const QRegularExpression listening(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+/v1)"));
  const auto match = listening.match(QString::fromUtf8(firstLine));
  if (!match.hasMatch()) {
    fail(QStringLiteral("demo back office said: ") + QString::fromUtf8(firstLine));
    return std::nullopt;
  }
  // Its later request log is of no interest.
  demo_->setStandardOutputFile(QProcess::nullDevice());
  QObject::connect(demo_.get(), &QProcess::readyReadStandardOutput, demo_.get(),
                   [p = demo_.get()] { p->readAllStandardOutput(); });
  return match.captured(1);
}

// The demo comes before the server because its port, and so the server's CLOUD_API_URL, is known
// only once it listens.
bool TestServer::start() {
  if (!dir_.isValid()) return fail(QStringLiteral("no temporary folder"));
  QProcessEnvironment env = baseEnvironment();
  const auto cloud = seedAndStartDemo(dir_.filePath(QStringLiteral("data")), env);
  if (!cloud) return false;

  env.insert(QStringLiteral("CLOUD_API_URL"), *cloud);
  env.insert(QStringLiteral("POS_LICENSE_ID"), QStringLiteral("1001"));
  // A port found free may be taken by another test before the server binds it: then the
  // server ends at its start, and another port is tried.
  for (int attempt = 1;; ++attempt) {
    port_ = freeLoopbackPort();
    env.insert(QStringLiteral("PORT"), QString::number(port_));
    // Kept in a member so that restartServer() can launch again with the same port and settings.
    serverEnv_ = env;
    if (launchServer()) return true;
    const bool portTaken = server_ && server_->state() == QProcess::NotRunning &&
                           serverLog().contains(QStringLiteral("address already in use"), Qt::CaseInsensitive);
    // Any other failure would come again on a new port, so it ends the loop at once. After the
    // fifth attempt `error_` holds the reason of the last one.
    if (!portTaken || attempt == 5) return false;
  }
}

// Launches with `serverEnv_` and polls /health until the answer is 200 and the listening socket
// belongs to this process. Replacing `server_` destroys the old QProcess, so callers make sure
// that one has ended.
bool TestServer::launchServer() {
  server_ = std::make_unique<QProcess>();
  endWithThisProcess(*server_);
  server_->setProcessEnvironment(serverEnv_);
  server_->setWorkingDirectory(dir_.path());
  // Appending keeps the output of earlier launches, so serverLog() covers every attempt and
  // restart.
  server_->setStandardOutputFile(dir_.filePath(QStringLiteral("stdout.txt")), QIODevice::Append);
  server_->setStandardErrorFile(dir_.filePath(QStringLiteral("stderr.txt")), QIODevice::Append);
  server_->start(serverBinary(), {});
  if (!server_->waitForStarted(10000)) return fail(QStringLiteral("server did not start"));

  QElapsedTimer clock;
  clock.start();
  const QUrl health(QStringLiteral("http://127.0.0.1:%1/health").arg(port_));
  while (clock.elapsed() < 60000) {
    if (server_->state() == QProcess::NotRunning) return fail(QStringLiteral("server ended: ") + serverLog());
    // Only this server's answer counts: another test's may hold the port while this one
    // is still starting (and then ends, as the port is taken).
    if (blockingRequest("GET", health, {}, {}, 1000).status == 200 && listensOn(server_->processId(), port_)) {
      useForClient();
      return true;
    }
    // A refused connection fails at once; without the pause the loop would spin until the server
    // listens.
    QThread::msleep(50);
  }
  return fail(QStringLiteral("server not healthy within 60 s: ") + serverLog());
}

// Seeds the store below `supportFolder` and starts the demo, but launches no server: the settings
// one needs go into `managedEnv_`, and `serverEnv_` stays as it was. `port` is taken as given,
// without a check that it is free.
bool TestServer::prepareManaged(const QString& supportFolder, int port) {
  if (!dir_.isValid()) return fail(QStringLiteral("no temporary folder"));
  const QProcessEnvironment env = baseEnvironment();
  const auto cloud = seedAndStartDemo(QDir(supportFolder).filePath(QStringLiteral("data")), env);
  if (!cloud) return false;
  port_ = port;
  for (const char* key : {"POS_LOCAL_SECRET_KEY", "NORVALE_SQL_LOG"}) {
    managedEnv_.emplace_back(key, env.value(QString::fromLatin1(key)).toUtf8());
  }
  // No value means the variable is to be absent, as in baseEnvironment().
  managedEnv_.emplace_back("LISTEN_ADDRESS", std::nullopt);
  managedEnv_.emplace_back("CLOUD_API_URL", cloud->toUtf8());
  managedEnv_.emplace_back("POS_LICENSE_ID", "1001");
  useForClient();
  return true;
}

// The store start() seeds; the one from prepareManaged() lies below its support folder instead.
QString TestServer::dataDir() const { return dir_.filePath(QStringLiteral("data")); }

// Stops the server, runs `whileStopped` (which may be empty) on the data folder while this server
// does not have the store open, then launches on the same port. The demo keeps running, so its
// address stays valid.
bool TestServer::restartServer(const std::function<bool(const QString& dataDir)>& whileStopped) {
  if (server_ && server_->state() != QProcess::NotRunning) {
    server_->terminate();
    if (!server_->waitForFinished(10000)) {
      server_->kill();
      server_->waitForFinished(5000);
    }
  }
  // When the work fails the server stays stopped.
  if (whileStopped && !whileStopped(dataDir())) return fail(QStringLiteral("the work on the stopped store failed"));
  return launchServer();
}

// The variable is one for the whole process: the TestServer that calls this last decides where the
// client's requests go.
void TestServer::useForClient() const { qputenv("NORVALE_SERVER_PORT", QByteArray::number(port_)); }

QString TestServer::serverLog() const {
  QFile file(dir_.filePath(QStringLiteral("stderr.txt")));
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

ServerReply TestServer::request(const QByteArray& method, const QString& path, const QJsonObject& body,
                                const QString& token) const {
  // The path goes in last, so an escape in it such as %20 is not taken for a place marker. It must
  // begin with a slash, as it follows the port directly.
  const QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
  // A body given with GET or DELETE is dropped; other methods send at least "{}".
  const QByteArray payload =
      method == "GET" || method == "DELETE" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
  return blockingRequest(method, url, payload, token, 30000);
}

// Lets a FakeHttpServer handler pass a request on to the real server. "Bearer abc" gives the token
// "abc", which request() puts back into a header of its own; the other received headers are not
// passed on. A body that is no JSON object goes on as an empty one.
FakeReply TestServer::relayed(const SeenRequest& received) const {
  const QString token = QString::fromUtf8(received.header("authorization")).section(QLatin1Char(' '), 1);
  const ServerReply answer =
      request(received.method, received.target, QJsonDocument::fromJson(received.body).object(), token);
  return FakeHttpServer::json(answer.status, answer.body);
}

QJsonObject TestServer::signIn(const QString& staffId, const QString& pin) const {
  return post(QStringLiteral("/v1/auth/login"), {{QStringLiteral("staffId"), staffId}, {QStringLiteral("pin"), pin}})
      .data()
      .toObject();
}

// Signs in once and keeps the token. A failed sign-in leaves it empty, so the next call tries
// again.
QString TestServer::ownerToken() {
  if (ownerToken_.isEmpty()) {
    ownerToken_ = signIn(DemoStaff::ownerId, QStringLiteral("1111")).value(QStringLiteral("accessToken")).toString();
  }
  return ownerToken_;
}

QJsonObject TestServer::createCategory(const QString& name) {
  return post(QStringLiteral("/v1/categories"), {{QStringLiteral("name"), name}, {QStringLiteral("isActive"), true}},
              ownerToken())
      .data()
      .toObject();
}

QJsonObject TestServer::createProduct(const QString& name, const QString& categoryId, qint64 sellingPrice) {
  return post(QStringLiteral("/v1/products"),
              {{QStringLiteral("name"), name},
               {QStringLiteral("categoryId"), categoryId},
               {QStringLiteral("price"), sellingPrice},
               {QStringLiteral("stock"), 1000000}},
              ownerToken())
      .data()
      .toObject();
}

// `tableNumber` is inserted after the copy and so wins over one in `extra`, while a capacity there
// is kept: 6 stays 6, and none becomes 4.
QJsonObject TestServer::createTable(const QString& tableNumber, const QJsonObject& extra) {
  QJsonObject body = extra;
  body.insert(QStringLiteral("tableNumber"), tableNumber);
  if (!body.contains(QStringLiteral("capacity"))) body.insert(QStringLiteral("capacity"), 4);
  return post(QStringLiteral("/v1/tables"), body, ownerToken()).data().toObject();
}

// Signs in as the staff member whose shift it is, not as the owner, with a new token on each call.
QJsonObject TestServer::openShift(const QString& staffId, const QString& pin, qint64 openingCash) {
  const QString token = signIn(staffId, pin).value(QStringLiteral("accessToken")).toString();
  return post(QStringLiteral("/v1/shifts/open"),
              {{QStringLiteral("staffId"), staffId}, {QStringLiteral("openingCash"), openingCash}}, token)
      .data()
      .toObject();
}

// Writes the settings straight into the store's database with the sqlite3 program, which must be
// on the PATH. UPDATE changes only rows that exist: a missing key is left missing and still counts
// as success.
bool TestServer::setTax(const QString& method, const QString& rate) {
  QProcess sqlite;
  // With -bail the first failing statement ends the program with an error code; the busy timeout
  // makes it wait up to 10 seconds for a lock the server holds.
  sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), dataDir() + QStringLiteral("/pos.db")});
  sqlite.write(QStringLiteral("PRAGMA busy_timeout = 10000;\n"
                              "UPDATE configs SET value = 'true' WHERE key = 'enable_tax';\n"
                              "UPDATE configs SET value = '%1' WHERE key = 'tax_method';\n"
                              "UPDATE configs SET value = '%2' WHERE key = 'tax_rate';\n")
                   .arg(method, rate)
                   .toUtf8());
  // sqlite3 reads statements until its input ends; left open, it would wait for more and never
  // finish.
  sqlite.closeWriteChannel();
  return sqlite.waitForFinished(30000) && sqlite.exitStatus() == QProcess::NormalExit && sqlite.exitCode() == 0;
}

}  // namespace norvale::test
