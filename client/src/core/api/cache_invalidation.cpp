/*
 * Holds one process-wide pointer to the installed caches, not owned, null until set.
 */
#include "core/api/cache_invalidation.h"

namespace norvale {
namespace {
CacheInvalidation* g_installedCaches = nullptr;
}

CacheInvalidation* cacheInvalidation() { return g_installedCaches; }
void setCacheInvalidation(CacheInvalidation* caches) { g_installedCaches = caches; }

}  // namespace norvale
