// Sign-in, token refresh with rotation, sign-out and authentication.

#include "service/auth_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <regex>
#include <thread>

#include "db/orm.h"
#include "model/auth.h"
#include "security/crypto.h"
#include "support/auth_fixtures.h"
#include "support/log_capture.h"
#include "support/test_store.h"

namespace norvale::service {
namespace {

using testing::seedStaff;

// Forwards to the real repository; runs `beforeTouch` once, just before an
// authentication stamps the session it read earlier.
class InterleavingRepository final : public repository::AuthRepository {
 public:
  // Keeps a reference and takes no ownership, so the wrapped repository has to outlive this one.
  // In the fixture that holds because `authRepo_` is declared before `interleaving_`.
  explicit InterleavingRepository(repository::AuthRepository& inner) : inner_(inner) {}
  // Empty unless a test fills it, in which case the next TouchSession runs it. With no hook set,
  // the calls go straight through to the wrapped repository.
  std::function<void()> beforeTouch;

  Status CreateSession(model::Session& s) override { return inner_.CreateSession(s); }
  Result<model::Session> GetSessionByAccessHash(const std::string& h) override {
    return inner_.GetSessionByAccessHash(h);
  }
  Result<model::Session> GetSessionByRefreshHash(const std::string& h) override {
    return inner_.GetSessionByRefreshHash(h);
  }
  Result<int64_t> RevokeExpiredSessions(const Time& at) override { return inner_.RevokeExpiredSessions(at); }
  Status RevokeSession(const std::string& id, const Time& at) override { return inner_.RevokeSession(id, at); }
  Result<bool> RotateSessionTokens(const model::Session& s, const std::string& previous) override {
    return inner_.RotateSessionTokens(s, previous);
  }
  Status TouchSession(const std::string& id, const Time& at) override {
    // The hook is taken out before it runs, which makes it a one-shot. It also keeps a hook that
    // itself ends up in TouchSession from calling itself again without end.
    if (auto run = std::exchange(beforeTouch, nullptr)) run();
    return inner_.TouchSession(id, at);
  }
  // Hands out the wrapped repository's own transaction-bound object, not another interleaving one.
  // A TouchSession made through that object therefore does not run the hook.
  std::unique_ptr<AuthRepository> WithTx(db::Db tx) override { return inner_.WithTx(tx); }

 private:
  repository::AuthRepository& inner_;
};

class AuthServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One member for each branch of sign-in. "s1" takes the defaults of seedStaff, and the tests
    // rely on these matching login(): PIN 1234 under licence 1. "other" differs from it in nothing
    // but the licence.
    seedStaff(db(), {.id = "s1"});
    seedStaff(db(), {.id = "legacy", .pin = "4321", .plainPin = true});
    seedStaff(db(), {.id = "nopin", .pin = std::nullopt});
    seedStaff(db(), {.id = "emptypin", .pin = "", .plainPin = true});
    seedStaff(db(), {.id = "off", .status = "suspended"});
    seedStaff(db(), {.id = "other", .licenseId = 2});
  }
  db::Db db() { return store_.db(); }
  model::Session sessionOf(const std::string& accessToken) {
    // Searches by the hash, as the service does, because the token itself is not stored. The
    // result is dereferenced unchecked, so the token must belong to a stored session; revoked and
    // expired ones are still found, but a token replaced by a refresh is not.
    return *authRepo_->GetSessionByAccessHash(security::sha256Hex(accessToken));
  }
  // A refusal is recorded as a test failure and yields empty tokens, so the caller goes on without
  // dereferencing a failed result.
  AuthTokens login(const std::string& staffId = "s1", const std::string& pin = "1234") {
    auto t = service_->Login(1, staffId, pin);
    EXPECT_TRUE(t) << t.error().message();
    return t.value_or(AuthTokens{});
  }
  // For tokens that must be refused: it reads the error without first checking that there is one.
  std::string authError(const std::string& token) { return service_->Authenticate(token).error().message(); }

