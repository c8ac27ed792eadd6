#pragma once
// Where the local server answers: always the loopback address, on port 3171. Tests move the
// port with the environment variable NORVALE_SERVER_PORT, read here and nowhere else.

#include <QString>
#include <QUrl>

namespace norvale {

inline constexpr int kDefaultServerPort = 3171;

int serverPort();
// "http://127.0.0.1:<port>"
QString serverOrigin();
// The base address "http://127.0.0.1:<port>/v1", "/" and `path` (which carries its own query
// text and never starts with "/").
QUrl apiUrl(const QString& path);
// "http://127.0.0.1:<port>/health"
QUrl healthUrl();

}  // namespace norvale
