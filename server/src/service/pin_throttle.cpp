/*
 * Counts PIN attempts in two stored records, one per member and one per client address, and
 * refuses new ones while either is locked. take() checks and counts in one transaction; a wrong
 * PIN then needs no further call, while a right one goes to matched() and a failed comparison to
 * notCompared(). An address record is always passed through bringUpToDate() and then lockAtLimit()
 * around a change of its count, because the lock is worked out from the count and its start time.
 * The number of attempts in flight is kept in memory only, under its own mutex, and follows the
 * life of the Attempt copies.
 */
#include "service/pin_throttle.h"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "core/log.h"

namespace norvale::service {
namespace {

using model::PinLockout;

constexpr std::string_view kMemberPrefix = "member:";
constexpr std::string_view kAddressPrefix = "address:";
constexpr int64_t kNanosPerSecond = 1'000'000'000;

int64_t secondsUntil(const std::optional<Time>& until, const Time& now) {
  if (!until || now >= *until) return 0;
  return (until->nanosSince(now) + kNanosPerSecond - 1) / kNanosPerSecond;
}

}  // namespace

PinThrottle::PinThrottle(db::Db db, Options options)
    : db_(db), repo_(repository::NewPinLockoutRepository(db)), options_(options) {}

// The account is part of the key, so equal staff IDs in two accounts have separate records; the
// prefix keeps members apart from addresses.
std::string PinThrottle::memberKey(int64_t licenseId, std::string_view staffId) {
  return fmt::format("{}{}:{}", kMemberPrefix, licenseId, staffId);
}

std::string PinThrottle::addressKey(std::string_view address) {
  if (address.empty()) return {};
  // inet_pton needs a terminated string, which a string_view does not promise.
  std::string text(address);
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    // An IPv4 address carried in IPv6 is that IPv4 address.
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(v6.s6_addr, kMapped, sizeof kMapped) == 0) {
      char v4[INET_ADDRSTRLEN] = {};
      if (inet_ntop(AF_INET, v6.s6_addr + 12, v4, sizeof v4)) return fmt::format("{}{}", kAddressPrefix, v4);
    }
    // One machine may hold every address of its /64 network: the network is the address
    // (the loopback address is one machine's own).
    static constexpr unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const bool loopback = std::memcmp(v6.s6_addr, kLoopback, sizeof kLoopback) == 0;
    // Clearing the last 8 of the 16 bytes leaves the /64 network, so its hosts share one record.
    // Printing the bytes again also gives different spellings of one address the same key.
    if (!loopback) std::memset(v6.s6_addr + 8, 0, 8);
    char net[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET6, &v6, net, sizeof net))
      return fmt::format("{}{}{}", kAddressPrefix, net, loopback ? "" : "/64");
  }
  // Plain IPv4 and any text that does not parse as IPv6 are used as they stand.
  return fmt::format("{}{}", kAddressPrefix, text);
}

Result<PinThrottle::Wait> PinThrottle::longestWait(repository::PinLockoutRepository& repo, const std::string& memberKey,
                                                   const std::string& addressKey) {
  const Time now = Time::now();
  Wait wait;
  NV_ASSIGN_OR_RETURN(auto member, repo.Find(memberKey));
  if (member) wait.seconds = secondsUntil(member->lockedUntil, now);
  if (!addressKey.empty()) {
    NV_ASSIGN_OR_RETURN(auto address, repo.Find(addressKey));
    if (address) {
      const int64_t seconds = secondsUntil(address->lockedUntil, now);
      // On a tie the member's lockout is the one reported.
      if (seconds > wait.seconds) wait = Wait{seconds, true};
    }
  }
  return wait;
}

int64_t PinThrottle::lockedForSeconds(const std::string& memberKey, const std::string& addressKey) {
  auto wait = longestWait(*repo_, memberKey, addressKey);
  return wait ? wait->seconds : 0;
}

