#pragma once

namespace norvale::app {
// Runs the server's start-up sequence and serves until listening fails.
int run();
}  // namespace norvale::app
