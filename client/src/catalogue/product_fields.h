#pragma once
// The choices and readers the add-product form and the product editor share.

#include <QJsonValue>
#include <QList>
#include <QString>
#include <expected>
#include <optional>

#include "core/records/catalogue_records.h"

class QComboBox;
class QLineEdit;

namespace norvale {
class FormField;
}

namespace norvale::product_fields {

// The store's stock default, as the server reads it: the configuration's
// "inventory_enabled_by_default" is "1", "yes" or "true" (trimmed, any case); off otherwise.
bool storeTracksStockByDefault();
// Whether the server counts the stock of a product with this inventory mode ("track" yes,
// "ignore" no, "inherit" and anything else as the store's default).
bool tracksStock(const QString& inventoryMode);
// What the inventory mode field says under it: "Stock is tracked" or "Stock is not tracked",
// with " (store default)" when the mode follows the store.
QString trackingNote(const QString& inventoryMode);
// The units on hand of the product's default variant, as the server's stock record holds them
// (else the metadata "stock", else 0).
qint64 onHandStock(const POSProduct& product);
// Keeps the stock field in step with the inventory mode: the mode's note under its field, the
// stock field open only while stock is tracked, and a warning under it while a tracked stock
// is 0 (such a product cannot be sold).
void followStockTracking(QComboBox* mode, FormField* modeRow, QLineEdit* stock, FormField* stockRow);

// "Follow store default" (inherit), "Always track stock" (track), "Ignore stock" (ignore).
void fillInventoryModes(QComboBox* box);
// "Default Tax" (default), "No Tax" (none), "Custom Tax" (custom).
void fillTaxTypes(QComboBox* box);
// The seven measure units: the name shown, the code kept.
void fillMeasureUnits(QComboBox* box);
// One choice per category: its name shown, its id kept.
void fillCategories(QComboBox* box, const QList<POSCategory>& categories);

// Chooses the entry whose kept value is `value`; no choice (the hint shows) when none has it.
void choose(QComboBox* box, const QString& value);
// The kept value of the chosen entry; none while nothing is chosen.
std::optional<QString> chosen(const QComboBox* box);

// The stock typed: empty is 0; a whole number is taken; a text with a decimal point (or any
// other text) is refused with the message to show.
std::expected<qint64, QString> readStock(const QString& text);
// The custom tax rate typed, as a decimal number; 0 when unreadable.
double readTaxRate(const QString& text);
// An amount typed in display units as whole minor units; empty gives 0, text that does not read
// as an amount is refused with the message to show.
std::expected<qint64, QString> readAmount(const QString& text);

}  // namespace norvale::product_fields
