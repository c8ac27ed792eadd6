/*
 * Takes the port from the environment; unset, blank, non-numeric or out-of-range text gives the
 * default, so "0" and "70000" both end as 3171.
 */
#include "platform/server_port.h"

#include <QDebug>
#include <QtGlobal>

namespace norvale {

int serverPort() {
  const QString text = qEnvironmentVariable("NORVALE_SERVER_PORT").trimmed();
  if (text.isEmpty()) return kDefaultServerPort;
  bool ok = false;
  const int port = text.toInt(&ok);
  if (!ok || port < 1 || port > 65535) {
    qWarning().noquote() << "NORVALE_SERVER_PORT is not a port:" << text << "- using" << kDefaultServerPort;
    return kDefaultServerPort;
  }
  return port;
}

}  // namespace norvale
