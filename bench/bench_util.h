#pragma once
// What every benchmark program of the server does with a failed result: say it and end at
// once, as with any failure; today's local midnight, where the lists of a day begin; and the
// statistics all benchmarks share.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "bench_process.h"
#include "bench_stats.h"
#include "core/error.h"
#include "core/time.h"

namespace norvale::bench {

template <class T>
T must(Result<T> r, const char* what) {
  if (!r) die(std::string(what) + ": " + r.error().message());
  return std::move(*r);
}
inline void must(Status s, const char* what) {
  if (!s) die(std::string(what) + ": " + s.error().message());
}

// Midnight at the start of the local day of `at` (today unless told).
inline Time localMidnight(const Time& at = Time::now()) {
  CivilTime c = at.inLocal().civil();
  c.hour = c.minute = c.second = 0;
  c.nanos = 0;
  return Time::fromLocalCivil(c);
}

}  // namespace norvale::bench
