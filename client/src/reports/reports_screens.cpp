/*
 * Hands the shell two factories, each under a string key, that build a report screen when called.
 * Both ignore the context they receive, and each make function passes no parent, so ownership
 * falls to whoever calls it.
 */
#include "reports/reports_screens.h"

#include "reports/sales_reports.h"
#include "reports/vat_report.h"
#include "shell/shell_screens.h"

namespace norvale {

void registerReportsScreens() {
  ShellScreens::registerFactory(shell_screen_keys::kReports,
                                [](const ShellScreenContext&) { return makeSalesReportsScreen(); });
  // The More page hosts its modules' screens under their module ids.
  ShellScreens::registerFactory(QStringLiteral("addon-vat-report"),
                                [](const ShellScreenContext&) { return makeVatReportScreen(); });
}

QWidget* makeSalesReportsScreen() { return new SalesReports; }

QWidget* makeVatReportScreen() { return new VatReportIndex; }

}  // namespace norvale
