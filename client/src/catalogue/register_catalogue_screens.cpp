/*
 * Hands ShellScreens one factory per screen, so a Products page or an export page is built with
 * `new` or makeExportDataAddon() when its factory is called, not at registration.
 */
#include "catalogue/register_catalogue_screens.h"

#include "catalogue/export_data_screen.h"
#include "catalogue/products_screen.h"
#include "shell/shell_screens.h"

namespace norvale {

void registerCatalogueScreens() {
  ShellScreens::registerFactory(shell_screen_keys::kProducts,
                                [](const ShellScreenContext&) -> QWidget* { return new Products; });
  // The More page's data export module.
  ShellScreens::registerFactory(QStringLiteral("addon-export"),
                                [](const ShellScreenContext&) -> QWidget* { return makeExportDataAddon(); });
}

}  // namespace norvale
