/*
 * Sends the reads and writes for products, categories and customers through POSServerService and
 * turns the answers into records. Reads pass the answer with a reader lambda to dataList(),
 * customerOrNone() or readPage(). Writes drop the lists they made stale through
 * cacheInvalidation() once the answer is back. Adding or updating a product, importing, adding a
 * category and saving a customer drop them only when the answer shows success; deletions, variant
 * and addon writes and category updates drop them whatever came back. Methods returning PosAnswer
 * leave a refusal for the caller to read, while the list and optional results fold failures into
 * empty or none.
 */
#include "core/api/pos_catalogue.h"

#include <QtDebug>

#include "core/api/cache_invalidation.h"
#include "core/api/reading.h"
#include "core/util/json_text.h"

namespace norvale {
namespace {

using reading::pathId;

// The three readers share one shape, a JSON object in and a record or an error out, which lets the
// list and record helpers work for each type.
auto productReader() {
  return [](const QJsonObject& map) { return POSProduct::fromJson(map); };
}
auto categoryReader() {
  return [](const QJsonObject& map) { return POSCategory::fromJson(map); };
}
auto customerReader() {
  return [](const QJsonObject& map) { return POSCustomer::fromJson(map); };
}

// Takes the list to drop as a pointer to a member function, so the null check stands in one place.
// With no caches installed it does nothing.
void drop(void (CacheInvalidation::*what)()) {
  if (auto* caches = cacheInvalidation()) (caches->*what)();
}

// D: the `data` of an answer, when it came back.
std::optional<QJsonValue> dataOf(const PosAnswer& answer) {
  // `answer` is dereferenced below only after hasData() has accepted it.
  if (!reading::hasData(answer)) return std::nullopt;
  return answer->toObject().value(QStringLiteral("data"));
}

// A list in `data`; empty, with a log line, when there is none or it cannot be read.
template <class T, class Reader>
QList<T> dataList(const PosAnswer& answer, Reader reader, const QString& logPrefix) {
  // Ends in one of three ways: the records, an empty list with the reader's error logged, or an
  // empty list with the whole answer logged because `data` is missing or not an array. The caller
  // cannot tell an empty catalogue from a failed read.
  const auto data = dataOf(answer);
  if (data && data->isArray()) {
    // The inner array is wrapped as an answer of its own, since reading::list() takes a PosAnswer.
    auto items = reading::list<T>(PosAnswer(*data), reader, false);
    if (items) return *items;
    qDebug().noquote() << logPrefix + items.error();
    return {};
  }
  qDebug().noquote() << logPrefix + logText(answer);
  return {};
}

// A write whose answer goes back as it is, dropping the product lists.
QCoro::Task<PosAnswer> productWrite(QByteArray method, QString path, QJsonObject body) {
  // The parameters are taken by value on purpose of lifetime: addVariant() and its siblings return
  // this task without awaiting it, so references to their locals and temporaries would dangle by
  // the time the request resumes.
  PosAnswer answer;
  if (method == "POST") {
    answer = co_await POSServerService::post(path, body);
  } else if (method == "PUT") {
    answer = co_await POSServerService::put(path, body);
  } else {
    // Whatever is neither POST nor PUT is sent as a deletion, and `body` is then ignored.
    answer = co_await POSServerService::del(path);
  }
  // Not tied to success: a write whose answer was lost may still have changed the server, and a
  // needless drop costs only another read.
  drop(&CacheInvalidation::invalidateProducts);
  co_return answer;
}

// N: a customer, or none after a refusal, a transport failure or an unreadable record.
std::optional<POSCustomer> customerOrNone(const PosAnswer& answer) {
  // The failure text is left empty because the error is thrown away two lines down.
  auto customer = reading::record<POSCustomer>(answer, QString(), customerReader());
  if (!customer) return std::nullopt;
  return *customer;
}

}  // namespace

// --- Products ---

QCoro::Task<QList<POSProduct>> PosProducts::getAllProducts(std::optional<QString> categoryId) {
  // Without a category the path is "products"; with category id 7 it is "products/category/7".
  const QString path =
      categoryId ? QStringLiteral("products/category/") + pathId(*categoryId) : QStringLiteral("products");
  const PosAnswer answer = co_await POSServerService::get(path);
  co_return dataList<POSProduct>(answer, productReader(), QStringLiteral("Product get failed: "));
}

QCoro::Task<std::optional<POSProduct>> PosProducts::getProduct(QString id) {
  const QString path = QStringLiteral("products/") + pathId(id);
  const PosAnswer answer = co_await POSServerService::get(path);
  const auto data = dataOf(answer);
  // A missing answer, a `data` that is no object and an unreadable record all give none, without a
  // log line.
  if (!data || !data->isObject()) co_return std::nullopt;
  auto product = POSProduct::fromJson(data->toObject());
  if (!product) co_return std::nullopt;
  co_return *product;
}

QCoro::Task<PosAnswer> PosProducts::addProduct(QJsonObject body) {
  const QString path = QStringLiteral("products");
  const PosAnswer answer = co_await POSServerService::post(path, body);
  // Any `data` in the answer counts as success here. Without it the product lists are kept, unlike
  // in productWrite().
  if (const auto data = dataOf(answer)) {
    qDebug().noquote() << QStringLiteral("Product added successfully: ") + logText(*data);
    drop(&CacheInvalidation::invalidateProducts);
  } else {
    qDebug().noquote() << QStringLiteral("Product add failed: ") + logText(answer);
  }
  co_return answer;
}

// Keeps only the `data` of the answer, so the reason for a refusal is lost; updateProductAnswer()
// is the call for a caller that wants to show it.
QCoro::Task<std::optional<QJsonValue>> PosProducts::updateProduct(QString id, QJsonObject body) {
  const PosAnswer answer = co_await updateProductAnswer(id, body);
  co_return dataOf(answer);
}

QCoro::Task<PosAnswer> PosProducts::updateProductAnswer(QString id, QJsonObject body) {
  const QString path = QStringLiteral("products/") + pathId(id);
  const PosAnswer answer = co_await POSServerService::put(path, body);
  // The early return keeps the product lists when the update brought no `data`.
  if (!dataOf(answer)) {
    qDebug().noquote() << QStringLiteral("Product update failed: ") + logText(answer);
    co_return answer;
  }
  drop(&CacheInvalidation::invalidateProducts);
  co_return answer;
}

QCoro::Task<PosAnswer> PosProducts::deleteProduct(QString id) {
  const QByteArray method("DELETE");
  const QString path = QStringLiteral("products/") + pathId(id);
  const QJsonObject noBody;
  // Awaited here, unlike in the variant and addon calls, because the answer is logged before it is
  // returned. productWrite() has dropped the product lists by then.
  const PosAnswer answer = co_await productWrite(method, path, noBody);
  qDebug().noquote() << QStringLiteral("Product Deleted: ") + logText(answer);
  co_return answer;
}

// A plain function and not a coroutine: the path is built at once and moved into productWrite(),
// whose task is passed straight on. The variant and addon calls below work the same way.
QCoro::Task<PosAnswer> PosProducts::addVariant(QString productId, QJsonObject body) {
  return productWrite("POST", QStringLiteral("products/") + pathId(productId) + QStringLiteral("/variants"),
                      std::move(body));
}

// The path names the variant alone, without its product, so `id` must be the variant's id.
// addVariant() takes the product's.
QCoro::Task<PosAnswer> PosProducts::updateVariant(QString id, QJsonObject body) {
  return productWrite("PUT", QStringLiteral("products/variants/") + pathId(id), std::move(body));
}

QCoro::Task<PosAnswer> PosProducts::deleteVariant(QString id) {
  return productWrite("DELETE", QStringLiteral("products/variants/") + pathId(id), {});
}

QCoro::Task<PosAnswer> PosProducts::addAddon(QString productId, QJsonObject body) {
  return productWrite("POST", QStringLiteral("products/") + pathId(productId) + QStringLiteral("/addons"),
                      std::move(body));
}

QCoro::Task<PosAnswer> PosProducts::updateAddon(QString id, QJsonObject body) {
  return productWrite("PUT", QStringLiteral("products/addons/") + pathId(id), std::move(body));
}

QCoro::Task<PosAnswer> PosProducts::deleteAddon(QString id) {
  return productWrite("DELETE", QStringLiteral("products/addons/") + pathId(id), {});
}

QCoro::Task<PosAnswer> PosProducts::importProducts(QString filePath, SendProgress onSendProgress) {
  const PosAnswer answer = co_await POSServerService::multipartPost(filePath, onSendProgress);
  qDebug().noquote() << QStringLiteral("Product Import Response: ") + logText(answer);
  // Only the JSON value true counts: a `success` of 1 or "true" leaves the caches as they are.
  if (answer && answer->isObject() && answer->toObject().value(QStringLiteral("success")) == QJsonValue(true)) {
    drop(&CacheInvalidation::invalidateCategories);  // the category list and every product list
  }
  co_return answer;
}

// --- Categories ---

QCoro::Task<QList<POSCategory>> PosCategories::getAllCategories() {
  const QString path = QStringLiteral("categories");
  const PosAnswer answer = co_await POSServerService::get(path);
  co_return dataList<POSCategory>(answer, categoryReader(), QStringLiteral("Category get failed: "));
}

// The request, the cache drop and the log line of a refusal belong to addCategoryAnswer(). What is
// left to log here is a record the server sent back but fromJson() could not read; the category
// list has been dropped even then.
QCoro::Task<std::optional<POSCategory>> PosCategories::addCategory(POSCategory category) {
  const PosAnswer answer = co_await addCategoryAnswer(category);
  const auto data = dataOf(answer);
  if (!data || !data->isObject()) co_return std::nullopt;
  auto added = POSCategory::fromJson(data->toObject());
  if (added) co_return *added;
  qDebug().noquote() << QStringLiteral("Category add failed: ") + added.error();
  co_return std::nullopt;
}

QCoro::Task<PosAnswer> PosCategories::addCategoryAnswer(POSCategory category) {
  const QString path = QStringLiteral("categories");
  const QJsonObject body = category.toJson();
  const PosAnswer answer = co_await POSServerService::post(path, body);
  const auto data = dataOf(answer);
  // Stricter than addProduct(): `data` must be an object, so an answer with an array or null there
  // keeps the caches and is logged as a failure.
  if (data && data->isObject()) {
    drop(&CacheInvalidation::invalidateCategories);
  } else {
    qDebug().noquote() << QStringLiteral("Category add failed: ") + logText(answer);
  }
  co_return answer;
}

QCoro::Task<PosAnswer> PosCategories::updateCategory(POSCategory category) {
  const QString path = QStringLiteral("categories/") + pathId(category.id.value_or(QString()));
  const QJsonObject body = category.toJson();
  const PosAnswer answer = co_await POSServerService::put(path, body);
  // Dropped before the answer is looked at, so a refused update also makes the lists be read
  // again. deleteCategory() does the same.
  drop(&CacheInvalidation::invalidateCategories);
  qDebug().noquote() << QStringLiteral("Category Updated: ") + logText(answer);
  co_return answer;
}

QCoro::Task<PosAnswer> PosCategories::deleteCategory(QString id) {
  const QString path = QStringLiteral("categories/") + pathId(id);
  const PosAnswer answer = co_await POSServerService::del(path);
  drop(&CacheInvalidation::invalidateCategories);
  qDebug().noquote() << QStringLiteral("Category Deleted: ") + logText(answer);
  co_return answer;
}

// --- Customers ---

QCoro::Task<QList<POSCustomer>> PosCustomers::getAllCustomers() {
  const QString path = QStringLiteral("customers");
  const PosAnswer answer = co_await POSServerService::get(path);
  // Reads the answer itself and not dataOf(), as the other two list calls do through dataList().
  auto customers = reading::list<POSCustomer>(answer, customerReader(), false);
  // An empty list takes the logging path as well, so no customers and a failed read look the same
  // to the caller. getCustomerPage() returns an error for the latter.
  if (customers && !customers->isEmpty()) co_return *customers;
  qDebug().noquote() << QStringLiteral("Customer get failed: ") + (customers ? logText(answer) : customers.error());
  co_return QList<POSCustomer>{};
}

QCoro::Task<PageResult<POSCustomer>> PosCustomers::getCustomerPage(PageQuery query) {
  const PosAnswer answer = co_await POSServerService::get(QStringLiteral("customers?") + query.queryText());
  // The query is needed again after the await to work out the next one: with limit 30, offset 0,
  // 30 rows and no `nextCursor`, the next page starts at offset 30.
  co_return readPage<POSCustomer>(answer, customerReader(), query, QStringLiteral("Reading the customers failed"));
}

QCoro::Task<std::optional<POSCustomer>> PosCustomers::getCustomer(QString id) {
  const QString path = QStringLiteral("customers/") + pathId(id);
  const PosAnswer answer = co_await POSServerService::get(path);
  co_return customerOrNone(answer);
}

// Drops the error text of addCustomerChecked(); a screen that shows why a save failed needs the
// checked call. updateCustomer() relates to updateCustomerChecked() in the same way.
QCoro::Task<std::optional<POSCustomer>> PosCustomers::addCustomer(QJsonObject body) {
  const auto customer = co_await addCustomerChecked(body);
  co_return customer ? std::optional<POSCustomer>(*customer) : std::nullopt;
}

QCoro::Task<std::optional<POSCustomer>> PosCustomers::updateCustomer(QString id, QJsonObject body) {
  const auto customer = co_await updateCustomerChecked(id, body);
  co_return customer ? std::optional<POSCustomer>(*customer) : std::nullopt;
}

namespace {

// The fallback text handed to reading::messageOf() by both checked saves.
const QString kCustomerSaveFailed = QStringLiteral("Saving the customer failed");

}  // namespace

QCoro::Task<std::expected<POSCustomer, QString>> PosCustomers::addCustomerChecked(QJsonObject body) {
  const QString path = QStringLiteral("customers");
  const PosAnswer answer = co_await POSServerService::post(path, body);
  // Success means that a customer could be read from the answer. An answer that cannot be read as
  // one counts as a failure and leaves the customer lists in place.
  const auto customer = customerOrNone(answer);
  if (customer) {
    drop(&CacheInvalidation::invalidateCustomers);
    co_return *customer;
  }
  qDebug().noquote() << QStringLiteral("Customer add failed: ") + logText(answer);
  co_return std::unexpected(reading::messageOf(answer, kCustomerSaveFailed));
}

QCoro::Task<std::expected<POSCustomer, QString>> PosCustomers::updateCustomerChecked(QString id, QJsonObject body) {
  const QString path = QStringLiteral("customers/") + pathId(id);
  const PosAnswer answer = co_await POSServerService::put(path, body);
  // Same rule as for adding: only a readable record drops the lists, and otherwise the caller gets
  // the message as the error.
  const auto customer = customerOrNone(answer);
  if (customer) {
    drop(&CacheInvalidation::invalidateCustomers);
    co_return *customer;
  }
  qDebug().noquote() << QStringLiteral("Customer update failed: ") + logText(answer);
  co_return std::unexpected(reading::messageOf(answer, kCustomerSaveFailed));
}

QCoro::Task<PosAnswer> PosCustomers::deleteCustomer(QString id) {
  const QString path = QStringLiteral("customers/") + pathId(id);
  const PosAnswer answer = co_await POSServerService::del(path);
  // Happens for a refused deletion too; the caller has to look at the returned answer to learn the
  // outcome.
  drop(&CacheInvalidation::invalidateCustomers);
  qDebug().noquote() << QStringLiteral("Customer Deleted: ") + logText(answer);
  co_return answer;
}

}  // namespace norvale
