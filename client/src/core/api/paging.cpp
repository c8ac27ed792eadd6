/*
 * Builds the query string of a page request and the message for a read without an answer.
 */
#include "core/api/paging.h"

namespace norvale {

QString PageQuery::queryText() const {
  QString text = QStringLiteral("limit=") + QString::number(limit);
  // Encoding keeps a `&` or `=` inside the cursor from being read as another parameter.
  if (!cursor.isEmpty()) {
    text += QStringLiteral("&cursor=") + QString::fromLatin1(QUrl::toPercentEncoding(cursor));
  } else {
    text += QStringLiteral("&offset=") + QString::number(offset);
  }
  if (!search.trimmed().isEmpty()) {
    text += QStringLiteral("&search=") + QString::fromLatin1(QUrl::toPercentEncoding(search.trimmed()));
  }
  return text;
}

QString noAnswerText(const QString& failed) {
  return failed + QStringLiteral(": the server did not answer in time. Check that it is running and try again.");
}

}  // namespace norvale
