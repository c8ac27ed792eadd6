#include "catalogue/product_fields.h"

#include <QComboBox>
#include <QRegularExpression>

#include "core/money/measure_units.h"
#include "core/money/money.h"

namespace norvale::product_fields {

void fillInventoryModes(QComboBox* box) {
  box->addItem(QStringLiteral("Follow store default"), QStringLiteral("inherit"));
  box->addItem(QStringLiteral("Always track stock"), QStringLiteral("track"));
  box->addItem(QStringLiteral("Ignore stock"), QStringLiteral("ignore"));
}

void fillTaxTypes(QComboBox* box) {
  box->addItem(QStringLiteral("Default Tax"), QStringLiteral("default"));
  box->addItem(QStringLiteral("No Tax"), QStringLiteral("none"));
  box->addItem(QStringLiteral("Custom Tax"), QStringLiteral("custom"));
}

void fillMeasureUnits(QComboBox* box) {
  for (const MeasureUnit& unit : measureUnits()) box->addItem(unit.name, unit.code);
}

void fillCategories(QComboBox* box, const QList<POSCategory>& categories) {
  for (const POSCategory& c : categories) box->addItem(c.name, c.id.value_or(QString()));
}

void choose(QComboBox* box, const QString& value) { box->setCurrentIndex(box->findData(value)); }

std::optional<QString> chosen(const QComboBox* box) {
  if (box->currentIndex() < 0) return std::nullopt;
  return box->currentData().toString();
}

std::expected<qint64, QString> readStock(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return 0;
  static const QRegularExpression whole(QStringLiteral("^[0-9]{1,15}$"));
  if (!whole.match(trimmed).hasMatch()) {
    return std::unexpected(QStringLiteral("Stock quantity must be a whole number"));
  }
  return trimmed.toLongLong();
}

double readTaxRate(const QString& text) {
  bool ok = false;
  const double rate = text.trimmed().toDouble(&ok);
  return ok ? rate : 0.0;
}

std::expected<qint64, QString> readAmount(const QString& text) {
  if (text.trimmed().isEmpty()) return 0;
  auto amount = parseDisplayAmountChecked(text);
  if (!amount) return std::unexpected(amount.error());
  return static_cast<qint64>(*amount);
}

}  // namespace norvale::product_fields
