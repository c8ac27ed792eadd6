#include "core/net/http_exchange.h"

#include <qcoro/qcoronetworkreply.h>

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace norvale {
namespace {

struct DeleteLater {
  void operator()(QObject* o) const {
    if (o) o->deleteLater();
  }
};

QByteArray charsetOf(const QByteArray& contentType) {
  for (const QByteArray& part : contentType.split(';')) {
    const QByteArray p = part.trimmed();
    if (p.toLower().startsWith("charset=")) {
      QByteArray value = p.mid(8).trimmed();
      if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
      return value;
    }
  }
  return {};
}

// A request whose connection closed before any answer came is sent again at most this many
// times by this layer (each time the manager may send it twice more on its own).
constexpr int kReplays = 3;

// The answer, or why none came; `unanswered` when the connection closed before any of it.
struct Outcome {
  HttpResult result;
  bool unanswered = false;
};

QCoro::Task<Outcome> await(QNetworkReply* raw, std::chrono::milliseconds limit) {
  std::unique_ptr<QNetworkReply, DeleteLater> reply(raw);
  bool timedOut = false;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
    timedOut = true;
    r->abort();
  });
  if (limit.count() > 0) timer.start(limit);
  co_await reply.get();
  timer.stop();
  if (timedOut) {
    co_return Outcome{std::unexpected(QStringLiteral("TimeoutException after %1 s: no complete answer from %2")
                                          .arg(static_cast<double>(limit.count()) / 1000.0)
                                          .arg(reply->url().toString()))};
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) {
    co_return Outcome{std::unexpected(reply->errorString()), reply->error() == QNetworkReply::RemoteHostClosedError};
  }
  // The connection broke after the status line, before the whole body came: that is no
  // answer, as when it breaks before one. Its status must not pass for the answer's (a sale
  // answered "201" and cut would be taken for a refusal whose text is half a record).
  if (const QNetworkReply::NetworkError error = reply->error();
      (error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError) ||
      error == QNetworkReply::ProtocolFailure) {
    co_return Outcome{std::unexpected(reply->errorString())};
  }
  HttpResponse response;
  response.status = status.toInt();
  response.body = reply->readAll();
  // The manager may also finish a cut answer as if whole, with no error or with the one of
  // its status: a body shorter than its announced length is no answer either.
  const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  if (length.isValid() && response.body.size() < length.toLongLong()) {
    co_return Outcome{std::unexpected(QStringLiteral("Connection closed before the whole answer came"))};
  }
  response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
  if (response.contentType.isEmpty()) response.contentType = reply->rawHeader("Content-Type");
  co_return Outcome{response};
}

}  // namespace

QNetworkAccessManager& network() {
  static QNetworkAccessManager* manager = [] {
    auto* m = new QNetworkAccessManager(QCoreApplication::instance());
    m->setProxy(QNetworkProxy::NoProxy);
    return m;
  }();
  return *manager;
}

QString HttpResponse::text() const {
  const QByteArray type = contentType.toLower();
  const QByteArray charset = charsetOf(contentType);
  if (charset.isEmpty()) {
    const bool json = type.contains("application/json") || type.contains("+json");
    return json ? QString::fromUtf8(body) : QString::fromLatin1(body);
  }
  QStringDecoder decoder(charset.constData());
  if (!decoder.isValid()) return QString::fromLatin1(body);
  return decoder.decode(body);
}

QCoro::Task<HttpResult> exchange(QNetworkRequest request, QByteArray method, QByteArray body,
                                 std::chrono::milliseconds limit, Resend resend) {
  const bool withBody = method == "POST" || method == "PUT" || method == "PATCH";
  const auto start = std::chrono::steady_clock::now();
  for (int replays = 0;; ++replays) {
    auto left = limit;
    if (limit.count() > 0) {
      left = limit - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      left = std::max(left, std::chrono::milliseconds(1));
    }
    QNetworkReply* reply =
        withBody ? network().sendCustomRequest(request, method, body) : network().sendCustomRequest(request, method);
    Outcome outcome = co_await await(reply, left);
    // A connection that closed before any answer (a server closing an idle connection as the
    // request went out on it, or one that broke after the server acted) leaves unknown
    // whether the request was done. A replayable one is sent again, with the same body: the
    // server that did it answers the repeat with what it stored, and one that did not does it
    // now, so the outcome is one record either way. Any answer, a time-out or a refused
    // connection ends the exchange as it is.
    const bool again = resend == Resend::Replayable && outcome.unanswered && replays < kReplays &&
                       (limit.count() <= 0 || std::chrono::steady_clock::now() - start < limit);
    if (!again) co_return std::move(outcome.result);
  }
}

QCoro::Task<HttpResult> exchangeMultipart(QNetworkRequest request, QHttpMultiPart* parts,
                                          std::chrono::milliseconds limit) {
  QNetworkReply* reply = network().post(request, parts);
  parts->setParent(reply);
  co_return (co_await await(reply, limit)).result;
}

}  // namespace norvale
