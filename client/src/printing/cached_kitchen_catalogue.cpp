#include "core/cache/app_cache_service.h"
#include "printing/kitchen_print_service.h"

namespace norvale {
namespace {

// The catalogue cache: the lists kept for the sale screens, fetched again when stale.
class CacheCatalogue : public KitchenCatalogue {
 public:
  QCoro::Task<QList<POSCategory>> categories() override { return AppCacheService::getCategories(); }
  QCoro::Task<QList<POSProduct>> products() override {
    const std::optional<QString> everyCategory;
    return AppCacheService::getProducts(everyCategory);
  }
};

}  // namespace

std::shared_ptr<KitchenCatalogue> cachedKitchenCatalogue() { return std::make_shared<CacheCatalogue>(); }

}  // namespace norvale
