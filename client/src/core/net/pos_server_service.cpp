/*
 * Sends requests to the POS server and turns its replies into JSON answers. Most verbs funnel into
 * call(), which runs _send() for the exchange and session handling, _handleResponse() for the
 * parsing, and wordedRefusal() last; putWithStatus() takes the same steps but keeps the status.
 * File uploads build their own request and repeat it once after a 401, and the health check uses
 * no token at all. An empty answer means that no complete reply came, whereas an HTTP error still
 * yields a JSON value.
 */
#include "core/net/pos_server_service.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QtDebug>

#include "core/net/refusal_words.h"
#include "core/net/server_address.h"
#include "core/net/token_source.h"
#include "core/timing.h"
#include "core/util/json_text.h"

namespace norvale {
namespace {

QNetworkRequest jsonRequest(const QUrl& url) {
  QNetworkRequest request(url);
  request.setRawHeader("Content-Type", "application/json");
  // The server runs on this machine: its answers come uncompressed. Asked for the brotli the
  // network layer offers by default, the server spends seconds compressing a long list that
  // loopback carries in milliseconds.
  request.setRawHeader("Accept-Encoding", "identity");
  return request;
}

// Adds the bearer token when the session can give a usable one; the request goes out without
// it otherwise.
QCoro::Task<void> addBearer(QNetworkRequest& request) {
  // The request is held by reference across the awaits below, so a caller must keep it alive until
  // this task ends; both callers await it at once.
  TokenSource* tokens = tokenSource();
  if (!tokens) co_return;
  if (!co_await tokens->ensureFreshAccessToken()) co_return;
  // Read only after the await, since refreshing may have replaced the token.
  const QString token = tokens->currentAccessToken();
  if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
}

// The file of an upload, read in chunks as the request is sent, reporting each chunk.
class ProgressFile : public QIODevice {
 public:
  ProgressFile(const QString& path, SendProgress progress) : file_(path), progress_(std::move(progress)) {}

