// The throttle of PIN guesses: per member, lockout after five wrong PINs, doubling, cap,
// reset; per address, a count across members that forgives one wrong PIN at a time; both
// kept in the store.

#include "service/pin_throttle.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/auth_fixtures.h"
#include "support/test_store.h"

namespace norvale::service {
namespace {

using std::chrono::seconds;

class PinThrottleTest : public ::testing::Test {
 protected:
  testing::ScopedClock clock_;
  testing::TestStore store_;
};

TEST_F(PinThrottleTest, LocksAfterFiveWrongPinsThenDoublesUpToTheCap) {
  PinThrottle throttle(store_.db());
  const std::string key = PinThrottle::memberKey(1, "s1");

  for (int i = 0; i < 4; ++i) EXPECT_FALSE(throttle.recordFailure(key).member) << i;
  EXPECT_TRUE(throttle.check(key));
  EXPECT_EQ(throttle.recordFailure(key).member, seconds(30));
  auto refused = throttle.check(key);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "too many failed PIN attempts; try again in 30 seconds");
  EXPECT_TRUE(isPinThrottled(refused.error()));

  clock_.advanceNanos(29'500'000'000);  // the wait is rounded up
  EXPECT_EQ(throttle.check(key).error().message(), "too many failed PIN attempts; try again in 1 seconds");
  clock_.advanceNanos(500'000'000);  // the lockout ends at its last instant
  EXPECT_TRUE(throttle.check(key));

  // Each wrong PIN after a lockout locks again, twice as long, up to 15 minutes.
  for (int64_t expected : {60, 120, 240, 480, 900, 900}) {
    EXPECT_EQ(throttle.recordFailure(key).member, seconds(expected));
    EXPECT_EQ(throttle.lockedForSeconds(key), expected);
    // A guess racing past the check while locked changes nothing.
    EXPECT_FALSE(throttle.recordFailure(key).member);
    clock_.advanceSeconds(expected);
  }

  throttle.recordSuccess(key);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(throttle.recordFailure(key).member);
  EXPECT_EQ(throttle.recordFailure(key).member, seconds(30)) << "a success starts the member afresh";
}

TEST_F(PinThrottleTest, MembersAreCountedApart) {
  PinThrottle throttle(store_.db(), PinThrottle::Options{.maxFailures = 2});
  const std::string a = PinThrottle::memberKey(1, "a"), b = PinThrottle::memberKey(2, "a");
  throttle.recordFailure(a);
  throttle.recordFailure(a);
  EXPECT_FALSE(throttle.check(a));
  EXPECT_TRUE(throttle.check(b)) << "the same staff id of another account";
}

TEST_F(PinThrottleTest, ConcurrentFailuresAreAllCounted) {
  PinThrottle throttle(store_.db(), PinThrottle::Options{.maxFailures = 400, .maxAddressFailures = 1000});
  const std::string key = PinThrottle::memberKey(1, "s");
  const std::string from = PinThrottle::addressKey("10.0.0.9");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) throttle.recordFailure(key, from);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(throttle.lockedForSeconds(key), 30) << "exactly the 400th failure locks";
  auto address = repository::NewPinLockoutRepository(store_.db())->Find(from);
  ASSERT_TRUE(address && *address);
  EXPECT_EQ((*address)->failures, 400);
}

// Ten wrong PINs from one address, spread over four members (none of them locked on its
// own), lock the address for every member; a correct PIN in between lowers nothing; the
// count forgives one wrong PIN every two minutes, and another address is not concerned.
TEST_F(PinThrottleTest, AnAddressIsLimitedAcrossMembers) {
  PinThrottle throttle(store_.db());
  const std::string till = PinThrottle::addressKey("127.0.0.1");
  const std::string other = PinThrottle::addressKey("127.0.0.2");
  auto member = [](int i) { return PinThrottle::memberKey(1, "m" + std::to_string(i % 4)); };

  for (int i = 0; i < 9; ++i) {
    EXPECT_TRUE(throttle.check(member(i), till)) << i;
    EXPECT_FALSE(throttle.recordFailure(member(i), till).address) << i;
    if (i == 4) throttle.recordSuccess(PinThrottle::memberKey(1, "m9"));  // someone signs in meanwhile
  }
  EXPECT_EQ(throttle.recordFailure(member(9), till).address, seconds(120));
  for (int i = 0; i < 5; ++i) {
    auto refused = throttle.check(PinThrottle::memberKey(1, "m" + std::to_string(i * 2)), till);
    ASSERT_FALSE(refused) << i;
    EXPECT_EQ(refused.error().message(), "too many failed PIN attempts from this address; try again in 120 seconds");
    EXPECT_TRUE(isPinThrottled(refused.error()));
  }
  EXPECT_TRUE(throttle.check(member(0), other));
  EXPECT_TRUE(throttle.check(member(0))) << "no member is locked on its own";
  // A guess that raced past the check counts against its member, not again the address.
  EXPECT_FALSE(throttle.recordFailure(member(0), till).address);
  EXPECT_EQ(throttle.lockedForSeconds(member(1), till), 120);

  clock_.advanceSeconds(120);  // one wrong PIN forgiven: one more may be tried
  EXPECT_TRUE(throttle.check(member(1), till));
  EXPECT_EQ(throttle.recordFailure(member(1), till).address, seconds(120));
  clock_.advanceSeconds(119);
  EXPECT_EQ(throttle.lockedForSeconds(member(2), till), 1);
  clock_.advanceSeconds(1 + 10 * 120);  // every one forgiven
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(throttle.recordFailure(PinThrottle::memberKey(1, "x"), till).address);
  EXPECT_TRUE(throttle.recordFailure(PinThrottle::memberKey(1, "y"), till).address);
}

TEST_F(PinThrottleTest, ARestartedServerKeepsEveryCount) {
  const std::string member = PinThrottle::memberKey(1, "s1"), other = PinThrottle::memberKey(1, "s2");
  const std::string till = PinThrottle::addressKey("127.0.0.1");
  {
    PinThrottle before(store_.db());
    for (int i = 0; i < 5; ++i) before.recordFailure(member, till);
    for (int i = 0; i < 4; ++i) before.recordFailure(other, till);
  }
  PinThrottle after(store_.db());
  clock_.advanceSeconds(10);
  EXPECT_EQ(after.check(member).error().message(), "too many failed PIN attempts; try again in 20 seconds");
  EXPECT_EQ(after.recordFailure(other).member, seconds(30)) << "the fifth wrong PIN, counted before and after";
  EXPECT_EQ(after.recordFailure(PinThrottle::memberKey(1, "s3"), till).address, seconds(110));
}

TEST(PinThrottleKeys, AddressesAreCountedByMachine) {
  struct Case {
    const char* address;
    const char* key;
  };
  for (const auto& c : std::vector<Case>{
           {"127.0.0.1", "address:127.0.0.1"},
           {"192.168.1.20", "address:192.168.1.20"},
           {"::ffff:192.168.1.20", "address:192.168.1.20"},  // IPv4 carried in IPv6
           {"::1", "address:::1"},
           {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "address:2001:db8:1:2::/64"},
           {"2001:db8:1:2::1", "address:2001:db8:1:2::/64"},  // the same network
           {"2001:db8:1:3::1", "address:2001:db8:1:3::/64"},
           {"", ""},  // no address: counted against nothing
       }) {
    EXPECT_EQ(PinThrottle::addressKey(c.address), c.key) << c.address;
  }
}

}  // namespace
}  // namespace norvale::service
