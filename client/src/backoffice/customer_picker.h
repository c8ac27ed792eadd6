#pragma once
// The customer picker: a dialog "Select Customer" searching the customers by name, phone and
// e-mail, with the selected one marked. Tapping a customer hands it to the action and leaves the
// picker open (the caller closes it); its "Add" button opens the add-customer dialog and hands
// the new customer to the same action.

#include <QString>
#include <optional>

#include "backoffice/customers_screen.h"

namespace norvale {

class Route;

Route* selectCustomer(CustomerAction onPicked, std::optional<QString> selectedId = std::nullopt);

// The customers whose name, phone or e-mail holds `query`, letter case ignored (all for a blank
// query).
QList<POSCustomer> filterCustomers(const QList<POSCustomer>& customers, const QString& query);

}  // namespace norvale
