/*
 * Turns purchases, their lines and vendors into JSON and back, and works out a purchase's amounts.
 * Reading runs inside readOrError, with the helpers throwing on a missing or mistyped field, and a
 * purchase reads its lines through PurchaseItem::fromMap. Amounts are whole minor units, and
 * fractional results pass through roundHalfAway. Totals are computed when a purchase is created or
 * recalculated; reading and copyWith take them as given, so they can differ from what the lines
 * add up to.
 */
#include "backoffice/purchase_records.h"

#include <QJsonArray>
#include <cmath>
#include <limits>

#include "core/util/helpers.h"

namespace norvale {

using records::failType;
using records::ReadError;
using records::readOrError;
using records::ReadResult;
using records::strictFlag;
using records::strictNumber;
using records::strictText;

namespace {

// Turns strictText's empty optional into a ReadError that names both the record kind and the key,
// so the message tells which field of which record was missing.
QString requiredText(const QJsonObject& map, const char* key, const char* record) {
  const auto value = strictText(map, key);
  if (!value) {
    throw ReadError(QStringLiteral("Unreadable record from the server: a %1 has no \"%2\"")
                        .arg(QLatin1String(record), QLatin1String(key)));
  }
  return *value;
}

// A number rounded to minor units; absent or null gives 0.
qint64 money(const QJsonObject& map, const char* key) { return roundHalfAway(strictNumber(map, key).value_or(0)); }

// A date-time text: one with a zone becomes a UTC time, one without stays local.
std::optional<QDateTime> dateAt(const QJsonObject& map, const char* key) {
  const QJsonValue v = map.value(QLatin1String(key));
  if (!records::isPresent(v)) return std::nullopt;
  if (!v.isString()) failType(QLatin1String(key), "a date-time text", v);
  const auto parsed = parseIsoDateTime(v.toString());
  if (!parsed) failType(QLatin1String(key), "a date-time text", v);
  // The conversion keeps the instant and changes only how it is expressed: 10:00 at +02:00 becomes
  // 08:00 UTC.
  return parsed->timeSpec() == Qt::LocalTime ? *parsed : parsed->toUTC();
}

// The requiredText call is there for its throw: dateAt answers nullopt for a missing value, and
// dereferencing that would be undefined.
QDateTime requiredDate(const QJsonObject& map, const char* key, const char* record) {
  requiredText(map, key, record);
  return *dateAt(map, key);
}

// A missing text becomes JSON null, so its key still appears in the written object.
QJsonValue optionalJson(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(); }

}  // namespace

// The pending case leaves the switch and shares the final return, which also covers a value
// outside the enum. These names must match the ones purchaseStatusFrom compares with, or a written
// status would read back as pending.
QString purchaseStatusName(PurchaseStatus status) {
  switch (status) {
    case PurchaseStatus::received:
      return QStringLiteral("received");
    case PurchaseStatus::cancelled:
      return QStringLiteral("cancelled");
    case PurchaseStatus::pending:
      break;
  }
  return QStringLiteral("pending");
}

// The match is exact and case-sensitive. Any other text, an empty one or "Received" included,
// counts as pending, and toMap would then write it back as "pending".
PurchaseStatus purchaseStatusFrom(const QString& text) {
  if (text == QStringLiteral("received")) return PurchaseStatus::received;
  if (text == QStringLiteral("cancelled")) return PurchaseStatus::cancelled;
  return PurchaseStatus::pending;
}

// Rounds 2.5 to 3 and -2.5 to -3. NaN and the infinities give 0, since converting them to an
// integer is undefined.
qint64 roundHalfAway(double value) {
  if (!std::isfinite(value)) return 0;
  const double rounded = std::round(value);  // halves away from zero
  // The bounds lie a little inside the qint64 range, about 9.223e18, because casting a double
  // beyond it is undefined. Anything from 9.2e18 up is pinned to the largest value, and likewise
  // at the negative end.
  if (rounded >= 9.2e18) return std::numeric_limits<qint64>::max();
  if (rounded <= -9.2e18) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(rounded);
}

// Qt's ISO format writes no offset for a local time, which would leave the instant open to the
// reader's zone. Such a time is therefore given its offset first: 10:00 local at two hours ahead
// ends in "+02:00". UTC and fixed-offset times already carry theirs.
QString rfc3339WithOffset(const QDateTime& t) {
  if (t.timeSpec() == Qt::UTC) return t.toString(Qt::ISODateWithMs);
  if (t.timeSpec() == Qt::OffsetFromUTC) return t.toString(Qt::ISODateWithMs);
  const QDateTime local = t.toLocalTime();
  // The offset is asked of this very date-time, so a summer date gets the summer offset even when
  // written in winter.
  return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// --- PurchaseItem ---

PurchaseItem PurchaseItem::create(const QString& productId, const QString& productName, qint64 unitPrice,
                                  double quantity) {
  PurchaseItem item;
  item.productId = productId;
  item.productName = productName;
  item.quantity = quantity;
  item.unitPrice = unitPrice;
  // Has to follow the quantity and unit price, which subtotal() reads. The total set here holds no
  // tax.
  item.total = item.subtotal();
  return item;
}

// Quantities may be fractional, so the product is rounded to a whole minor unit: 2.5 at 199 is
// 497.5, which gives 498. The stored total and tax are not consulted.
qint64 PurchaseItem::subtotal() const { return roundHalfAway(quantity * static_cast<double>(unitPrice)); }

// Gives "Shirt (Large)" for product "Shirt" with variant "Large"; a missing or blank variant name
// leaves the product name alone, without empty brackets.
QString PurchaseItem::displayName() const {
  if (!variantName || variantName->trimmed().isEmpty()) return productName;
  return productName + QStringLiteral(" (") + variantName->trimmed() + QStringLiteral(")");
}

bool PurchaseItem::isCustom() const { return productId.startsWith(QStringLiteral("custom-")); }

ReadResult<PurchaseItem> PurchaseItem::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    PurchaseItem item;
    item.productId = requiredText(map, "productId", "purchase line");
    item.productName = requiredText(map, "productName", "purchase line");
    item.variantId = records::optionalText(map.value(QStringLiteral("variantId")));
    // An empty variant id is treated as no variant, so toMap leaves the key out instead of sending
    // an empty id.
    if (item.variantId && item.variantId->isEmpty()) item.variantId.reset();
    item.variantName = records::optionalText(map.value(QStringLiteral("variantName")));
    const auto quantity = strictNumber(map, "quantity");
    // Only a missing quantity is refused. A quantity of 0 passes, because the test is on the
    // optional and not on the number in it.
    if (!quantity)
      throw ReadError(QStringLiteral("Unreadable record from the server: a purchase line has no \"quantity\""));
    item.quantity = *quantity;
    item.unitPrice = money(map, "unitPrice");
    item.taxRate = strictNumber(map, "taxRate").value_or(0);
    item.taxAmount = money(map, "taxAmount");
    // Kept as sent, not worked out from quantity and price, so it may differ from subtotal().
    item.total = money(map, "total");
    return item;
  });
}

