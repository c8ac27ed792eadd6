/*
 * Keeps the single set of hooks that every caller of shellHooks() shares, built on first use.
 */
#include "shell/shell_hooks.h"

namespace norvale {

ShellHooks& shellHooks() {
  static ShellHooks hooks;
  return hooks;
}

}  // namespace norvale
