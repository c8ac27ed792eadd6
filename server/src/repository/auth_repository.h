#pragma once
// Staff sessions. Only the SHA-256 of each token is ever stored.
//
// No lock guards a session row: sign-in, refresh, sign-out and every authenticated
// request write it from their own request tasks. So that none of them undoes
// another, every write changes only the columns its operation owns:
//   - a refresh writes the token hashes, the expiries and last_seen_at, and only
//     while the row still holds the refresh token it was asked with and is not
//     revoked (a refresh token buys one new pair, however many callers race);
//   - an authenticated request writes last_seen_at;
//   - a sign-out writes revoked_at.

#include <memory>
#include <string>

#include "core/error.h"
#include "core/time.h"
#include "db/store.h"
#include "model/auth.h"

namespace norvale::repository {

class AuthRepository {
 public:
  virtual ~AuthRepository() = default;

  // Inserts the row (a new id when it has none).
  virtual Status CreateSession(model::Session& session) = 0;
  // The session holding this access (refresh) token hash; "record not found" when none.
  virtual Result<model::Session> GetSessionByAccessHash(const std::string& hash) = 0;
  virtual Result<model::Session> GetSessionByRefreshHash(const std::string& hash) = 0;
  // Stamps revoked_at = `at` on every live session whose refresh expiry lies before `at`;
  // gives the number of sessions revoked.
  virtual Result<int64_t> RevokeExpiredSessions(const Time& at) = 0;
  // Stamps revoked_at = `at` on the session unless it is revoked already.
  virtual Status RevokeSession(const std::string& id, const Time& at) = 0;
  // Writes the rotated token hashes, both expiries and last_seen_at of `rotated`
  // to its row, provided the row still holds `previousRefreshHash` and is not
  // revoked. False when another refresh or a sign-out got there first.
  virtual Result<bool> RotateSessionTokens(const model::Session& rotated, const std::string& previousRefreshHash) = 0;
  // Writes last_seen_at (and updated_at) only.
  virtual Status TouchSession(const std::string& id, const Time& at) = 0;

  // The same repository bound to a transaction handle.
  virtual std::unique_ptr<AuthRepository> WithTx(db::Db tx) = 0;
};

std::unique_ptr<AuthRepository> NewAuthRepository(db::Db db);

}  // namespace norvale::repository
