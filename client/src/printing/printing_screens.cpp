/*
 * Hands the shell two callbacks: one builds the print settings screen on request, the other draws
 * the receipt pictures within its call, without suspending.
 */
#include "printing/printing_screens.h"

#include "printing/receipt_pictures.h"
#include "printing/ui/print_settings.h"
#include "shell/shell_hooks.h"
#include "shell/shell_screens.h"

namespace norvale {

void registerPrintingScreens() {
  ShellScreens::registerFactory(shell_screen_keys::kPrintSettings,
                                [](const ShellScreenContext&) { return makePrintSettings(); });
  shellHooks().cachePrintItems = []() -> QCoro::Task<void> {
    warmReceiptPictures();
    co_return;
  };
}

}  // namespace norvale
