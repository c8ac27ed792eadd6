// The throttle of PIN guesses: per member, lockout after five wrong PINs, doubling, cap,
// reset; per address, a count across members that forgives one wrong PIN at a time; both
// kept in the store.

#include "service/pin_throttle.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/auth_fixtures.h"
#include "support/test_store.h"

namespace norvale::service {
namespace {

using std::chrono::seconds;

class PinThrottleTest : public ::testing::Test {
 protected:
  // One wrong PIN: an attempt taken and kept; the lockouts it started.
  static PinThrottle::Lockouts wrongPin(PinThrottle& throttle, const std::string& member,
                                        const std::string& address = {}) {
    auto attempt = throttle.take(member, address);
    EXPECT_TRUE(attempt) << attempt.error().message();
    return attempt ? attempt->started : PinThrottle::Lockouts{};
  }
  static std::string refusal(PinThrottle& throttle, const std::string& member, const std::string& address = {}) {
    auto attempt = throttle.take(member, address);
    if (attempt) return "taken";
    EXPECT_TRUE(isPinThrottled(attempt.error()));
    return attempt.error().message();
  }

  testing::ScopedClock clock_;
  testing::TestStore store_;
};

TEST_F(PinThrottleTest, LocksAfterFiveWrongPinsThenDoublesUpToTheCap) {
  PinThrottle throttle(store_.db());
  const std::string key = PinThrottle::memberKey(1, "s1");

  for (int i = 0; i < 4; ++i) EXPECT_FALSE(wrongPin(throttle, key).member) << i;
  EXPECT_EQ(throttle.lockedForSeconds(key), 0);
  EXPECT_EQ(wrongPin(throttle, key).member, seconds(30));
  EXPECT_EQ(refusal(throttle, key), "too many failed PIN attempts; try again in 30 seconds");

  clock_.advanceNanos(29'500'000'000);  // the wait is rounded up
  EXPECT_EQ(refusal(throttle, key), "too many failed PIN attempts; try again in 1 seconds");
  clock_.advanceNanos(500'000'000);  // the lockout ends at its last instant
  EXPECT_EQ(throttle.lockedForSeconds(key), 0);

  // Each wrong PIN after a lockout locks again, twice as long, up to 15 minutes.
  for (int64_t expected : {60, 120, 240, 480, 900, 900}) {
    EXPECT_EQ(wrongPin(throttle, key).member, seconds(expected));
    EXPECT_EQ(throttle.lockedForSeconds(key), expected);
    // An attempt while locked is refused and counts nothing.
    EXPECT_NE(refusal(throttle, key), "taken");
    EXPECT_EQ(throttle.lockedForSeconds(key), expected);
    clock_.advanceSeconds(expected);
  }

  auto right = throttle.take(key);
  ASSERT_TRUE(right);
  throttle.matched(*right);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(wrongPin(throttle, key).member);
  EXPECT_EQ(wrongPin(throttle, key).member, seconds(30)) << "a success starts the member afresh";
}

TEST_F(PinThrottleTest, MembersAreCountedApart) {
  PinThrottle throttle(store_.db(), PinThrottle::Options{.maxFailures = 2});
  const std::string a = PinThrottle::memberKey(1, "a"), b = PinThrottle::memberKey(2, "a");
  wrongPin(throttle, a);
  wrongPin(throttle, a);
  EXPECT_GT(throttle.lockedForSeconds(a), 0);
  EXPECT_EQ(throttle.lockedForSeconds(b), 0) << "the same staff id of another account";
}

// Attempts taken together from many threads are checked one after another: exactly the
// allowed number are taken, for a member and for an address, however many arrive at once.
TEST_F(PinThrottleTest, AttemptsTakenTogetherStopAtTheLimit) {
  struct Case {
    const char* name;
    PinThrottle::Options options;
    bool oneMember;  // every attempt at one member, else each at its own
    int taken;
  };
  for (const auto& c : std::vector<Case>{
           {"member", {.maxFailures = 5, .maxAddressFailures = 1000}, true, 5},
           {"address", {.maxFailures = 5, .maxAddressFailures = 10}, false, 10},
           {"many", {.maxFailures = 400, .maxAddressFailures = 1000}, true, 400},
       }) {
    testing::TestStore store;
    PinThrottle throttle(store.db(), c.options);
    const std::string from = PinThrottle::addressKey("10.0.0.9");
    std::atomic<int> taken{0}, refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < 60; ++i) {
          const std::string member = PinThrottle::memberKey(1, c.oneMember ? "s" : fmt::format("s{}-{}", t, i));
          auto attempt = throttle.take(member, from);
          (attempt ? taken : refused)++;
        }
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(taken.load(), c.taken) << c.name;
    EXPECT_EQ(refused.load(), 480 - c.taken) << c.name;
  }
}

// A correct PIN gives its attempt back: it never brings a member or an address nearer to
// a lockout, and one that took the last attempt lifts the lockout it would have started.
TEST_F(PinThrottleTest, ARightPinGivesItsAttemptBack) {
  PinThrottle throttle(store_.db());
  const std::string key = PinThrottle::memberKey(1, "s1"), other = PinThrottle::memberKey(1, "s2");
  const std::string till = PinThrottle::addressKey("127.0.0.1");
  for (int i = 0; i < 4; ++i) wrongPin(throttle, key, till);
  for (int i = 0; i < 5; ++i) wrongPin(throttle, PinThrottle::memberKey(1, fmt::format("x{}", i)), till);

  auto right = throttle.take(other, till);  // the tenth from the address
  ASSERT_TRUE(right);
  EXPECT_EQ(right->started.address, seconds(120));
  EXPECT_EQ(throttle.lockedForSeconds(key, till), 120) << "counted as wrong until it is known";
  throttle.matched(*right);
  EXPECT_EQ(throttle.lockedForSeconds(key, till), 0);

  auto last = throttle.take(key, till);  // the member's fifth
  ASSERT_TRUE(last);
  EXPECT_EQ(last->started.member, seconds(30));
  throttle.matched(*last);
  EXPECT_EQ(throttle.lockedForSeconds(key, till), 0);
  EXPECT_EQ(wrongPin(throttle, key).member, std::nullopt) << "the member starts afresh";

  // A PIN that could not be compared gives both back.
  auto unknown = throttle.take(other, till);
  ASSERT_TRUE(unknown);
  throttle.notCompared(*unknown);
  EXPECT_EQ(wrongPin(throttle, PinThrottle::memberKey(1, "y"), till).address, seconds(120))
      << "the address still had one attempt left";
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
    EXPECT_FALSE(wrongPin(throttle, member(i), till).address) << i;
    if (i == 4) {  // someone signs in meanwhile
      auto right = throttle.take(PinThrottle::memberKey(1, "m9"), till);
      ASSERT_TRUE(right);
      throttle.matched(*right);
    }
  }
  EXPECT_EQ(wrongPin(throttle, member(9), till).address, seconds(120));
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(refusal(throttle, PinThrottle::memberKey(1, "m" + std::to_string(i * 2)), till),
              "too many failed PIN attempts from this address; try again in 120 seconds")
        << i;
  EXPECT_EQ(throttle.lockedForSeconds(member(0), other), 0);
  EXPECT_EQ(throttle.lockedForSeconds(member(0)), 0) << "no member is locked on its own";

