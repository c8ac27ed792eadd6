#include "service/pin_throttle.h"

#include <fmt/format.h>

#include <algorithm>

namespace norvale::service {

std::string PinThrottle::memberKey(int64_t licenseId, std::string_view staffId) {
  return fmt::format("{}:{}", licenseId, staffId);
}

int64_t PinThrottle::remainingSeconds(const Entry& e, const Time& now) const {
  if (e.lockedUntil.isZero() || now >= e.lockedUntil) return 0;
  const int64_t nanos = e.lockedUntil.nanosSince(now);
  return (nanos + 999'999'999) / 1'000'000'000;
}

Status PinThrottle::check(const std::string& key) {
  const int64_t seconds = lockedForSeconds(key);
  if (seconds <= 0) return ok();
  return fail(Error::throttled(fmt::format("{}; try again in {} seconds", kPinThrottlePrefix, seconds)));
}

int64_t PinThrottle::lockedForSeconds(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return 0;
  return remainingSeconds(it->second, Time::now());
}

std::optional<std::chrono::seconds> PinThrottle::recordFailure(const std::string& key) {
  std::lock_guard lock(mutex_);
  const Time now = Time::now();
  Entry& e = entries_[key];
  // A guess that raced past check() while the member was locked changes nothing.
  if (remainingSeconds(e, now) > 0) return std::nullopt;
  ++e.failures;
  if (e.failures < options_.maxFailures) return std::nullopt;
  // Double per lockout already served, without overflowing on long runs of guesses.
  std::chrono::seconds lockout = options_.baseLockout;
  for (int i = 0; i < e.lockouts && lockout < options_.maxLockout; ++i) lockout *= 2;
  lockout = std::min(lockout, options_.maxLockout);
  ++e.lockouts;
  e.lockedUntil = now.addSeconds(lockout.count());
  return lockout;
}

void PinThrottle::recordSuccess(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

bool isPinThrottled(const Error& error) {
  return error.kind() == ErrorKind::Throttled;
}

}  // namespace norvale::service
