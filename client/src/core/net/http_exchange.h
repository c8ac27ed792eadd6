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

// `limit` of zero or less: no time limit.
QCoro::Task<HttpResult> exchange(QNetworkRequest request, QByteArray method, QByteArray body,
                                 std::chrono::milliseconds limit);
// A multipart POST; the parts are owned by the exchange from here on.
QCoro::Task<HttpResult> exchangeMultipart(QNetworkRequest request, QHttpMultiPart* parts,
                                          std::chrono::milliseconds limit);

}  // namespace norvale
