#include "db/page_cache.h"

#include "db/layers.h"

#include <sqlite3.h>

#include <atomic>
#include <new>
#include <vector>

namespace norvale::db {
namespace {

// SQLite's own cache, as it was before the layer took its place.
sqlite3_pcache_methods2 g_inner{};
std::atomic<unsigned long long> g_passedOn{0};
std::atomic<unsigned long long> g_spared{0};
std::atomic<unsigned long long> g_parkings{0};

// The b-tree's parking place: the page of the lock bytes, which never holds content.
constexpr unsigned kLockBytesOffset = 0x40000000u;

// The share of a cache's pages that may be kept back (out of 8). SQLite's cache refuses to
// make a page once nine tenths of it are pinned, and the pages a large group of commits
// changes stay pinned until it commits: half leaves them room (and when it does not, the
// kept pages give way, see `fetch`).
constexpr int kKeptEighths = 4;

// The pages kept back from SQLite's cache, most recently used last: SQLite sees them
// unpinned, its cache sees them pinned, so that it cannot recycle them for a leaf. Each
// kept page knows its place in the list from the layer's own part of its extra room.
class KeptPages {
 public:
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }

  // Whether `page`, whose extra room says `slot`, is kept: a slot is checked against the
  // page it holds, so that what a page's room says from an earlier life counts for nothing.
  bool holds(int slot, const sqlite3_pcache_page* page) const {
    return slot >= 0 && static_cast<size_t>(slot) < slots_.size() && slots_[static_cast<size_t>(slot)].page == page;
  }

  // Takes the page in `slot` out of the set.
  sqlite3_pcache_page* take(int slot) {
    Slot& s = slots_[static_cast<size_t>(slot)];
    if (s.prev >= 0)
      slots_[static_cast<size_t>(s.prev)].next = s.next;
    else
      head_ = s.next;
    if (s.next >= 0)
      slots_[static_cast<size_t>(s.next)].prev = s.prev;
    else
      tail_ = s.prev;
    sqlite3_pcache_page* page = s.page;
    s = Slot{};
    s.next = free_;
    free_ = slot;
    --count_;
    return page;
  }

  // Adds `page` as the most recently used; its slot.
  int add(unsigned key, sqlite3_pcache_page* page) {
    int slot = free_;
    if (slot >= 0) {
      free_ = slots_[static_cast<size_t>(slot)].next;
    } else {
      slot = static_cast<int>(slots_.size());
      slots_.emplace_back();
    }
    slots_[static_cast<size_t>(slot)] = Slot{key, page, tail_, -1};
    if (tail_ >= 0) slots_[static_cast<size_t>(tail_)].next = slot;
    tail_ = slot;
    if (head_ < 0) head_ = slot;
    ++count_;
    return slot;
  }

  // The slot of the least recently used page (the set must not be empty).
  int oldest() const { return head_; }

  // Takes out every page numbered `limit` or more (`limit` 0: every page).
  void dropFrom(unsigned limit) {
    for (int slot = head_; slot >= 0;) {
      const Slot s = slots_[static_cast<size_t>(slot)];
      if (s.key >= limit) take(slot);
      slot = s.next;
    }
  }

 private:
  struct Slot {
    unsigned key = 0;
    sqlite3_pcache_page* page = nullptr;
    int prev = -1, next = -1;  // in the list; a free slot's next is the next free one
  };

  std::vector<Slot> slots_;
  int head_ = -1, tail_ = -1, free_ = -1;
  size_t count_ = 0;
};

// The layer's part of a page's extra room, behind SQLite's own.
struct PageNote {
  unsigned key;  // SQLite does not pass the number when it unpins a page
  int slot;      // its place among the kept pages, when it is one
};

// One connection's cache: SQLite calls it only from that connection, one call at a time.
struct Cache {
  sqlite3_pcache* inner = nullptr;
  unsigned parkingKey = 0;
  // Every page held has a number up to this one, or is the one parked.
  unsigned maxKey = 0;
  bool parked = false;
  // Pages kept back, at most `keepAtMost` of them (none for a cache whose pages SQLite
  // never recycles).
  KeptPages kept;
  size_t keepAtMost = 0;
  bool purgeable = false;
  size_t noteOffset = 0;  // of the PageNote in a page's extra room

