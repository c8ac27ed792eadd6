// The statistics the benchmarks print their verdicts from (bench/bench_stats.h).

#include "bench_stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvale::bench {
namespace {

// An even count averages the middle two after sorting: {4, 1, 3, 2} becomes 1, 2, 3, 4 and gives
// (2 + 3) / 2 = 2.5. No values give 0 rather than an error.
TEST(BenchStats, MedianOfOddAndEvenSeries) {
  struct Case {
    std::string name;
    std::vector<double> values;
    double median;
  };
  const std::vector<Case> cases{
      {"none", {}, 0},
      {"one", {0.74}, 0.74},
      {"two pairs: the mean, not the larger", {0.74, 0.88}, 0.81},
      {"two pairs, the larger first", {0.88, 0.74}, 0.81},
      {"three, unsorted", {3, 1, 2}, 2},
      {"four, unsorted", {4, 1, 3, 2}, 2.5},
      {"five with repeats", {2, 2, 9, 1, 2}, 2},
      {"six, the middle two equal", {5, 1, 3, 3, 9, 0}, 3},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(median(c.values), c.median) << c.name;
}

TEST(BenchStats, SpreadGivesMedianAndRange) {
  const Spread s = spreadOf({1.10, 0.92, 0.97, 1.02, 0.95, 1.30});
  // Sorted, the six values are 0.92, 0.95, 0.97, 1.02, 1.10, 1.30, so the third and fourth make
  // the median.
  EXPECT_DOUBLE_EQ(s.median, (0.97 + 1.02) / 2);
  EXPECT_DOUBLE_EQ(s.low, 0.92);
  EXPECT_DOUBLE_EQ(s.high, 1.30);
  EXPECT_EQ(s.count, 6u);
  // An empty series is accepted and shows itself by its count.
  EXPECT_EQ(spreadOf({}).count, 0u);
}

}  // namespace
}  // namespace norvale::bench
