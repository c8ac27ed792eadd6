#include "core/cart/sale_figures.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>

#include "core/money/tax_configs.h"
#include "money/tax_collected.h"

namespace norvale {
namespace {

double whole(double amount) { return static_cast<double>(wholeMinorUnits(amount)); }

SaleFigures figuresOf(qint64 total, qint64 discount, qint64 taxCollected) {
  SaleFigures figures;
  figures.total = static_cast<double>(total);
  figures.discount = static_cast<double>(std::max<qint64>(discount, 0));
  figures.tax = static_cast<double>(taxCollected);
  figures.subtotal = figures.total - figures.tax;
  figures.itemsTotal = figures.total + figures.discount;
  return figures;
}

// `net` is the line total the tax was worked out on (tax included when prices hold it), `gross`
// the line with its tax, `tax` the tax in it. An add-on's price grows by the line's own tax, so
// the unit price and the add-ons add up to the unit's whole price.
LineFigures lineFiguresOf(const OrderItemModel& line, double net, double gross, double tax, double discount) {
  LineFigures figures;
  const double quantity = static_cast<double>(std::max<qint64>(line.quantity, 0));
  const double factor = net > 0 ? gross / net : 1;
  double addons = 0;
  for (const auto& [id, price] : line.kotOptions) {
    const double withTax = whole(price * factor);
    const QString name = line.kotOptionNames.value(id).trimmed();
    figures.addons.append({name.isEmpty() ? id : name, withTax});
    addons += withTax;
  }
  figures.gross = gross;
  figures.tax = tax;
  figures.unitWithAddons = quantity > 0 ? gross / quantity : 0;
  figures.unitPrice = quantity > 0 ? figures.unitWithAddons - addons : 0;
  figures.discount = discount;
  figures.amount = gross - discount;
  return figures;
}

// The instant of an ISO 8601 text to the nanosecond (QDateTime keeps milliseconds only, and lines
// stored together lie microseconds apart); none when it does not read.
std::optional<std::pair<qint64, qint64>> storedInstant(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^([^.]{19})(?:\\.(\\d{1,9}))?(.*)$"));
  const QRegularExpressionMatch match = pattern.match(text.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  const QDateTime seconds = QDateTime::fromString(match.captured(1) + match.captured(3), Qt::ISODate);
  if (!seconds.isValid()) return std::nullopt;
  const qint64 nanos = match.captured(2).leftJustified(9, QLatin1Char('0')).toLongLong();
  return std::pair{seconds.toSecsSinceEpoch(), nanos};
}

}  // namespace

SaleFigures saleFigures(const CartTotals& totals) {
  const qint64 total = wholeMinorUnits(totals.netTotal);
  const qint64 discount = wholeMinorUnits(totals.discount);
  return figuresOf(total, discount, shared::taxCollected(wholeMinorUnits(totals.tax), total, discount));
}

SaleFigures saleFigures(const OrderModel& order) {
  return figuresOf(wholeMinorUnits(order.grandTotal()), wholeMinorUnits(order.discountOverall),
                   wholeMinorUnits(order.taxCollectedAmount));
}

LineFigures cartLineFigures(const OrderItemModel& line) {
  if (line.quantity <= 0) return lineFiguresOf(line, 0, 0, 0, 0);
  const bool inclusive = TaxConfigs::isInclusive();
  qint64 addons = 0;
  for (const auto& entry : line.kotOptions) addons += wholeMinorUnits(entry.second);
  const qint64 total = (wirePrice(line, inclusive) + addons) * line.quantity;
  const qint64 tax = serverLineTax(total, TaxConfigs::taxRateBasisPoints(), inclusive);
  const qint64 gross = inclusive ? total : total + tax;
  // The order carries no discount of a line: the server books none for a cart line.
  return lineFiguresOf(line, static_cast<double>(total), static_cast<double>(gross), static_cast<double>(tax), 0);
}

LineFigures storedLineFigures(const OrderItemModel& line) {
  const bool inclusive = TaxConfigs::isInclusive();
  const double quantity = static_cast<double>(std::max<qint64>(line.quantity, 0));
  // The server's line total holds the price and the add-ons of every unit; its tax comes on top
  // unless prices hold it already.
  const double net = whole(line.lineTotal);
  const double tax = whole(line.unitTax * quantity);
  const double gross = inclusive ? net : net + tax;
  return lineFiguresOf(line, net, gross, tax, line.discount > 0 ? whole(line.discount) : 0);
}

QList<OrderItemModel> inRungUpOrder(QList<OrderItemModel> lines) {
  QList<std::pair<std::pair<qint64, qint64>, OrderItemModel>> timed;
  for (const OrderItemModel& line : lines) {
    const auto at = storedInstant(line.createdAt);
    if (!at) return lines;
    timed.append({*at, line});
  }
  std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (qsizetype i = 0; i < timed.size(); ++i) lines[i] = timed[i].second;
  return lines;
}

}  // namespace norvale
