#pragma once
// The choices and readers the add-product form and the product editor share.

#include <QJsonValue>
#include <QList>
#include <QString>
#include <expected>
#include <optional>

#include "core/records/catalogue_records.h"

class QComboBox;

namespace norvale::product_fields {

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
