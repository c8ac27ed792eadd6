// Writes a large sales history into a store file, for timing reports and lists.
//
//   norvale-bench-seed --store PATH [--orders N] [--years Y | --days D] [--random-ids 0|1] [--today T]
//                      [--customers C] [--vendors V] [--purchases P] [--expenses E] [--audit-rows A]
//
// The store is created (or migrated) by the server's own migration. An existing store
// keeps its rows: its account, members and products are used for the history (so a
// store seeded for the desktop client can be grown to a million orders); a store
// without them gets the benchmark's cashier "bench-cashier" (PIN 1234) and two
// products. Orders are spread evenly over the years (or days) before today; today is left
// alone unless --today asks for a busy one on a long open shift (store_seed.h says what each
// option writes).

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
  bool known = true;
  for (int i = 1; i < argc && known; ++i) {
    if (std::string(argv[i]) == "--store" && i + 1 < argc)
      store = argv[++i];
    else
      known = norvale::bench::readSeedOption(argc, argv, i, options);
  }
  if (!known || store.empty() || options.orders <= 0 || options.years <= 0) {
    std::fprintf(stderr,
                 "usage: norvale-bench-seed --store PATH [--orders N] [--years Y | --days D] [--random-ids 0|1] "
                 "[--today T] [--customers C] [--vendors V] [--purchases P] [--expenses E] [--audit-rows A]\n");
    return 2;
  }
  if (!std::getenv("POS_LOCAL_SECRET_KEY")) setenv("POS_LOCAL_SECRET_KEY", "bench-machine-key", 1);
  norvale::log::setSinkForTests([](std::string_view, void*) {}, nullptr);
  const auto started = std::chrono::steady_clock::now();
  norvale::bench::seedHistory(store, options);
  std::printf("seeded %lld orders (%s) into %s in %.1f s\n", static_cast<long long>(options.orders),
              options.days > 0 ? (std::to_string(options.days) + " days").c_str()
                               : (std::to_string(options.years) + " years").c_str(),
              store.c_str(), std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  return 0;
}
