#pragma once
// Staff sign-in and sessions.
//
// A member signs in with the account id, their staff id and their PIN and gets a
// pair of opaque tokens: an access token ("at_" + 43 characters, 15 minutes), sent
// as the bearer of every protected request, and a refresh token ("rt_" + 43
// characters, 24 hours), which buys a new pair and retires the old one. Only the
// SHA-256 of a token is stored. A token still counts at the very instant of its
// expiry. Wrong PINs are throttled per member and per client address (see PinThrottle).

#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/time.h"
#include "model/staff.h"
#include "repository/auth_repository.h"
#include "repository/staff_repository.h"
#include "service/pin_throttle.h"

namespace norvale::service {

inline constexpr int64_t kAccessTokenSeconds = 15 * 60;
inline constexpr int64_t kRefreshTokenSeconds = 24 * 60 * 60;

// The answer of sign-in and refresh. The tokens are in clear: returned once, never
// stored. The staff record carries no PIN.
struct AuthTokens {
  std::string accessToken;
  std::string refreshToken;
  Time accessExpiresAt;
  Time refreshExpiresAt;
  model::Staff staff;
};

// Who a request is: the session's account, the member as read for this request
// (without the PIN), the session and its expiries.
struct AuthPrincipal {
  int64_t licenseId = 0;
  model::Staff staff;
  std::string sessionId;
  Time accessExpiresAt;
  Time refreshExpiresAt;
  std::optional<Time> lastSeenAt;  // the session's stamp as it was read
};

class AuthService {
 public:
  virtual ~AuthService() = default;

  // Errors: "missing bearer token", "invalid access token", "access token expired"
  // (revoked or past its expiry), the store's when the member cannot be read,
  // "staff member is inactive".
  virtual Result<AuthPrincipal> Authenticate(const std::string& accessToken) = 0;
  // Authenticate without marking the session seen (the same errors): the request's
  // guard checks the token before the request's transaction and marks the session
  // seen inside it, so that the mark is committed with the request's own changes.
  virtual Result<AuthPrincipal> Verify(const std::string& accessToken) = 0;
  // Writes the session's last_seen_at; a failure is not the request's failure.
  virtual void MarkSeen(const std::string& sessionId) = 0;
  // `address` is the client's address as the connection gives it; a wrong PIN counts
  // against it as well as against the member (an empty address counts against the
  // member alone). Errors: "staffId and pin are required", "invalid credentials", "staff
  // member has no PIN set", "staff member is inactive", the throttle's refusal (see
  // isPinThrottled), a store error, "create session: <store error>".
  virtual Result<AuthTokens> Login(int64_t licenseId, const std::string& staffId, const std::string& pin,
                                   const std::string& address) = 0;
  Result<AuthTokens> Login(int64_t licenseId, const std::string& staffId, const std::string& pin) {
    return Login(licenseId, staffId, pin, std::string());
  }
  // Revokes the session of the token; an unknown token is no error.
  // Errors: "access token is required", a store error.
  virtual Status Logout(const std::string& accessToken) = 0;
  // Rotates the session's tokens. Errors: "refresh token is required", "invalid
  // refresh token", "refresh token expired", the store's, "staff member is inactive".
  virtual Result<AuthTokens> Refresh(const std::string& refreshToken) = 0;

  // The throttle of PIN guesses, shared with every other PIN check.
  virtual PinThrottle& pinThrottle() = 0;
};

// `throttle` is the one every PIN check of the process shares.
std::unique_ptr<AuthService> NewAuthService(repository::AuthRepository& authRepo,
                                            repository::StaffRepository& staffRepo,
                                            std::shared_ptr<PinThrottle> throttle);

}  // namespace norvale::service
