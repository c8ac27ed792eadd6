#pragma once
// Reads kept in memory until a table they came from changes: the rows every request
// or every sale looks up again (its session, its member, the account's permission
// policies, the settings, the catalogue rows of its lines).
//
// A read is kept with the watch's count taken just before it was made, and is given back
// only while that count stands. The count moves after a change to the tables is
// committed, so a read that raced a change is never trusted past that change. Errors
// (a missing row among them) are not kept.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.h"
#include "db/store.h"

namespace norvale::db {

template <class V>
class KeptReads {
 public:
  KeptReads(std::shared_ptr<const TableWatch> watch, size_t capacity)
      : watch_(std::move(watch)), capacity_(capacity) {}

  // The value kept for `key` while its tables are unchanged; else `read()` (a Result<V>),
  // kept when it succeeds and `db` allows.
  template <class Read>
  Result<V> get(Db db, const std::string& key, Read&& read) {
    const std::optional<uint64_t> seen = watch_ ? watch_->stamp(db) : std::nullopt;
    // Read once into plain values (the optimiser otherwise doubts the stamp is set).
    const bool stamped = seen.has_value();
    const uint64_t stamp = seen.value_or(0);
    if (stamped) {
      std::lock_guard lock(mutex_);
      if (auto it = kept_.find(key); it != kept_.end() && it->second.stamp == stamp) return it->second.value;
    }
    Result<V> fresh = read();
    if (fresh && stamped) {
      std::lock_guard lock(mutex_);
      if (kept_.size() >= capacity_) kept_.clear();
      kept_.insert_or_assign(key, Entry{*fresh, stamp});
    }
    return fresh;
  }

  // Calls `fn` on every kept value: a change the watch does not count, made to the kept
  // values as well.
  template <class Fn>
  void adjust(Fn&& fn) {
    std::lock_guard lock(mutex_);
    for (auto& [key, entry] : kept_) fn(entry.value);
  }

 private:
  struct Entry {
    V value;
    uint64_t stamp;
  };
  std::shared_ptr<const TableWatch> watch_;
  size_t capacity_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> kept_;
};

// The key of an account's row in a cache of reads.
inline std::string keptKey(int64_t licenseId, std::string_view id) {
  return std::to_string(licenseId) + '/' + std::string(id);
}

// The cache of reads from `tables` that the store behind `db` keeps under `name`, shared
// by every caller that names it.
template <class V>
KeptReads<V>& keptIn(Db db, std::string_view name, const std::vector<std::string>& tables, size_t capacity) {
  Store* store = db.store();
  return *std::static_pointer_cast<KeptReads<V>>(
      store->keep(name, [&] { return std::make_shared<KeptReads<V>>(store->watch(tables), capacity); }));
}

// A cache of reads from `tables` of the store behind `db` (none without a store).
template <class V>
std::shared_ptr<KeptReads<V>> keptReads(Db db, std::vector<std::string> tables, size_t capacity) {
  return std::make_shared<KeptReads<V>>(db ? db.store()->watch(std::move(tables)) : nullptr, capacity);
}

}  // namespace norvale::db
