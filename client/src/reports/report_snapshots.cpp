/*
 * Turns the JSON objects of the server's report answers into the snapshot records. Every fromMap
 * picks its keys through the small typed readers at the top, and a reader that meets a wrong kind
 * of value throws ReadError, which readOrError hands back as the failed result. The list and
 * nested readers call the element type's own fromMap and throw its error again, so a refusal deep
 * in the answer climbs level by level and fails the outermost read. Nothing is kept between reads.
 */
#include "reports/report_snapshots.h"

#include <QJsonArray>
#include <cmath>
#include <limits>

#include "core/records/json_read.h"

namespace norvale {
namespace {

using records::ReadError;
using records::readOrError;

// Numbers have no case of their own and fall to "a value": a 5 where a list belongs is reported as
// holding a value, not a list. Null and undefined would land there too, but the callers of refuse
// rule them out first.
QString kindOf(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::Bool:
      return QStringLiteral("a boolean");
    case QJsonValue::String:
      return QStringLiteral("a text");
    case QJsonValue::Array:
      return QStringLiteral("a list");
    case QJsonValue::Object:
      return QStringLiteral("an object");
    default:
      return QStringLiteral("a value");
  }
}

// Leaves by exception, so callers go on as if the kind were right. Nothing in these readers
// catches it: any fromMap that can get here must wrap its body in readOrError.
[[noreturn]] void refuse(const char* key, const char* wanted, const QJsonValue& found) {
  throw ReadError(QStringLiteral("type error: \"%1\" holds %2, not %3")
                      .arg(QString::fromLatin1(key), kindOf(found), QString::fromLatin1(wanted)));
}

// A missing key comes back from value() as undefined and an explicit null as null; the readers
// treat the two alike.
bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

// Missing and empty text look the same to the caller; optionalTextAt keeps them apart.
QString textAt(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  return absent(v) ? QString() : records::textOf(v);
}

// Missing or null gives no value, while an empty text on the wire stays a present, empty text.
std::optional<QString> optionalTextAt(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (absent(v)) return std::nullopt;
  return records::textOf(v);
}

// A whole number: a number truncated toward zero, held to the 64-bit range.
qint64 wholeAt(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (absent(v)) return 0;
  if (!v.isDouble()) refuse(key, "a number", v);
  // The lowest qint64 doubles as the mark for "not a whole number in range", so whole numbers
  // return here exactly, without the rounding of a double above 2^53. Fractions and huge values go
  // on below: 12.7 becomes 12 and -12.7 becomes -12. A genuine lowest value also goes on and comes
  // out unchanged through the lower bound.
  const qint64 exact = v.toInteger(std::numeric_limits<qint64>::min());
  if (exact != std::numeric_limits<qint64>::min()) return exact;
  const double d = std::trunc(v.toDouble());
  if (!std::isfinite(d)) return 0;
  // The bound is 2^63, one above the largest qint64, which a double cannot hold. Testing with >=
  // before the cast matters, because casting a double outside the range is undefined behaviour.
  if (d >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(d);
}

// Follows wholeAt for missing values and refusals but keeps the fraction: 12.7 stays 12.7.
double realAt(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (absent(v)) return 0;
  if (!v.isDouble()) refuse(key, "a number", v);
  return v.toDouble();
}

// Turns an error result back into an exception, so one bad element fails the whole list or record
// instead of being dropped.
template <class T>
T element(const QJsonObject& map) {
  auto read = T::fromMap(map);
  if (!read) throw ReadError(read.error());
  return *read;
}

// Only a list counts; anything else is the empty list.
template <class T>
QList<T> lenientList(const QJsonObject& o, const char* key) {
  QList<T> out;
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isArray()) return out;
  for (const QJsonValue& item : v.toArray()) {
    // The leniency covers the list and non-object items only: [1, {...}] gives one element, but an
    // object whose amount is a text still throws.
    if (item.isObject()) out.append(element<T>(item.toObject()));
  }
  return out;
}

// Missing or null is the empty list; another kind of value fails the read.
template <class T>
QList<T> strictList(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (absent(v)) return {};
  if (!v.isArray()) refuse(key, "a list", v);
  QList<T> out;
  for (const QJsonValue& item : v.toArray()) {
    if (item.isObject()) out.append(element<T>(item.toObject()));
  }
  return out;
}

// Anything but an object gives T's default values, so the caller cannot tell a missing record from
// one full of zeros. An object is read in full and may throw.
template <class T>
T nested(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isObject()) return T{};
  return element<T>(v.toObject());
}

