/*
 * Converts variants, products, categories and customers between the server's JSON and the client's
 * records, and finds the current account id in the stored configuration. The fromJson readers here
 * do their work inside readOrError, whose outcome they return as a ReadResult. A product reads its
 * variants through the variant reader and copies stock figures from the default one into its
 * metadata, where the resolved getters and toJson look for them. The copyWith methods change a
 * copy and leave the record alone, but what an absent argument means differs between the records.
 */
#include "core/records/catalogue_records.h"

#include <QJsonArray>

#include "core/storage/box.h"

namespace norvale {

using namespace records;

namespace {

QJsonValue at(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)); }
// None becomes JSON null, not undefined: QJsonObject drops a key whose value is undefined but
// keeps a null one, so toJson writes the key either way.
QJsonValue optionalValue(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(); }
QJsonValue optionalValue(const std::optional<double>& v) { return v ? QJsonValue(*v) : QJsonValue(); }
QJsonValue optionalValue(const std::optional<qint64>& v) { return v ? QJsonValue(*v) : QJsonValue(); }

// The entries of the list under the key, each of which must be an object; none when the value is
// no list.
std::optional<QList<QJsonObject>> entryObjects(const QJsonObject& o, const char* key) {
  const QJsonValue v = at(o, key);
  // A missing key ends here too, so the caller's list stays as it was; an empty list comes back as
  // an empty list, not as none.
  if (!v.isArray()) return std::nullopt;
  QList<QJsonObject> out;
  for (const auto& entry : v.toArray()) {
    if (!entry.isObject()) failType(QLatin1String(key), "a list of objects", entry);
    out.append(entry.toObject());
  }
  return out;
}

qint64 wholeNumberOf(const QJsonValue& v) {
  if (!isPresent(v)) return 0;
  bool ok = false;
  // Going through text lets a number and a numeric string read alike. The text " 12 " gives 12;
  // "12.5", "abc" and numbers beyond 64 bits clear ok and give 0.
  const qint64 n = textOf(v).trimmed().toLongLong(&ok);
  return ok ? n : 0;
}

}  // namespace

std::optional<qint64> currentAccountId() {
  const QJsonValue v = DB::configs().get(QStringLiteral("license_id"));
  // Read from the configuration at every call. A missing or unreadable id gives none, not the 0 of
  // wholeNumberOf, so callers can tell no account from account 0.
  if (!isPresent(v)) return std::nullopt;
  bool ok = false;
  const qint64 id = textOf(v).trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return id;
}

// ---- variants and add-ons ----

POSProductVariant POSProductVariant::make(const QString& name) {
  POSProductVariant v;
  v.name = name;
  return v;
}

ReadResult<POSProductVariant> POSProductVariant::fromJson(const QJsonObject& json) {
  return readOrError([&] {
    POSProductVariant v;
    v.id = strictText(json, "id");
    // The guard keeps the member's initial value when the key yields none, where a plain
    // assignment would overwrite it. createdAt and updatedAt below work the same way.
    if (const auto license = strictInteger(json, "licenseId")) v.licenseId = license;
    v.productId = strictText(json, "productId");
    v.name = strictText(json, "name").value_or(QString());
    v.sellingPrice = strictNumber(json, "sellingPrice");
    v.costPrice = strictNumber(json, "costPrice");
    v.wholesalePrice = strictNumber(json, "wholesalePrice");
    v.discountPrice = strictNumber(json, "discountPrice");
    v.isActive = strictFlag(json, "isActive").value_or(true);
    v.isDefault = strictFlag(json, "isDefault").value_or(false);
    v.unit = strictText(json, "unit");
    v.inventory = metadataOf(at(json, "inventory"));
    if (const auto t = strictDate(json, "createdAt")) v.createdAt = *t;
    if (const auto t = strictDate(json, "updatedAt")) v.updatedAt = *t;
    return v;
  });
}

QJsonObject POSProductVariant::toJson() const {
  return QJsonObject{
      {"id", optionalValue(id)},
      {"licenseId", optionalValue(licenseId)},
      {"productId", optionalValue(productId)},
      {"name", name},
      {"sellingPrice", optionalValue(sellingPrice)},
      {"costPrice", optionalValue(costPrice)},
      {"wholesalePrice", optionalValue(wholesalePrice)},
      {"discountPrice", optionalValue(discountPrice)},
      {"isActive", isActive},
      {"isDefault", isDefault},
      {"unit", optionalValue(unit)},
      {"inventory", inventory ? QJsonValue(*inventory) : QJsonValue()},
      {"createdAt", isoText(createdAt)},
      {"updatedAt", isoText(updatedAt)},
  };
}

