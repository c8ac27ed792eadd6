/*
 * Fills the screen registry and the shared hooks with small forwarding lambdas, so that the shell
 * reaches the settings page and the shift code without including either. Running it again just
 * replaces the same entries.
 */
#include "shell/shell_wiring.h"

#include "shell/settings/settings_page.h"
#include "shell/shell_hooks.h"
#include "shell/shell_screens.h"
#include "shell/shift/shift_banner.h"
#include "shell/shift/shift_service.h"

namespace norvale {

void registerShellScreens() {
  ShellScreens::registerFactory(shell_screen_keys::kSettings,
                                [](const ShellScreenContext&) { return new SettingsPage; });

  // Held by reference, so the assignments reach the shared set; a copy would lose them. Hooks not
  // named below keep what they had.
  ShellHooks& hooks = shellHooks();
  hooks.bootstrapFromStorage = [] { ShiftService::bootstrapFromStorage(); };
  hooks.validateCurrentShift = []() -> QCoro::Task<void> { co_await ShiftService::validateCurrentShift(); };
  hooks.clearLocalShift = [] { ShiftService::clearLocalShift(); };
  hooks.makeShiftBanner = []() -> QWidget* { return new ShiftBanner; };
  hooks.ensureShiftStartedForUser = [](QWidget* shell, const AppUser& staff) { runShiftGate(shell, staff); };
}

}  // namespace norvale
