/*
 * Pins down how a time is written, parsed and moved. A value combines Unix seconds, nanoseconds
 * and a zone offset; the offset changes the clock reading in the text, not the instant. The tests
 * cover the store's text form, the stricter RFC 3339 form, the server's local zone and arithmetic.
 */
#include "core/time.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace norvale {
namespace {

TEST(Time, StoreTextDropsTrailingZerosOfTheFraction) {
  EXPECT_EQ(Time::fromUnix(0, 500000000, 4 * 3600).storeText(), "1970-01-01 04:00:00.5+04:00");
  // The offset is -19800 seconds, so the epoch reads as 18:30 on the previous day.
  EXPECT_EQ(Time::fromUnix(0, 0, -5 * 3600 - 1800).storeText(), "1969-12-31 18:30:00-05:30");
  EXPECT_EQ(Time::fromUnix(1, 123456789, 0).storeText(), "1970-01-01 00:00:01.123456789+00:00");
  // A default Time is the first moment of year 1, not the Unix epoch.
  EXPECT_EQ(Time().storeText(), "0001-01-01 00:00:00+00:00");
}

TEST(Time, Rfc3339WritesZForUtcAndTheFractionOnlyWhenSet) {
  EXPECT_EQ(Time::fromUnix(0, 0, 0).rfc3339(), "1970-01-01T00:00:00Z");
  EXPECT_EQ(Time::fromUnix(0, 120000000, 3600).rfc3339(), "1970-01-01T01:00:00.12+01:00");
  EXPECT_EQ(Time::fromUnix(0, 120000000, 3600).rfc3339Seconds(), "1970-01-01T01:00:00+01:00");
  // Years past four digits keep every digit.
  EXPECT_EQ(Time::fromUnix(253402300800, 0, 0).rfc3339(), "10000-01-01T00:00:00Z");
  // This is the last second of year 9999; the extra 5 nanoseconds must not round it into the next
  // day.
  EXPECT_EQ(Time::fromUnix(253402300799, 5, 0).dateText(), "9999-12-31");
}

// Text without a zone is read as UTC. With +04:00, 10:20:30 is 06:20:30 UTC, hence 1797488430,
// which is 14400 less than the same clock reading without a zone. A fraction is scaled to nine
// digits, so ".5" gives 500000000.
TEST(Time, ParseStoreAcceptsEveryFormTheStoreWrites) {
  struct Case {
    const char* text;
    int64_t unix;
    int32_t nanos;
    int32_t offset;
  };
  for (const auto& c : std::vector<Case>{
           {"2026-12-17 10:20:30.5+04:00", 1797488430, 500000000, 14400},
           {"2026-12-17T10:20:30+04:00", 1797488430, 0, 14400},
           {"2026-12-17 10:20:30", 1797502830, 0, 0},
           {"2026-12-17 10:20:30Z", 1797502830, 0, 0},
           {"2026-12-17T10:20", 1797502800, 0, 0},
           {"2026-12-17", 1797465600, 0, 0},
           {"2026-12-17 10:20:30.123456789-01:30", 1797508230, 123456789, -5400},
       }) {
    auto t = Time::parseStore(c.text);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(t->unixSeconds(), c.unix) << c.text;
    EXPECT_EQ(t->nanos(), c.nanos) << c.text;
    EXPECT_EQ(t->offset(), c.offset) << c.text;
  }
  // Covers days and hours outside the calendar or clock, trailing text, another field order and
  // empty input.
  for (const char* bad : {"", "2026-13-01", "2026-02-30", "2026-12-17 25:00", "2026-12-17x", "17/12/2026"})
    EXPECT_FALSE(Time::parseStore(bad)) << bad;
}

TEST(Time, Rfc3339NeedsTheZone) {
  EXPECT_TRUE(Time::parseRFC3339("2026-12-17T10:20:30Z"));
  EXPECT_TRUE(Time::parseRFC3339("2026-12-17T10:20:30.25+05:30"));
  EXPECT_FALSE(Time::parseRFC3339("2026-12-17T10:20:30"));
  // The store's parser accepts a space between date and time; this one requires the T.
  EXPECT_FALSE(Time::parseRFC3339("2026-12-17 10:20:30Z"));
}

TEST(Time, LocalTimesFollowTheServerZone) {
  testing::ScopedZone zone("Asia/Dubai");
  Time t = Time::fromUnix(1797488430).inLocal();
  EXPECT_EQ(t.offset(), 4 * 3600);
  EXPECT_EQ(t.storeText(), "2026-12-17 10:20:30+04:00");
  EXPECT_EQ(t.dateText(), "2026-12-17");
  // A local date starts at midnight in the server's zone, here 20:00 UTC the day before, whereas
  // parseStore reads a bare date as midnight UTC.
  auto midnight = Time::parseLocalDate("2026-12-17");
  ASSERT_TRUE(midnight);
  EXPECT_EQ(midnight->storeText(), "2026-12-17 00:00:00+04:00");
}

// The clock's offset is kept while the minute lasts: a zone loaded meanwhile must still
// show at once.
TEST(Time, NowFollowsAZoneLoadedWithinTheSameMinute) {
  // POSIX zone strings count hours west of Greenwich, so "XST-4" is four hours east and "YST+5:30"
  // gives -19800. UTC0 comes back at the end to check the return to an earlier zone.
  for (const auto& [zone, offset] : {std::pair{"UTC0", 0}, std::pair{"XST-4", 4 * 3600}, std::pair{"YST+5:30", -19800},
                                     std::pair{"UTC0", 0}}) {
    testing::ScopedZone tz(zone);
    EXPECT_EQ(Time::now().offset(), offset) << zone;
    EXPECT_EQ(Time::now().offset(), offset) << zone << ", asked again";
  }
}

TEST(Time, ArithmeticAcrossSecondBoundaries) {
  Time t = Time::fromUnix(10, 900000000, 0);
  // 0.9 s plus 0.2 s carries into the seconds: 10.9 becomes 11.1.
  EXPECT_EQ(t.addNanos(200000000), Time::fromUnix(11, 100000000, 0));
  EXPECT_EQ(t.addNanos(-1000000000), Time::fromUnix(9, 900000000, 0));
  // The difference is 900 billion nanoseconds, beyond 32 bits, so the expected product is computed
  // as long long.
  EXPECT_EQ(t.addSeconds(900).nanosSince(t), 900LL * 1000000000);
  EXPECT_LT(Time(), t);
}

}  // namespace
}  // namespace norvale
