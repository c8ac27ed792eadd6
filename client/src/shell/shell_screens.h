#pragma once
// The registry of the working screens the main shell hosts. Each feature registers a factory
// under its key at start-up (from main); the shell builds the selected entry's screen anew each
// time it is selected. A key without a factory shows a plain "coming" panel.
//
//   ShellScreens::registerFactory(shell_screen_keys::kBilling,
//       [](const ShellScreenContext& context) { return new Billing(context); },
//       [] { return BillingLayoutResolver::resolve(...).fullBleed; });

#include <QString>
#include <functional>
#include <optional>

#include "core/records/order_records.h"
#include "core/records/table_records.h"

class QWidget;

namespace norvale {

namespace shell_screen_keys {
inline constexpr char kBilling[] = "billing";
inline constexpr char kTables[] = "tables";
inline constexpr char kOrders[] = "orders";
inline constexpr char kProducts[] = "products";
inline constexpr char kCustomers[] = "customers";
inline constexpr char kCredits[] = "credits";
inline constexpr char kReports[] = "reports";
inline constexpr char kMore[] = "more";
inline constexpr char kSettings[] = "settings";
inline constexpr char kPrintSettings[] = "printSettings";  // shown inside the settings hub
}  // namespace shell_screen_keys

// What the shell hands a screen when it builds it.
struct ShellScreenContext {
  // Billing: an order handed over from the tables or the orders screen, waiting to be put into
  // the cart; billing calls the matching "loaded" callback once it took it.
  std::optional<TableOrder> pendingTableOrder;
  std::optional<OrderModel> pendingOrder;
  std::function<void()> onTableOrderLoaded;
  std::function<void()> onOrderLoaded;
  // Tables and orders: hand a table's shadow order or a stored order over to billing (the shell
  // switches to "Billing").
  std::function<void(const TableOrder&)> openTableOrderInBilling;
  std::function<void(const OrderModel&)> openOrderInBilling;
};

using ShellScreenFactory = std::function<QWidget*(const ShellScreenContext&)>;

class ShellScreens {
 public:
  // Registers (or replaces) the factory of `key`. `fullBleed`, when given, says whether the
  // screen fills the content area edge to edge (else it stands on white with a margin and
  // rounded corners).
  static void registerFactory(const QString& key, ShellScreenFactory factory,
                              std::function<bool()> fullBleed = nullptr);
  static void unregisterFactory(const QString& key);
  static bool has(const QString& key);
  // The screen of `key`, or the "coming" panel titled `label` when none is registered.
  static QWidget* create(const QString& key, const QString& label, const ShellScreenContext& context);
  static bool isFullBleed(const QString& key);
};

// The plain panel of a screen that is not there yet.
QWidget* comingPanel(const QString& label);

}  // namespace norvale
