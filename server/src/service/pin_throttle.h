#pragma once
// Throttling of PIN guesses, per staff member.
//
// After `maxFailures` consecutive wrong PINs the member is locked out for
// `baseLockout`; every further wrong PIN once locked out before (while the failures
// are still unbroken by a success) locks the member again for twice the previous
// time, up to `maxLockout`. A correct PIN clears the member's record. While locked,
// every attempt is refused before the PIN is looked at, the correct PIN included.
//
// One throttle serves every place that checks a PIN (staff sign-in and the public
// PIN check), so guesses cannot be spread over the two. Thread-safe; time comes
// from `Time::now()`, so tests fix it with `setClockForTests`.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/error.h"
#include "core/time.h"

namespace norvale::service {

// The start of every refusal text of the throttle.
inline constexpr std::string_view kPinThrottlePrefix = "too many failed PIN attempts";

class PinThrottle {
 public:
  struct Options {
    int maxFailures = 5;
    std::chrono::seconds baseLockout{30};
    std::chrono::seconds maxLockout{15 * 60};
  };

  PinThrottle() : PinThrottle(Options{}) {}
  explicit PinThrottle(Options options) : options_(options) {}

  // The key of one staff member of one account.
  static std::string memberKey(int64_t licenseId, std::string_view staffId);

  // Ok while the member may try a PIN; else the refusal
  // "too many failed PIN attempts; try again in N seconds" (N rounded up).
  Status check(const std::string& key);
  // Whole seconds (rounded up) until the member may try again; 0 when not locked.
  int64_t lockedForSeconds(const std::string& key);
  // A wrong PIN. Returns the lockout it started, if any.
  std::optional<std::chrono::seconds> recordFailure(const std::string& key);
  // A correct PIN: the member starts afresh.
  void recordSuccess(const std::string& key);

  const Options& options() const { return options_; }

 private:
  struct Entry {
    int failures = 0;  // consecutive wrong PINs
    int lockouts = 0;  // lockouts started since the last success
    Time lockedUntil;  // zero while never locked
  };
  int64_t remainingSeconds(const Entry& e, const Time& now) const;

  Options options_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

// Whether an error is the throttle's refusal (answered 429 by the routes).
bool isPinThrottled(const Error& error);

}  // namespace norvale::service
