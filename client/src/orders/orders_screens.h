#pragma once
// The orders, tables and delivery screens in the main shell.

namespace norvale {

// Registers the shell's "orders" and "tables" screens, and delivery management under
// "delivery"; called once from main.
void registerOrdersScreens();

}  // namespace norvale
