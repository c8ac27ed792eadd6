#include "app/app.h"

#include "core/log.h"

namespace norvale::app {
int run() {
  log::info("Starting...");
  return 0;
}
}  // namespace norvale::app
