#pragma once
// The statistics every benchmark prints: the median of a series and its range. Kept free of
// the server's and the client's headers, so that both kinds of benchmark use the same one.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

// The commit the benchmarks were built from, written at each of their builds.
#if defined(NORVALE_BENCH_STAMPED) && __has_include("bench_commit.h")
#include "bench_commit.h"
#endif

namespace norvale::bench {

// The middle value of the series; of an even number of values, the mean of the two in the
// middle. 0 for an empty series.
inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  const size_t half = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half), values.end());
  const double upper = values[half];
  if (values.size() % 2 == 1) return upper;
  // The lower middle value is the largest of the values before the upper one.
  const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half));
  return (lower + upper) / 2;
}

// The median of a series with its smallest and largest value.
struct Spread {
  double median = 0, low = 0, high = 0;
  size_t count = 0;
};

inline Spread spreadOf(const std::vector<double>& values) {
  if (values.empty()) return {};
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  return {median(values), *low, *high, values.size()};
}

// The value below which `share` (0 to 1) of the series lies, by nearest rank: of 20 values,
// the 95th percentile is the 19th smallest. 0 for an empty series.
inline double rankPercentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double rank = std::ceil(share * static_cast<double>(values.size()));
  const size_t at = static_cast<size_t>(std::clamp(rank, 1.0, static_cast<double>(values.size()))) - 1;
  return values[at];
}

// The first line of every benchmark's output: which program, built from which commit (and
// whether the tree held changes not committed then), when it ran, and on how many cores at
// what load, so that a block of figures copied into bench/RESULTS.md says where it came from.
inline void printStamp(const char* program) {
#if defined(NORVALE_BENCH_STAMPED) && __has_include("bench_commit.h")
  const char* commit = NORVALE_BENCH_COMMIT;
  const bool changed = NORVALE_BENCH_COMMIT_CHANGED != 0;
#else
  const char* commit = "unknown";
  const bool changed = false;
#endif
  char when[32] = "";
  const std::time_t now = std::time(nullptr);
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  double load[1] = {0};
  if (::getloadavg(load, 1) != 1) load[0] = -1;
  std::printf("%s, built from commit %s%s, run %s, %u cores, load %.1f\n\n", program, commit,
              changed ? " with changes not committed" : "", when, std::thread::hardware_concurrency(), load[0]);
  std::fflush(stdout);
}

}  // namespace norvale::bench
