// Writes a large sales history into a store file, for timing reports and lists.
//
//   norvale-bench-seed --store PATH [--orders N] [--years Y]
//
// The store is created (or migrated) by the server's own migration. An existing store
// keeps its rows: its account, members and products are used for the history (so a
// store seeded for the desktop client can be grown to a million orders); a store
// without them gets the benchmark's cashier "bench-cashier" (PIN 1234) and two
// products. Orders are spread evenly over the years before today; today is left alone.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/config_store.h"
#include "core/log.h"
#include "store_seed.h"

int main(int argc, char** argv) {
  norvale::bench::HistoryOptions options;
  std::string store;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--store")
      store = argv[i + 1];
    else if (a == "--orders")
      options.orders = std::atoll(argv[i + 1]);
    else if (a == "--years")
      options.years = std::atoi(argv[i + 1]);
  }
  if (store.empty() || options.orders <= 0 || options.years <= 0) {
    std::fprintf(stderr, "usage: norvale-bench-seed --store PATH [--orders N] [--years Y]\n");
    return 2;
  }
  if (!std::getenv("POS_LOCAL_SECRET_KEY")) setenv("POS_LOCAL_SECRET_KEY", "bench-machine-key", 1);
  norvale::log::setSinkForTests([](std::string_view, void*) {}, nullptr);
  const auto started = std::chrono::steady_clock::now();
  norvale::bench::seedHistory(store, options);
  std::printf("seeded %lld orders over %d years into %s in %.1f s\n", static_cast<long long>(options.orders),
              options.years, store.c_str(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  return 0;
}
