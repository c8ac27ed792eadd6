/*
 * Signs staff in and keeps their sessions, with the repositories holding the records and the
 * shared throttle limiting PIN guesses. Login runs a fixed chain: read the member, refuse those
 * who cannot sign in, take a throttle attempt, compare the PIN, then create a session. Later
 * requests find that session through the SHA-256 of the access token, and Refresh finds it through
 * the hash of the refresh token and swaps both hashes in one repository call. The member is read
 * again on each check and refresh, so a change of status takes effect while tokens are still
 * unexpired.
 */
#include "service/auth_service.h"

#include "core/log.h"
#include "security/crypto.h"
#include "security/password.h"

namespace norvale::service {
namespace {

using model::Session;
using model::Staff;

constexpr const char* kActive = "active";

// A staff record as it leaves the service: never with the PIN hash.
Staff withoutSecrets(Staff s) {
  // The parameter is a copy unless the caller moves into it, so clearing it here leaves a record
  // the caller still holds untouched.
  s.pin.reset();
  s.password.clear();
  return s;
}

// An empty PIN counts as none. Login must ask this before checkPin, which dereferences the
// optional without a test.
bool hasPin(const Staff& s) { return s.pin.has_value() && !s.pin->empty(); }

class authService final : public AuthService {
 public:
  // The repositories are held by reference and must outlive the service; the throttle is shared.
  authService(repository::AuthRepository& authRepo, repository::StaffRepository& staffRepo,
              std::shared_ptr<PinThrottle> throttle)
      : authRepo_(authRepo), staffRepo_(staffRepo), throttle_(std::move(throttle)) {}

  Result<AuthPrincipal> Authenticate(const std::string& accessToken) override {
    NV_ASSIGN_OR_RETURN(AuthPrincipal principal, Verify(accessToken));
    // The mark comes after the check, so the principal carries the stamp from before this request.
    MarkSeen(principal.sessionId);
    return principal;
  }

  // Only last_seen_at is written: a refresh or sign-out running beside this request
  // keeps what it wrote.
  void MarkSeen(const std::string& sessionId) override { (void)authRepo_.TouchSession(sessionId, Time::now()); }

  Result<AuthPrincipal> Verify(const std::string& accessToken) override {
    if (accessToken.empty()) return fail(Error::unauthorized("missing bearer token"));
    auto session = authRepo_.GetSessionByAccessHash(security::sha256Hex(accessToken));
    // A store error here also reads as an invalid token, while an error in reading the member
    // below is passed on as it is.
    if (!session) return fail(Error::unauthorized("invalid access token"));
    const Time now = Time::now();
    if (session->revokedAt || now > session->accessExpiresAt) return fail(Error::unauthorized("access token expired"));
    NV_ASSIGN_OR_RETURN(Staff staff, staffRepo_.FindByIDAndLicense(session->licenseId, session->staffId));
    if (staff.status != kActive) return fail(Error::unauthorized("staff member is inactive"));
    return AuthPrincipal{session->licenseId,       withoutSecrets(std::move(staff)), session->id,
                         session->accessExpiresAt, session->refreshExpiresAt,        session->lastSeenAt};
  }

  using AuthService::Login;
  Result<AuthTokens> Login(int64_t licenseId, const std::string& staffId, const std::string& pin,
                           const std::string& address) override {
    if (staffId.empty() || pin.empty()) return fail(Error::unauthorized("staffId and pin are required"));
    auto staff = staffRepo_.FindByIDAndLicense(licenseId, staffId);
    if (!staff) {
      // An unknown staff id gets the same answer as a wrong PIN, so the two cannot be told apart;
      // other store errors keep their own text.
      if (staff.error().isNotFound()) return fail(Error::unauthorized("invalid credentials"));
      return fail(staff.error());
    }
    // Both refusals come before the throttle, so they use up no attempt.
    if (!hasPin(*staff)) return fail(Error::unauthorized("staff member has no PIN set"));
    if (staff->status != kActive) return fail(Error::unauthorized("staff member is inactive"));

    const std::string key = PinThrottle::memberKey(licenseId, staff->id);
    const std::string from = PinThrottle::addressKey(address);
    // The attempt is counted before the slow comparison, so guesses sent together cannot
    // all pass the check.
    NV_ASSIGN_OR_RETURN(const PinThrottle::Attempt attempt, throttle_->take(key, from));
    // Each result settles the attempt differently: a match reports it as matched, a failed upgrade
    // as not compared, and a mismatch leaves it counted as take() left it.
    switch (checkPin(*staff, pin)) {
      case PinCheck::Match:
        throttle_->matched(attempt);
        break;
      case PinCheck::Failed:
        throttle_->notCompared(attempt);
        return fail(Error::unauthorized("invalid credentials"));
      case PinCheck::Mismatch:
        logLockouts("Sign-in of staff", staff->id, address, attempt.started);
        return fail(Error::unauthorized("invalid credentials"));
    }
    // The hash is dropped before the record moves on, so neither the session code nor the answer
    // sees it.
    return createSession(withoutSecrets(std::move(*staff)));
  }

  // Expiry and status are not checked, so a member whose access token has run out can still end
  // the session with it.
  Status Logout(const std::string& accessToken) override {
    if (accessToken.empty()) return fail(Error::unauthorized("access token is required"));
    auto session = authRepo_.GetSessionByAccessHash(security::sha256Hex(accessToken));
    if (!session) {
      if (session.error().isNotFound()) return ok();
      return fail(session.error());
    }
    return authRepo_.RevokeSession(session->id, Time::now());
  }

