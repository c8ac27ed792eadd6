#pragma once
// Puts the catalogue's screens into the main shell: the products screen under "products".

namespace norvale {

void registerCatalogueScreens();

}  // namespace norvale
