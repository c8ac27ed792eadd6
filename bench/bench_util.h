#pragma once
// What every benchmark program of the server does with a failure: say it and end at once
// (from any thread: no static destructors run while other threads still work); and the
// statistics all benchmarks share.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "bench_stats.h"
#include "core/error.h"

namespace norvale::bench {

[[noreturn]] inline void die(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

template <class T>
T must(Result<T> r, const char* what) {
  if (!r) die(std::string(what) + ": " + r.error().message());
  return std::move(*r);
}
inline void must(Status s, const char* what) {
  if (!s) die(std::string(what) + ": " + s.error().message());
}

}  // namespace norvale::bench
