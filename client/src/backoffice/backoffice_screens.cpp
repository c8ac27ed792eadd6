#include "backoffice/backoffice_screens.h"

#include "backoffice/credits_page.h"
#include "backoffice/customers_screen.h"
#include "backoffice/more_page.h"
#include "billing/pickers.h"
#include "shell/shell_screens.h"

namespace norvale {

void registerBackofficeScreens() {
  ShellScreens::registerFactory(shell_screen_keys::kCustomers,
                                [](const ShellScreenContext&) { return new CustomersIndex; });
  ShellScreens::registerFactory(shell_screen_keys::kCredits, [](const ShellScreenContext&) { return new CreditsPage; });
  // The More page draws its own column and panel on the shell's background.
  ShellScreens::registerFactory(
      shell_screen_keys::kMore, [](const ShellScreenContext&) { return new MoreIndex; }, [] { return true; });
  // The "Add" of the one customer picker (billing's, which the credits page opens too).
  setAddCustomerOpener([](std::function<void(const POSCustomer&)> onAdded) { showAddCustomerDialog(std::move(onAdded)); });
}

}  // namespace norvale
