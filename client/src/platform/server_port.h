#pragma once
// The port of the local POS server: 3171, or for tests the port in NORVALE_SERVER_PORT. This is
// the one place that reads the variable; the server link and the server manager both ask here.

namespace norvale {

inline constexpr int kDefaultServerPort = 3171;

// Read at every call, so a test may set the variable before it builds what calls the server.
// A value that is not a port (1 to 65535) is ignored with a log line.
int serverPort();

}  // namespace norvale
