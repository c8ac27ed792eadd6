#pragma once
// The orders, tables and delivery screens in the main shell.

namespace norvale {

// Registers the shell's "orders" and "tables" screens, delivery management under the More
// page's module id "addon-delivery", and the active orders as billing's delivery list; called
// once from main.
void registerOrdersScreens();

}  // namespace norvale