void PinThrottle::bringUpToDate(PinLockout& address, const Time& now) const {
  // With an interval of 120 seconds, 5 failures and 300 seconds elapsed, 2 are forgiven and the
  // start moves on by 240 seconds, so the remaining 60 still count towards the next one. At zero
  // the start becomes now, so idle time earns no credit for later failures.
  const int64_t interval = std::chrono::nanoseconds(options_.addressForgiveEvery).count();
  // Forgive one wrong PIN per interval since the count was last brought up to date; a
  // clock that moved back forgives nothing.
  if (address.failures <= 0 || !address.countedFrom) {
    address.failures = 0;
    address.countedFrom = now;
  } else if (const int64_t elapsed = now.nanosSince(*address.countedFrom); elapsed > 0 && interval > 0) {
    const int64_t forgiven = std::min(elapsed / interval, address.failures);
    address.failures -= forgiven;
    address.countedFrom = address.failures == 0 ? now : address.countedFrom->addNanos(forgiven * interval);
  }
  if (address.lockedUntil && now >= *address.lockedUntil) address.lockedUntil.reset();
}

void PinThrottle::lockAtLimit(PinLockout& address, const Time& now) const {
  if (address.failures < options_.maxAddressFailures || !address.countedFrom) {
    address.lockedUntil.reset();
    return;
  }
  // Locked until enough wrong PINs are forgiven to bring the count below the limit.
  const int64_t interval = std::chrono::nanoseconds(options_.addressForgiveEvery).count();
  // At a limit of 10, a count of 10 locks for one interval from countedFrom and a count of 11 for
  // two. The start must be up to date, or intervals already forgiven would be counted again.
  address.lockedUntil = address.countedFrom->addNanos((address.failures - options_.maxAddressFailures + 1) * interval);
  if (now >= *address.lockedUntil) address.lockedUntil.reset();
}

Result<PinThrottle::Attempt> PinThrottle::take(const std::string& memberKey, const std::string& addressKey) {
  Attempt attempt{.memberKey = memberKey, .addressKey = addressKey};
  NV_TRY(db_.Transaction([&](db::Db tx) -> Status {
    // Cleared here so that the attempt describes this run of the body alone, should it run more
    // than once.
    attempt.started = {};
    attempt.addressCounted = false;
    auto repo = repo_->WithTx(tx);
    const Time now = Time::now();

    NV_ASSIGN_OR_RETURN(const Wait wait, longestWait(*repo, memberKey, addressKey));
    if (wait.seconds > 0)
      return fail(Error::throttled(fmt::format("{}{}; try again in {} seconds", kPinThrottlePrefix,
                                               wait.address ? " from this address" : "", wait.seconds)));

    NV_ASSIGN_OR_RETURN(auto found, repo->Find(memberKey));
    PinLockout member = found.value_or(PinLockout{.key = memberKey});
    ++member.failures;
    // The count is not reset when a lockout ends, so the next wrong PIN after it locks again at
    // once.
    if (member.failures >= options_.maxFailures) {
      // Double per lockout already served, without overflowing on long runs of guesses.
      std::chrono::seconds lockout = options_.baseLockout;
      // With the default options the lockouts last 30, 60, 120, 240 and 480 seconds; the next
      // would be 960 and is cut to 900.
      for (int64_t i = 0; i < member.lockouts && lockout < options_.maxLockout; ++i) lockout *= 2;
      lockout = std::min(lockout, options_.maxLockout);
      ++member.lockouts;
      member.lockedUntil = now.addSeconds(lockout.count());
      attempt.started.member = lockout;
    }
    NV_TRY(repo->Save(member));

    if (addressKey.empty()) return ok();
    NV_ASSIGN_OR_RETURN(found, repo->Find(addressKey));
    PinLockout address = found.value_or(PinLockout{.key = addressKey});
    bringUpToDate(address, now);
    ++address.failures;
    lockAtLimit(address, now);
    if (address.lockedUntil) attempt.started.address = std::chrono::seconds(secondsUntil(address.lockedUntil, now));
    attempt.addressCounted = true;
    return repo->Save(address);
  }));
  {
    // Reached only by attempts that were taken, since a refusal has already returned.
    std::lock_guard lock(inFlightMutex_);
    ++inFlight_[memberKey];
  }
  // A shared_ptr runs its deleter even for a null pointer, so the last copy to go lowers the
  // count. The deleter uses this throttle, which must therefore outlive every attempt. Entries
  // that reach zero are erased to keep the map small.
  attempt.inFlight = std::shared_ptr<void>(nullptr, [this, memberKey](void*) {
    std::lock_guard lock(inFlightMutex_);
    if (auto it = inFlight_.find(memberKey); it != inFlight_.end() && --it->second <= 0) inFlight_.erase(it);
  });
  return attempt;
}