QJsonObject PurchaseItem::toMap() const {
  QJsonObject map{
      {"productId", productId}, {"productName", productName}, {"quantity", quantity}, {"unitPrice", unitPrice},
      {"taxRate", taxRate},     {"taxAmount", taxAmount},     {"total", total},
  };
  // Without a variant both keys are left out altogether, unlike a purchase's receivedAt and
  // createdBy, which are written as null.
  if (variantId) map.insert(QStringLiteral("variantId"), *variantId);
  if (variantName) map.insert(QStringLiteral("variantName"), *variantName);
  return map;
}

// --- Purchase ---

PurchaseTotals computePurchaseTotals(const QList<PurchaseItem>& items, double taxRate) {
  // Adds up line subtotals that are already rounded, then rounds the tax once on their sum. Lines
  // of 498 and 1000 at 8 percent give 1498, a tax of 119.84 rounded to 120, and 1618 in total. The
  // lines' own tax fields and stored totals play no part.
  PurchaseTotals totals;
  for (const PurchaseItem& item : items) totals.subtotal += item.subtotal();
  totals.taxAmount = roundHalfAway((taxRate / 100.0) * static_cast<double>(totals.subtotal));
  totals.totalAmount = totals.subtotal + totals.taxAmount;
  return totals;
}

Purchase Purchase::create(const QList<PurchaseItem>& items, const QString& notes, const QString& purchaseNo,
                          const QString& vendorId, const QString& vendorName, double taxRate) {
  Purchase p;
  p.id = uuid();
  p.purchaseNo = purchaseNo;
  p.vendorId = vendorId;
  p.vendorName = vendorName;
  p.items = items;
  p.taxRate = taxRate;
  p.notes = notes;
  p.createdAt = QDateTime::currentDateTime();
  // The amounts are filled in last, once the lines and the tax rate they depend on are set.
  return p.recalculate();
}

// Fields absent from the changes keep their value; the id, number, creation time and creator can't
// be changed here. Amounts don't follow the lines: after new items or a new tax rate, call
// recalculate() on the result unless the changes bring matching amounts.
Purchase Purchase::copyWith(const PurchaseChanges& c) const {
  Purchase p = *this;
  if (c.vendorId) p.vendorId = *c.vendorId;
  if (c.vendorName) p.vendorName = *c.vendorName;
  if (c.items) p.items = *c.items;
  if (c.subtotal) p.subtotal = *c.subtotal;
  if (c.taxRate) p.taxRate = *c.taxRate;
  if (c.taxAmount) p.taxAmount = *c.taxAmount;
  if (c.totalAmount) p.totalAmount = *c.totalAmount;
  if (c.notes) p.notes = *c.notes;
  if (c.status) p.status = *c.status;
  if (c.receivedAt) p.receivedAt = *c.receivedAt;
  return p;
}

// Works on a copy, so the caller must use the returned purchase. Only the three purchase amounts
// change; the lines keep their stored totals.
Purchase Purchase::recalculate() const {
  Purchase p = *this;
  const PurchaseTotals totals = computePurchaseTotals(items, taxRate);
  p.subtotal = totals.subtotal;
  p.taxAmount = totals.taxAmount;
  p.totalAmount = totals.totalAmount;
  return p;
}

