#pragma once
// The termination requests of the operating system (SIGINT, SIGTERM) turned into a call on the
// UI thread, so that the client closes the normal way (and stops the server it started) rather
// than vanishing with the server left behind.

#include <functional>

namespace norvale {

// Calls `onRequest` on the UI thread at each request; needs the application object. Installed
// once; a later call replaces the callback.
void handleQuitSignals(std::function<void()> onRequest);

}  // namespace norvale
