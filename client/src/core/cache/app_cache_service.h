#pragma once
// Time-limited copies of the lists the sale screens read over and over: categories, products
// (one copy per category, and one of all products), staff, delivery staff, customers and the
// most-ordered products. Catalogue and staff live 600 s, customers and the most-ordered list
// 300 s (see Timing). Whatever a read returns is kept, an empty list included.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <optional>

#include "core/api/pos_orders.h"
#include "core/records/catalogue_records.h"
#include "core/session/app_user.h"

namespace norvale {

class AppCacheService {
 public:
  static QCoro::Task<QList<POSCategory>> getCategories(bool forceRefresh = false);
  static QCoro::Task<QList<POSProduct>> getProducts(std::optional<QString> categoryId = std::nullopt,
                                                    bool forceRefresh = false);
  static QCoro::Task<QList<AppUser>> getStaff();
  static QCoro::Task<QList<AppUser>> getDeliveryStaff();
  static QCoro::Task<QList<POSCustomer>> getCustomers();
  // Reused only while it holds 24 entries or more.
  static QCoro::Task<QList<MostOrderedItemSummary>> getMostOrderedItems();
  // At most 24 products: the most ordered first, in the server's order, then the newest of
  // the rest.
  static QCoro::Task<QList<POSProduct>> getMostOrderedProducts();

  static void invalidateOrderStats();
  static void invalidateProducts();
  static void invalidateCategories();  // the category list and every product list
  static void invalidateCustomers();
  // Drops every entry and forgets both lists of AppUserDB (on sign-out).
  static void clearAll();
  // Fills the catalogue and staff entries; errors are ignored.
  static QCoro::Task<void> warmUp();

  // Installs the caches as the resource clients' invalidation (done on first use as well).
  static void install();
};

}  // namespace norvale