  // Declaration order matters from here on. The clock is in place before the store and the service
  // are built, and the service, made from the repositories above it, is destroyed first.
  testing::ScopedClock clock_;
  testing::TestStore store_;
  std::unique_ptr<repository::StaffRepository> staffRepo_ = repository::NewStaffRepository(store_.db());
  std::unique_ptr<repository::AuthRepository> authRepo_ = repository::NewAuthRepository(store_.db());
  InterleavingRepository interleaving_{*authRepo_};
  // The service gets the interleaving repository, so a hook set later in a test lands inside its
  // calls. `authRepo_` stays available for looking at the store without passing through the hook.
  std::unique_ptr<AuthService> service_ =
      NewAuthService(interleaving_, *staffRepo_, std::make_shared<PinThrottle>(store_.db()));
};

TEST_F(AuthServiceTest, SignInGivesOpaqueTokensAndStoresOnlyTheirHashes) {
  const Time start = clock_.now();
  AuthTokens t = login();
  // Forty-three characters of six bits each is what 32 bytes take in unpadded base64url: 256 / 6,
  // rounded up. The pattern accepts either prefix, so the two starts_with checks below pin which
  // token carries which.
  const std::regex form("^(at|rt)_[A-Za-z0-9_-]{43}$");
  EXPECT_TRUE(std::regex_match(t.accessToken, form)) << t.accessToken;
  EXPECT_TRUE(std::regex_match(t.refreshToken, form)) << t.refreshToken;
  EXPECT_TRUE(t.accessToken.starts_with("at_"));
  EXPECT_TRUE(t.refreshToken.starts_with("rt_"));
  EXPECT_EQ(t.accessExpiresAt, start.addSeconds(900));
  EXPECT_EQ(t.refreshExpiresAt, start.addSeconds(86400));
  EXPECT_EQ(t.staff.id, "s1");
  EXPECT_FALSE(t.staff.pin) << "the PIN hash never leaves the service";

  model::Session s = sessionOf(t.accessToken);
  EXPECT_EQ(s.accessTokenHash, security::sha256Hex(t.accessToken));
  EXPECT_EQ(s.refreshTokenHash, security::sha256Hex(t.refreshToken));
  EXPECT_TRUE(std::regex_match(s.accessTokenHash, std::regex("^[0-9a-f]{64}$")));
  EXPECT_EQ(s.licenseId, 1);
  EXPECT_EQ(s.staffId, "s1");
  EXPECT_EQ(s.lastSeenAt, start);
  EXPECT_FALSE(s.revokedAt);
  // The session's JSON form has to leave both hashes out, so that a session can be serialized
  // without handing them on.
  const std::string json = db::toJson(s).dump();
  EXPECT_EQ(json.find(s.accessTokenHash), std::string::npos);
  EXPECT_EQ(json.find(s.refreshTokenHash), std::string::npos);

  // Each sign-in opens a session of its own.
  AuthTokens again = login();
  EXPECT_NE(sessionOf(again.accessToken).id, s.id);
  // The second sign-in must not revoke the first session, so the earlier token still
  // authenticates.
  EXPECT_TRUE(service_->Authenticate(t.accessToken));
}

TEST_F(AuthServiceTest, SignInRefusalsInTheirOrder) {
  struct Case {
    std::string staffId, pin, error;
  };
  // A wrong PIN, an unknown id and a member of another licence share one answer, so the caller
  // cannot tell them apart. The row for "off" carries a wrong PIN on purpose: were the PIN checked
  // before the status, it would read "invalid credentials".
  const Case cases[] = {
      {"", "1234", "staffId and pin are required"},
      {"s1", "", "staffId and pin are required"},
      {"s1", "9999", "invalid credentials"},
      {"ghost", "1234", "invalid credentials"},
      {"other", "1234", "invalid credentials"},  // a member of another account
      {"nopin", "0000", "staff member has no PIN set"},
      {"emptypin", "0000", "staff member has no PIN set"},
      {"off", "9999", "staff member is inactive"},  // before the PIN is looked at
  };
  for (const auto& c : cases) {
    auto r = service_->Login(1, c.staffId, c.pin);
    // Has to be an ASSERT: if a sign-in succeeded, the next line would read an error that does not
    // exist.
    ASSERT_FALSE(r) << c.staffId;
    EXPECT_EQ(r.error().message(), c.error) << c.staffId << "/" << c.pin;
  }
}