ReadResult<Purchase> Purchase::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    Purchase p;
    p.id = requiredText(map, "id", "purchase");
    p.purchaseNo = requiredText(map, "purchaseNo", "purchase");
    p.vendorId = requiredText(map, "vendorId", "purchase");
    p.vendorName = requiredText(map, "vendorName", "purchase");
    const QJsonValue items = map.value(QStringLiteral("items"));
    // A purchase without "items" reads as one with no lines, while a value of another type is an
    // error.
    if (records::isPresent(items)) {
      if (!items.isArray()) failType(QStringLiteral("items"), "a list", items);
      for (const QJsonValue& entry : items.toArray()) {
        if (!entry.isObject()) failType(QStringLiteral("items"), "a list of objects", entry);
        // Each line is read by its own fromMap and unwrapped inside this reader; the lines keep
        // the order they were sent in.
        p.items.append(records::unwrap(PurchaseItem::fromMap(entry.toObject())));
      }
    }
    p.subtotal = money(map, "subtotal");
    p.taxRate = strictNumber(map, "taxRate").value_or(0);
    p.taxAmount = money(map, "taxAmount");
    p.totalAmount = money(map, "totalAmount");
    p.notes = strictText(map, "notes").value_or(QString());
    // A missing status becomes an empty text, which purchaseStatusFrom reads as pending.
    p.status = purchaseStatusFrom(strictText(map, "status").value_or(QString()));
    p.createdAt = requiredDate(map, "createdAt", "purchase");
    p.receivedAt = dateAt(map, "receivedAt");
    p.createdBy = strictText(map, "createdBy");
    return p;
  });
}

// Amounts are written as they stand, without recalculating. Both dates go through
// rfc3339WithOffset so that a local time keeps its instant.
QJsonObject Purchase::toMap() const {
  QJsonArray lines;
  for (const PurchaseItem& item : items) lines.append(item.toMap());
  return QJsonObject{
      {"id", id},
      {"purchaseNo", purchaseNo},
      {"vendorId", vendorId},
      {"vendorName", vendorName},
      {"items", lines},
      {"subtotal", subtotal},
      {"taxRate", taxRate},
      {"taxAmount", taxAmount},
      {"totalAmount", totalAmount},
      {"notes", notes},
      {"status", purchaseStatusName(status)},
      {"createdAt", rfc3339WithOffset(createdAt)},
      {"receivedAt", receivedAt ? QJsonValue(rfc3339WithOffset(*receivedAt)) : QJsonValue()},
      {"createdBy", optionalJson(createdBy)},
  };
}

// --- Vendor ---

Vendor Vendor::create(const QString& name, const QString& contactPerson, const QString& phone, const QString& email,
                      const QString& address, const QString& taxNumber, const QString& notes) {
  Vendor v;
  v.id = uuid();
  v.name = name;
  v.contactPerson = contactPerson;
  v.phone = phone;
  v.email = email;
  v.address = address;
  v.taxNumber = taxNumber;
  v.notes = notes;
  v.createdAt = QDateTime::currentDateTime();
  return v;
}

// Returns a changed copy in which the id and creation time stay those of the original.
Vendor Vendor::copyWith(const VendorChanges& c) const {
  Vendor v = *this;
  if (c.name) v.name = *c.name;
  if (c.contactPerson) v.contactPerson = *c.contactPerson;
  if (c.phone) v.phone = *c.phone;
  if (c.email) v.email = *c.email;
  if (c.address) v.address = *c.address;
  if (c.taxNumber) v.taxNumber = *c.taxNumber;
  if (c.notes) v.notes = *c.notes;
  if (c.isActive) v.isActive = *c.isActive;
  return v;
}

// A vendor needs an id, name, phone and creation time to be read; the other texts fall back to
// empty.
ReadResult<Vendor> Vendor::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    Vendor v;
    v.id = requiredText(map, "id", "vendor");
    v.name = requiredText(map, "name", "vendor");
    v.contactPerson = strictText(map, "contactPerson").value_or(QString());
    v.phone = requiredText(map, "phone", "vendor");
    v.email = strictText(map, "email").value_or(QString());
    v.address = strictText(map, "address").value_or(QString());
    v.taxNumber = strictText(map, "taxNumber").value_or(QString());
    v.notes = strictText(map, "notes").value_or(QString());
    v.createdAt = requiredDate(map, "createdAt", "vendor");
    // A record without the flag counts as active, so only an explicit false makes a vendor
    // inactive.
    v.isActive = strictFlag(map, "isActive").value_or(true);
    return v;
  });
}

// Every key is written, with empty texts as empty strings, not null or left out.
QJsonObject Vendor::toMap() const {
  return QJsonObject{
      {"id", id},
      {"name", name},
      {"contactPerson", contactPerson},
      {"phone", phone},
      {"email", email},
      {"address", address},
      {"taxNumber", taxNumber},
      {"notes", notes},
      {"createdAt", rfc3339WithOffset(createdAt)},
      {"isActive", isActive},
  };
}

}  // namespace norvale