// An add-on keeps its JSON object and reads it at each call. POSProduct::toJson writes that object
// whole, so keys without a getter go out too.
QString POSProductAddon::id() const { return textOr(data.value(QStringLiteral("id"))); }
QString POSProductAddon::name() const { return textOr(data.value(QStringLiteral("name"))); }
double POSProductAddon::price() const { return lenientNumber(data.value(QStringLiteral("price"))); }

// ---- products ----

POSProduct POSProduct::make(const std::optional<QString>& categoryId, const std::optional<QString>& imageUrl,
                            const QString& inventoryMode, const QJsonObject& metadata, const QString& name,
                            const QList<POSProductVariant>& productVariants) {
  POSProduct p;
  p.categoryId = categoryId;
  p.imageUrl = imageUrl;
  p.inventoryMode = inventoryMode;
  p.metadata = metadata;
  p.name = name;
  p.productVariants = productVariants;
  return p;
}

ReadResult<POSProduct> POSProduct::fromJson(const QJsonObject& json) {
  return readOrError([&] {
    POSProduct p;
    // The variants must be read before the metadata is completed, because the default variant is
    // looked up among them.
    if (const auto entries = entryObjects(json, "productVariants")) {
      for (const auto& entry : *entries) p.productVariants.append(unwrap(POSProductVariant::fromJson(entry)));
    }

    p.metadata = metadataOf(at(json, "metadata")).value_or(QJsonObject());
    // Fills in only what the metadata lacks. With stock 5 in the metadata and an inventory of
    // stock 8 and minStockAlert 2, the product ends with stock 5 and minStockAlert 2; a figure the
    // inventory lacks becomes 0. The pointer stays valid because this block changes only the
    // metadata.
    if (const POSProductVariant* v = p.defaultVariant(); v && v->inventory) {
      const auto stockOf = [&](const char* key) {
        const QJsonValue value = v->inventory->value(QLatin1String(key));
        return isPresent(value) ? value : QJsonValue(0);
      };
      // contains looks for the key, not its value, so a stock held as null also blocks the copy.
      if (!p.metadata.contains(QStringLiteral("stock"))) p.metadata.insert(QStringLiteral("stock"), stockOf("stock"));
      if (!p.metadata.contains(QStringLiteral("minStockAlert"))) {
        p.metadata.insert(QStringLiteral("minStockAlert"), stockOf("minStockAlert"));
      }
    }

    p.id = strictText(json, "id");
    if (const auto license = strictInteger(json, "licenseId")) p.licenseId = license;
    p.categoryId = strictText(json, "categoryId");
    p.name = strictText(json, "name").value_or(QString());
    p.imageUrl = strictText(json, "imageUrl");
    p.inventoryMode = strictText(json, "inventoryMode").value_or(QStringLiteral("inherit"));
    p.isActive = strictFlag(json, "isActive").value_or(true);
    p.isFavorite = strictFlag(json, "isFavorite").value_or(false);
    p.usageCount = strictInteger(json, "usageCount").value_or(0);
    p.isVeg = strictFlag(json, "isVeg").value_or(false);
    if (const auto t = strictDate(json, "createdAt")) p.createdAt = *t;
    if (const auto t = strictDate(json, "updatedAt")) p.updatedAt = *t;
    if (const auto entries = entryObjects(json, "productAddons")) {
      for (const auto& entry : *entries) p.productAddons.append(POSProductAddon::fromJson(entry));
    }
    return p;
  });
}

// The pointer leads into productVariants and lasts only until that list changes or the product
// goes away. If several variants are marked, the first in the list wins.
const POSProductVariant* POSProduct::markedDefaultVariant() const {
  for (const auto& v : productVariants) {
    if (v.isDefault) return &v;
  }
  return nullptr;
}

const POSProductVariant* POSProduct::defaultVariant() const {
  // With the fallback on the first variant, the result is null only for a product without
  // variants. Code that must know whether one was really marked calls markedDefaultVariant.
  if (const auto* v = markedDefaultVariant()) return v;
  return productVariants.isEmpty() ? nullptr : &productVariants.first();
}

