#pragma once
// Reading a long list a page at a time. The server answers the newest rows first; a page
// names the rows after it by the opaque `nextCursor` of its envelope, which the next request
// sends back. A server that answers no `nextCursor` at all is paged by `offset`: a full page
// may have more behind it. Unlike the plain list reads, a page read that fails says why, so
// that a screen can tell "nothing there" from "could not read".

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <expected>
#include <optional>

#include "core/api/reading.h"

namespace norvale {

struct PageQuery {
  int limit = 30;
  int offset = 0;
  QString cursor;  // from the page before; when set, `offset` is not sent
  QString search;  // sent as `search` when not blank

  // "limit=30&offset=0" or "limit=30&cursor=...", with the search when there is one.
  QString queryText() const;
};

template <class T>
struct Page {
  QList<T> rows;
  bool hasMore = false;
  PageQuery next;  // the request for the rows after these

  // The request for the rows after these; none when the list ends here.
  std::optional<PageQuery> following() const { return hasMore ? std::optional<PageQuery>(next) : std::nullopt; }
};

// The rows of a later page that are not shown yet, keyed by `idOf`. Paged by offset, a row added
// meanwhile moves those already shown down onto the next page: each is still shown once.
template <class T, class IdOf>
QList<T> unshownRows(QList<T> rows, const QList<T>& shown, IdOf idOf) {
  QSet<QString> held;
  held.reserve(shown.size());
  for (const T& row : shown) held.insert(idOf(row));
  QList<T> fresh;
  for (T& row : rows) {
    if (!held.contains(idOf(row))) fresh.append(std::move(row));
  }
  return fresh;
}

template <class T>
using PageResult = std::expected<Page<T>, QString>;

// The words of a read that got no answer: the server link gives up after its time limit or a
// transport failure without saying which.
QString noAnswerText(const QString& failed);

// One page of `answer` read with `reader` (a reading::Read<T> per element). A missing answer,
// a refusal or an element of the wrong type is the error, with the server's message when it
// sent one.
template <class T, class Reader>
PageResult<T> readPage(const PosAnswer& answer, Reader reader, const PageQuery& query, const QString& failed) {
  if (!answer) return std::unexpected(noAnswerText(failed));
  if (isRefusal(*answer)) return std::unexpected(reading::messageOf(answer, failed));
  auto rows = reading::list<T>(answer, reader, true);
  if (!rows) return std::unexpected(failed + QStringLiteral(": ") + rows.error());
  Page<T> page;
  const QJsonValue cursor =
      answer->isObject() ? answer->toObject().value(QStringLiteral("nextCursor")) : QJsonValue(QJsonValue::Undefined);
  page.next = query;
  page.next.offset = query.offset + static_cast<int>(rows->size());
  page.next.cursor.clear();
  if (cursor.isString() && !cursor.toString().isEmpty()) {
    page.hasMore = true;
    page.next.cursor = cursor.toString();
  } else if (cursor.isUndefined()) {
    // No cursor in the envelope: a full page may have more, an overfull one means the route
    // answered its whole list and there is nothing after it.
    page.hasMore = query.limit > 0 && rows->size() == query.limit;
  }
  page.rows = std::move(*rows);
  return page;
}

}  // namespace norvale
