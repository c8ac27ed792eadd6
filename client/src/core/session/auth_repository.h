#pragma once
// The staff session of this client: signs in, keeps the session in a change-notifying holder,
// renews the access token before it runs out (one renewal at a time, shared by every caller),
// signs out, checks the session against the server, and ends an expired session through a
// callback the session controller installs.

#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QJsonObject>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "core/net/token_source.h"
#include "core/session/auth_session.h"
#include "core/util/value_notifier.h"

template <class T>
class QPromise;

namespace norvale {

// A failed session operation. `message` is what the staff member sees; `transport` is set when
// the server could not be reached or did not answer in time (no refusal of the server).
struct AuthException {
  QString message;
  bool transport = false;
};

template <class T>
using AuthResult = std::expected<T, AuthException>;

using SessionNotifier = ValueNotifier<std::optional<AuthSession>>;

class AuthRepository : public TokenSource {
 public:
  // The one repository; creating it installs it as the server link's token source.
  static AuthRepository& instance();

  SessionNotifier& sessionNotifier() { return sessionNotifier_; }
  using SessionExpiredCallback = std::function<QCoro::Task<void>()>;
  void setSessionExpiredCallback(SessionExpiredCallback callback) { sessionExpiredCallback_ = std::move(callback); }

  // Signs the staff member in and keeps the session. A refusal of the server carries its
  // message ("invalid credentials"); an answer without tokens "Login failed. Check the staff ID
  // and PIN.".
  QCoro::Task<AuthResult<AuthSession>> login(QString pin, QString staffId);
  // Tells the server (best effort) and always clears the local session.
  QCoro::Task<void> logout();
  QCoro::Task<bool> refreshSession() override;
  QCoro::Task<bool> ensureFreshAccessToken() override;
  // Validates the held session against the server ("auth/me") and keeps its fresh staff record.
  QCoro::Task<AuthResult<AuthSession>> fetchCurrentSession();
  std::optional<AuthSession> restoreSession();
  void persistSession(const AuthSession& session);
  void clearSession();
  QCoro::Task<void> handleExpiredSession() override;

  std::optional<AuthSession> currentSession() const { return sessionNotifier_.value(); }
  std::optional<AppUser> currentStaff() const;
  QString currentAccessToken() const override;

 private:
  AuthRepository();

  SessionNotifier sessionNotifier_;
  std::shared_ptr<QPromise<bool>> refreshInFlight_;
  SessionExpiredCallback sessionExpiredCallback_;
};

// Readers of the session answers, exposed for tests.
namespace auth_answers {
// Builds a session from a sign-in or renewal answer.
AuthResult<AuthSession> parseAuthSession(const QJsonObject& answer, const QString& fallbackMessage,
                                         const std::optional<AppUser>& fallbackStaff = std::nullopt,
                                         const QString& currentRefreshToken = {});
AuthResult<AppUser> parseStaffResponse(const QJsonObject& answer, const QString& fallbackMessage,
                                       const std::optional<AppUser>& fallbackStaff = std::nullopt);
}  // namespace auth_answers

}  // namespace norvale
