#pragma once
// SQLite's own page cache, with one cost taken out of every commit.
//
// At the end of each write transaction SQLite asks its page cache to drop the pages past
// the end of the database. The cache keeps only the highest page number it has held since
// the last such call and, when that is past the end, walks every slot of its table. When
// the b-tree swaps two pages' numbers (it does after many splits, to keep sibling pages in
// order) it parks one page for a moment at the number of the page that holds SQLite's lock
// bytes, past the first gigabyte: on a smaller store nearly every commit then walked all
// the slots, some thousands of cold pages, while holding the store.
//
// The layer keeps its own bound on the page numbers held, leaving out that parking place
// while nothing is parked there, and passes the call on only when some page may be past
// the end.
//
// It also keeps the interior pages of the b-trees (and the file's first page) out of
// reach of SQLite's recycling, up to half of the cache, most recently used first. SQLite's
// cache recycles the page used least recently, whatever it is: on a store whose indexes of
// random ids have outgrown the cache, every sale reads leaves nobody touched for a long
// time, and those leaves, read once, pushed out the few hundred interior pages above them,
// which every lookup and insert passes through (about three more reads from the file per
// sale on a store of a million orders). Everything else is SQLite's cache, unchanged.

namespace norvale::db {

// Puts the layer in place of SQLite's page cache (done when the program starts; again
// changes nothing). Possible only before SQLite first starts, as every such setting: later
// it changes nothing and answers false.
bool installPageCacheLayer();

// Since the start: how many drops of the pages past the end the layer passed on to
// SQLite's cache, how many it spared it, and how many times a page was parked.
struct PageCacheDrops {
  unsigned long long passedOn = 0;
  unsigned long long spared = 0;
  unsigned long long parkings = 0;
};
PageCacheDrops pageCacheDrops();

}  // namespace norvale::db
