// Watches on tables: the counts of their committed changes that kept reads follow, and the
// objects kept for the life of the store.

#include <mutex>

#include "db/lease.h"
#include "db/store.h"

namespace norvale::db {

std::optional<uint64_t> TableWatch::stamp(Db db) const {
  if (!counting_) return std::nullopt;
  const bool inTransaction = db.inTransaction();
  if (!inTransaction) db.store()->noticeOtherCommits();
  // Both counts only grow, so their sum moves whenever either does.
  const uint64_t now = count_.load(std::memory_order_acquire) + others_->load(std::memory_order_acquire);
  if (inTransaction && pending_.load(std::memory_order_relaxed)) return std::nullopt;
  return now;
}

std::shared_ptr<const TableWatch> Store::watch(std::vector<std::string> tables) {
  Lease lease(*this);
  // Caches of the same tables share one watch: the writer's hook checks each watch on
  // every row it writes.
  for (const auto& w : watches_)
    if (w->tables_ == tables) return w;
  auto w = std::shared_ptr<TableWatch>(new TableWatch(std::move(tables), walMode_, &otherCommits_));
  watches_.push_back(w);
  return w;
}

std::shared_ptr<void> Store::keep(std::string_view name, const std::function<std::shared_ptr<void>()>& make) {
  {
    std::lock_guard lock(keptMutex_);
    if (auto it = kept_.find(name); it != kept_.end()) return it->second;
  }
  // Made outside the lock: making it may wait for the writer (a new watch), whose holder
  // may be asking for a kept object itself.
  auto made = make();
  std::lock_guard lock(keptMutex_);
  return kept_.try_emplace(std::string(name), std::move(made)).first->second;
}

// Before every row the writer inserts, changes or deletes (the lease is held).
void Store::noteChange(const char* table) {
  if (UncountedChanges::active()) return;
  for (const auto& w : watches_)
    for (const auto& t : w->tables_)
      if (t == table) w->pending_.store(true, std::memory_order_relaxed);
}

}  // namespace norvale::db
