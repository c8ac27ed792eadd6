/*
 * Plays an HTTP server on loopback whose answers come from the handler a test sets. Bytes of a
 * connection gather in `buffers_` until one whole request is there; it is then recorded, passed to
 * the handler and answered, at once or after a delay. The answer ends the connection, so a client
 * connects anew for its next request. Everything runs on the event loop of the object's thread.
 */
#include "support/fake_http_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace norvale::test {

FakeHttpServer::FakeHttpServer(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {
  handler_ = [](const SeenRequest&) { return FakeReply{404, R"({"success":false,"error":{"message":"no script"}})"}; };
  connect(server_, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
}

FakeHttpServer::~FakeHttpServer() = default;

bool FakeHttpServer::listen() { return server_->listen(QHostAddress::LocalHost, 0); }

int FakeHttpServer::port() const { return server_->serverPort(); }

QList<SeenRequest> FakeHttpServer::requestsTo(const QString& path) const {
  QList<SeenRequest> found;
  for (const auto& r : requests_) {
    if (r.path() == path) found.append(r);
  }
  return found;
}

void FakeHttpServer::onConnection() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    // The socket starts as a child of the QTcpServer; from here it belongs to this object until
    // its disconnect deletes it.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      buffers_.remove(socket);
      socket->deleteLater();
    });
  }
}

void FakeHttpServer::onReadable(QTcpSocket* socket) {
  // One request per connection: every answer closes it.
  QByteArray& buffer = buffers_[socket];
  buffer.append(socket->readAll());
  {
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    // The headers may arrive in pieces; what came stays in the buffer for the next readyRead.
    if (headerEnd < 0) return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    SeenRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = QString::fromUtf8(first.value(1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon > 0) request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line's length: with headerEnd 100 and a length of 20, the request is
    // whole at 124 bytes.
    if (buffer.size() < headerEnd + 4 + length) return;
    request.body = buffer.mid(headerEnd + 4, length);
    // This ends the life of what `buffer` refers to, so the body is copied out first.
    buffers_.remove(socket);
    requests_.append(request);
    const FakeReply reply = handler_(request);
    if (reply.delayMs > 0) {
      // The client may hang up during the wait, which deletes the socket; the guard then turns
      // null.
      QPointer<QTcpSocket> guard(socket);
      QTimer::singleShot(reply.delayMs, this, [this, guard, reply] {
        if (guard && guard->state() == QAbstractSocket::ConnectedState) answer(guard, reply);
      });
    } else {
      answer(socket, reply);
    }
  }
}

void FakeHttpServer::answer(QTcpSocket* socket, const FakeReply& reply) {
  if (reply.drop) {
    socket->abort();
    return;
  }
  QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
  if (!reply.contentType.isEmpty()) out += "Content-Type: " + reply.contentType + "\r\n";
  out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  out += reply.cutAfter >= 0 ? reply.body.left(reply.cutAfter) : reply.body;
  socket->write(out);
  // abort() throws away unsent bytes, so flush() comes first. With a 50-byte body and cutAfter 10,
  // the client is told 50 and gets 10.
  if (reply.cutAfter >= 0) {
    socket->flush();
    socket->abort();
    return;
  }
  socket->disconnectFromHost();
}

}  // namespace norvale::test
