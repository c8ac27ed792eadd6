#include "core/cache/app_cache_service.h"

#include <QHash>
#include <QSet>
#include <algorithm>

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

  // One walk over the catalogue finds the summaries' products: a small table of the wanted ids,
  // not an index of the whole catalogue (which may hold thousands of products).
  QHash<QString, qsizetype> wanted;  // product id -> its first place among the summaries
  for (qsizetype i = 0; i < summaries.size(); ++i) {
    if (!wanted.contains(summaries[i].productId)) wanted.insert(summaries[i].productId, i);
  }
  wanted.squeeze();
  QList<qsizetype> found(summaries.size(), -1);  // summary place -> product position
  for (qsizetype i = 0; i < products.size(); ++i) {
    const POSProduct& product = products[i];
    if (!product.id) continue;
    // Of products that share an id, the last one in the list is taken.
    if (auto it = wanted.constFind(*product.id); it != wanted.cend()) found[*it] = i;
  }
  QList<POSProduct> result;
  QSet<QString> listed;
  for (qsizetype s = 0; s < summaries.size(); ++s) {
    const qsizetype at = found[wanted.value(summaries[s].productId)];
    if (at < 0) continue;
    result.append(products[at]);
    listed.insert(summaries[s].productId);
  }
  // Newest products fill the list up; only as many as are missing are picked out, in the order a
  // stable sort by creation time (newest first) would give them.
  const qsizetype missing = kMostOrderedCount - result.size();
  if (missing > 0) {
    QList<qsizetype> candidates;
    candidates.reserve(products.size());
    for (qsizetype i = 0; i < products.size(); ++i) {
      if (!products[i].id || !listed.contains(*products[i].id)) candidates.append(i);
    }
    const auto newer = [&products](qsizetype a, qsizetype b) {
      if (products[a].createdAt != products[b].createdAt) return products[a].createdAt > products[b].createdAt;
      return a < b;
    };
    // Sorted a batch at a time, as far as the list needs (a product whose id was just taken is
    // passed over, which may call for another batch).
    qsizetype sorted = 0;
    for (qsizetype k = 0; k < candidates.size() && result.size() < kMostOrderedCount; ++k) {
      if (k == sorted) {
        const qsizetype batch = std::min(candidates.size() - k, kMostOrderedCount - result.size());
        std::partial_sort(candidates.begin() + k, candidates.begin() + k + batch, candidates.end(), newer);
        sorted = k + batch;
      }
      const POSProduct& product = products[candidates[k]];
      if (product.id && listed.contains(*product.id)) continue;
      result.append(product);
      if (product.id) listed.insert(*product.id);
    }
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
