// Sales through the client's own network layer against the real server, while connections
// close under them: another program of the same machine holding more idle connections than one
// address may keep, and connections that break before the answer after the server stored the
// sale. Every sale succeeds and is stored exactly once.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QSet>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "billing/order_submission.h"
#include "billing/sale_fixture.h"
#include "core/util/helpers.h"
#include "support/scoped_env.h"
#include "support/test_main.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// A program that keeps `count` connections open to the server from 127.0.0.1, never sending a
// byte on them, and opens a new one at once for each the server closes. It stops when it is
// destroyed, or after a minute at most.
class ConnectionHoarder {
 public:
  ConnectionHoarder(int port, size_t count) : thread_([this, port, count] { hold(port, count); }) {}
  ~ConnectionHoarder() {
    stop_ = true;
    thread_.join();
  }
  ConnectionHoarder(const ConnectionHoarder&) = delete;
  ConnectionHoarder& operator=(const ConnectionHoarder&) = delete;

  bool holding() const { return holding_; }
  // Its connections the server closed (each one replaced since).
  int closedByServer() const { return closed_; }

 private:
  static int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  void hold(int port, size_t count) {
    std::vector<pollfd> held(count);
    for (auto& p : held) p = {.fd = connectTo(port), .events = POLLIN, .revents = 0};
    holding_ = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      if (::poll(held.data(), held.size(), 20) <= 0) continue;
      for (auto& p : held) {
        if (p.revents == 0) continue;
        char byte;
        if (p.fd >= 0 && ::recv(p.fd, &byte, 1, MSG_DONTWAIT) > 0) continue;
        if (p.fd >= 0) ::close(p.fd);
        ++closed_;
        p.fd = connectTo(port);
        p.revents = 0;
      }
    }
    for (auto& p : held)
      if (p.fd >= 0) ::close(p.fd);
  }

  std::atomic<bool> stop_{false}, holding_{false};
  std::atomic<int> closed_{0};
  std::thread thread_;
};

}  // namespace

class TstSalesBesideIdleConnections : public QObject {
  Q_OBJECT

  SaleFixture f_;
  QString productId_;

  // One espresso paid in cash, with its own sale key, as billing submits it.
  SubmitResult sell() {
    SubmitOrderRequest sale;
    sale.orderType = OrderType::takeaway;
    sale.items = {OrderItemModel::fromProduct("", "Espresso", productId_, "pcs", std::nullopt, 900, 0, std::nullopt)};
    sale.paymentMethod = PaymentMethod::cash;
    sale.paidAmount = 900;
    sale.tenderAmount = 1000;
    sale.idempotencyKey = uuid();
    return run(OrderSubmissionService::submitOrder(sale));
  }
  QStringList storedSince(const QStringList& before) {
    QStringList added;
    for (const QString& id : f_.orderIds())
      if (!before.contains(id)) added << id;
    return added;
  }

 private slots:
  void initTestCase() {
    QString error;
    QVERIFY2(f_.start(&error), qPrintable(error));
    productId_ = f_.server.createProduct("Espresso", f_.category("Coffee")["id"].toString(), 900)["id"].toString();
    QVERIFY(!productId_.isEmpty());
  }
  void init() { f_.server.useForClient(); }

  // A till selling beside a program that holds 300 idle connections from its address (more
  // than the server lets one address keep) and reopens each one closed. Between two sales the
  // program's connections turn over more than the cap's worth, so a till connection that the
  // cap would pick is gone by the next sale.
  void salesBesideAProgramHoldingManyConnections() {
    const QStringList before = f_.orderIds();
    ConnectionHoarder hoarder(f_.server.port(), 300);
    QVERIFY(QTest::qWaitFor([&] { return hoarder.holding(); }, 10000));
    QSet<QString> sold;
    QStringList failures;
    for (int i = 0; i < 100; ++i) {
      const SubmitResult stored = sell();
      if (stored)
        sold << stored->id;
      else
        failures << QStringLiteral("sale %1: %2").arg(i).arg(stored.error().message);
      const int closed = hoarder.closedByServer();
      (void)QTest::qWaitFor([&] { return hoarder.closedByServer() >= closed + 300; }, 5000);
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    QVERIFY2(hoarder.closedByServer() > 300, "the program's connections were closed by the cap");
    QCOMPARE(sold.size(), 100);
    const QStringList stored = storedSince(before);
    QCOMPARE(QSet<QString>(stored.begin(), stored.end()), sold);
  }

  // The server stores the sale and the connection breaks before its answer, more times in a
  // row than the network layer's manager sends a request again on its own: the sale goes out
  // again with its key until it is answered, with the one order stored the first time.
  void aSaleWhoseAnswerIsLostIsStoredOnce() {
    FakeHttpServer relay;
    QVERIFY(relay.listen());
    QStringList keys;
    relay.setHandler([&](const SeenRequest& r) {
      const QString token = QString::fromUtf8(r.header("authorization")).section(' ', 1);
      const QJsonObject body = QJsonDocument::fromJson(r.body).object();
      const ServerReply answer = f_.server.request(r.method, r.target, body, token);
      FakeReply reply = FakeHttpServer::json(answer.status, answer.body);
      if (r.method == "POST" && r.path() == "/v1/orders") {
        keys << body.value("idempotencyKey").toString();
        reply.drop = keys.size() <= 3;
      }
      return reply;
    });
    const auto toRelay = clientServerPort(relay.port());
    const QStringList before = f_.orderIds();

    const SubmitResult stored = sell();
    QVERIFY2(stored, qPrintable(stored ? QString() : stored.error().message));
    QCOMPARE(keys.size(), 4);
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 1);
    QCOMPARE(storedSince(before), QStringList{stored->id});
  }
};

NORVALE_TEST(TstSalesBesideIdleConnections)
#include "tst_sales_beside_idle_connections.moc"