TEST_F(AuthServiceTest, APlainPinIsAcceptedOnceAndReplacedByItsHash) {
  EXPECT_EQ(service_->Login(1, "legacy", "4320").error().message(), "invalid credentials");
  EXPECT_EQ(staffRepo_->FindByID("legacy")->pin, "4321") << "a wrong PIN upgrades nothing";
  login("legacy", "4321");
  auto stored = staffRepo_->FindByID("legacy")->pin;
  ASSERT_TRUE(stored);
  // "$2" opens a bcrypt hash, so this shows that the stored value changed form; checkPin then
  // shows that the hash belongs to the same PIN.
  EXPECT_TRUE(stored->starts_with("$2"));
  EXPECT_TRUE(security::checkPin(*stored, "4321"));
  // The first sign-in compared against the plain text, this one has to pass through the new hash.
  login("legacy", "4321");
}

TEST_F(AuthServiceTest, TokensCountUpToTheirExpiryInstantInclusive) {
  AuthTokens t = login();
  clock_.set(t.accessExpiresAt);
  ASSERT_TRUE(service_->Authenticate(t.accessToken)) << "still valid at the very instant";
  // One nanosecond is the smallest step past the limit, so a comparison that treated the expiry
  // instant itself as too late, or rounded to seconds, would fail one of the two checks.
  clock_.advanceNanos(1);
  EXPECT_EQ(authError(t.accessToken), "access token expired");

  // The refresh token still buys a pair until its own expiry, inclusive.
  clock_.set(t.refreshExpiresAt);
  auto renewed = service_->Refresh(t.refreshToken);
  ASSERT_TRUE(renewed) << renewed.error().message();
  // New lifetimes count from the moment of the refresh, not from the sign-in. With sign-in at T
  // and the refresh at T+86400, the new access token ends at T+87300 and the new refresh token at
  // T+172800.
  EXPECT_EQ(renewed->accessExpiresAt, t.refreshExpiresAt.addSeconds(900));
  EXPECT_EQ(renewed->refreshExpiresAt, t.refreshExpiresAt.addSeconds(86400));
  EXPECT_TRUE(service_->Authenticate(renewed->accessToken));

  clock_.set(renewed->refreshExpiresAt.addNanos(1));
  EXPECT_EQ(service_->Refresh(renewed->refreshToken).error().message(), "refresh token expired");
}

TEST_F(AuthServiceTest, RefreshRotatesBothTokensOnTheSameSession) {
  AuthTokens t = login();
  const std::string sessionId = sessionOf(t.accessToken).id;
  // Moves the clock so that the lastSeenAt check below can tell the refresh's stamp from the one
  // left by the sign-in.
  clock_.advanceSeconds(60);
  auto renewed = service_->Refresh(t.refreshToken);
  ASSERT_TRUE(renewed);
  EXPECT_NE(renewed->accessToken, t.accessToken);
  EXPECT_NE(renewed->refreshToken, t.refreshToken);
  EXPECT_EQ(renewed->staff.id, "s1");
  EXPECT_EQ(sessionOf(renewed->accessToken).id, sessionId);
  EXPECT_EQ(sessionOf(renewed->accessToken).lastSeenAt, clock_.now());

  // The answer is "invalid" and not "expired": the rotation overwrote both hashes in the row, so
  // the old tokens no longer lead to a session.
  EXPECT_EQ(authError(t.accessToken), "invalid access token");
  EXPECT_EQ(service_->Refresh(t.refreshToken).error().message(), "invalid refresh token");
  EXPECT_TRUE(service_->Authenticate(renewed->accessToken));

  EXPECT_EQ(service_->Refresh("").error().message(), "refresh token is required");
  // An access token is no substitute for a refresh token, because Refresh looks among the refresh
  // hashes alone.
  EXPECT_EQ(service_->Refresh(renewed->accessToken).error().message(), "invalid refresh token");
}

TEST_F(AuthServiceTest, SignOutRevokesTheSessionForGood) {
  AuthTokens t = login();
  ASSERT_TRUE(service_->Logout(t.accessToken));
  // Unlike a rotated token, a revoked one still finds its row, and the service reports the
  // revocation with the same text as an expiry.
  EXPECT_EQ(authError(t.accessToken), "access token expired");
  EXPECT_EQ(service_->Refresh(t.refreshToken).error().message(), "refresh token expired");
  // Signing out again, or with a token nobody holds, is no error.
  EXPECT_TRUE(service_->Logout(t.accessToken));
  EXPECT_TRUE(service_->Logout("at_unknown"));
  EXPECT_EQ(service_->Logout("").error().message(), "access token is required");

  // A session past its expiry is revoked like any other.
  AuthTokens old = login();
  // 100000 seconds is beyond the refresh lifetime of 86400, so both tokens have run out before the
  // sign-out.
  clock_.advanceSeconds(100000);
  ASSERT_TRUE(service_->Logout(old.accessToken));
  EXPECT_TRUE(sessionOf(old.accessToken).revokedAt);
}

