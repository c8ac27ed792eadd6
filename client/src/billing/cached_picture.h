// A product or category picture read from the picture cache's disk copy, without fetching it.
#pragma once

#include <QPixmap>
#include <QString>
#include <optional>

namespace norvale {

// The picture of an address once the picture cache holds it on disk; none otherwise.
std::optional<QPixmap> cachedPicture(const QString& url);

}  // namespace norvale