  clock_.advanceSeconds(120);  // one wrong PIN forgiven: one more may be tried
  EXPECT_EQ(wrongPin(throttle, member(1), till).address, seconds(120));
  EXPECT_NE(refusal(throttle, member(2), till), "taken");
  clock_.advanceSeconds(119);
  EXPECT_EQ(throttle.lockedForSeconds(member(2), till), 1);
  clock_.advanceSeconds(1 + 10 * 120);  // every one forgiven
  for (int i = 0; i < 9; ++i)
    EXPECT_FALSE(wrongPin(throttle, PinThrottle::memberKey(1, fmt::format("x{}", i)), till).address);
  EXPECT_TRUE(wrongPin(throttle, PinThrottle::memberKey(1, "y"), till).address);
}

TEST_F(PinThrottleTest, ARestartedServerKeepsEveryCount) {
  const std::string member = PinThrottle::memberKey(1, "s1"), other = PinThrottle::memberKey(1, "s2");
  const std::string till = PinThrottle::addressKey("127.0.0.1");
  {
    PinThrottle before(store_.db());
    for (int i = 0; i < 5; ++i) wrongPin(before, member, till);
    for (int i = 0; i < 4; ++i) wrongPin(before, other, till);
  }
  PinThrottle after(store_.db());
  clock_.advanceSeconds(10);
  EXPECT_EQ(refusal(after, member), "too many failed PIN attempts; try again in 20 seconds");
  EXPECT_EQ(wrongPin(after, other).member, seconds(30)) << "the fifth wrong PIN, counted before and after";
  EXPECT_EQ(wrongPin(after, PinThrottle::memberKey(1, "s3"), till).address, seconds(110));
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
