#pragma once
// The right to use the writer connection: one thread at a time, re-entrant on it.

#include <thread>

#include "db/store.h"

namespace norvale::db {

class Store::Lease {
 public:
  explicit Lease(Store& s) : store_(s) {
    if (store_.ownedByThisThread()) return;  // re-entrant on the owning thread
    store_.waiting_.fetch_add(1, std::memory_order_acq_rel);
    store_.mutex_.lock();
    store_.waiting_.fetch_sub(1, std::memory_order_acq_rel);
    store_.owner_.store(std::this_thread::get_id(), std::memory_order_release);
    acquired_ = true;
  }
  ~Lease() {
    if (!acquired_) return;
    store_.owner_.store(std::thread::id{}, std::memory_order_release);
    store_.mutex_.unlock();
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

 private:
  Store& store_;
  bool acquired_ = false;
};

}  // namespace norvale::db
