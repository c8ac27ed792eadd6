#pragma once
// The client's records of purchase orders and the vendors they are bought from. Money counts
// minor units; quantities and tax rates are reals, tax rates in percent (5 means 5 %).
//
// Readers are strict: a missing required key, or a value of another JSON type than its field
// takes, fails the read with a message. Writers send every time as RFC 3339 with its offset, so
// the server keeps the moment it is given.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "core/records/json_read.h"

namespace norvale {

enum class PurchaseStatus { pending, received, cancelled };

// "pending", "received", "cancelled".
QString purchaseStatusName(PurchaseStatus status);
// The status named by `text`; any other text, or none, reads as pending.
PurchaseStatus purchaseStatusFrom(const QString& text);

// A number rounded to a whole number, halves away from zero.
qint64 roundHalfAway(double value);

// A moment as RFC 3339 text with milliseconds: a UTC time with "Z", any other with its offset.
QString rfc3339WithOffset(const QDateTime& t);

// One line of a purchase.
struct PurchaseItem {
  QString productId;  // a catalogue product's id, or "custom-" and the epoch milliseconds
  QString productName;
  // The variant the goods are for; none stocks the product's default variant.
  std::optional<QString> variantId = {};
  std::optional<QString> variantName = {};
  double quantity = 0;
  qint64 unitPrice = 0;
  double taxRate = 0;  // percent; 0 on lines the client makes
  qint64 taxAmount = 0;
  qint64 total = 0;  // subtotal plus line tax

  // A line with no tax whose total is round(quantity x unit price).
  static PurchaseItem create(const QString& productId, const QString& productName, qint64 unitPrice, double quantity);
  // round(quantity x unit price), halves away from zero.
  qint64 subtotal() const;
  // The product's name, with the variant's in brackets when the line names one.
  QString displayName() const;
  // Whether the line names no catalogue product.
  bool isCustom() const;

  static records::ReadResult<PurchaseItem> fromMap(const QJsonObject& map);
  QJsonObject toMap() const;
};

// The changes copyWith applies; an absent field stays.
struct PurchaseChanges {
  std::optional<QString> vendorId = {};
  std::optional<QString> vendorName = {};
  std::optional<QList<PurchaseItem>> items = {};
  std::optional<qint64> subtotal = {};
  std::optional<double> taxRate = {};
  std::optional<qint64> taxAmount = {};
  std::optional<qint64> totalAmount = {};
  std::optional<QString> notes = {};
  std::optional<PurchaseStatus> status = {};
  std::optional<QDateTime> receivedAt = {};
};

// The derived figures of a purchase.
struct PurchaseTotals {
  qint64 subtotal = 0;
  qint64 taxAmount = 0;
  qint64 totalAmount = 0;
};
// subtotal = the sum of the lines' round(quantity x unit price); tax = round((rate / 100) x
// subtotal) in double precision, in that order; total = subtotal + tax.
PurchaseTotals computePurchaseTotals(const QList<PurchaseItem>& items, double taxRate);

struct Purchase {
  QString id;
  QString purchaseNo;
  QString vendorId;
  QString vendorName;
  QList<PurchaseItem> items;
  qint64 subtotal = 0;
  double taxRate = 0;
  qint64 taxAmount = 0;
  qint64 totalAmount = 0;
  QString notes;
  PurchaseStatus status = PurchaseStatus::pending;
  QDateTime createdAt;
  std::optional<QDateTime> receivedAt = {};
  std::optional<QString> createdBy = {};

  // A new pending purchase with a fresh ULID, its totals computed, created now (local time).
  static Purchase create(const QList<PurchaseItem>& items, const QString& notes, const QString& purchaseNo,
                         const QString& vendorId, const QString& vendorName, double taxRate);
  // Keeps id, number, creation time and author; does not recompute the totals.
  Purchase copyWith(const PurchaseChanges& changes) const;
  // A copy whose subtotal, tax and total are computed again from its lines and tax rate.
  Purchase recalculate() const;

  static records::ReadResult<Purchase> fromMap(const QJsonObject& map);
  QJsonObject toMap() const;
};

struct VendorChanges {
  std::optional<QString> name = {};
  std::optional<QString> contactPerson = {};
  std::optional<QString> phone = {};
  std::optional<QString> email = {};
  std::optional<QString> address = {};
  std::optional<QString> taxNumber = {};
  std::optional<QString> notes = {};
  std::optional<bool> isActive = {};
};

// A supplier. An inactive vendor is a deleted one as far as the client's lists go.
struct Vendor {
  QString id;
  QString name;
  QString contactPerson;
  QString phone;
  QString email;
  QString address;
  QString taxNumber;
  QString notes;
  QDateTime createdAt;
  bool isActive = true;

  // A new active vendor with a fresh ULID, created now; the texts are kept as given.
  static Vendor create(const QString& name, const QString& contactPerson, const QString& phone, const QString& email,
                       const QString& address, const QString& taxNumber, const QString& notes);
  Vendor copyWith(const VendorChanges& changes) const;

  static records::ReadResult<Vendor> fromMap(const QJsonObject& map);
  QJsonObject toMap() const;
};

}  // namespace norvale
