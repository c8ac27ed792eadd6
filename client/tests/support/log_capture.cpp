/*
 * Records log messages through Qt's message handler; nested captures form a chain from `active`
 * outwards, so they must end in reverse order.
 */
#include "support/log_capture.h"

namespace norvale::test {
namespace {
LogCapture* active = nullptr;
}

LogCapture::LogCapture() : outer_(active) {
  active = this;
  previous_ = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture() {
  qInstallMessageHandler(previous_);
  active = outer_;
}

QStringList LogCapture::startingWith(const QString& prefix) const {
  QStringList found;
  for (const auto& line : lines_) {
    if (line.startsWith(prefix)) found.append(line);
  }
  return found;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  LogCapture* outermost = nullptr;
  for (LogCapture* c = active; c; c = c->outer_) {
    c->lines_.append(message);
    outermost = c;
  }
  // An inner capture's previous handler is this same function; calling it would record each line
  // again.
  if (outermost && outermost->previous_) outermost->previous_(type, context, message);
}

}  // namespace norvale::test
