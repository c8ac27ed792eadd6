#pragma once
// The real norvale-pos-server of this build, started in a temporary folder on a free loopback
// port beside the demo back office, which gives it the demo store's settings and staff. The
// client under test is pointed at it (NORVALE_SERVER_PORT). Start one per test class.
//
// The helpers talk to the server directly, not through the client's link, so that seeding
// never depends on the code under test.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <list>
#include <memory>
#include <optional>

#include "support/fake_http_server.h"
#include "support/scoped_env.h"

namespace norvale::test {

// The demo store's staff (tools/demo-backoffice/demo-account.json).
struct DemoStaff {
  static inline const QString ownerId = QStringLiteral("5b1d7c2e-0a41-4f8e-9c3a-1e2f3a4b5c01");    // PIN 1111
  static inline const QString managerId = QStringLiteral("5b1d7c2e-0a41-4f8e-9c3a-1e2f3a4b5c02");  // PIN 2222
  static inline const QString cashierId = QStringLiteral("5b1d7c2e-0a41-4f8e-9c3a-1e2f3a4b5c03");  // PIN 3333
  static inline const QString waiterId = QStringLiteral("5b1d7c2e-0a41-4f8e-9c3a-1e2f3a4b5c04");   // PIN 4444
  static inline const QString riderId = QStringLiteral("5b1d7c2e-0a41-4f8e-9c3a-1e2f3a4b5c05");    // PIN 5555
};

struct ServerReply {
  int status = 0;  // 0 when the server could not be reached
  QByteArray body;
  QJsonValue json;  // the decoded body; undefined when it is no JSON

  QJsonValue data() const { return json.toObject().value(QStringLiteral("data")); }
  QString errorMessage() const {
    return json.toObject().value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
  }
};

class TestServer {
 public:
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Seeds the store, starts the demo back office and the server, waits for a healthy answer
  // and points the client at it. False (and `error()`) when anything failed.
  bool start();
  // For a server that a PosServerManager runs from `supportFolder` instead: seeds the store in
  // its "data" folder, starts the demo back office, and puts what the server needs into this
  // process's environment until this object goes (the manager's server inherits it), with `port`
  // as the client's port.
  // The helpers below then talk to that server once it runs.
  bool prepareManaged(const QString& supportFolder, int port);
  const QString& error() const { return error_; }
  int port() const { return port_; }
  // Points the client's link at this server again (after a test used another port).
  void useForClient() const;
  // The server's data folder (pos.db inside).
  QString dataDir() const;
  // Stops the server program (the demo back office keeps running), runs `whileStopped` on its
  // data folder, and starts the server again on the same port with the same store; sessions
  // signed in before stay valid. False (and `error()`) when `whileStopped` fails or the server
  // does not come back.
  bool restartServer(const std::function<bool(const QString& dataDir)>& whileStopped = {});
  // What the server wrote to standard error.
  QString serverLog() const;

  // One request, answered within 30 s.
  ServerReply request(const QByteArray& method, const QString& path, const QJsonObject& body = {},
                      const QString& token = {}) const;
  ServerReply get(const QString& path, const QString& token = {}) const { return request("GET", path, {}, token); }
  ServerReply post(const QString& path, const QJsonObject& body, const QString& token = {}) const {
    return request("POST", path, body, token);
  }

  // For a relay in front of this server: passes a request the relay received on, with its
  // bearer token, and answers with this server's reply.
  FakeReply relayed(const SeenRequest& received) const;

  // The sign-in answer's `data` for the member (tokens, expiry times and staff).
  QJsonObject signIn(const QString& staffId, const QString& pin) const;
  // An access token of the owner, signed in once and kept.
  QString ownerToken();

  // Seeding through the API (as the owner unless said); each returns the created record
  // (`data`).
  QJsonObject createCategory(const QString& name);
  // A product with one variant at `sellingPrice`, stocked so sales never run out.
  QJsonObject createProduct(const QString& name, const QString& categoryId, qint64 sellingPrice);
  QJsonObject createTable(const QString& tableNumber, const QJsonObject& extra = {});
  // Opens a shift for the member, signed in with its PIN (only members open their own shifts).
  QJsonObject openShift(const QString& staffId, const QString& pin, qint64 openingCash = 0);
  // Switches the store's tax on at `rate` percent with `method` ("inclusive" or "exclusive"), in
  // the server's own settings table, as a synchronisation from the back office would; the server
  // reads them at its next sale. False when the store could not be written.
  bool setTax(const QString& method, const QString& rate);

 private:
  bool fail(const QString& message);
  static QProcessEnvironment baseEnvironment();
  // Seeds the store in `dataFolder` and starts the demo back office; its address, or none.
  std::optional<QString> seedAndStartDemo(const QString& dataFolder, const QProcessEnvironment& env);
  bool launchServer();

  QTemporaryDir dir_;
  QProcessEnvironment serverEnv_;
  std::unique_ptr<QProcess> demo_;
  std::unique_ptr<QProcess> server_;
  int port_ = 0;
  QString error_;
  QString ownerToken_;
  std::list<ScopedEnv> managedEnv_;  // what a managed server inherits, put back when this goes
};

}  // namespace norvale::test
