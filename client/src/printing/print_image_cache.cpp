/*
 * Keeps finished bytes in one process-wide hash, created on first use. Setting a key again
 * replaces its bytes; an unknown key gives none, not empty bytes.
 */
#include "printing/print_image_cache.h"

#include <QHash>

namespace norvale {
namespace {

QHash<QString, QByteArray>& entries() {
  static QHash<QString, QByteArray> cache;
  return cache;
}

}  // namespace

std::optional<QByteArray> PrintImageCache::get(const QString& key) {
  const auto found = entries().constFind(key);
  if (found == entries().constEnd()) return std::nullopt;
  return *found;
}

void PrintImageCache::set(const QString& key, const QByteArray& bytes) { entries().insert(key, bytes); }

}  // namespace norvale
