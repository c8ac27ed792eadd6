#include "core/time.h"

#include <gtest/gtest.h>

namespace norvale {
namespace {

TEST(Time, StoreTextDropsTrailingZerosOfTheFraction) {
  Time t = Time::fromUnix(0, 500000000, 4 * 3600);
  EXPECT_EQ(t.storeText(), "1970-01-01 04:00:00.5+04:00");
  EXPECT_EQ(Time::fromUnix(0, 0, -5 * 3600 - 1800).storeText(), "1969-12-31 18:30:00-05:30");
}
}  // namespace
}  // namespace norvale
