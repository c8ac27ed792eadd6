#include "db/page_cache.h"

#include <sqlite3.h>

#include <atomic>
#include <new>

namespace norvale::db {
namespace {

// SQLite's own cache, as it was before the layer took its place.
sqlite3_pcache_methods2 g_inner{};
std::atomic<unsigned long long> g_passedOn{0};
std::atomic<unsigned long long> g_spared{0};
std::atomic<unsigned long long> g_parkings{0};

// The b-tree's parking place: the page of the lock bytes, which never holds content.
constexpr unsigned kLockBytesOffset = 0x40000000u;

// One connection's cache: SQLite calls it only from that connection, one call at a time.
struct Cache {
  sqlite3_pcache* inner = nullptr;
  unsigned parkingKey = 0;
  // Every page held has a number up to this one, or is the one parked.
  unsigned maxKey = 0;
  bool parked = false;
};

Cache* asCache(sqlite3_pcache* p) { return reinterpret_cast<Cache*>(p); }

int init(void* arg) { return g_inner.xInit ? g_inner.xInit(arg) : SQLITE_OK; }
void shutdown(void* arg) {
  if (g_inner.xShutdown) g_inner.xShutdown(arg);
}

sqlite3_pcache* create(int pageSize, int extraSize, int purgeable) {
  auto* cache = new (std::nothrow) Cache;
  if (!cache) return nullptr;
  cache->inner = g_inner.xCreate(pageSize, extraSize, purgeable);
  if (!cache->inner) {
    delete cache;
    return nullptr;
  }
  cache->parkingKey = pageSize > 0 ? kLockBytesOffset / static_cast<unsigned>(pageSize) + 1 : 0;
  return reinterpret_cast<sqlite3_pcache*>(cache);
}

void cacheSize(sqlite3_pcache* p, int pages) { g_inner.xCachesize(asCache(p)->inner, pages); }
int pageCount(sqlite3_pcache* p) { return g_inner.xPagecount(asCache(p)->inner); }

sqlite3_pcache_page* fetch(sqlite3_pcache* p, unsigned key, int createFlag) {
  Cache* cache = asCache(p);
  sqlite3_pcache_page* page = g_inner.xFetch(cache->inner, key, createFlag);
  // A page made at the parking place (only a damaged store points there; SQLite drops it
  // at once) counts like any other: the bound stays safe.
  if (page && key > cache->maxKey) cache->maxKey = key;
  return page;
}

void unpin(sqlite3_pcache* p, sqlite3_pcache_page* page, int discard) {
  g_inner.xUnpin(asCache(p)->inner, page, discard);
}

void rekey(sqlite3_pcache* p, sqlite3_pcache_page* page, unsigned oldKey, unsigned newKey) {
  Cache* cache = asCache(p);
  g_inner.xRekey(cache->inner, page, oldKey, newKey);
  if (oldKey == cache->parkingKey) cache->parked = false;
  if (newKey == cache->parkingKey) {
    cache->parked = true;
    g_parkings.fetch_add(1, std::memory_order_relaxed);
  } else if (newKey > cache->maxKey)
    cache->maxKey = newKey;
}

void truncate(sqlite3_pcache* p, unsigned limit) {
  Cache* cache = asCache(p);
  const bool parkedPast = cache->parked && cache->parkingKey >= limit;
  if (limit > cache->maxKey && !parkedPast) {
    g_spared.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  g_passedOn.fetch_add(1, std::memory_order_relaxed);
  g_inner.xTruncate(cache->inner, limit);
  if (limit == 0) {
    cache->maxKey = 0;
  } else if (cache->maxKey >= limit) {
    cache->maxKey = limit - 1;
  }
  if (parkedPast) cache->parked = false;
}

void destroy(sqlite3_pcache* p) {
  Cache* cache = asCache(p);
  g_inner.xDestroy(cache->inner);
  delete cache;
}

void shrink(sqlite3_pcache* p) { g_inner.xShrink(asCache(p)->inner); }

}  // namespace

bool installPageCacheLayer() {
  sqlite3_pcache_methods2 inner{};
  if (sqlite3_config(SQLITE_CONFIG_GETPCACHE2, &inner) != SQLITE_OK || !inner.xCreate) return false;
  if (inner.xCreate == create) return true;  // in place already
  g_inner = inner;
  sqlite3_pcache_methods2 layer{
      .iVersion = 1,
      .pArg = g_inner.pArg,
      .xInit = init,
      .xShutdown = shutdown,
      .xCreate = create,
      .xCachesize = cacheSize,
      .xPagecount = pageCount,
      .xFetch = fetch,
      .xUnpin = unpin,
      .xRekey = rekey,
      .xTruncate = truncate,
      .xDestroy = destroy,
      .xShrink = shrink,
  };
  return sqlite3_config(SQLITE_CONFIG_PCACHE2, &layer) == SQLITE_OK;
}

PageCacheDrops pageCacheDrops() {
  return {g_passedOn.load(std::memory_order_relaxed), g_spared.load(std::memory_order_relaxed),
          g_parkings.load(std::memory_order_relaxed)};
}

namespace {
// In place before anything in the process starts SQLite, which accepts it only then.
const bool g_installedAtStart = installPageCacheLayer();
}  // namespace

}  // namespace norvale::db
