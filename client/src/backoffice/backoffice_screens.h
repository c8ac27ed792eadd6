#pragma once
// Registers the back office with the main shell: the screens "customers", "credits" and "more",
// and the add-customer dialog for billing's customer picker (ShellHooks::showAddCustomerDialog).
// Called once from main.

namespace norvale {

void registerBackofficeScreens();

}  // namespace norvale