  PageNote& note(const sqlite3_pcache_page* page) const {
    return *reinterpret_cast<PageNote*>(static_cast<char*>(page->pExtra) + noteOffset);
  }
};

Cache* asCache(sqlite3_pcache* p) { return reinterpret_cast<Cache*>(p); }

// Hands the oldest kept pages back to SQLite's cache as unpinned: from then on they are
// recycled like any other.
void releaseOldest(Cache* cache, size_t count) {
  for (; count > 0 && !cache->kept.empty(); --count) {
    sqlite3_pcache_page* page = cache->kept.take(cache->kept.oldest());
    cache->note(page).slot = -1;
    g_inner.xUnpin(cache->inner, page, 0);
  }
}

// The pages worth keeping: the first (the file's header, which every transaction reads)
// and the interior pages of the b-trees (of tables and of indexes), from the flag at the
// start of a page's header (past the file's header on the first page). A page of another
// kind whose first byte happens to read so (an overflow or free-list page of a file past
// 32 million pages) is only kept a while longer: the guess never changes what SQLite reads.
bool worthKeeping(const sqlite3_pcache_page* page, unsigned key) {
  if (key == 1) return true;
  const unsigned char flag = *static_cast<const unsigned char*>(page->pBuf);
  return flag == 0x02 || flag == 0x05;
}

int init(void* arg) { return g_inner.xInit ? g_inner.xInit(arg) : SQLITE_OK; }
void shutdown(void* arg) {
  if (g_inner.xShutdown) g_inner.xShutdown(arg);
}

sqlite3_pcache* create(int pageSize, int extraSize, int purgeable) {
  auto* cache = new (std::nothrow) Cache;
  if (!cache) return nullptr;
  cache->noteOffset = (static_cast<size_t>(extraSize) + 7) / 8 * 8;
  cache->inner = g_inner.xCreate(pageSize, static_cast<int>(cache->noteOffset + sizeof(PageNote)), purgeable);
  if (!cache->inner) {
    delete cache;
    return nullptr;
  }
  cache->parkingKey = pageSize > 0 ? kLockBytesOffset / static_cast<unsigned>(pageSize) + 1 : 0;
  cache->purgeable = purgeable != 0;
  return reinterpret_cast<sqlite3_pcache*>(cache);
}

void cacheSize(sqlite3_pcache* p, int pages) {
  Cache* cache = asCache(p);
  g_inner.xCachesize(cache->inner, pages);
  cache->keepAtMost = cache->purgeable && pages > 0 ? static_cast<size_t>(pages) * kKeptEighths / 8 : 0;
  if (cache->kept.size() > cache->keepAtMost) releaseOldest(cache, cache->kept.size() - cache->keepAtMost);
}

int pageCount(sqlite3_pcache* p) { return g_inner.xPagecount(asCache(p)->inner); }

sqlite3_pcache_page* fetch(sqlite3_pcache* p, unsigned key, int createFlag) {
  Cache* cache = asCache(p);
  sqlite3_pcache_page* page = g_inner.xFetch(cache->inner, key, createFlag);
  if (!page && createFlag == 1 && !cache->kept.empty()) {
    // SQLite's cache holds too many pinned pages to make one: the kept pages make room
    // before SQLite would write changed pages out of turn to free some.
    releaseOldest(cache, cache->kept.size() / 4 + 1);
    page = g_inner.xFetch(cache->inner, key, createFlag);
  }
  if (!page) return nullptr;
  PageNote& note = cache->note(page);
  // A kept page is pinned in SQLite's cache already: it is SQLite's again as it is. A page
  // just made (SQLite's cache clears the start of SQLite's own part of its extra room, which
  // SQLite fills once it has the page) has nothing in its note yet.
  const bool made = *static_cast<void* const*>(page->pExtra) == nullptr;
  if (!made && cache->kept.holds(note.slot, page)) cache->kept.take(note.slot);
  note = PageNote{key, -1};
  // A page made at the parking place (only a damaged store points there; SQLite drops it
  // at once) counts like any other: the bound stays safe.
  if (key > cache->maxKey) cache->maxKey = key;
  return page;
}

// A page worth keeping that SQLite lets go of is kept back, the oldest kept one handed to
// SQLite's cache in its place once the set is full; every other page goes to SQLite's
// cache, which recycles the least recently used first.
void unpin(sqlite3_pcache* p, sqlite3_pcache_page* page, int discard) {
  Cache* cache = asCache(p);
  if (!discard && cache->keepAtMost > 0) {
    PageNote& note = cache->note(page);
    if (worthKeeping(page, note.key)) {
      note.slot = cache->kept.add(note.key, page);
      if (cache->kept.size() > cache->keepAtMost) releaseOldest(cache, 1);
      return;
    }
  }
  g_inner.xUnpin(cache->inner, page, discard);
}

void rekey(sqlite3_pcache* p, sqlite3_pcache_page* page, unsigned oldKey, unsigned newKey) {
  Cache* cache = asCache(p);
  g_inner.xRekey(cache->inner, page, oldKey, newKey);
  cache->note(page).key = newKey;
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
  // SQLite's cache frees the pages past the limit, pinned ones too: those kept go with them.
  cache->kept.dropFrom(limit);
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

void shrink(sqlite3_pcache* p) {
  Cache* cache = asCache(p);
  releaseOldest(cache, cache->kept.size());
  g_inner.xShrink(cache->inner);
}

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
// In place before anything in the process starts SQLite, which accepts it only then, and
// only where the store is to use it.
const bool g_installedAtStart = storeLayers().pageCache && installPageCacheLayer();
}  // namespace

}  // namespace norvale::db
