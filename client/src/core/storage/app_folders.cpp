/*
 * Builds both paths anew on each call; Qt derives the base from the application's name, so that
 * must be set first.
 */
#include "core/storage/app_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace norvale {

QString appSupportFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

QString downloadsFolder() { return QDir(appSupportFolder()).filePath(QStringLiteral("downloads")); }

}  // namespace norvale
