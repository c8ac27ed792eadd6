#pragma once
// Every library's screens and hooks, registered once before the session starts: the client's
// whole wiring, shared by main and by the tests that drive the client as a till runs it.

namespace norvale {

void registerClientScreens();

}  // namespace norvale
