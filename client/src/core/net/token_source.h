#pragma once
// What the server link needs of the staff session: a fresh access token before a request, a
// renewal after a 401 answer, and the end of an expired session. The session installs itself
// here when it is created, so the link never includes the session.

#include <qcoro/qcorotask.h>

#include <QString>

namespace norvale {

class TokenSource {
 public:
  virtual ~TokenSource() = default;
  // True when a usable access token is held after the call (it may renew it first).
  virtual QCoro::Task<bool> ensureFreshAccessToken() = 0;
  // True when a new token pair is held; every caller during one renewal shares it.
  virtual QCoro::Task<bool> refreshSession() = 0;
  // Ends the session and tells whoever returns the user to the sign-in screen.
  virtual QCoro::Task<void> handleExpiredSession() = 0;
  // The access token of the current session; empty when signed out.
  virtual QString currentAccessToken() const = 0;
};

// The installed source, or none (then no request carries a token).
TokenSource* tokenSource();
void setTokenSource(TokenSource* source);

}  // namespace norvale
