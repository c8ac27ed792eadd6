#pragma once
// The small dialogs of the cart: quantity and price of a line, the add-on picker, and the
// classic layout's discount and quantity dialogs. Each hands its result to a callback and changes
// nothing itself. Quantities are whole numbers, as the server stores them: a fraction is refused
// with a message.

#include <QString>
#include <expected>
#include <functional>

#include "core/records/catalogue_records.h"
#include "core/records/order_records.h"

namespace norvale {

class Route;

// A typed quantity: a whole number above 0, or the message to show.
std::expected<qint64, QString> readWholeQuantity(const QString& text);
inline constexpr const char* kWholeQuantityMessage = "Quantity must be a whole number";

// "Update Quantity" of the cafeteria cart: keypad without the point key.
Route* openQuantityKeypadDialog(qint64 current, std::function<void(qint64)> onChange);
// "Update Price": the price as the cashier sees it (minor units); hands on the typed price in
// minor units (0 or more).
Route* openPriceKeypadDialog(double currentMinor, std::function<void(double)> onChange);
// The add-on picker of a line; the callback gets the chosen add-ons, their names and whether
// one item is split off.
using AddonApply =
    std::function<void(const records::OrderedMap<double>&, const records::OrderedMap<QString>&, bool split)>;
Route* openAddonPickerDialog(const OrderItemModel& line, const POSProduct& product, AddonApply onApply);

// The classic layout's discount dialog: fixed amount or percentage of `base`.
Route* showDiscountDialog(std::function<void(double)> onChange, double currentDiscount, double base);
// The classic layout's quantity dialog with plus, minus and the keypad.
Route* showUpdateQuantityDialog(std::function<void(qint64)> onChange, const QString& unit, qint64 current);

}  // namespace norvale