QJsonObject POSProduct::toJson() const {
  // price, costPrice and unit come from a marked variant only: without a mark they are null, even
  // where defaultVariant would find one. They, stock, minStockAlert and barcode are derived for
  // output; fromJson reads none of these from the product's top level, but from productVariants
  // and metadata.
  const POSProductVariant* marked = markedDefaultVariant();
  QJsonArray variants;
  for (const auto& v : productVariants) variants.append(v.toJson());
  QJsonArray addons;
  for (const auto& a : productAddons) addons.append(a.data);
  return QJsonObject{
      {"id", optionalValue(id)},
      {"licenseId", optionalValue(licenseId)},
      {"categoryId", optionalValue(categoryId)},
      {"name", name},
      {"imageUrl", optionalValue(imageUrl)},
      {"inventoryMode", inventoryMode},
      {"isActive", isActive},
      {"isFavorite", isFavorite},
      {"usageCount", usageCount},
      {"isVeg", isVeg},
      {"metadata", metadata},
      {"price", marked ? optionalValue(marked->sellingPrice) : QJsonValue()},
      {"stock", resolvedStockQuantity()},
      {"minStockAlert", resolvedMinStockAlert()},
      {"barcode", resolvedBarcode()},
      {"costPrice", marked ? optionalValue(marked->costPrice) : QJsonValue()},
      {"unit", marked ? optionalValue(marked->unit) : QJsonValue()},
      {"createdAt", isoText(createdAt)},
      {"updatedAt", isoText(updatedAt)},
      {"productVariants", variants},
      {"productAddons", addons},
  };
}

// No category or no image means keep the present one, so neither can be cleared here. Mode,
// metadata and name always replace, even when empty; the metadata is replaced whole, so passing
// only a barcode drops the stock held in it.
POSProduct POSProduct::copyWith(const std::optional<QString>& newCategoryId, const std::optional<QString>& newImageUrl,
                                const QString& newInventoryMode, const QJsonObject& newMetadata,
                                const QString& newName) const {
  POSProduct out = *this;
  if (newCategoryId) out.categoryId = newCategoryId;
  if (newImageUrl) out.imageUrl = newImageUrl;
  out.inventoryMode = newInventoryMode;
  out.metadata = newMetadata;
  out.name = newName;
  return out;
}

QString POSProduct::resolvedBarcode() const { return textOr(metadata.value(QStringLiteral("barcode"))).trimmed(); }

// Looks at the metadata, never at the variants: a product built by make with no stock in its
// metadata reads 0, whatever its variants hold.
qint64 POSProduct::resolvedStockQuantity() const { return wholeNumberOf(metadata.value(QStringLiteral("stock"))); }

qint64 POSProduct::resolvedMinStockAlert() const {
  return wholeNumberOf(metadata.value(QStringLiteral("minStockAlert")));
}

QString POSProduct::resolvedImageUrl() const {
  // The first source that is not blank wins: the field, then image_url, then imageUrl of the
  // metadata. A field of spaces with image_url "a.png" gives "a.png"; all blank gives an empty
  // text.
  if (imageUrl && !imageUrl->trimmed().isEmpty()) return imageUrl->trimmed();
  const QString snake = textOr(metadata.value(QStringLiteral("image_url"))).trimmed();
  if (!snake.isEmpty()) return snake;
  return textOr(metadata.value(QStringLiteral("imageUrl"))).trimmed();
}

// ---- categories ----

POSCategory POSCategory::make(const QString& name) {
  POSCategory c;
  c.name = name;
  return c;
}

ReadResult<POSCategory> POSCategory::fromJson(const QJsonObject& json) {
  return readOrError([&] {
    POSCategory c;
    c.id = strictText(json, "id");
    if (const auto license = strictInteger(json, "licenseId")) c.licenseId = license;
    c.parentId = strictText(json, "parentId");
    const auto name = strictText(json, "name");
    // A category without a name fails the reading, whereas products, variants and customers take
    // an empty name instead.
    if (!name) throw ReadError(QStringLiteral("Unreadable record from the server: a category has no \"name\""));
    c.name = *name;
    c.imageUrl = strictText(json, "imageUrl");
    c.description = strictText(json, "description");
    // Unlike a product or a variant, a category without this flag reads as inactive.
    c.isActive = strictFlag(json, "isActive").value_or(false);
    c.displayOrder = strictInteger(json, "displayOrder").value_or(0);
    c.usageCount = strictInteger(json, "usageCount").value_or(0);
    c.productsCount = strictInteger(json, "productsCount").value_or(0);
    c.printer = strictText(json, "printer");
    const QJsonValue metadata = at(json, "metadata");
    c.metadata = metadata.isObject() ? metadata.toObject() : QJsonObject();
    if (const auto t = strictDate(json, "createdAt")) c.createdAt = *t;
    if (const auto t = strictDate(json, "updatedAt")) c.updatedAt = *t;
    // Assigned without a guard, so a missing date stays none and toJson writes it as null.
    c.deletedAt = strictDate(json, "deletedAt");
    return c;
  });
}

QJsonObject POSCategory::toJson() const {
  return QJsonObject{
      {"id", optionalValue(id)},
      {"licenseId", optionalValue(licenseId)},
      {"parentId", optionalValue(parentId)},
      {"name", name},
      {"imageUrl", optionalValue(imageUrl)},
      {"description", optionalValue(description)},
      {"isActive", isActive},
      {"displayOrder", displayOrder},
      {"usageCount", usageCount},
      {"productsCount", productsCount},
      {"printer", optionalValue(printer)},
      {"metadata", metadata},
      {"createdAt", isoText(createdAt)},
      {"updatedAt", isoText(updatedAt)},
      {"deletedAt", deletedAt ? QJsonValue(isoText(*deletedAt)) : QJsonValue()},
  };
}

