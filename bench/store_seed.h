#pragma once
// Seeding a store for the benchmarks: the store file is created (or brought up to date)
// by the server's own migration, then rows are written straight through the record
// mapping in large transactions, far faster than through the API.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace norvale::bench {

inline constexpr int64_t kBenchLicense = 1001;
inline constexpr const char* kBenchStaff = "bench-cashier";
inline constexpr const char* kBenchPin = "1234";
// More cashiers, each for a fresh shift of its own on a store whose first cashier keeps a
// long one open: "bench-cashier-2" and on (PIN 5678).
inline constexpr int kBenchMoreCashiers = 8;
inline constexpr const char* kBenchMorePin = "5678";
inline std::string benchCashier(int n) { return "bench-cashier-" + std::to_string(n + 2); }
// The first cashier's long shift of a busy today (HistoryOptions::today), left open.
inline constexpr const char* kBenchOpenShift = "bench-open-shift";
inline constexpr const char* kBenchOwner = "bench-owner";  // reads the reports
inline constexpr const char* kBenchOwnerPin = "4321";
inline constexpr const char* kBenchProductA = "bench-coffee";  // 12.00, 5 % tax, tracked stock
inline constexpr const char* kBenchProductB = "bench-muffin";  // 8.00, 5 % tax, tracked stock

// The account, a cashier (PIN 1234) and `kBenchMoreCashiers` more, an owner (PIN 4321) and two stocked, taxed
// products; tax on at 5 %.
// Opens (creating when missing) `storePath` and migrates it first. Rows already there
// are left as they are.
void seedCatalogue(const std::string& storePath);

// The seeder's way of writing a store, raised whenever a change to it changes what a
// benchmark on the store measures (2: every id leads with the time it was made, as the
// server's own ids do, so new rows land at the end of each index). `seedHistory` leaves it
// in "PATH.seed" beside a store that held no orders but this format's; a store kept from an
// older seeder is seeded anew rather than timed as a store this build would never have
// written.
inline constexpr int kSeedFormat = 2;

inline std::string seedStampPath(const std::string& storePath) { return storePath + ".seed"; }
inline bool seededInThisFormat(const std::string& storePath) {
  std::ifstream stamp(seedStampPath(storePath));
  int format = 0;
  return static_cast<bool>(stamp >> format) && format == kSeedFormat;
}
// Removes a kept store (its file, log and stamp) that an older seeder wrote, saying so;
// whether it did.
inline bool dropStoreOfAnOlderSeeder(const std::string& storePath) {
  if (!std::filesystem::exists(storePath) || seededInThisFormat(storePath)) return false;
  std::printf("\n%s was seeded by an older seeder, whose rows are not laid out as this server writes them: "
              "seeding it anew\n",
              storePath.c_str());
  for (const char* suffix : {"", "-wal", "-shm", ".seed"}) std::filesystem::remove(storePath + suffix);
  return true;
}

struct HistoryOptions {
  int64_t orders = 1'000'000;
  int years = 5;  // the orders are spread evenly over this many years, ending yesterday
  int64_t days = 0;  // when above 0, over this many days instead
  bool quiet = false;
  // Every id random in all its bits (as in a store of older or imported data), not led by
  // the time of its making as the server's own ids are.
  bool randomIds = false;
  // A busy today: this many cash sales, each with its drawer movement, from midnight up to
  // a minute ago, on one long shift of the first cashier ("bench-cashier") left open.
  int64_t today = 0;
  // What a shop accumulates beside its orders, spread over the same days: customers (every
  // tenth owing), vendors, purchases with two lines (some pending, some cancelled), expenses
  // and the audit log's rows.
  int64_t customers = 0, vendors = 0, purchases = 0, expenses = 0, auditRows = 0;
};

// The options of a store other than its orders, as norvale-bench-seed's arguments (for a
// benchmark that has the seeder write into a store of its own).
inline std::vector<std::string> seedArguments(const HistoryOptions& o) {
  std::vector<std::string> out;
  auto add = [&](const char* name, int64_t v) {
    if (v <= 0) return;
    out.push_back(name);
    out.push_back(std::to_string(v));
  };
  if (o.days > 0) {
    add("--days", o.days);
  } else {
    add("--years", o.years);
  }
  if (o.randomIds) add("--random-ids", 1);
  add("--today", o.today);
  add("--customers", o.customers);
  add("--vendors", o.vendors);
  add("--purchases", o.purchases);
  add("--expenses", o.expenses);
  add("--audit-rows", o.auditRows);
  return out;
}

// Completed past sales: per day one closed shift per member (round robin over the
// account's active members), orders between 08:00 and 22:00 local time with one to
// three lines of the account's products, tax, a cash (with change) or card payment,
// the drawer's sale movement, and now and then a voided or cancelled order. Uses the
// account's own members and products when it has them (so a store seeded for the
// client works), else the ones `seedCatalogue` writes. Numbers continue the account's
// counters.
void seedHistory(const std::string& storePath, const HistoryOptions& options);

// The kept store at `storePath` with `orders` orders over five years, for a benchmark to copy:
// seeded when missing, or when an older seeder wrote it (its files are removed first), and
// brought up to date with this build.
void keepSeeded(const std::string& storePath, int64_t orders);
// The same with every option of the history.
void keepSeeded(const std::string& storePath, const HistoryOptions& options);
// Reads norvale-bench-seed's options from `args` (at `i`, moving past the value): true when
// args[i] was one of them.
bool readSeedOption(int argc, char** argv, int& i, HistoryOptions& options);

// Brings a kept store up to date with this build (what the server would do once at its first
// start on it: new columns and indexes, running sums whose triggers changed) and closes it with
// its log copied back into the file, so that a copy of the file alone holds everything. A
// benchmark that copies a kept store for each run calls it first: otherwise every run's server
// would spend its start, and its peak memory, on the same one-off upgrade.
void bringUpToDate(const std::string& storePath);

}  // namespace norvale::bench
