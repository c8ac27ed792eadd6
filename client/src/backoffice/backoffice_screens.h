#pragma once
// Registers the back office with the main shell: the screens "customers", "credits" and "more",
// and the add-customer dialog behind the "Add" of the customer picker (setAddCustomerOpener).
// Called once from main.

namespace norvale {

void registerBackofficeScreens();

}  // namespace norvale