  Result<AuthTokens> Refresh(const std::string& refreshToken) override {
    if (refreshToken.empty()) return fail(Error::unauthorized("refresh token is required"));
    // The hash serves twice: to find the session, and to tell the rotation which token it must
    // still hold.
    const std::string previousHash = security::sha256Hex(refreshToken);
    auto session = authRepo_.GetSessionByRefreshHash(previousHash);
    if (!session) return fail(Error::unauthorized("invalid refresh token"));
    const Time now = Time::now();
    if (session->revokedAt || now > session->refreshExpiresAt)
      return fail(Error::unauthorized("refresh token expired"));
    NV_ASSIGN_OR_RETURN(Staff staff, staffRepo_.FindByIDAndLicense(session->licenseId, session->staffId));
    if (staff.status != kActive) return fail(Error::unauthorized("staff member is inactive"));

    NV_ASSIGN_OR_RETURN(AuthTokens tokens, newTokens(now));
    // Starting from a copy keeps the id, account and member; only the hashes, expiries and
    // last-seen stamp change.
    Session rotated = *session;
    rotated.accessTokenHash = security::sha256Hex(tokens.accessToken);
    rotated.refreshTokenHash = security::sha256Hex(tokens.refreshToken);
    rotated.accessExpiresAt = tokens.accessExpiresAt;
    rotated.refreshExpiresAt = tokens.refreshExpiresAt;
    rotated.lastSeenAt = now;
    // Two refreshes with one token can both pass the checks above. The one whose rotation reports
    // false drops its new tokens, which were never stored.
    NV_ASSIGN_OR_RETURN(bool rotatedNow, authRepo_.RotateSessionTokens(rotated, previousHash));
    // Another refresh with the same token, or a sign-out, came first.
    if (!rotatedNow) return fail(Error::unauthorized("invalid refresh token"));
    tokens.staff = withoutSecrets(std::move(staff));
    return tokens;
  }

  PinThrottle& pinThrottle() override { return *throttle_; }

 private:
  // Both expiries count from the same instant: a pair made at 10:00:00 has an access token good
  // until 10:15:00 and a refresh token good until 10:00:00 the next day.
  static Result<AuthTokens> newTokens(const Time& now) {
    AuthTokens t;
    NV_ASSIGN_OR_RETURN(t.accessToken, security::newOpaqueToken("at"));
    NV_ASSIGN_OR_RETURN(t.refreshToken, security::newOpaqueToken("rt"));
    t.accessExpiresAt = now.addSeconds(kAccessTokenSeconds);
    t.refreshExpiresAt = now.addSeconds(kRefreshTokenSeconds);
    return t;
  }

  // Expects a record already without secrets, since it goes into the answer unchanged. The tokens
  // are returned only once the session is stored.
  Result<AuthTokens> createSession(Staff staff) {
    const Time now = Time::now();
    NV_ASSIGN_OR_RETURN(AuthTokens tokens, newTokens(now));
    Session s;
    s.licenseId = staff.licenseId;
    s.staffId = staff.id;
    s.accessTokenHash = security::sha256Hex(tokens.accessToken);
    s.refreshTokenHash = security::sha256Hex(tokens.refreshToken);
    s.accessExpiresAt = tokens.accessExpiresAt;
    s.refreshExpiresAt = tokens.refreshExpiresAt;
    s.lastSeenAt = now;
    if (auto st = authRepo_.CreateSession(s); !st) return fail(st.error().wrap("create session"));
    tokens.staff = std::move(staff);
    return tokens;
  }

  // Failed is kept apart from Mismatch so that a hashing or storage fault does not use up the
  // member's guesses.
  enum class PinCheck { Match, Mismatch, Failed };

  // Compares the PIN with the stored value. A stored PIN in plain text (from an
  // older store) is accepted once when it matches and replaced by its hash; when
  // hashing or storing fails the check fails, without counting as a wrong guess.
  PinCheck checkPin(Staff& staff, const std::string& pin) {
    const std::string& stored = *staff.pin;
    if (security::isBcryptHash(stored)) return security::checkPin(stored, pin) ? PinCheck::Match : PinCheck::Mismatch;
    // The comparison takes the same time wherever the first difference lies, so timing does not
    // reveal how much of a guess was right.
    if (!security::constantTimeEquals(stored, pin)) return PinCheck::Mismatch;
    auto hash = security::hashPin(pin);
    if (!hash) return PinCheck::Failed;
    // The upgrade is tried on a copy, so a failed write leaves the caller's record with the PIN it
    // was read with.
    Staff upgraded = staff;
    upgraded.pin = *hash;
    if (!staffRepo_.Upsert(upgraded)) return PinCheck::Failed;
    staff.pin = std::move(*hash);
    return PinCheck::Match;
  }

  repository::AuthRepository& authRepo_;
  repository::StaffRepository& staffRepo_;
  std::shared_ptr<PinThrottle> throttle_;
};

}  // namespace

std::unique_ptr<AuthService> NewAuthService(repository::AuthRepository& authRepo,
                                            repository::StaffRepository& staffRepo,
                                            std::shared_ptr<PinThrottle> throttle) {
  return std::make_unique<authService>(authRepo, staffRepo, std::move(throttle));
}

}  // namespace norvale::service
