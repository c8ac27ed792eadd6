#pragma once
// The pickers of the billing layouts: customer, table and product. They only read (through the
// caches and the table store) and hand a pick to a callback; the customer and product pickers
// never close themselves on a pick: the caller's callback closes them.

#include <QString>
#include <functional>
#include <optional>

#include "core/records/catalogue_records.h"
#include "core/records/table_records.h"

namespace norvale {

class Route;

// The customers are read from the server a page at a time, searched there by name, phone or
// e-mail; a read that fails shows why, with Retry.
Route* openCustomerPicker(std::optional<QString> selectedId, std::function<void(const POSCustomer&)> onPicked);
// The "Add" of the customer picker: set by the screens that own the add-customer dialog; it
// gets the callback that takes the created customer. Without it the picker has no "Add".
using AddCustomerOpener = std::function<void(std::function<void(const POSCustomer&)>)>;
void setAddCustomerOpener(AddCustomerOpener opener);

struct TablePick {
  bool clear = false;
  std::optional<RestaurantTable> table;
};
// Calls back only for a table or for "Clear Selection"; closing it otherwise calls nothing.
Route* openTablePicker(std::function<void(const TablePick&)> onPicked);

// Search by name or barcode (both in lower case).
bool productPickerMatches(const POSProduct& product, const QString& query);
Route* openProductPicker(std::function<void(const POSProduct&)> onPicked);

}  // namespace norvale
