// A product or category picture read from the picture cache's disk copy, without fetching it.
#include "billing/cached_picture.h"

#include <QFileInfo>
#include <QPixmapCache>

#include "shell/controls/cached_remote_image.h"

namespace norvale {

std::optional<QPixmap> cachedPicture(const QString& url) {
  if (url.trimmed().isEmpty()) return std::nullopt;
  QPixmap pixmap;
  if (QPixmapCache::find(url, &pixmap)) return pixmap;
  const QString file = CachedRemoteImage::cacheFileFor(url);
  if (!QFileInfo::exists(file) || !pixmap.load(file)) return std::nullopt;
  QPixmapCache::insert(url, pixmap);
  return pixmap;
}

}  // namespace norvale