// The shared totals, read in this order (the first key of a wrong kind names the failure).
void readSalesTotals(const QJsonObject& map, SalesTotalsSnapshot& s) {
  // Fills the base part of the caller's record and relies on the caller's readOrError. Where it is
  // called decides which failure is named: the shift report reads totalSales before it, so a bad
  // totalSales is reported ahead of a bad orderCount.
  s.orderCount = wholeAt(map, "orderCount");
  s.grossSales = wholeAt(map, "grossSales");
  s.netSales = wholeAt(map, "netSales");
  s.taxAmount = wholeAt(map, "taxAmount");
  s.discountAmount = wholeAt(map, "discountAmount");
  s.refundAmount = wholeAt(map, "refundAmount");
}

}  // namespace

// Reads text keys only and has no path to refuse, hence no readOrError; a number key added here
// would need one.
SnapshotRead<ReportStaffSummary> ReportStaffSummary::fromMap(const QJsonObject& map) {
  return ReportStaffSummary{textAt(map, "id"), textAt(map, "name"), textAt(map, "role")};
}

SnapshotRead<PaymentBreakdownSnapshot> PaymentBreakdownSnapshot::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    // The amount is discarded, yet a text under this key still fails the record, and is named
    // before a bad refundsTotal.
    wholeAt(map, "paymentsTotal");  // read for its type only
    return PaymentBreakdownSnapshot{textAt(map, "paymentMethod"), wholeAt(map, "refundsTotal"),
                                    wholeAt(map, "netTotal")};
  });
}

SnapshotRead<ReportAmountBucketSnapshot> ReportAmountBucketSnapshot::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    // Braced values are evaluated left to right, so their order is both the order of the fields
    // and the order in which a wrong kind is found.
    return ReportAmountBucketSnapshot{textAt(map, "key"), textAt(map, "label"), wholeAt(map, "amount"),
                                      wholeAt(map, "count")};
  });
}

SnapshotRead<ShiftCashMovementSummarySnapshot> ShiftCashMovementSummarySnapshot::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    // Six fields of one type: a swapped pair would still compile, so this order must follow the
    // struct's declaration.
    return ShiftCashMovementSummarySnapshot{wholeAt(map, "cashIn"),  wholeAt(map, "cashOut"), wholeAt(map, "sales"),
                                            wholeAt(map, "refunds"), wholeAt(map, "voids"),   wholeAt(map, "expenses")};
  });
}

SnapshotRead<ShiftExpenseSummarySnapshot> ShiftExpenseSummarySnapshot::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    ShiftExpenseSummarySnapshot s;
    const QJsonValue available = map.value(QLatin1String("available"));
    // A 1 or the text "true" reads as false without failing, unlike the number keys, which refuse
    // a wrong kind.
    s.available = available.isBool() && available.toBool();
    s.totalCount = wholeAt(map, "totalCount");
    s.totalAmount = wholeAt(map, "totalAmount");
    s.cashAmount = wholeAt(map, "cashAmount");
    s.creditAmount = wholeAt(map, "creditAmount");
    s.byCategory = lenientList<ReportAmountBucketSnapshot>(map, "byCategory");
    return s;
  });
}

SnapshotRead<ShiftSalesReportSnapshot> ShiftSalesReportSnapshot::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    ShiftSalesReportSnapshot s;
    s.businessDate = textAt(map, "businessDate");
    s.staff = lenientList<ReportStaffSummary>(map, "staff");
    s.shiftCount = wholeAt(map, "shiftCount");
    s.openingCash = wholeAt(map, "openingCash");
    s.expectedCash = wholeAt(map, "expectedCash");
    s.totalSales = wholeAt(map, "totalSales");
    readSalesTotals(map, s);
    s.paymentBreakdown = lenientList<PaymentBreakdownSnapshot>(map, "paymentBreakdown");
    s.cashMovements = nested<ShiftCashMovementSummarySnapshot>(map, "cashMovements");
    // Without this object the summary keeps available at false, which is how it differs from a
    // present summary of zeros.
    s.expenseSummary = nested<ShiftExpenseSummarySnapshot>(map, "expenseSummary");
    return s;
  });
}

SnapshotRead<ShiftExpenseReportItemSnapshot> ShiftExpenseReportItemSnapshot::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    ShiftExpenseReportItemSnapshot s;
    s.category = textAt(map, "category");
    s.description = textAt(map, "description");
    s.amount = wholeAt(map, "amount");
    s.paymentSource = textAt(map, "paymentSource");
    s.expenseDate = textAt(map, "expenseDate");
    // Kept optional so that an expense without a reference differs from one whose reference is
    // empty.
    s.invoiceRef = optionalTextAt(map, "invoiceRef");
    s.paidByName = textAt(map, "paidByName");
    s.shiftStaff = textAt(map, "shiftStaff");
    return s;
  });
}

