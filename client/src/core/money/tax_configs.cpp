/*
 * Reads the tax settings from the configuration boxes and turns them into rates, labels and tax
 * amounts. setting() chooses the stored value, textOf() and textOr() make text of it, and the
 * public methods interpret the result. Nothing is cached, so one calculation may read several
 * settings one after another. The rate has two readers: a double for labels and calculateTax(),
 * and an exact one in basis points.
 */
#include "core/money/tax_configs.h"

#include <QJsonValue>
#include <cmath>
#include <string>

#include "core/money/decimal.h"
#include "core/money/money.h"
#include "core/storage/box.h"

namespace norvale {
namespace {

// The snapshot's value of `key`; only when it is absent or null, the main box's `olderKey`.
QJsonValue setting(const QString& key, const QString& olderKey) {
  const QJsonValue v = DB::configs().get(key);
  // A stored false, 0 or empty text still wins here, so tax switched off in the snapshot is not
  // switched on again by an older key.
  if (!v.isUndefined() && !v.isNull()) return v;
  return DB::main().get(olderKey);
}

bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

// Arrays and objects give empty text, the same as a missing value.
QString textOf(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isDouble()) return shortestNumberText(v.toDouble());
  return {};
}

QString textOr(const QString& key, const QString& olderKey, const QString& fallback) {
  const QJsonValue v = setting(key, olderKey);
  // The fallback stands in only for a missing value; a setting stored as empty text stays empty.
  return absent(v) ? fallback : textOf(v);
}

}  // namespace

bool TaxConfigs::taxEnabled() {
  const QJsonValue v = setting(QStringLiteral("enable_tax"), QStringLiteral("branchEnableTax"));
  if (v.isBool()) return v.toBool();
  if (absent(v)) return false;
  // Numbers are compared by their text too, so a stored 1 is on and a stored 2 is off.
  const QString text = textOf(v).trimmed().toLower();
  return text == QStringLiteral("true") || text == QStringLiteral("1") || text == QStringLiteral("yes");
}

QString TaxConfigs::taxCalculationMethod() {
  return textOr(QStringLiteral("tax_method"), QStringLiteral("branchTaxMethod"), QStringLiteral("inclusive"));
}

// The rate is given even when tax is off, and it may be negative; calculateTax() therefore asks
// taxEnabled() first.
double TaxConfigs::defaultTaxRate() {
  const QJsonValue v = setting(QStringLiteral("tax_rate"), QStringLiteral("branchTaxRate"));
  if (v.isDouble()) return std::isfinite(v.toDouble()) ? v.toDouble() : 0.0;
  const auto rate = money::Decimal::parse(textOf(v).trimmed().toStdString());
  if (!rate) return 0.0;
  const double r = rate->toDouble();
  return std::isfinite(r) ? r : 0.0;
}

qint64 TaxConfigs::taxRateBasisPoints() {
  if (!taxEnabled()) return 0;
  const QJsonValue v = setting(QStringLiteral("tax_rate"), QStringLiteral("branchTaxRate"));
  const auto rate = v.isDouble() ? money::Decimal::fromShortestDouble(v.toDouble())
                                 : money::Decimal::parse(textOf(v).trimmed().toStdString());
  if (!rate || rate->isNegative() || rate->isZero()) return 0;
  // Basis points are the percentage's digits up to the second after the point; the rest is dropped.
  const std::string text = rate->plainText();
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1, 2);
  // "8.2" splits into "8" and "2", padded to "20", which reads as 820; "5" has no point and
  // becomes "500".
  fraction.resize(2, '0');
  // Sixteen digits plus two make at most 18, which fits in 64 bits, so stoll cannot throw for
  // range.
  if (whole.size() > 16) return 0;
  return std::stoll(whole + fraction);
}

QString TaxConfigs::taxLabel() {
  return textOr(QStringLiteral("tax_name"), QStringLiteral("branchTaxName"), QStringLiteral("VAT"));
}

QString TaxConfigs::taxNumberLabel() {
  return textOr(QStringLiteral("tax_number_label"), QStringLiteral("branchTaxNumberLabel"), QStringLiteral("TRN"));
}

QString TaxConfigs::businessTaxNumber() {
  return textOr(QStringLiteral("tax_number"), QStringLiteral("branchTaxNumber"), QString());
}

QString TaxConfigs::taxDisplayLabel() {
  QString label = taxLabel().trimmed();
  if (label.isEmpty()) label = QStringLiteral("Tax");
  const double rate = defaultTaxRate();
  if (!(rate > 0)) return label;
  const QString rateText =
      rate == std::round(rate) ? shortestNumberText(rate) : QString::number(roundToHundredths(rate), 'f', 2);
  // Both values go in with one arg() call, so a label that itself contains "%2" is not filled in.
  return QStringLiteral("%1 (%2%)").arg(label, rateText);
}

double TaxConfigs::calculateTax(double amount) {
  if (!taxEnabled()) return 0.0;
  const double rate = defaultTaxRate();
  // At 5 %, 105 inclusive contains 105 × 5 / 105 = 5, and 100 otherwise bears 100 × 5 / 100 = 5.
  // The zero test covers a rate of -100.
  if (taxCalculationMethod() == QStringLiteral("inclusive")) {
    const double base = rate + 100.0;
    return base == 0.0 ? 0.0 : amount * rate / base;
  }
  return amount * rate / 100.0;
}

}  // namespace norvale
