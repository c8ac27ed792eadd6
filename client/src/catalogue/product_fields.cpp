/*
 * Fills the combo boxes of product forms and turns what was typed or chosen into values, or into a
 * message to show. Stock tracking follows one path: an inventory mode goes through tracksStock(),
 * which asks the stored store default for anything but "track" and "ignore". trackingNote() and
 * followStockTracking() both build on that answer, so the note under the mode and the open or
 * closed stock field agree. The combo boxes show a name and keep a code, and choose() and chosen()
 * work on the code.
 */
#include "catalogue/product_fields.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>

#include "shell/controls/forms.h"
#include "core/money/measure_units.h"
#include "core/money/money.h"
#include "core/storage/box.h"

namespace norvale::product_fields {

bool storeTracksStockByDefault() {
  if (!DB::isOpen()) return false;
  const QJsonValue stored = DB::configs().get(QStringLiteral("inventory_enabled_by_default"));
  // A JSON boolean must be handled before the text, because toString() gives an empty string for
  // it and a stored true would then read as off.
  if (stored.isBool()) return stored.toBool();
  const QString value = stored.toString().trimmed().toLower();
  return value == QStringLiteral("1") || value == QStringLiteral("yes") || value == QStringLiteral("true");
}

bool tracksStock(const QString& inventoryMode) {
  if (inventoryMode == QStringLiteral("track")) return true;
  if (inventoryMode == QStringLiteral("ignore")) return false;
  return storeTracksStockByDefault();
}

QString trackingNote(const QString& inventoryMode) {
  QString note = tracksStock(inventoryMode) ? QStringLiteral("Stock is tracked") : QStringLiteral("Stock is not tracked");
  if (inventoryMode != QStringLiteral("track") && inventoryMode != QStringLiteral("ignore"))
    note += QStringLiteral(" (store default)");
  return note;
}

qint64 onHandStock(const POSProduct& product) {
  // The inventory record goes first; without a variant, a record or a numeric "stock" in it, the
  // product's own resolved quantity answers. The cast drops a fraction, so 3.7 gives 3.
  if (const POSProductVariant* variant = product.defaultVariant(); variant && variant->inventory) {
    const QJsonValue stock = variant->inventory->value(QStringLiteral("stock"));
    if (stock.isDouble()) return static_cast<qint64>(stock.toDouble());
  }
  return product.resolvedStockQuantity();
}

void followStockTracking(QComboBox* mode, FormField* modeRow, QLineEdit* stock, FormField* stockRow) {
  const auto follow = [mode, modeRow, stock, stockRow] {
    // With nothing chosen the mode counts as "inherit", so the store default decides.
    const QString chosenMode = chosen(mode).value_or(QStringLiteral("inherit"));
    const bool tracked = tracksStock(chosenMode);
    modeRow->setHelp(trackingNote(chosenMode));
    stock->setEnabled(tracked);
    if (!tracked) {
      stockRow->setHelp(QStringLiteral("Not counted for this product"));
      return;
    }
    // An empty field reads as 0 and so brings the warning, while text that readStock() refuses
    // brings none.
    const auto units = readStock(stock->text());
    stockRow->setHelp(units && *units <= 0 ? QStringLiteral("With no stock, sales are refused") : QString(), true);
  };
  // The row widgets are the context objects, so Qt drops these connections when a row is
  // destroyed.
  QObject::connect(mode, &QComboBox::currentIndexChanged, modeRow, follow);
  QObject::connect(stock, &QLineEdit::textChanged, stockRow, follow);
  // The signals report later changes only, so the first state has to be set by hand.
  follow();
}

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
  // Fifteen digits at most stay far below the qint64 limit, so toLongLong() cannot overflow. A
  // sign fails the match: "-5" is refused, "007" gives 7.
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