SnapshotRead<ShiftExpenseReportSnapshot> ShiftExpenseReportSnapshot::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    ShiftExpenseReportSnapshot s;
    s.businessDate = textAt(map, "businessDate");
    s.staff = lenientList<ReportStaffSummary>(map, "staff");
    s.shiftCount = wholeAt(map, "shiftCount");
    s.totalCount = wholeAt(map, "totalCount");
    s.totalAmount = wholeAt(map, "totalAmount");
    s.cashAmount = wholeAt(map, "cashAmount");
    s.creditAmount = wholeAt(map, "creditAmount");
    s.byCategory = lenientList<ReportAmountBucketSnapshot>(map, "byCategory");
    // Strict, unlike byCategory above: a text under "items" fails the report, a text under
    // "byCategory" just leaves that list empty.
    s.items = strictList<ShiftExpenseReportItemSnapshot>(map, "items");
    return s;
  });
}

SnapshotRead<WeeklySalesDaySnapshot> WeeklySalesDaySnapshot::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    return WeeklySalesDaySnapshot{textAt(map, "label"), textAt(map, "date"), wholeAt(map, "orderCount"),
                                  wholeAt(map, "salesTotal")};
  });
}

SnapshotRead<WeeklyCurrentUserReportSnapshot> WeeklyCurrentUserReportSnapshot::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    WeeklyCurrentUserReportSnapshot s;
    s.startDate = textAt(map, "startDate");
    s.endDate = textAt(map, "endDate");
    // One person here, where the shift reports hold a list; an array under this key would read as
    // the empty record.
    s.staff = nested<ReportStaffSummary>(map, "staff");
    readSalesTotals(map, s);
    s.paymentBreakdown = lenientList<PaymentBreakdownSnapshot>(map, "paymentBreakdown");
    s.orderTypeBreakdown = lenientList<ReportAmountBucketSnapshot>(map, "orderTypeBreakdown");
    s.dailySales = strictList<WeeklySalesDaySnapshot>(map, "dailySales");
    return s;
  });
}

// Dates stay as text, so a malformed one does not fail the read. ReportsDB::monthWeeks parses
// startDate itself and skips a block whose date it cannot place.
SnapshotRead<WeeklySalesBucketSnapshot> WeeklySalesBucketSnapshot::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    return WeeklySalesBucketSnapshot{textAt(map, "label"), textAt(map, "startDate"), textAt(map, "endDate"),
                                     wholeAt(map, "orderCount"), wholeAt(map, "salesTotal")};
  });
}

SnapshotRead<MonthlySalesReportSnapshot> MonthlySalesReportSnapshot::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    MonthlySalesReportSnapshot s;
    s.month = textAt(map, "month");
    readSalesTotals(map, s);
    s.weeklySales = strictList<WeeklySalesBucketSnapshot>(map, "weeklySales");
    s.paymentBreakdown = lenientList<PaymentBreakdownSnapshot>(map, "paymentBreakdown");
    return s;
  });
}

// ReportsDB::calendarDay builds its sums from the order count, gross, refund and net figures read
// here.
SnapshotRead<DailySalesReportSnapshot> DailySalesReportSnapshot::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    DailySalesReportSnapshot s;
    s.businessDate = textAt(map, "businessDate");
    readSalesTotals(map, s);
    s.paymentBreakdown = lenientList<PaymentBreakdownSnapshot>(map, "paymentBreakdown");
    s.orderTypeBreakdown = lenientList<ReportAmountBucketSnapshot>(map, "orderTypeBreakdown");
    return s;
  });
}

SnapshotRead<ProductReportItemSnapshot> ProductReportItemSnapshot::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    return ProductReportItemSnapshot{textAt(map, "productName"), textAt(map, "variantName"),
                                     wholeAt(map, "totalQuantity"), wholeAt(map, "salesTotal")};
  });
}

SnapshotRead<ProductSalesReportSnapshot> ProductSalesReportSnapshot::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    ProductSalesReportSnapshot s;
    s.month = textAt(map, "month");
    // The totals are taken as sent and not checked against the items, which may be fewer after
    // non-objects are skipped.
    s.totalProducts = wholeAt(map, "totalProducts");
    s.totalQuantity = wholeAt(map, "totalQuantity");
    s.totalSales = wholeAt(map, "totalSales");
    s.items = strictList<ProductReportItemSnapshot>(map, "items");
    return s;
  });
}

SnapshotRead<VATReportSnapshot> VATReportSnapshot::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    // Nine doubles in declaration order, read with realAt because these amounts may carry
    // fractions of a minor unit.
    return VATReportSnapshot{realAt(map, "salesAmount"),     realAt(map, "salesVAT"),     realAt(map, "salesTotal"),
                             realAt(map, "purchasesAmount"), realAt(map, "purchasesVAT"), realAt(map, "purchasesTotal"),
                             realAt(map, "netSalesAmount"),  realAt(map, "netVAT"),       realAt(map, "netTotal")};
  });
}

}  // namespace norvale
