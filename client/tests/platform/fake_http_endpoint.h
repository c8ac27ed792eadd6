/*
 * Gathers the bytes of each loopback connection until the headers and the announced body are
 * complete, then records the request, answers it and closes the connection. All of this runs from
 * Qt signals, so the owning thread must run an event loop while a client waits. A test builds its
 * address from port(), may change the status between requests, and reads requests() afterwards.
 */
#pragma once
// A hand-written HTTP endpoint on 127.0.0.1 that records each request and answers every one with
// the same status: enough to stand in for an outside service that takes posted events.

#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

namespace norvale::test {

struct RecordedRequest {
  QByteArray method;
  QByteArray path;
  QHash<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
};

class FakeHttpEndpoint : public QObject {
 public:
  FakeHttpEndpoint() {
    // Port 0 lets the system pick a free port, which port() then reports.
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  quint16 port() const { return _server.serverPort(); }
  void setStatus(int status) { _status = status; }
  const QList<RecordedRequest>& requests() const { return _requests; }

 private:
  void _read(QTcpSocket* socket) {
    // readyRead can fire on any fragment, so the bytes are kept per socket and parsed again from
    // the start until the request is whole.
    QByteArray& buffer = _buffers[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    RecordedRequest request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    request.method = start.value(0);
    request.path = start.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0)
        request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // Without this header the conversion gives 0, and the request counts as complete at the blank
    // line.
    const qsizetype length = request.headers.value("content-length").toLongLong();
    if (buffer.size() < headEnd + 4 + length) return;
    request.body = buffer.mid(headEnd + 4, length);
    // This ends the life of what buffer refers to, so the body has to be copied out first.
    _buffers.remove(socket);
    _requests << request;
    // Content-Length: 2 counts the {} at the end; change the two together.
    socket->write(QByteArray("HTTP/1.1 ") + QByteArray::number(_status) +
                  " Status\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    socket->disconnectFromHost();
  }

  QTcpServer _server;
  int _status = 200;
  QList<RecordedRequest> _requests;
  QHash<QTcpSocket*, QByteArray> _buffers;
};

}  // namespace norvale::test
