/*
 * Fetches a file over HTTP into the downloads folder and finds such files again by name. The name
 * taken from the address is the only key: a file already there is returned without a request, so
 * two addresses ending in the same name share one file. Both methods pass the name through
 * isPlainFileName before they build a path from it. Failures end in a debug line and an empty
 * result, not an exception thrown here.
 */
#include "core/storage/download_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <QtDebug>

#include "core/net/http_exchange.h"
#include "core/storage/app_folders.h"

namespace norvale {
namespace {

// A name that stays inside the downloads folder: no separators, not "." or "..".
bool isPlainFileName(const QString& name) {
  // The colon is refused because on Windows it can name a drive, as in "C:logo.png", and the
  // backslash because it separates folders there.
  return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") && !name.contains(QChar('/')) &&
         !name.contains(QChar('\\')) && !name.contains(QChar(':'));
}

}  // namespace

QCoro::Task<std::optional<QString>> DownloadService::downloadFile(QString address) {
  const QUrl url(address);
  // The name is decoded before it is checked, so "my%20logo.png" is stored as "my logo.png" and a
  // backslash written as %5C is still seen. An address whose path ends in "/" gives an empty name
  // and is refused.
  const QString name = url.fileName(QUrl::FullyDecoded);
  if (!url.isValid() || !isPlainFileName(name)) {
    qDebug().noquote() << QStringLiteral("Error downloading image: no file name in ") + address;
    co_return std::nullopt;
  }
  const QString folder = downloadsFolder();
  if (!QDir().mkpath(folder)) {
    qDebug().noquote() << QStringLiteral("Error downloading image: cannot create ") + folder;
    co_return std::nullopt;
  }
  const QString target = QDir(folder).filePath(name);
  if (QFileInfo::exists(target)) co_return target;

  const QNetworkRequest request(url);
  const QByteArray method("GET");
  const QByteArray noBody;
  const std::chrono::milliseconds noLimit(0);
  HttpResult result = co_await exchange(request, method, noBody, noLimit);
  if (!result) {
    qDebug().noquote() << QStringLiteral("Error downloading image: ") + result.error();
    co_return std::nullopt;
  }
  if (result->status != 200) {
    qDebug().noquote() << QStringLiteral("Failed to download image: %1").arg(result->status);
    co_return std::nullopt;
  }
  // The target appears only at commit(). This matters because the existence test above accepts
  // whatever file it finds, so a half-written one would be returned from then on.
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly) || file.write(result->body) != result->body.size() || !file.commit()) {
    qDebug().noquote() << QStringLiteral("Error downloading image: ") + file.errorString();
    co_return std::nullopt;
  }
  co_return target;
}

std::optional<QString> DownloadService::getDownloadedFile(const QString& fileName) {
  // The shortest name that passes is like "a.png"; shorter ones, the empty name included, give
  // none without a log line.
  if (fileName.size() < 5) return std::nullopt;
  if (!isPlainFileName(fileName)) {
    qDebug().noquote() << QStringLiteral("Error getting downloaded image: not a file name: ") + fileName;
    return std::nullopt;
  }
  const QString path = QDir(downloadsFolder()).filePath(fileName);
  // A folder of that name doesn't count as a downloaded file.
  if (!QFileInfo(path).isFile()) {
    qDebug().noquote() << QStringLiteral("File not found: ") + path;
    return std::nullopt;
  }
  return path;
}

}  // namespace norvale
