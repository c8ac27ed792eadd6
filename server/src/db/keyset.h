#pragma once
// Lists read a page at a time by their sort key (keyset paging): a page starts strictly
// after the last row of the one before, found through the index that gives the list its
// order, so a page costs what it holds however deep into the list it lies and however
// many rows the store keeps. OFFSET, by contrast, reads and throws away every row it skips.
//
// A caller names where a page starts by a cursor: the list's name and the sort key of the
// row the page follows, as the store holds it, in an opaque text.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "db/mapping/query.h"
#include "db/store.h"

namespace norvale::db {

// The order of a list: its sort columns, the last of which tells every two rows apart
// (`id` or `rowid`), all ascending or all descending.
struct KeysetOrder {
  std::string list;                  // the list's name, carried by its cursors
  std::string table;                 // the table its rows come from
  std::vector<std::string> columns;  // as written in SQL, e.g. {"created_at", "id"}
  bool descending = true;

  // The ORDER BY text of the list.
  std::string orderBy() const;
  // Rows strictly after the row whose sort key is `key`, in the list's order. The leading
  // column is also bound as a plain bound, so that the index search starts at the key.
  Where after(const std::vector<Value>& key) const;
  // The sort key of the row whose `idColumn` is `id`, as the store holds it (a value read
  // back into a record and written again need not give the same text); none when the row
  // is gone.
  Result<std::optional<std::vector<Value>>> keyOf(Db db, std::string_view idColumn, const Value& id) const;
};

// Where a page starts and how long it is.
struct Window {
  int64_t limit = -1;                       // at most this many rows (-1: all)
  int64_t offset = 0;                       // leaving out this many first (after `after`)
  std::optional<std::vector<Value>> after;  // the sort key of the row the page follows
};

// The text of a cursor: the list's name and the key, opaque to callers.
std::string cursorText(const KeysetOrder& order, const std::vector<Value>& key);
// The key a cursor of this list carries; an error naming what is wrong for any text that
// is not a cursor of this list.
Result<std::vector<Value>> readCursor(const KeysetOrder& order, std::string_view text);

// The text with LIKE's wildcards ("%", "_") and the escape character "\" escaped by "\",
// for a pattern matched with ESCAPE '\'.
std::string likeEscaped(std::string_view text);

// The rows a page reads: a whole page, or what is left of the caller's limit (-1: none).
inline int64_t pageLimit(int64_t left, int64_t pageSize) { return left < 0 ? pageSize : std::min(left, pageSize); }

// One page of a list, and the cursor of the page after it: given when a limit was asked
// and the page came back full (there may be more), none otherwise.
template <class R>
struct Page {
  std::vector<R> rows;
  std::optional<std::string> nextCursor;
};

// The rows of `w` in the list's order, within the window. The rows' records need an `id`
// text (the table's key column "id").
template <class R>
Result<Page<R>> findPage(Db db, Where w, const KeysetOrder& order, const Window& window) {
  if (window.after) w.and_(order.after(*window.after));
  Page<R> page;
  NV_ASSIGN_OR_RETURN(page.rows, find<R>(db, Query{w, order.orderBy(), window.limit, window.offset}));
  if (window.limit > 0 && static_cast<int64_t>(page.rows.size()) == window.limit) {
    NV_ASSIGN_OR_RETURN(auto key, order.keyOf(db, "id", page.rows.back().id));
    if (key) page.nextCursor = cursorText(order, *key);
  }
  return page;
}

// The rows of `w` in the list's order within the window, handed to `page` at most
// `pageSize` at a time. Each page is a read of its own that starts after the last row of
// the one before, so the store is held for one page and not for the whole list, only one
// page is in memory, and rows written meanwhile before the list's position never shift it.
// Between pages the list waits, for twice as long as the page took at most, while a change
// holds the writer. Gives the cursor of the rows after the last one handed out when the
// window's limit was reached, none otherwise.
template <class R>
Result<std::optional<std::string>> forEachPage(Db db, const Where& w, const KeysetOrder& order, const Window& window,
                                               int64_t pageSize, const std::function<Status(std::vector<R>&)>& page) {
  int64_t left = window.limit, offset = window.offset;
  std::optional<std::vector<Value>> after = window.after;
  while (left != 0) {
    const auto started = std::chrono::steady_clock::now();
    Query q{w, order.orderBy(), pageLimit(left, pageSize), offset};
    if (after) q.where.and_(order.after(*after));
    NV_ASSIGN_OR_RETURN(auto rows, find<R>(db, q));
    if (rows.empty()) break;
    const bool last = static_cast<int64_t>(rows.size()) < q.limit;
    if (left > 0) left -= static_cast<int64_t>(rows.size());
    if (!last) {
      NV_ASSIGN_OR_RETURN(auto key, order.keyOf(db, "id", rows.back().id));
      if (!key) return fail(Error::store("a row of the list went away while it was read"));
      after = std::move(*key);
    }
    offset = 0;
    NV_TRY(page(rows));
    if (last) break;
    if (left == 0) return cursorText(order, *after);
    db.giveWayToChanges(2 * (std::chrono::steady_clock::now() - started));
  }
  return std::optional<std::string>();
}

}  // namespace norvale::db