// No image clears the image here, while POSProduct::copyWith keeps it, so a caller must pass the
// present one to keep it. clearPrinter wins over newPrinter; with neither, the present printer
// stays.
POSCategory POSCategory::copyWith(const QString& newName, const std::optional<QString>& newImageUrl,
                                  const std::optional<QString>& newPrinter, bool clearPrinter) const {
  POSCategory out = *this;
  out.name = newName;
  out.imageUrl = newImageUrl;
  if (clearPrinter) {
    out.printer.reset();
  } else if (newPrinter) {
    out.printer = newPrinter;
  }
  return out;
}

// ---- customers ----

QString customerTypeName(CustomerType type) {
  return type == CustomerType::business ? QStringLiteral("business") : QStringLiteral("individual");
}

QString customerStatusName(CustomerStatus status) {
  // Having no default branch lets the compiler warn when a new status is not handled; active
  // leaves the switch for the last return.
  switch (status) {
    case CustomerStatus::inactive:
      return QStringLiteral("inactive");
    case CustomerStatus::blacklisted:
      return QStringLiteral("blacklisted");
    case CustomerStatus::active:
      break;
  }
  return QStringLiteral("active");
}

POSCustomer POSCustomer::make(const QString& fullName) {
  POSCustomer c;
  c.fullName = fullName;
  return c;
}

ReadResult<POSCustomer> POSCustomer::fromJson(const QJsonObject& json) {
  return readOrError([&] {
    POSCustomer c;
    c.id = strictText(json, "id");
    if (const auto license = strictInteger(json, "licenseId")) c.licenseId = license;
    // Three members have other names in the JSON: fullName is `name`, billingAddress is `address`
    // and creditBalance is `balance`. toJson uses the same keys, so both must change together.
    c.fullName = strictText(json, "name").value_or(QString());
    c.phone = strictText(json, "phone").value_or(QString());
    c.email = strictText(json, "email").value_or(QString());
    c.billingAddress = strictText(json, "address").value_or(QString());
    c.taxNumber = strictText(json, "taxNumber").value_or(QString());
    // An unknown type reads as individual and an unknown status as active, without failing the
    // record. toJson writes the enum's word, so a status of "paused" would go back as "active".
    const QString type = textOr(at(json, "customerType"));
    c.customerType = type == QStringLiteral("business") ? CustomerType::business : CustomerType::individual;
    const QString status = textOr(at(json, "status"), QStringLiteral("active"));
    c.status = status == QStringLiteral("inactive")      ? CustomerStatus::inactive
               : status == QStringLiteral("blacklisted") ? CustomerStatus::blacklisted
                                                         : CustomerStatus::active;
    c.usageCount = strictInteger(json, "usageCount").value_or(0);
    c.creditBalance = strictNumber(json, "balance").value_or(0.0);
    // A missing date stays none and is written as null, whereas products and categories keep their
    // initial createdAt and updatedAt.
    c.createdAt = strictDate(json, "createdAt");
    c.updatedAt = strictDate(json, "updatedAt");
    return c;
  });
}

QJsonObject POSCustomer::toJson() const {
  const auto date = [](const std::optional<QDateTime>& t) { return t ? QJsonValue(isoText(*t)) : QJsonValue(); };
  return QJsonObject{
      {"id", optionalValue(id)},
      {"licenseId", optionalValue(licenseId)},
      {"name", fullName},
      {"phone", phone},
      {"email", email},
      {"address", billingAddress},
      {"taxNumber", taxNumber},
      {"customerType", customerTypeName(customerType)},
      {"status", customerStatusName(status)},
      {"usageCount", usageCount},
      {"balance", creditBalance},
      {"createdAt", date(createdAt)},
      {"updatedAt", date(updatedAt)},
  };
}

POSCustomer POSCustomer::copyWith(const CustomerChanges& c) const {
  POSCustomer out = *this;
  // An empty string counts as given, so it clears the phone or the email. Id, status, usage count
  // and dates are carried over.
  if (c.fullName) out.fullName = *c.fullName;
  if (c.phone) out.phone = *c.phone;
  if (c.email) out.email = *c.email;
  if (c.billingAddress) out.billingAddress = *c.billingAddress;
  if (c.taxNumber) out.taxNumber = *c.taxNumber;
  if (c.customerType) out.customerType = *c.customerType;
  if (c.creditBalance) out.creditBalance = *c.creditBalance;
  return out;
}

}  // namespace norvale
