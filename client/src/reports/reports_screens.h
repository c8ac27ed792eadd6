#pragma once
// The report screens the shells host: the sales reports screen (the main shell's "reports") and
// the VAT report (a module of the More page).

class QWidget;

namespace norvale {

// Registers the sales reports screen with the main shell under its key "reports", and the VAT
// report under the More page's module id "addon-vat-report".
void registerReportsScreens();

// A new sales reports screen.
QWidget* makeSalesReportsScreen();
// A new VAT report screen, for the More page's module "addon-vat-report" ("VAT Report").
QWidget* makeVatReportScreen();

}  // namespace norvale
