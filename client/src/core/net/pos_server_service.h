#pragma once
// The one gateway through which the client reaches the local server for data. It builds the
// address, adds the JSON content type and, where the route needs it, the staff member's bearer
// token; limits the wait; recovers once from an expired access token; decodes whatever the
// server answers; and never lets a transport failure reach a caller: those yield none and a
// log line.

#include <qcoro/qcorotask.h>

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "core/net/http_exchange.h"

namespace norvale {

// The decoded answer: the JSON of the body whatever its status (normally the envelope
// `success`, `data`, `error`); for a body that is no JSON, {success: false, error: {message:
// the body text, statusCode: the status}}; none after a transport failure or the time limit.
using PosAnswer = std::optional<QJsonValue>;

using SendProgress = std::function<void(qint64 sent, qint64 total)>;

// A decoded answer with the HTTP status it came with.
struct PosStatusAnswer {
  int status = 0;
  QJsonValue body;
};

class POSServerService {
 public:
  // `path` is relative to the base address and carries its own query text.
  static QCoro::Task<PosAnswer> get(QString path, bool requiresAuth = true, QSet<int> silentStatusCodes = {});
  // `resend` Replayable for a route that answers a repeat of the body (its idempotency key)
  // with what the first did: it then goes out again when its connection closed unanswered.
  static QCoro::Task<PosAnswer> post(QString path, QJsonObject body, bool requiresAuth = true,
                                     Resend resend = Resend::AsTheManagerDoes);
  static QCoro::Task<PosAnswer> put(QString path, QJsonObject body);
  // The same PUT, keeping the status: callers that must tell "not found" from other refusals.
  static QCoro::Task<std::optional<PosStatusAnswer>> putWithStatus(QString path, QJsonObject body);
  static QCoro::Task<PosAnswer> del(QString path);
  // Uploads the file as the multipart part "file" to "products/import"; no time limit.
  static QCoro::Task<PosAnswer> multipartPost(QString filePath, SendProgress onSendProgress = {});
  // True only for a 200 answer within the health limit whose `success` is true and whose
  // `data.status` is "ok".
  static QCoro::Task<bool> checkHealth();

  // Whether the route of `path` (its query ignored) needs no token.
  static bool _isPublicPath(const QString& path);

 private:
  static QCoro::Task<HttpResult> _send(QByteArray method, bool requiresAuth, QString path, QByteArray body,
                                       QSet<int> silentStatusCodes, bool hasRetried,
                                       Resend resend = Resend::AsTheManagerDoes);
  static QJsonValue _handleResponse(const HttpResponse& response, const QSet<int>& silentStatusCodes);
  static QCoro::Task<HttpResult> upload(QString filePath, SendProgress onSendProgress);
  static QCoro::Task<PosAnswer> call(QByteArray method, QString path, QByteArray body, bool requiresAuth,
                                     QSet<int> silentStatusCodes, QString logPrefix,
                                     Resend resend = Resend::AsTheManagerDoes);
};

}  // namespace norvale
