#pragma once
// Throttling of PIN guesses, per staff member and per client address.
//
// Per member: after `maxFailures` consecutive wrong PINs the member is locked out for
// `baseLockout`; every further wrong PIN once locked out before (while the failures are
// still unbroken by a success) locks the member again for twice the previous time, up to
// `maxLockout`. A correct PIN clears the member's record.
//
// Per address: the wrong PINs that arrive from one client address are counted across
// every member, so that guesses cannot be spread over the staff list. The count forgets
// one wrong PIN every `addressForgiveEvery`; while it stands at `maxAddressFailures` the
// address is locked out, until the next wrong PIN is forgiven. A correct PIN does not
// lower it: a member who knows their own PIN cannot wipe the count of their guesses at
// the others. Every till of a shop usually reaches the server from 127.0.0.1, so the
// rule is shaped for the shop's own till too: staff mistyping now and then never come
// near the count (it takes 10 wrong PINs arriving faster than one per 2 minutes), and a
// till that does reach it waits 2 minutes at most, while a guessing program is held to
// one guess every 2 minutes across all members. IPv6 addresses count by their /64 network, which one
// machine can fill with addresses of its own; an IPv4-mapped IPv6 address counts as the
// IPv4 address.
//
// While either is locked, every attempt is refused before the PIN is looked at, the
// correct PIN included, and a refused attempt counts as no guess.
//
// An attempt is taken before its PIN is compared, in the same store transaction as the
// check, and counts as a wrong PIN from that instant: guesses that arrive together are
// checked one after another against the counts the ones before them left, so no more of
// them are compared than the limits allow, however many arrive at once. A correct PIN
// gives its attempt back; so does a comparison that could not be made.
//
// The records live in the store (table pin_lockouts), so a restart forgives nothing: a
// lockout in force stays in force for its remaining time. One throttle serves every
// place that checks a PIN (staff sign-in and the public PIN check), so guesses cannot be
// spread over the two. Time comes from `Time::now()`, so tests fix it with
// `setClockForTests`.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/error.h"
#include "core/time.h"
#include "db/store.h"
#include "repository/pin_lockout_repository.h"

namespace norvale::service {

// The start of every refusal text of the throttle.
inline constexpr std::string_view kPinThrottlePrefix = "too many failed PIN attempts";

class PinThrottle {
 public:
  struct Options {
    int maxFailures = 5;
    std::chrono::seconds baseLockout{30};
    std::chrono::seconds maxLockout{15 * 60};
    int maxAddressFailures = 10;
    std::chrono::seconds addressForgiveEvery{120};
  };

  // The lockouts a wrong PIN started, if any.
  struct Lockouts {
    std::optional<std::chrono::seconds> member;
    std::optional<std::chrono::seconds> address;
  };

  // One PIN attempt taken: counted as a wrong PIN until it is given back. It is in flight
  // (its PIN being compared) while any copy of it lives.
  struct Attempt {
    std::string memberKey;
    std::string addressKey;
    bool addressCounted = false;  // the address's count was raised by it
    Lockouts started;             // the lockouts it started, as a wrong PIN
    std::shared_ptr<void> inFlight;
  };

  // Keeps its records in the store of `db` (migrated).
  explicit PinThrottle(db::Db db) : PinThrottle(db, Options{}) {}
  PinThrottle(db::Db db, Options options);

  // The key of one staff member of one account.
  static std::string memberKey(int64_t licenseId, std::string_view staffId);
  // The key of a client address as the connection gives it ("127.0.0.1", "::1",
  // "::ffff:10.0.0.5"); empty for an empty address, which is counted against nothing.
  static std::string addressKey(std::string_view address);

  // Takes one attempt for the member and the address (when given), in one transaction
  // with the check: refused while either is locked, with the refusal of the lockout that
  // lasts longer, rounded up to whole seconds:
  // "too many failed PIN attempts; try again in N seconds" for the member,
  // "too many failed PIN attempts from this address; try again in N seconds" for the
  // address. Otherwise the attempt counts as a wrong PIN at once, and may start a lockout
  // (in `started`). A failure to read or write the store is returned as it is.
  Result<Attempt> take(const std::string& memberKey, const std::string& addressKey = {});
  // The PIN was right: the address gets its attempt back and the member starts afresh,
  // but for the member's attempts still in flight, which stay counted as wrong PINs until
  // they are known: a burst of guesses with the right one among them gets no more compared
  // after it than a limit's worth.
  void matched(const Attempt& attempt);
  // The PIN could not be compared (a store or hashing failure): both get the attempt back.
  void notCompared(const Attempt& attempt);
  // Whole seconds (rounded up) until both may try again; 0 when neither is locked.
  int64_t lockedForSeconds(const std::string& memberKey, const std::string& addressKey = {});

  const Options& options() const { return options_; }

 private:
  struct Wait {
    int64_t seconds = 0;
    bool address = false;
  };
  Result<Wait> longestWait(repository::PinLockoutRepository& repo, const std::string& memberKey,
                           const std::string& addressKey);
  // Forgives the wrong PINs of an address due by `now` and ends a lockout that has run out.
  void bringUpToDate(model::PinLockout& address, const Time& now) const;
  // Locks the address while its count stands at the limit; unlocks it below.
  void lockAtLimit(model::PinLockout& address, const Time& now) const;
  void giveBack(const Attempt& attempt, bool member);

  int64_t inFlight(const std::string& memberKey);

  db::Db db_;
  std::unique_ptr<repository::PinLockoutRepository> repo_;
  Options options_;
  // The member's attempts whose PINs are being compared now, by member key.
  std::mutex inFlightMutex_;
  std::unordered_map<std::string, int64_t> inFlight_;
};

// Logs the lockouts a wrong PIN started: "<what> <staff id> locked for N seconds ..." and
// "PIN checks from <address> locked for N seconds ...".
void logLockouts(std::string_view what, std::string_view staffId, std::string_view address,
                 const PinThrottle::Lockouts& started);

// Whether an error is the throttle's refusal (answered 429 by the routes).
bool isPinThrottled(const Error& error);

}  // namespace norvale::service
