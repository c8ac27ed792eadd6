#pragma once
// One time-limited copy of a list: the list and when it was fetched (on a monotonic clock, so a
// change of the wall clock neither keeps nor drops it).

#include <chrono>

namespace norvale {

template <class List>
struct CacheEntry {
  List value;
  std::chrono::steady_clock::time_point fetchedAt = std::chrono::steady_clock::now();

  // True while the entry is younger than `maxAge`.
  bool isFresh(std::chrono::milliseconds maxAge) const { return std::chrono::steady_clock::now() - fetchedAt < maxAge; }
};

}  // namespace norvale
