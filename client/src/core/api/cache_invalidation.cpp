#include "core/api/cache_invalidation.h"

namespace norvale {
namespace {
CacheInvalidation* installed = nullptr;
}

CacheInvalidation* cacheInvalidation() { return installed; }
void setCacheInvalidation(CacheInvalidation* caches) { installed = caches; }

}  // namespace norvale
