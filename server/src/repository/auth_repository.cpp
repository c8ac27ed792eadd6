/*
 * Stores staff sessions and looks them up by token hash. Lookups by access hash go through a
 * shared in-memory store, while lookups by refresh hash go to the database. Revoking and rotating
 * are conditional updates, so the row's current state decides which of several racing callers
 * wins. Stamping the last-seen time is the one write that also edits the kept copies itself, so
 * that they need not be read again.
 */
#include "repository/auth_repository.h"

#include "db/kept.h"
#include "db/orm.h"

namespace norvale::repository {
namespace {

using model::Session;

class authRepository final : public AuthRepository {
 public:
  authRepository(db::Db db, std::shared_ptr<db::KeptReads<Session>> kept) : db_(db), kept_(std::move(kept)) {}

  Status CreateSession(Session& session) override { return db::insert(db_, session); }

  // Every request looks its session up: kept in memory until the sessions change (a
  // last-seen stamp aside, which the kept session follows).
  Result<Session> GetSessionByAccessHash(const std::string& hash) override {
    return kept_->get(db_, hash, [&] { return db::first<Session>(db_, db::where("access_token_hash = ?", hash)); });
  }

  Result<Session> GetSessionByRefreshHash(const std::string& hash) override {
    return db::first<Session>(db_, db::where("refresh_token_hash = ?", hash));
  }

  Result<int64_t> RevokeExpiredSessions(const Time& at) override {
    // Expiries are compared as instants: the stored text carries its own offset.
    NV_ASSIGN_OR_RETURN(auto live, db::find<Session>(db_, db::where("revoked_at IS NULL")));
    // A session whose refresh expiry equals `at` is still live; only earlier ones are collected.
    std::vector<std::string> ids;
    for (const auto& s : live)
      if (s.refreshExpiresAt < at) ids.push_back(s.id);
    if (ids.empty()) return int64_t{0};
    // The ids travel as one JSON list in a single parameter, however many there are. Testing
    // revoked_at again keeps the earlier stamp of a session signed out since the read, and leaves
    // it out of the returned count.
    return db::updateFields<Session>(
        db_, {db::set("revoked_at", at)},
        db::where("id IN (SELECT value FROM json_each(?)) AND revoked_at IS NULL", db::jsonList(ids)));
  }

  Status RevokeSession(const std::string& id, const Time& at) override {
    // A second sign-out matches no row, so the first stamp stays. The row count is ignored: an
    // unknown or already revoked id is still a success.
    NV_TRY(db::updateFields<Session>(db_, {db::set("revoked_at", at)}, db::where("id = ? AND revoked_at IS NULL", id)));
    return ok();
  }

  Result<bool> RotateSessionTokens(const Session& rotated, const std::string& previousRefreshHash) override {
    // The old hash in the condition makes this a compare-and-swap. If two callers both present
    // hash A, the first stores B and gets n = 1; the second finds no row with A, gets n = 0 and
    // returns false.
    NV_ASSIGN_OR_RETURN(
        int64_t n,
        db::updateFields<Session>(
            db_,
            {db::set("access_token_hash", rotated.accessTokenHash),
             db::set("refresh_token_hash", rotated.refreshTokenHash),
             db::set("access_expires_at", rotated.accessExpiresAt),
             db::set("refresh_expires_at", rotated.refreshExpiresAt), db::set("last_seen_at", rotated.lastSeenAt)},
            db::where("id = ? AND refresh_token_hash = ? AND revoked_at IS NULL", rotated.id, previousRefreshHash)));
    return n > 0;
  }

  Status TouchSession(const std::string& id, const Time& at) override {
    {
      // The inner block limits this guard to the one update, so that a mere stamp does not discard
      // the kept sessions.
      db::UncountedChanges stampOnly;
      NV_TRY(db::updateFields<Session>(db_, {db::set("last_seen_at", at)}, db::where("id = ?", id)));
    }
    // Runs only after the update succeeded, since NV_TRY returns early on failure. Sessions are
    // kept by access hash, so the one to change is found by comparing ids.
    kept_->adjust([&](Session& s) {
      if (s.id == id) s.lastSeenAt = at;
    });
    return ok();
  }

  // The transaction's repository shares the same kept sessions, so both see one set of copies.
  std::unique_ptr<AuthRepository> WithTx(db::Db tx) override { return std::make_unique<authRepository>(tx, kept_); }

 private:
  db::Db db_;
  std::shared_ptr<db::KeptReads<Session>> kept_;
};

}  // namespace

std::unique_ptr<AuthRepository> NewAuthRepository(db::Db db) {
  return std::make_unique<authRepository>(db, db::keptReads<Session>(db, {"sessions"}, 1024));
}

}  // namespace norvale::repository
