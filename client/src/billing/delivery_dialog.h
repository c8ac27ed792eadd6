#pragma once
// Delivery work from billing: the dialog that asks which delivery person takes an unpaid
// delivery order, and the "Active Orders" dialog of open delivery and takeaway orders.

#include <functional>
#include <optional>

#include "core/session/app_user.h"

class QWidget;

namespace norvale {

class Route;

// The two callbacks get the chosen person; the dialog does not close itself: each callback
// closes it first. "Print & Save" and "Save Order" stay disabled until a person is chosen.
using DeliveryPersonCallback = std::function<void(std::optional<AppUser>)>;
Route* openDeliveryCheckoutDialog(DeliveryPersonCallback onSave, DeliveryPersonCallback onPrintAndSave);
// The dialog above for a save: once a person is chosen the dialog closes and `onChosen` gets
// them, with `print` true for "Print & Save".
void chooseDeliveryPerson(std::function<void(std::optional<AppUser> person, bool print)> onChosen);

// What the "Active Orders" dialog shows; the delivery screens set their view here. Without it
// the dialog lists the open orders itself.
using ActiveOrdersViewFactory = std::function<QWidget*()>;
void setActiveOrdersViewFactory(ActiveOrdersViewFactory factory);
Route* showDeliveryOrders();

}  // namespace norvale