TEST_F(AuthServiceTest, AuthenticationReadsTheMemberAfresh) {
  AuthTokens t = login();
  EXPECT_EQ(authError(""), "missing bearer token");
  EXPECT_EQ(authError("at_nobody"), "invalid access token");
  EXPECT_EQ(authError(t.refreshToken), "invalid access token");

  clock_.advanceSeconds(5);
  auto who = service_->Authenticate(t.accessToken);
  ASSERT_TRUE(who);
  EXPECT_EQ(who->licenseId, 1);
  EXPECT_EQ(who->staff.id, "s1");
  EXPECT_FALSE(who->staff.pin);
  EXPECT_EQ(who->sessionId, sessionOf(t.accessToken).id);
  EXPECT_EQ(who->accessExpiresAt, t.accessExpiresAt);
  EXPECT_EQ(who->refreshExpiresAt, t.refreshExpiresAt);
  EXPECT_EQ(sessionOf(t.accessToken).lastSeenAt, clock_.now());

  // The request guard checks the token without writing, and marks the visit later,
  // inside the request's own transaction.
  const Time seen = clock_.now();
  clock_.advanceSeconds(5);
  auto checked = service_->Verify(t.accessToken);
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->sessionId, who->sessionId);
  // Verify left the stamp five seconds behind the clock; MarkSeen is the step that moves it. A
  // guard that calls Verify alone leaves no trace of the visit.
  EXPECT_EQ(sessionOf(t.accessToken).lastSeenAt, seen);
  service_->MarkSeen(checked->sessionId);
  EXPECT_EQ(sessionOf(t.accessToken).lastSeenAt, clock_.now());

  // Shut out on the very next request, although the token has not expired.
  ASSERT_TRUE(db::updateFields<model::Staff>(db(), {db::set("status", "inactive")}, db::where("id = ?", "s1")));
  EXPECT_EQ(authError(t.accessToken), "staff member is inactive");
  EXPECT_EQ(service_->Refresh(t.refreshToken).error().message(), "staff member is inactive");
  ASSERT_TRUE(db::purge<model::Staff>(db(), db::where("id = ?", "s1")));
  // The text comes from the missing member, not from the session: had the session gone too, the
  // answer would be "invalid access token".
  EXPECT_EQ(authError(t.accessToken), "record not found");
}

TEST_F(AuthServiceTest, AnAuthenticationNeverUndoesARefreshOrSignOutBesideIt) {
  AuthTokens t = login();
  clock_.advanceSeconds(30);
  // The authentication has read the session; a refresh rotates it before the stamp.
  std::optional<AuthTokens> renewed;
  interleaving_.beforeTouch = [&] { renewed = service_->Refresh(t.refreshToken).value(); };
  // Still succeeds, since it judges the session as it was read before the rotation. The stamp must
  // then write nothing but the visit: saving the whole stale session would bring back the old
  // hashes and make the next check pass with the old token.
  ASSERT_TRUE(service_->Authenticate(t.accessToken));
  ASSERT_TRUE(renewed);
  EXPECT_EQ(authError(t.accessToken), "invalid access token");
  EXPECT_TRUE(service_->Authenticate(renewed->accessToken)) << "the rotated hashes survived the stamp";
  // The expiry is part of what a stale write would put back, so it is compared as well.
  EXPECT_EQ(sessionOf(renewed->accessToken).accessExpiresAt, renewed->accessExpiresAt);

  // The same with a sign-out: the stamp keeps the revocation.
  interleaving_.beforeTouch = [&] { ASSERT_TRUE(service_->Logout(renewed->accessToken)); };
  ASSERT_TRUE(service_->Authenticate(renewed->accessToken));
  EXPECT_EQ(authError(renewed->accessToken), "access token expired");
}

