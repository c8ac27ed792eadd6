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

std::string PinThrottle::memberKey(int64_t licenseId, std::string_view staffId) {
  return fmt::format("{}{}:{}", kMemberPrefix, licenseId, staffId);
}

std::string PinThrottle::addressKey(std::string_view address) {
  if (address.empty()) return {};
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
    if (!loopback) std::memset(v6.s6_addr + 8, 0, 8);
    char net[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET6, &v6, net, sizeof net))
      return fmt::format("{}{}{}", kAddressPrefix, net, loopback ? "" : "/64");
  }
  return fmt::format("{}{}", kAddressPrefix, text);
}

Result<PinThrottle::Wait> PinThrottle::longestWait(const std::string& memberKey, const std::string& addressKey) {
  const Time now = Time::now();
  Wait wait;
  NV_ASSIGN_OR_RETURN(auto member, repo_->Find(memberKey));
  if (member) wait.seconds = secondsUntil(member->lockedUntil, now);
  if (!addressKey.empty()) {
    NV_ASSIGN_OR_RETURN(auto address, repo_->Find(addressKey));
    if (address) {
      const int64_t seconds = secondsUntil(address->lockedUntil, now);
      if (seconds > wait.seconds) wait = Wait{seconds, true};
    }
  }
  return wait;
}

Status PinThrottle::check(const std::string& memberKey, const std::string& addressKey) {
  NV_ASSIGN_OR_RETURN(const Wait wait, longestWait(memberKey, addressKey));
  if (wait.seconds <= 0) return ok();
  return fail(Error::throttled(fmt::format("{}{}; try again in {} seconds", kPinThrottlePrefix,
                                           wait.address ? " from this address" : "", wait.seconds)));
}

int64_t PinThrottle::lockedForSeconds(const std::string& memberKey, const std::string& addressKey) {
  auto wait = longestWait(memberKey, addressKey);
  return wait ? wait->seconds : 0;
}

PinThrottle::Lockouts PinThrottle::recordFailure(const std::string& memberKey, const std::string& addressKey) {
  Lockouts started;
  auto st = db_.Transaction([&](db::Db tx) -> Status {
    started = {};
    auto repo = repo_->WithTx(tx);
    const Time now = Time::now();

    NV_ASSIGN_OR_RETURN(auto found, repo->Find(memberKey));
    PinLockout member = found.value_or(PinLockout{.key = memberKey});
    if (secondsUntil(member.lockedUntil, now) == 0) {
      ++member.failures;
      if (member.failures >= options_.maxFailures) {
        // Double per lockout already served, without overflowing on long runs of guesses.
        std::chrono::seconds lockout = options_.baseLockout;
        for (int64_t i = 0; i < member.lockouts && lockout < options_.maxLockout; ++i) lockout *= 2;
        lockout = std::min(lockout, options_.maxLockout);
        ++member.lockouts;
        member.lockedUntil = now.addSeconds(lockout.count());
        started.member = lockout;
      }
      NV_TRY(repo->Save(member));
    }

    if (addressKey.empty()) return ok();
    NV_ASSIGN_OR_RETURN(found, repo->Find(addressKey));
    PinLockout address = found.value_or(PinLockout{.key = addressKey});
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
    if (address.lockedUntil) return ok();  // a guess that raced past the check
    ++address.failures;
    if (address.failures >= options_.maxAddressFailures) {
      // Locked until enough wrong PINs are forgiven to bring the count below the limit.
      address.lockedUntil =
          address.countedFrom->addNanos((address.failures - options_.maxAddressFailures + 1) * interval);
      started.address = std::chrono::seconds(secondsUntil(address.lockedUntil, now));
    }
    return repo->Save(address);
  });
  if (!st) log::info("Warning: a wrong PIN could not be counted: {}", st.error().message());
  return started;
}

void PinThrottle::recordSuccess(const std::string& memberKey) {
  // Most sign-ins have nothing to clear: they write nothing.
  auto found = repo_->Find(memberKey);
  if (found && !*found) return;
  if (auto st = repo_->Delete(memberKey); !st)
    log::info("Warning: the wrong PINs of a member could not be cleared: {}", st.error().message());
}

bool isPinThrottled(const Error& error) { return error.kind() == ErrorKind::Throttled; }

}  // namespace norvale::service
