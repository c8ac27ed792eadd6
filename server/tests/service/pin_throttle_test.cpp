// The throttle of PIN guesses: lockout after five wrong PINs, doubling, cap, reset.

#include "service/pin_throttle.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/auth_fixtures.h"

namespace norvale::service {
namespace {

using std::chrono::seconds;

TEST(PinThrottle, LocksAfterFiveWrongPinsThenDoublesUpToTheCap) {
  testing::ScopedClock clock;
  PinThrottle throttle;
  const std::string key = PinThrottle::memberKey(1, "s1");

  for (int i = 0; i < 4; ++i) EXPECT_FALSE(throttle.recordFailure(key)) << i;
  EXPECT_TRUE(throttle.check(key));
  EXPECT_EQ(throttle.recordFailure(key), seconds(30));
  auto refused = throttle.check(key);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "too many failed PIN attempts; try again in 30 seconds");
  EXPECT_TRUE(isPinThrottled(refused.error()));

  clock.advanceNanos(29'500'000'000);  // the wait is rounded up
  EXPECT_EQ(throttle.check(key).error().message(), "too many failed PIN attempts; try again in 1 seconds");
  clock.advanceNanos(500'000'000);  // the lockout ends at its last instant
  EXPECT_TRUE(throttle.check(key));

  // Each wrong PIN after a lockout locks again, twice as long, up to 15 minutes.
  for (int64_t expected : {60, 120, 240, 480, 900, 900}) {
    EXPECT_EQ(throttle.recordFailure(key), seconds(expected));
    EXPECT_EQ(throttle.lockedForSeconds(key), expected);
    // A guess racing past the check while locked changes nothing.
    EXPECT_FALSE(throttle.recordFailure(key));
    clock.advanceSeconds(expected);
  }

  throttle.recordSuccess(key);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(throttle.recordFailure(key));
  EXPECT_EQ(throttle.recordFailure(key), seconds(30)) << "a success starts the member afresh";
}

TEST(PinThrottle, MembersAreCountedApart) {
  testing::ScopedClock clock;
  PinThrottle throttle(PinThrottle::Options{.maxFailures = 2});
  const std::string a = PinThrottle::memberKey(1, "a"), b = PinThrottle::memberKey(2, "a");
  throttle.recordFailure(a);
  throttle.recordFailure(a);
  EXPECT_FALSE(throttle.check(a));
  EXPECT_TRUE(throttle.check(b)) << "the same staff id of another account";
}

TEST(PinThrottle, ConcurrentFailuresAreAllCounted) {
  testing::ScopedClock clock;
  PinThrottle throttle(PinThrottle::Options{.maxFailures = 400});
  const std::string key = PinThrottle::memberKey(1, "s");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) throttle.recordFailure(key);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(throttle.lockedForSeconds(key), 30) << "exactly the 400th failure locks";
}

}  // namespace
}  // namespace norvale::service
