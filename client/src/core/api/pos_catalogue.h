#pragma once
// The catalogue (products with variants and add-ons, categories) and the customers of the
// server. Catalogue writes and every delete hand the decoded answer back to the screen, which
// inspects `success` and `error`; reads answer none or an empty list (a page of customers says
// why it failed). Writes drop the lists of
// the in-memory caches they make stale.

#include <qcoro/qcorotask.h>

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <expected>
#include <optional>

#include "core/api/paging.h"
#include "core/net/pos_server_service.h"
#include "core/records/catalogue_records.h"

namespace norvale {

class PosProducts {
 public:
  // Every product, or those of one category.
  static QCoro::Task<QList<POSProduct>> getAllProducts(std::optional<QString> categoryId = std::nullopt);
  static QCoro::Task<std::optional<POSProduct>> getProduct(QString id);
  // The whole answer.
  static QCoro::Task<PosAnswer> addProduct(QJsonObject body);
  // The stored product object (the answer's `data`); none when none came back.
  static QCoro::Task<std::optional<QJsonValue>> updateProduct(QString id, QJsonObject body);
  // The same request, answering the whole answer (for a screen that shows the refusal).
  static QCoro::Task<PosAnswer> updateProductAnswer(QString id, QJsonObject body);
  static QCoro::Task<PosAnswer> deleteProduct(QString id);
  static QCoro::Task<PosAnswer> addVariant(QString productId, QJsonObject body);
  static QCoro::Task<PosAnswer> updateVariant(QString id, QJsonObject body);
  static QCoro::Task<PosAnswer> deleteVariant(QString id);
  static QCoro::Task<PosAnswer> addAddon(QString productId, QJsonObject body);
  static QCoro::Task<PosAnswer> updateAddon(QString id, QJsonObject body);
  static QCoro::Task<PosAnswer> deleteAddon(QString id);
  // Uploads a spreadsheet of products; the answer's `data` counts the rows taken and failed.
  static QCoro::Task<PosAnswer> importProducts(QString filePath, SendProgress onSendProgress = {});
};

class PosCategories {
 public:
  static QCoro::Task<QList<POSCategory>> getAllCategories();
  static QCoro::Task<std::optional<POSCategory>> addCategory(POSCategory category);
  // The same request, answering the whole answer (for a screen that shows the refusal).
  static QCoro::Task<PosAnswer> addCategoryAnswer(POSCategory category);
  static QCoro::Task<PosAnswer> updateCategory(POSCategory category);
  static QCoro::Task<PosAnswer> deleteCategory(QString id);
};

class PosCustomers {
 public:
  static QCoro::Task<QList<POSCustomer>> getAllCustomers();
  // One page of the customers, newest first, those whose name or phone holds `query.search`
  // when it is given (matched by the server); an error when it could not be read.
  static QCoro::Task<PageResult<POSCustomer>> getCustomerPage(PageQuery query);
  static QCoro::Task<std::optional<POSCustomer>> getCustomer(QString id);
  static QCoro::Task<std::optional<POSCustomer>> addCustomer(QJsonObject body);
  static QCoro::Task<std::optional<POSCustomer>> updateCustomer(QString id, QJsonObject body);
  // As addCustomer and updateCustomer, with the message of a refusal: the server's, else
  // "Saving the customer failed".
  static QCoro::Task<std::expected<POSCustomer, QString>> addCustomerChecked(QJsonObject body);
  static QCoro::Task<std::expected<POSCustomer, QString>> updateCustomerChecked(QString id, QJsonObject body);
  // The server has no such route: the refusal comes back; the customer list is dropped all
  // the same.
  static QCoro::Task<PosAnswer> deleteCustomer(QString id);
};

}  // namespace norvale
