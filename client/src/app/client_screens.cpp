/*
 * Calls seven libraries' register functions one after another, shell first and orders last, so
 * that a single call wires every one of them into the client.
 */
#include "app/client_screens.h"

#include "backoffice/backoffice_screens.h"
#include "billing/billing_screen.h"
#include "catalogue/register_catalogue_screens.h"
#include "orders/orders_screens.h"
#include "printing/printing_screens.h"
#include "reports/reports_screens.h"
#include "shell/shell_wiring.h"

namespace norvale {

void registerClientScreens() {
  registerShellScreens();
  registerPrintingScreens();
  registerBillingScreens();
  registerCatalogueScreens();
  registerBackofficeScreens();
  registerReportsScreens();
  registerOrdersScreens();
}

}  // namespace norvale
