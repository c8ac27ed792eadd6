#pragma once
// Downloaded files (the store logo), kept for good in the downloads folder of the client. A
// file is downloaded once under the last segment of its address's path and never refreshed.

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

namespace norvale {

class DownloadService {
 public:
  // The local path of the downloaded file; none (and a log line) when the download fails or the
  // address names no usable file name.
  static QCoro::Task<std::optional<QString>> downloadFile(QString address);
  // The path of a downloaded file of that name; none for a name shorter than 5 characters or a
  // file that is not there.
  static std::optional<QString> getDownloadedFile(const QString& fileName);
};

}  // namespace norvale
