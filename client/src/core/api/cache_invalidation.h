#pragma once
// What the resource clients need of the in-memory caches: dropping the lists a write made
// stale. The caches install themselves here when they are created, so the clients never
// include them (the caches call the clients).

namespace norvale {

class CacheInvalidation {
 public:
  virtual ~CacheInvalidation() = default;
  virtual void invalidateOrderStats() = 0;
  virtual void invalidateProducts() = 0;
  virtual void invalidateCategories() = 0;  // the category list and every product list
  virtual void invalidateCustomers() = 0;
};

// The installed caches, or none.
CacheInvalidation* cacheInvalidation();
void setCacheInvalidation(CacheInvalidation* caches);

}  // namespace norvale
