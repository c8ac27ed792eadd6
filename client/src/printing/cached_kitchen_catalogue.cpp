#include "printing/kitchen_print_service.h"

namespace norvale {

std::shared_ptr<KitchenCatalogue> cachedKitchenCatalogue() { return nullptr; }

}  // namespace norvale