TEST_F(AuthServiceTest, ConcurrentRequestsAndRefreshesLeaveOneValidPair) {
  AuthTokens t = login();
  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  // Guards `current`, which the main thread replaces while the readers copy it. The service calls
  // run outside the lock, so they really do overlap.
  std::mutex mutex;
  std::string current = t.accessToken;
  for (int i = 0; i < 4; ++i) {
    // The outcome is discarded because a token may be rotated between the copy and the call, which
    // makes a refusal legitimate. What counts is that the stamps written here do not disturb the
    // refresh chain.
    readers.emplace_back([&] {
      while (!done) {
        std::string token;
        {
          std::lock_guard lock(mutex);
          token = current;
        }
        (void)service_->Authenticate(token);
      }
    });
  }
  std::string refresh = t.refreshToken;
  for (int i = 0; i < 30; ++i) {
    auto renewed = service_->Refresh(refresh);
    // With one refresher, each of the 30 rotations has to succeed. One failing here would mean
    // that a reader's stamp had put an older refresh hash back.
    ASSERT_TRUE(renewed) << renewed.error().message();
    refresh = renewed->refreshToken;
    std::lock_guard lock(mutex);
    current = renewed->accessToken;
  }
  done = true;
  for (auto& r : readers) r.join();
  EXPECT_TRUE(service_->Authenticate(current));
  // The row must match the last pair in both halves: it is found by the access hash and compared
  // by the refresh hash.
  EXPECT_EQ(sessionOf(current).refreshTokenHash, security::sha256Hex(refresh));
}

TEST_F(AuthServiceTest, TwoRefreshesWithOneTokenYieldOnePair) {
  AuthTokens t = login();
  auto first = service_->Refresh(t.refreshToken);
  ASSERT_TRUE(first);
  // The second caller read the session before the first rotated it.
  model::Session stale = *authRepo_->GetSessionByAccessHash(security::sha256Hex(first->accessToken));
  stale.accessTokenHash = security::sha256Hex("at_late");
  stale.refreshTokenHash = security::sha256Hex("rt_late");
  // The second argument is the refresh hash the late caller believes is current. The row already
  // holds the hash of the first caller's new token, so nothing matches, and losing the race is
  // reported as false and not as an error.
  EXPECT_EQ(authRepo_->RotateSessionTokens(stale, security::sha256Hex(t.refreshToken)), false);
  EXPECT_TRUE(service_->Authenticate(first->accessToken));
}

TEST_F(AuthServiceTest, WrongPinsLockTheMemberOut) {
  // The fifth wrong PIN still gets the ordinary answer; the lock shows on the next attempt, which
  // is refused although its PIN is right.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(service_->Login(1, "s1", "0000").error().message(), "invalid credentials");
  auto locked = service_->Login(1, "s1", "1234");
  ASSERT_FALSE(locked);
  EXPECT_TRUE(isPinThrottled(locked.error()));
  EXPECT_EQ(locked.error().message(), "too many failed PIN attempts; try again in 30 seconds");
  EXPECT_TRUE(service_->Login(1, "legacy", "4321")) << "other members sign in as before";
  // The clock stood still during the attempts, so this is exactly 30 seconds after the lock began,
  // and the sign-in must already work.
  clock_.advanceSeconds(30);
  login();
  EXPECT_EQ(service_->pinThrottle().lockedForSeconds(PinThrottle::memberKey(1, "s1")), 0);
}

TEST_F(AuthServiceTest, NothingSecretReachesTheLog) {
  testing::LogCapture log;
  // Five failures set the lock and the sixth attempt meets it, so both kinds of refusal get a
  // chance to write to the log.
  for (int i = 0; i < 6; ++i) (void)service_->Login(1, "s1", "0000");
  clock_.advanceSeconds(30);
  AuthTokens t = login();
  AuthTokens l = login("legacy", "4321");
  ASSERT_TRUE(service_->Refresh(t.refreshToken));
  ASSERT_TRUE(service_->Logout(l.accessToken));
  // Shows that the capture receives lines at all; with an empty log the search below would pass
  // without proving anything.
  EXPECT_TRUE(log.contains("locked for 30 seconds"));
  const std::string hash = *staffRepo_->FindByID("s1")->pin;
  for (const auto& line : log.lines()) {
    // These are plain substring searches, so a logged number that happened to contain 1234 would
    // fail the test too.
    for (const std::string& secret : {std::string("0000"), std::string("1234"), std::string("4321"), hash,
                                      t.accessToken, t.refreshToken, security::sha256Hex(t.accessToken)}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace norvale::service
