#pragma once
// One HTTP exchange over the client's single network access manager, limited in time as a
// whole (until the full answer is read). A time-out and every other transport failure come
// back as an error text, never as a hang or an exception.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <chrono>
#include <expected>

class QNetworkAccessManager;
class QHttpMultiPart;

namespace norvale {

// The one network access manager of the process (no proxy: it only ever talks to loopback
// and to the addresses the store's settings name).
QNetworkAccessManager& network();

struct HttpResponse {
  int status = 0;
  QByteArray body;
  QByteArray contentType;

  bool isSuccess() const { return status >= 200 && status <= 299; }
  // The body as text: UTF-8 for JSON without a charset, else the declared charset, else
  // Latin-1.
  QString text() const;
};

using HttpResult = std::expected<HttpResponse, QString>;

// Whether a request goes out again when its connection closed before any answer came.
enum class Resend {
  // Only as the network access manager does on its own: at most twice, whatever the method,
  // when the connection closes while the request goes out or waits for its answer; not at
  // all for a POST when it finds the connection closed as it begins to read the answer. Its
  // resends do not ask whether the server acted: a write without a key the server honours
  // may so be done twice when its answer was lost.
  AsTheManagerDoes,
  // Also after that, a few times within the time limit: for a request the server answers,
  // when it comes again, with what it did the first time (a sale or a reversal carrying its
  // idempotency key).
  Replayable,
};

// `limit` of zero or less: no time limit; it counts from the first sending, resent or not.
QCoro::Task<HttpResult> exchange(QNetworkRequest request, QByteArray method, QByteArray body,
                                 std::chrono::milliseconds limit, Resend resend = Resend::AsTheManagerDoes);
// A multipart POST; the parts are owned by the exchange from here on.
QCoro::Task<HttpResult> exchangeMultipart(QNetworkRequest request, QHttpMultiPart* parts,
                                          std::chrono::milliseconds limit);

}  // namespace norvale
