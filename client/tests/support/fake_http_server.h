#pragma once
// A scripted HTTP server on a free loopback port, for the faults the real server does not
// make on demand: a 401 at the right moment, an answer stalled past a limit, a body that is no
// JSON, a dropped connection. Each request is recorded and answered by the handler.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace norvale::test {

struct SeenRequest {
  QByteArray method;
  QString target;                        // path and query as sent, e.g. "/v1/shifts/active?staffId=7"
  QMap<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;

  QString path() const { return target.section(QChar('?'), 0, 0); }
  QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
  bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
};

struct FakeReply {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";
  int delayMs = 0;    // answer only after this wait
  bool drop = false;  // close the connection without answering
  int cutAfter = -1;  // close the connection after this many bytes of the body, its full length announced
};

class FakeHttpServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<FakeReply(const SeenRequest&)>;

  explicit FakeHttpServer(QObject* parent = nullptr);
  ~FakeHttpServer() override;

  // Listens on 127.0.0.1 at a free port.
  bool listen();
  int port() const;
  void setHandler(Handler handler) { handler_ = std::move(handler); }
  const QList<SeenRequest>& requests() const { return requests_; }
  // Requests whose path (without query) equals `path`.
  QList<SeenRequest> requestsTo(const QString& path) const;
  void clear() { requests_.clear(); }

  // A JSON answer.
  static FakeReply json(int status, const QByteArray& body) { return FakeReply{status, body}; }

 private:
  void onConnection();
  void onReadable(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const FakeReply& reply);

  QTcpServer* server_;
  Handler handler_;
  QList<SeenRequest> requests_;
  QMap<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace norvale::test
