#pragma once
// The file the server's output streams are kept in: bounded as a shop keeps it. The file
// grows to a set size, then becomes "<name>.1" (the older ones move up to "<name>.2" ...),
// and only a set number of files is kept, the current one included. Whole lines stay in one
// file; each piece is written as it comes (no buffer to lose at an exit).

#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace norvale {

class ServerLog {
 public:
  struct Limits {
    qint64 fileBytes = 5 * 1024 * 1024;  // the most one file holds (a longer line is cut)
    int files = 5;                        // kept, the current one included
  };
  ServerLog(QString path, Limits limits);

  // Adds what the server wrote; false when the file cannot be written.
  bool append(QByteArrayView bytes);
  const QString& path() const { return path_; }

 private:
  bool open();
  void rotate();

  const QString path_;
  const Limits limits_;
  QFile file_;
};

}  // namespace norvale
