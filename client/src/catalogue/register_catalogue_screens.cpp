#include "catalogue/register_catalogue_screens.h"

#include "catalogue/products_screen.h"
#include "shell/shell_screens.h"

namespace norvale {

void registerCatalogueScreens() {
  ShellScreens::registerFactory(shell_screen_keys::products,
                                [](const ShellScreenContext&) -> QWidget* { return new Products; });
}

}  // namespace norvale
