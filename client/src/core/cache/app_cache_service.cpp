#include "core/cache/app_cache_service.h"

#include <QHash>
#include <algorithm>
#include <numeric>

#include "core/api/cache_invalidation.h"
#include "core/api/pos_catalogue.h"
#include "core/cache/app_user_db.h"
#include "core/cache/cache_entry.h"
#include "core/timing.h"

namespace norvale {
namespace {

constexpr int kMostOrderedCount = 24;
const QString kAllProducts = QStringLiteral("__all_products__");

std::chrono::milliseconds catalogueAge() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(timing().catalogueCacheAge);
}
std::chrono::milliseconds customerAge() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(timing().customerCacheAge);
}

struct Entries {
  std::optional<CacheEntry<QList<POSCategory>>> categories;
  QHash<QString, CacheEntry<QList<POSProduct>>> products;
  std::optional<CacheEntry<QList<AppUser>>> staff;
  std::optional<CacheEntry<QList<AppUser>>> deliveryStaff;
  std::optional<CacheEntry<QList<POSCustomer>>> customers;
  std::optional<CacheEntry<QList<MostOrderedItemSummary>>> mostOrdered;
};

// A copy of a cached list for co_return: the task's promise moves from any other lvalue, which
// would empty the cache.
template <class List>
List held(const List& list) {
  return list;
}

Entries& entries() {
  AppCacheService::install();
  static Entries held;
  return held;
}

class Invalidation : public CacheInvalidation {
 public:
  void invalidateOrderStats() override { AppCacheService::invalidateOrderStats(); }
  void invalidateProducts() override { AppCacheService::invalidateProducts(); }
  void invalidateCategories() override { AppCacheService::invalidateCategories(); }
  void invalidateCustomers() override { AppCacheService::invalidateCustomers(); }
};

}  // namespace

void AppCacheService::install() {
  static Invalidation invalidation;
  if (cacheInvalidation() != &invalidation) setCacheInvalidation(&invalidation);
}

QCoro::Task<QList<POSCategory>> AppCacheService::getCategories(bool forceRefresh) {
  auto& e = entries();
  if (e.categories && e.categories->isFresh(catalogueAge()) && !forceRefresh) co_return held(e.categories->value);
  QList<POSCategory> fetched = co_await PosCategories::getAllCategories();
  entries().categories = CacheEntry<QList<POSCategory>>{fetched};
  co_return fetched;
}

QCoro::Task<QList<POSProduct>> AppCacheService::getProducts(std::optional<QString> categoryId, bool forceRefresh) {
  const QString key = categoryId.value_or(kAllProducts);
  auto& e = entries();
  if (auto it = e.products.constFind(key); it != e.products.cend() && it->isFresh(catalogueAge()) && !forceRefresh) {
    co_return held(it->value);
  }
  QList<POSProduct> fetched = co_await PosProducts::getAllProducts(categoryId);
  entries().products.insert(key, CacheEntry<QList<POSProduct>>{fetched});
  co_return fetched;
}

QCoro::Task<QList<AppUser>> AppCacheService::getStaff() {
  auto& e = entries();
  if (e.staff && e.staff->isFresh(catalogueAge())) co_return held(e.staff->value);
  QList<AppUser> fetched = co_await AppUserDB::fetchAll();
  entries().staff = CacheEntry<QList<AppUser>>{fetched};
  co_return fetched;
}

QCoro::Task<QList<AppUser>> AppCacheService::getDeliveryStaff() {
  auto& e = entries();
  if (e.deliveryStaff && e.deliveryStaff->isFresh(catalogueAge())) co_return held(e.deliveryStaff->value);
  QList<AppUser> fetched = co_await AppUserDB::fetchDeliveryPersons();
  entries().deliveryStaff = CacheEntry<QList<AppUser>>{fetched};
  co_return fetched;
}

QCoro::Task<QList<POSCustomer>> AppCacheService::getCustomers() {
  auto& e = entries();
  if (e.customers && e.customers->isFresh(customerAge())) co_return held(e.customers->value);
  QList<POSCustomer> fetched = co_await PosCustomers::getAllCustomers();
  entries().customers = CacheEntry<QList<POSCustomer>>{fetched};
  co_return fetched;
}

QCoro::Task<QList<MostOrderedItemSummary>> AppCacheService::getMostOrderedItems() {
  auto& e = entries();
  if (e.mostOrdered && e.mostOrdered->isFresh(customerAge()) && e.mostOrdered->value.size() >= kMostOrderedCount) {
    co_return e.mostOrdered->value.mid(0, kMostOrderedCount);
  }
  QList<MostOrderedItemSummary> fetched = co_await PosOrders::getMostOrderedItems();
  entries().mostOrdered = CacheEntry<QList<MostOrderedItemSummary>>{fetched};
  co_return fetched;
}

QCoro::Task<QList<POSProduct>> AppCacheService::getMostOrderedProducts() {
  // Both reads run together.
  auto summariesTask = getMostOrderedItems();
  auto productsTask = getProducts();
  const QList<MostOrderedItemSummary> summaries = co_await summariesTask;
  const QList<POSProduct> products = co_await productsTask;

  // Positions, not copies: the catalogue may hold thousands of products.
  QHash<QString, qsizetype> byId;
  byId.reserve(products.size());
  for (qsizetype i = 0; i < products.size(); ++i) {
    if (products[i].id) byId.insert(*products[i].id, i);
  }
  QList<POSProduct> result;
  QSet<QString> listed;
  for (const auto& summary : summaries) {
    if (auto it = byId.constFind(summary.productId); it != byId.cend()) {
      result.append(products[*it]);
      listed.insert(summary.productId);
    }
  }
  QList<qsizetype> newestFirst(products.size());
  std::iota(newestFirst.begin(), newestFirst.end(), qsizetype{0});
  std::stable_sort(newestFirst.begin(), newestFirst.end(),
                   [&products](qsizetype a, qsizetype b) { return products[a].createdAt > products[b].createdAt; });
  for (const qsizetype i : newestFirst) {
    if (result.size() >= kMostOrderedCount) break;
    const POSProduct& product = products[i];
    if (product.id && listed.contains(*product.id)) continue;
    result.append(product);
    if (product.id) listed.insert(*product.id);
  }
  co_return result.mid(0, kMostOrderedCount);
}

void AppCacheService::invalidateOrderStats() { entries().mostOrdered.reset(); }
void AppCacheService::invalidateProducts() { entries().products.clear(); }
void AppCacheService::invalidateCategories() {
  entries().categories.reset();
  entries().products.clear();
}
void AppCacheService::invalidateCustomers() { entries().customers.reset(); }

void AppCacheService::clearAll() {
  auto& e = entries();
  e = Entries{};
  AppUserDB::clear();
}

QCoro::Task<void> AppCacheService::warmUp() {
  auto categories = getCategories();
  auto products = getProducts();
  auto staff = getStaff();
  auto delivery = getDeliveryStaff();
  co_await categories;
  co_await products;
  co_await staff;
  co_await delivery;
}

}  // namespace norvale
