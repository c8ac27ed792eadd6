#pragma once
// Small helpers shared by the client's data-layer tests.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include "core/session/auth_session.h"
#include "core/timing.h"

namespace norvale::test {

// Restores the time limits and lifetimes a test shortened.
class TimingGuard {
 public:
  TimingGuard() : saved_(timing()) {}
  ~TimingGuard() { timing() = saved_; }

 private:
  Timing saved_;
};

// Runs an asynchronous flow to its end in a local event loop.
template <class T>
T run(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}
inline void run(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }

// A session with made-up tokens and no expiry times, for a scripted server.
AuthSession madeUpSession(const QString& accessToken = QStringLiteral("at_old"),
                          const QString& refreshToken = QStringLiteral("rt_old"));

// The body of a successful sign-in or renewal answer as the server writes it.
QByteArray tokenAnswer(const QString& accessToken, const QString& refreshToken,
                       const QDateTime& accessExpiresAt = QDateTime::currentDateTimeUtc().addSecs(900),
                       const QDateTime& refreshExpiresAt = QDateTime::currentDateTimeUtc().addSecs(86400),
                       const QJsonObject& staff = {});

// {"success":false,"error":{"message":<message>}}
QByteArray refusal(const QString& message);

}  // namespace norvale::test
