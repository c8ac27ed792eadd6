#pragma once
// What every benchmark program of the server does with a failed result: say it and end at
// once, as with any failure; and the statistics all benchmarks share.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "bench_process.h"
#include "bench_stats.h"
#include "core/error.h"

namespace norvale::bench {

template <class T>
T must(Result<T> r, const char* what) {
  if (!r) die(std::string(what) + ": " + r.error().message());
  return std::move(*r);
}
inline void must(Status s, const char* what) {
  if (!s) die(std::string(what) + ": " + s.error().message());
}

}  // namespace norvale::bench
