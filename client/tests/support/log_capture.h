#pragma once
// Collects the debug log lines written while it lives (and still lets them through to the
// previous handler), so tests can check that a line was written, or was not.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace norvale::test {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const QStringList& lines() const { return lines_; }
  // Lines that start with `prefix`.
  QStringList startingWith(const QString& prefix) const;
  bool contains(const QString& line) const { return lines_.contains(line); }
  void clear() { lines_.clear(); }

 private:
  static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
  QStringList lines_;
  QtMessageHandler previous_ = nullptr;
  LogCapture* outer_ = nullptr;
};

}  // namespace norvale::test
