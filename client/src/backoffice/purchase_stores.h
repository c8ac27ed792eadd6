#pragma once
// The in-memory lists of purchases and vendors, one per process, filled from the server on
// demand and never written to disk. Instances hold no state: every instance reads the same list.
// Each write goes to the server, then the list is read again whatever the answer, and the answer
// is handed back so the screen can tell the person.

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "backoffice/pos_purchases.h"
#include "backoffice/purchase_records.h"
#include "core/util/value_notifier.h"

namespace norvale {

class VendorDB {
 public:
  static ValueNotifier<QList<Vendor>>& notifier();

  // Reads the server's list into the kept one (empty when the server refuses); a list holding an
  // unreadable record leaves the kept one as it was and answers the error.
  static QCoro::Task<records::ReadResult<QList<Vendor>>> refresh();

  // The active vendors in kept order (the server sends them by name).
  QList<Vendor> getAllVendors() const;
  // The active vendors by name, compared code unit by code unit.
  QList<Vendor> getVendorsSorted() const;
  // Any kept vendor with the id, active or not.
  std::optional<Vendor> getVendor(const QString& id) const;
  // The active vendors whose name, phone, e-mail or contact person holds the query, letter case
  // ignored.
  QList<Vendor> searchVendors(const QString& query) const;
  // Whether an active vendor other than `excludeId` has this name, letter case ignored.
  bool vendorNameExists(const QString& name, const std::optional<QString>& excludeId = std::nullopt) const;

  QCoro::Task<SaveResult<Vendor>> addVendor(Vendor vendor);
  QCoro::Task<SaveResult<Vendor>> updateVendor(Vendor vendor);
  // Saves the vendor as inactive (the server keeps it with its purchases).
  QCoro::Task<SaveResult<Vendor>> deleteVendor(QString id);

  static void setForTest(const QList<Vendor>& vendors);
};

class PurchaseDB {
 public:
  static ValueNotifier<QList<Purchase>>& notifier();
  static QCoro::Task<records::ReadResult<QList<Purchase>>> refresh();

  // The kept purchases, newest first.
  QList<Purchase> getAllPurchases() const;
  QList<Purchase> getPurchasesByStatus(PurchaseStatus status) const;

  // Each save sends the one purchase and reads nothing back into the kept list.
  static QCoro::Task<SaveResult<Purchase>> addPurchase(Purchase purchase);
  static QCoro::Task<SaveResult<Purchase>> updatePurchase(Purchase purchase);
  // Saves this purchase, as a list page showed it, as received now; its lines and totals stay.
  static QCoro::Task<SaveResult<Purchase>> markAsReceived(Purchase purchase);

  // "PO-", today's local date as yyyyMMdd, "-", and one more than the kept purchases with that
  // prefix (or than the highest of their numbers), at least three digits.
  QString generatePurchaseNo() const;
  QString generatePurchaseNo(const QDate& today) const;
  // The same over the given purchases.
  static QString nextPurchaseNo(const QList<Purchase>& purchases, const QDate& today);

  // Stores a new purchase under the next free number of the day: one past the highest the
  // server lists for today (every page of its list read, so a long list hides none), and, when
  // the server already holds that number (a deleted purchase keeps its number, another till may
  // just have taken it), the one after it, and so on. When the list cannot be read, the kept
  // list is where the count starts. The purchase's own number is not looked at.
  static QCoro::Task<SaveResult<Purchase>> addNewPurchase(Purchase purchase, QDate today = QDate::currentDate());
  // The figures over the kept purchases (the screen shows the server's, PosPurchases::getSummary).
  PurchaseStatistics getStatistics() const;

  static void setForTest(const QList<Purchase>& purchases);
};

}  // namespace norvale
