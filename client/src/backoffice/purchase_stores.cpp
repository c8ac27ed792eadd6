#include "backoffice/purchase_stores.h"

#include <QDebug>
#include <algorithm>

namespace norvale {

namespace {

bool containsIgnoringCase(const QString& field, const QString& lowerQuery) {
  return field.toLower().contains(lowerQuery);
}

}  // namespace

// --- VendorDB ---

ValueNotifier<QList<Vendor>>& VendorDB::notifier() {
  static ValueNotifier<QList<Vendor>> vendors;
  return vendors;
}

QCoro::Task<records::ReadResult<QList<Vendor>>> VendorDB::refresh() {
  auto vendors = co_await PosVendors::getAllVendors();
  if (vendors) notifier().set(*vendors);
  co_return vendors;
}

QList<Vendor> VendorDB::getAllVendors() const {
  QList<Vendor> out;
  for (const Vendor& v : notifier().value()) {
    if (v.isActive) out.append(v);
  }
  return out;
}

QList<Vendor> VendorDB::getVendorsSorted() const {
  QList<Vendor> out = getAllVendors();
  std::stable_sort(out.begin(), out.end(), [](const Vendor& a, const Vendor& b) {
    return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
  });
  return out;
}

std::optional<Vendor> VendorDB::getVendor(const QString& id) const {
  for (const Vendor& v : notifier().value()) {
    if (v.id == id) return v;
  }
  return std::nullopt;
}

QList<Vendor> VendorDB::searchVendors(const QString& query) const {
  const QString lower = query.toLower();
  QList<Vendor> out;
  for (const Vendor& v : getAllVendors()) {
    if (containsIgnoringCase(v.name, lower) || containsIgnoringCase(v.phone, lower) ||
        containsIgnoringCase(v.email, lower) || containsIgnoringCase(v.contactPerson, lower)) {
      out.append(v);
    }
  }
  return out;
}

bool VendorDB::vendorNameExists(const QString& name, const std::optional<QString>& excludeId) const {
  const QString lower = name.toLower();
  for (const Vendor& v : getAllVendors()) {
    if (v.name.toLower() == lower && (!excludeId || v.id != *excludeId)) return true;
  }
  return false;
}

QCoro::Task<SaveResult<Vendor>> VendorDB::addVendor(Vendor vendor) {
  auto saved = co_await PosVendors::addVendor(vendor.toMap());
  co_await refresh();
  co_return saved;
}

QCoro::Task<SaveResult<Vendor>> VendorDB::updateVendor(Vendor vendor) {
  const QString id = vendor.id;
  auto saved = co_await PosVendors::updateVendor(id, vendor.toMap());
  co_await refresh();
  co_return saved;
}

QCoro::Task<SaveResult<Vendor>> VendorDB::deleteVendor(QString id) {
  const auto vendor = getVendor(id);
  if (!vendor) co_return std::unexpected(QStringLiteral("Vendor not found"));
  co_return co_await updateVendor(vendor->copyWith({.isActive = false}));
}

void VendorDB::setForTest(const QList<Vendor>& vendors) { notifier().set(vendors); }

// --- PurchaseDB ---

ValueNotifier<QList<Purchase>>& PurchaseDB::notifier() {
  static ValueNotifier<QList<Purchase>> purchases;
  return purchases;
}

QCoro::Task<records::ReadResult<QList<Purchase>>> PurchaseDB::refresh() {
  auto purchases = co_await PosPurchases::getAllPurchases();
  if (purchases) notifier().set(*purchases);
  co_return purchases;
}

QList<Purchase> PurchaseDB::getAllPurchases() const {
  QList<Purchase> out = notifier().value();
  std::stable_sort(out.begin(), out.end(),
                   [](const Purchase& a, const Purchase& b) { return a.createdAt > b.createdAt; });
  return out;
}

QList<Purchase> PurchaseDB::getPurchasesByStatus(PurchaseStatus status) const {
  QList<Purchase> out;
  for (const Purchase& p : getAllPurchases()) {
    if (p.status == status) out.append(p);
  }
  return out;
}

// Nothing watches the kept list after a save (the purchases screen reads its own pages), so a
// save reads nothing more; the editor reads the list again before it numbers a new purchase.
QCoro::Task<SaveResult<Purchase>> PurchaseDB::addPurchase(Purchase purchase) {
  co_return co_await PosPurchases::addPurchase(purchase.toMap());
}

QCoro::Task<SaveResult<Purchase>> PurchaseDB::updatePurchase(Purchase purchase) {
  const QString id = purchase.id;
  co_return co_await PosPurchases::updatePurchase(id, purchase.toMap());
}

QCoro::Task<SaveResult<Purchase>> PurchaseDB::markAsReceived(Purchase purchase) {
  co_return co_await updatePurchase(
      purchase.copyWith({.status = PurchaseStatus::received, .receivedAt = QDateTime::currentDateTime()}));
}

QString PurchaseDB::generatePurchaseNo() const { return generatePurchaseNo(QDate::currentDate()); }

QString PurchaseDB::generatePurchaseNo(const QDate& today) const { return nextPurchaseNo(notifier().value(), today); }

namespace {

QString dayPrefix(const QDate& today) {
  return QStringLiteral("PO-") + today.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("-");
}

QString numbered(const QString& prefix, qint64 n) {
  return prefix + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

// The server's refusal of a purchase number the account already has (its unique index).
bool numberTaken(const QString& refusal) {
  return refusal.contains(QLatin1String("UNIQUE")) && refusal.contains(QLatin1String("purchase_no"));
}

// How many numbers past the listed ones are tried: numbers of deleted purchases of the day, and
// those other tills take meanwhile.
constexpr int kNumberTries = 50;
constexpr int kNumberingPage = 200;

}  // namespace

QString PurchaseDB::nextPurchaseNo(const QList<Purchase>& purchases, const QDate& today) {
  const QString prefix = dayPrefix(today);
  // One more than the day's count, or than its highest number when a purchase of the day is no
  // longer listed, so a number the account already has is never offered again.
  qint64 count = 0;
  qint64 highest = 0;
  for (const Purchase& p : purchases) {
    if (!p.purchaseNo.startsWith(prefix)) continue;
    ++count;
    bool ok = false;
    const qint64 n = p.purchaseNo.mid(prefix.size()).toLongLong(&ok);
    if (ok) highest = std::max(highest, n);
  }
  return numbered(prefix, std::max(count, highest) + 1);
}

QCoro::Task<SaveResult<Purchase>> PurchaseDB::addNewPurchase(Purchase purchase, QDate today) {
  QList<Purchase> listed;
  std::optional<PageQuery> query = PageQuery{.limit = kNumberingPage};
  while (query) {
    auto page = co_await PosPurchases::getPurchasePage(*query, std::nullopt);
    if (!page) {
      // Not readable (no answer, or no right to see purchases): the numbers the kept list knows
      // are where the count starts; the server's refusal of a taken number moves it on, and a
      // refusal of the save itself is what the person is told.
      qDebug().noquote() << QStringLiteral("Numbering a purchase without the server's list: ") + page.error();
      listed = notifier().value();
      break;
    }
    // The list comes newest first: once a page reaches a purchase made before today, no later
    // page holds one of today's numbers.
    const bool pastToday = std::any_of(page->rows.begin(), page->rows.end(), [&](const Purchase& p) {
      return p.createdAt.isValid() && p.createdAt.toLocalTime().date() < today;
    });
    listed += unshownRows(std::move(page->rows), listed, [](const Purchase& p) { return p.id; });
    query = pastToday ? std::nullopt : page->following();
  }
  const QString prefix = dayPrefix(today);
  const QString first = nextPurchaseNo(listed, today);
  qint64 n = first.mid(prefix.size()).toLongLong();
  SaveResult<Purchase> saved = std::unexpected(QString());
  for (int attempt = 0; attempt < kNumberTries; ++attempt, ++n) {
    purchase.purchaseNo = numbered(prefix, n);
    saved = co_await PosPurchases::addPurchase(purchase.toMap());
    if (saved || !numberTaken(saved.error())) co_return saved;
  }
  co_return saved;
}

PurchaseStatistics PurchaseDB::getStatistics() const {
  PurchaseStatistics s;
  for (const Purchase& p : notifier().value()) {
    ++s.totalPurchases;
    // A cancelled purchase was never paid for: it is no part of what the store spent.
    if (p.status != PurchaseStatus::cancelled) s.totalAmount += p.totalAmount;
    switch (p.status) {
      case PurchaseStatus::pending:
        ++s.pendingCount;
        s.pendingAmount += p.totalAmount;
        break;
      case PurchaseStatus::received:
        ++s.receivedCount;
        s.receivedAmount += p.totalAmount;
        break;
      case PurchaseStatus::cancelled:
        ++s.cancelledCount;
        break;
    }
  }
  return s;
}

void PurchaseDB::setForTest(const QList<Purchase>& purchases) { notifier().set(purchases); }

}  // namespace norvale
