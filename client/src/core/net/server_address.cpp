/*
 * Builds the local server's addresses from serverPort(), asked anew at each call, so none is
 * cached here.
 */
#include "core/net/server_address.h"


namespace norvale {

QString serverOrigin() { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

QUrl apiUrl(const QString& path) { return QUrl(serverOrigin() + QStringLiteral("/v1/") + path); }

QUrl healthUrl() { return QUrl(serverOrigin() + QStringLiteral("/health")); }

}  // namespace norvale
