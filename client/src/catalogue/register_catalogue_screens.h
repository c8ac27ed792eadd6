#pragma once
// Puts the catalogue's screens into the main shell: the products screen under "products" and the
// export data screen under the More page's module id "addon-export".

namespace norvale {

void registerCatalogueScreens();

}  // namespace norvale
