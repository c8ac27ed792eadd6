#pragma once
// The client's records of the catalogue and of customers: POSProduct with its POSProductVariant
// and POSProductAddon entries, POSCategory and POSCustomer. Read strictly: a value of another JSON
// type than its field takes makes the read fail. Each field is read under the one lower camel case
// key the server writes it under; prices count minor units.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "core/records/json_read.h"

namespace norvale {

// The account id of the installation: "license_id" of the configuration snapshot as a whole
// number; none when not set or not a whole number.
std::optional<qint64> currentAccountId();

struct POSProductVariant {
  std::optional<QString> id = {};
  std::optional<qint64> licenseId = currentAccountId();
  std::optional<QString> productId = {};
  QString name;
  // Kept as sent, whole or fractional; a reader leaves an absent price as none.
  std::optional<double> sellingPrice = 0.0;
  std::optional<double> costPrice = 0.0;
  std::optional<double> wholesalePrice = 0.0;
  std::optional<double> discountPrice = {};
  bool isActive = true;
  bool isDefault = false;  // the variant billing picks when none is chosen
  std::optional<QString> unit = {};
  std::optional<QJsonObject> inventory = {};  // the server's stock record ("stock", "minStockAlert")
  QDateTime createdAt = QDateTime::currentDateTime();
  QDateTime updatedAt = QDateTime::currentDateTime();

  static POSProductVariant make(const QString& name);
  static records::ReadResult<POSProductVariant> fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
};

// An add-on as the server sent it; only "id", "name" and "price" are read from it.
struct POSProductAddon {
  QJsonObject data;

  static POSProductAddon fromJson(const QJsonObject& json) { return {json}; }
  QString id() const;
  QString name() const;
  double price() const;
};

struct POSProduct {
  std::optional<QString> id = {};
  std::optional<qint64> licenseId = currentAccountId();
  std::optional<QString> categoryId = {};
  QString name;
  std::optional<QString> imageUrl = {};
  QString inventoryMode = QStringLiteral("inherit");
  bool isActive = true;
  bool isFavorite = false;
  qint64 usageCount = 0;
  bool isVeg = false;
  // Free settings; the client reads "barcode", "stock", "minStockAlert", "image_url" and "imageUrl".
  QJsonObject metadata;
  QDateTime createdAt = QDateTime::currentDateTime();
  QDateTime updatedAt = QDateTime::currentDateTime();
  QList<POSProductVariant> productVariants;
  QList<POSProductAddon> productAddons;

  static POSProduct make(const std::optional<QString>& categoryId, const std::optional<QString>& imageUrl,
                         const QString& inventoryMode, const QJsonObject& metadata, const QString& name,
                         const QList<POSProductVariant>& productVariants);
  static records::ReadResult<POSProduct> fromJson(const QJsonObject& json);
  QJsonObject toJson() const;

  // categoryId and imageUrl are replaced only when given; the other three always.
  POSProduct copyWith(const std::optional<QString>& categoryId, const std::optional<QString>& imageUrl,
                      const QString& inventoryMode, const QJsonObject& metadata, const QString& name) const;

  // The first variant marked default, else the first variant; none without variants.
  const POSProductVariant* defaultVariant() const;
  // The first variant marked default only.
  const POSProductVariant* markedDefaultVariant() const;

  QString resolvedBarcode() const;       // metadata "barcode", trimmed
  qint64 resolvedStockQuantity() const;  // metadata "stock" as a whole number, else 0
  qint64 resolvedMinStockAlert() const;  // metadata "minStockAlert" as a whole number, else 0
  QString resolvedImageUrl() const;      // imageUrl, else metadata "image_url", else "imageUrl"
};

struct POSCategory {
  std::optional<QString> id = {};
  std::optional<qint64> licenseId = currentAccountId();
  std::optional<QString> parentId = {};
  QString name;
  std::optional<QString> imageUrl = {};
  std::optional<QString> description = {};
  bool isActive = true;
  qint64 displayOrder = 0;
  qint64 usageCount = 0;
  qint64 productsCount = 0;
  std::optional<QString> printer = {};  // the kitchen printer of this category's lines
  QJsonObject metadata;
  QDateTime createdAt = QDateTime::currentDateTime();
  QDateTime updatedAt = QDateTime::currentDateTime();
  std::optional<QDateTime> deletedAt = {};

  static POSCategory make(const QString& name);
  // Snake case keys first; fails when "name" is absent. Inactive unless a flag says otherwise.
  static records::ReadResult<POSCategory> fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
  // name and imageUrl take the given values; printer becomes none with clearPrinter, else the given
  // printer, else stays.
  POSCategory copyWith(const QString& name, const std::optional<QString>& imageUrl,
                       const std::optional<QString>& printer, bool clearPrinter = false) const;
};

enum class CustomerType { individual, business };
enum class CustomerStatus { active, inactive, blacklisted };
QString customerTypeName(CustomerType type);
QString customerStatusName(CustomerStatus status);

struct CustomerChanges {
  std::optional<QString> fullName = {};
  std::optional<QString> phone = {};
  std::optional<QString> email = {};
  std::optional<QString> billingAddress = {};
  std::optional<QString> taxNumber = {};
  std::optional<CustomerType> customerType = {};
  std::optional<double> creditBalance = {};
};

struct POSCustomer {
  std::optional<QString> id = {};
  std::optional<qint64> licenseId = currentAccountId();
  QString fullName;
  QString phone;
  QString email;
  QString billingAddress;
  QString taxNumber;
  CustomerType customerType = CustomerType::individual;
  std::optional<QDateTime> createdAt = {};
  std::optional<QDateTime> updatedAt = {};
  CustomerStatus status = CustomerStatus::active;
  qint64 usageCount = 0;
  double creditBalance = 0;  // what the customer owes the store on credit

  static POSCustomer make(const QString& fullName);
  // Read under the server's keys: the full name is "name", the billing address "address" and the
  // credit balance "balance".
  static records::ReadResult<POSCustomer> fromJson(const QJsonObject& json);
  // Written under the same keys, so that the cart's customer kept on the device reads back as the
  // server's does.
  QJsonObject toJson() const;
  POSCustomer copyWith(const CustomerChanges& changes) const;
};

}  // namespace norvale