int64_t PinThrottle::inFlight(const std::string& memberKey) {
  std::lock_guard lock(inFlightMutex_);
  auto it = inFlight_.find(memberKey);
  return it == inFlight_.end() ? 0 : it->second;
}

void PinThrottle::giveBack(const Attempt& attempt, bool member) {
  auto st = db_.Transaction([&](db::Db tx) -> Status {
    auto repo = repo_->WithTx(tx);
    const Time now = Time::now();
    if (member) {
      NV_ASSIGN_OR_RETURN(auto found, repo->Find(attempt.memberKey));
      // The record may be gone or at zero by now, for example after another attempt matched; then
      // there is nothing to give back.
      if (found && found->failures > 0) {
        --found->failures;
        // No other attempt was taken while the lockout this one started stood.
        if (attempt.started.member) {
          found->lockedUntil.reset();
          if (found->lockouts > 0) --found->lockouts;
        }
        NV_TRY(repo->Save(*found));
      }
    }
    if (!attempt.addressCounted) return ok();
    NV_ASSIGN_OR_RETURN(auto found, repo->Find(attempt.addressKey));
    if (!found || found->failures <= 0) return ok();
    // Time may have forgiven this very attempt already, so the count is checked again before it is
    // lowered. lockAtLimit() then lifts a lockout that the lower count no longer supports.
    bringUpToDate(*found, now);
    if (found->failures > 0) --found->failures;
    lockAtLimit(*found, now);
    return repo->Save(*found);
  });
  if (!st) log::info("Warning: a PIN attempt could not be given back: {}", st.error().message());
}

void PinThrottle::matched(const Attempt& attempt) {
  giveBack(attempt, false);
  // A correct PIN clears the member's record, its lockouts included, but for the other
  // attempts still in flight.
  const int64_t others = inFlight(attempt.memberKey) - 1;
  auto st = db_.Transaction([&](db::Db tx) -> Status {
    auto repo = repo_->WithTx(tx);
    if (others <= 0) return repo->Delete(attempt.memberKey);
    NV_ASSIGN_OR_RETURN(auto found, repo->Find(attempt.memberKey));
    if (!found) return ok();
    found->failures = std::min(found->failures, others);
    found->lockouts = 0;
    found->lockedUntil.reset();
    return repo->Save(*found);
  });
  if (!st) log::info("Warning: the wrong PINs of a member could not be cleared: {}", st.error().message());
}

// Unlike a match, this takes just one off the member's count and leaves earlier wrong PINs
// standing.
void PinThrottle::notCompared(const Attempt& attempt) { giveBack(attempt, true); }

void logLockouts(std::string_view what, std::string_view staffId, std::string_view address,
                 const PinThrottle::Lockouts& started) {
  if (started.member)
    log::info("{} {} locked for {} seconds after repeated wrong PINs", what, staffId, started.member->count());
  if (started.address)
    log::info("PIN checks from {} locked for {} seconds after repeated wrong PINs", address, started.address->count());
}

bool isPinThrottled(const Error& error) { return error.kind() == ErrorKind::Throttled; }

}  // namespace norvale::service
