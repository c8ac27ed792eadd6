#pragma once
// Where the local server answers: always the loopback address, on the port `serverPort()` gives.

#include <QString>
#include <QUrl>

#include "platform/server_port.h"

namespace norvale {

// "http://127.0.0.1:<port>"
QString serverOrigin();
// The base address "http://127.0.0.1:<port>/v1", "/" and `path` (which carries its own query
// text and never starts with "/").
QUrl apiUrl(const QString& path);
// "http://127.0.0.1:<port>/health"
QUrl healthUrl();

}  // namespace norvale
