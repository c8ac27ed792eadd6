#include "core/net/server_address.h"

#include <QtGlobal>

namespace norvale {

int serverPort() {
  bool ok = false;
  const int port = qEnvironmentVariableIntValue("NORVALE_SERVER_PORT", &ok);
  return ok && port > 0 && port < 65536 ? port : kDefaultServerPort;
}

QString serverOrigin() { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

QUrl apiUrl(const QString& path) { return QUrl(serverOrigin() + QStringLiteral("/v1/") + path); }

QUrl healthUrl() { return QUrl(serverOrigin() + QStringLiteral("/health")); }

}  // namespace norvale