  bool openFile() {
    if (!file_.open(QIODevice::ReadOnly)) return false;
    // The size is fixed before the device opens, because size() and the progress reports rely on
    // it.
    total_ = file_.size();
    // Unbuffered, so QIODevice reads nothing ahead on its own and the reported bytes follow what
    // the sender really asked for.
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  QString fileError() const { return file_.errorString(); }
  qint64 total() const { return total_; }

  bool isSequential() const override { return false; }
  qint64 size() const override { return total_; }
  // Two positions must move together: the device's own and that of the inner file, from which
  // readData() takes its bytes.
  bool seek(qint64 pos) override { return QIODevice::seek(pos) && file_.seek(pos); }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 n = file_.read(data, maxSize);
    if (n > 0) {
      sent_ += n;
      // Seeking back does not reset the count, so a part read twice would push it past the total;
      // the cap keeps reports within the file size.
      if (progress_) progress_(std::min(sent_, total_), total_);
    }
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QFile file_;
  SendProgress progress_;
  qint64 total_ = 0;
  qint64 sent_ = 0;
};

}  // namespace

bool POSServerService::_isPublicPath(const QString& rawPath) {
  QString path = rawPath.section(QChar('?'), 0, 0);
  // Dropping three characters keeps the slash, so "/v1/staff?x=1" is compared as "/staff". The
  // query has to go first, or the exact match would fail.
  if (path.startsWith(QStringLiteral("/v1/"))) path = path.mid(3);
  if (!path.startsWith(QChar('/'))) path.prepend(QChar('/'));
  static const QSet<QString> exact{QStringLiteral("/auth/login"), QStringLiteral("/auth/refresh"),
                                   QStringLiteral("/configs"),    QStringLiteral("/configs/refresh"),
                                   QStringLiteral("/staff"),      QStringLiteral("/staff/validate-pin"),
                                   QStringLiteral("/health")};
  return exact.contains(path) || path.startsWith(QStringLiteral("/swagger/"));
}

// Arguments come by value because the coroutine outlives the call expression; references to
// temporaries would dangle after the first suspension.
QCoro::Task<HttpResult> POSServerService::_send(QByteArray method, bool requiresAuth, QString path, QByteArray body,
                                                QSet<int> silentStatusCodes, bool hasRetried, Resend resend) {
  // A public path never counts as carrying a token, even if the caller asks for one, so a 401 from
  // a login attempt does not touch the session.
  const bool tokenApplies = requiresAuth && !_isPublicPath(path);
  QNetworkRequest request = jsonRequest(apiUrl(path));
  if (tokenApplies) co_await addBearer(request);

  static const QSet<QByteArray> methods{"GET", "POST", "PUT", "PATCH", "DELETE"};
  if (!methods.contains(method)) {
    co_return std::unexpected(QStringLiteral("Unsupported HTTP method: ") + QString::fromLatin1(method));
  }
  const bool withBody = method == "POST" || method == "PUT" || method == "PATCH";
  // Every argument of an awaited call is a named value: g++ 12 destroys some temporaries of a
  // co_await expression twice.
  const QByteArray payload = withBody ? body : QByteArray();
  const auto limit = timing().linkLimit;
  HttpResult result = co_await exchange(request, method, payload, limit, resend);
  if (!result) co_return result;

  TokenSource* tokens = tokenSource();
  if (result->status == 401 && tokenApplies && tokens) {
    if (!hasRetried && co_await tokens->refreshSession()) {
      // The repeat builds its request anew and so picks up the refreshed token. Passing true for
      // hasRetried ends the recursion: a second 401 goes on to the expiry step below. The repeat
      // also gets the full time limit again.
      co_return co_await _send(method, requiresAuth, path, body, silentStatusCodes, true, resend);
    }
    // Listing 401 as silent keeps the session from being ended; the refresh above is tried
    // regardless, and the caller still receives the 401.
    if (!silentStatusCodes.contains(401)) co_await tokens->handleExpiredSession();
  }
  co_return result;
}

QJsonValue POSServerService::_handleResponse(const HttpResponse& response, const QSet<int>& silentStatusCodes) {
  const QString text = response.text();
  // Silent codes affect only this log line, not the value returned.
  if (!response.isSuccess() && !silentStatusCodes.contains(response.status)) {
    qDebug().noquote() << QStringLiteral("POS Server Error: %1").arg(response.status);
  }
  QString error;
  if (auto value = parseJsonValue(text.toUtf8(), &error)) return *value;
  qDebug().noquote() << QStringLiteral("Error decoding POS server response: ") + error;
  // A body that is not JSON takes the shape of a refusal: a 502 with an HTML page gives that page
  // as the message and 502 as the code. This holds for a success status too, so an unreadable 200
  // counts as failed.
  return QJsonObject{{QStringLiteral("success"), false},
                     {QStringLiteral("error"),
                      QJsonObject{{QStringLiteral("message"), text}, {QStringLiteral("statusCode"), response.status}}}};
}

QCoro::Task<PosAnswer> POSServerService::call(QByteArray method, QString path, QByteArray body, bool requiresAuth,
                                              QSet<int> silentStatusCodes, QString logPrefix, Resend resend) {
  // The path is copied, not moved, because wordedRefusal() needs it after the await.
  HttpResult result = co_await _send(method, requiresAuth, path, body, silentStatusCodes, false, resend);
  if (!result) {
    qDebug().noquote() << logPrefix + result.error();
    co_return std::nullopt;
  }
  co_return wordedRefusal(_handleResponse(*result, silentStatusCodes), result->status, method, path);
}

QCoro::Task<PosAnswer> POSServerService::get(QString path, bool requiresAuth, QSet<int> silentStatusCodes) {
  // This is no coroutine itself; it hands on the task of call(), whose frame holds the moved
  // arguments.
  return call("GET", std::move(path), {}, requiresAuth, std::move(silentStatusCodes),
              QStringLiteral("POS Server Get Error: "));
}

QCoro::Task<PosAnswer> POSServerService::post(QString path, QJsonObject body, bool requiresAuth, Resend resend) {
  return call("POST", std::move(path), QJsonDocument(body).toJson(QJsonDocument::Compact), requiresAuth, {},
              QStringLiteral("POS Server Post Error: "), resend);
}

QCoro::Task<PosAnswer> POSServerService::put(QString path, QJsonObject body) {
  return call("PUT", std::move(path), QJsonDocument(body).toJson(QJsonDocument::Compact), true, {},
              QStringLiteral("POS Server Put Error: "));
}

QCoro::Task<std::optional<PosStatusAnswer>> POSServerService::putWithStatus(QString path, QJsonObject body) {
  HttpResult result = co_await _send("PUT", true, path, QJsonDocument(body).toJson(QJsonDocument::Compact), {}, false);
  if (!result) {
    qDebug().noquote() << QStringLiteral("POS Server Put Error: ") + result.error();
    co_return std::nullopt;
  }
  co_return PosStatusAnswer{result->status, wordedRefusal(_handleResponse(*result, {}), result->status, "PUT", path)};
}

QCoro::Task<PosAnswer> POSServerService::del(QString path) {
  return call("DELETE", std::move(path), {}, true, {}, QStringLiteral("POS Server Delete Error: "));
}

QCoro::Task<HttpResult> POSServerService::upload(QString filePath, SendProgress onSendProgress) {
  const QString path = QStringLiteral("products/import");
  // jsonRequest() is not used here: its JSON content type would stand in the way of the multipart
  // type, which carries the boundary.
  QNetworkRequest request(apiUrl(path));
  if (!_isPublicPath(path)) co_await addBearer(request);

  auto* file = new ProgressFile(filePath, onSendProgress);
  if (!file->openFile()) {
    const QString error = QStringLiteral("Cannot open %1: %2").arg(filePath, file->fileError());
    // Nothing owns the file yet, so this early exit must delete it by hand.
    delete file;
    co_return std::unexpected(error);
  }
  if (onSendProgress) onSendProgress(0, file->total());

  auto* parts = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  QHttpPart part;
  // A quote would end the quoted file name early, so a"b.csv is sent as a_b.csv.
  const QString name = QFileInfo(filePath).fileName().replace(QChar('"'), QChar('_'));
  part.setHeader(QNetworkRequest::ContentDispositionHeader,
                 QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(name));
  part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
  part.setBodyDevice(file);
  // The part does not own its device. The file belongs to the parts, and exchangeMultipart() gives
  // those to the reply, so it lives as long as the sending needs it.
  file->setParent(parts);
  parts->append(part);
  // Zero switches the time limit off, so a large file is not cut short by a slow import.
  const std::chrono::milliseconds noLimit(0);
  co_return co_await exchangeMultipart(request, parts, noLimit);
}

QCoro::Task<PosAnswer> POSServerService::multipartPost(QString filePath, SendProgress onSendProgress) {
  HttpResult result = co_await upload(filePath, onSendProgress);
  if (result && result->status == 401) {
    TokenSource* tokens = tokenSource();
    const SendProgress noProgress;
    // The first upload's parts are used up, so the whole file is opened and sent again, this time
    // without progress, which would otherwise jump back to zero. If the refresh fails, the 401
    // stays as the result.
    if (tokens && co_await tokens->refreshSession()) result = co_await upload(filePath, noProgress);
  }
  if (!result) {
    qDebug().noquote() << QStringLiteral("POS Server Multipart Post Error: ") + result.error();
    co_return std::nullopt;
  }
  co_return wordedRefusal(_handleResponse(*result, {}), result->status, "POST", QStringLiteral("products/import"));
}

QCoro::Task<bool> POSServerService::checkHealth() {
  const QNetworkRequest request(healthUrl());
  const QByteArray method("GET");
  const QByteArray noBody;
  const auto limit = timing().healthLimit;
  HttpResult result = co_await exchange(request, method, noBody, limit);
  // Only an exact 200 passes, not the whole success range.
  if (!result || result->status != 200) co_return false;
  const auto value = parseJsonValue(result->text().toUtf8());
  if (!value || !value->isObject()) co_return false;
  const QJsonObject body = value->toObject();
  // Both marks are required. A missing or non-object `data` reads as an empty object, so it gives
  // false without a separate test.
  co_return body.value(QStringLiteral("success")) == QJsonValue(true) &&
      body.value(QStringLiteral("data")).toObject().value(QStringLiteral("status")) == QJsonValue(QStringLiteral("ok"));
}

}  // namespace norvale
