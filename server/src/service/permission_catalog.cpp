/*
 * Keeps the permission keys, their texts and their role defaults in one constant table, and
 * answers lookups, effect readings and JSON from it. A built-in default is found by turning the
 * role into an index and reading that letter of the key's default string, so the letters and the
 * role list must keep the same order. Compile-time checks on the table let the lookup index a
 * string without a range check. Lists and JSON are built afresh on each call, in table order.
 */
#include "service/permission_catalog.h"

#include <algorithm>
#include <cctype>

namespace norvale::service {
namespace {

// The catalogue in its fixed order. The last column holds the built-in default of
// each role in the order of kPermissionRoles:
//   owner, manager, cashier, waiter, delivery_person, cook, inventory.
// Owner and manager are allowed every key; a stored policy can still deny them any.
constexpr PermissionDefinition kCatalog[] = {
    // clang-format off
    {"orders.read", "orders", "View orders", "View order queues, order history, and order details", "AAAAAAD"},
    {"orders.write", "orders", "Manage orders", "Create, update, and settle POS orders", "AAAADDD"},
    {"reports.daily.read", "reports", "Daily reports", "View daily POS reports", "AAADDDD"},
    {"reports.monthly.read", "reports", "Monthly reports", "View monthly POS reports", "AADDDDD"},
    {"reports.vat.read", "reports", "VAT report", "View VAT report data", "AADDDDD"},
    {"reports.reconciliation.read", "reports", "Reconciliation report", "View reconciliation and payment reports", "AADDDDD"},
    {"reports.audit.read", "reports", "Audit logs", "View audit log history", "AADDDDD"},
    {"orders.void", "orders", "Void orders", "Void an existing order", "AADDDDD"},
    {"orders.refund", "orders", "Refund orders", "Create or approve refunds", "AADDDDD"},
    {"orders.discount.apply", "orders", "Apply discounts", "Apply discounts at checkout", "AAAADDD"},
    {"orders.price.override", "orders", "Override prices", "Override item prices during sale", "AAAADDD"},
    {"products.read", "catalog", "View products", "View products, variants, and catalog details", "AAAADAA"},
    {"products.write", "catalog", "Manage products", "Create and update products, variants, and product addons", "AADDDDA"},
    {"categories.read", "catalog", "View categories", "View categories and category-product mappings", "AAAADAA"},
    {"categories.write", "catalog", "Manage categories", "Create, update, and delete categories", "AADDDDA"},
    {"products.import", "products", "Import products", "Import products from spreadsheet", "AADDDDA"},
    {"products.delete", "products", "Delete products", "Delete products or variants", "AADDDDA"},
    {"customers.read", "customers", "View customers", "View and search customer records", "AAAAADD"},
    {"customers.write", "customers", "Manage customers", "Create and update customer records", "AAAADDD"},
    {"customers.delete", "customers", "Delete customers", "Delete customer records", "AADDDDD"},
    {"vendors.read", "purchases", "View vendors", "View vendor records", "AADDDDA"},
    {"vendors.manage", "purchases", "Manage vendors", "Create, update, and delete vendors", "AADDDDA"},
    {"purchases.read", "purchases", "View purchases", "View purchase history and purchase details", "AADDDDA"},
    {"purchases.manage", "purchases", "Manage purchases", "Create, update, and delete purchases", "AADDDDA"},
    {"expenses.read", "finance", "View expenses", "View expense entries and expense reports", "AADDDDD"},
    {"expenses.manage", "finance", "Manage expenses", "Create expenses and expense reports", "AADDDDD"},
    {"tables.read", "restaurant", "View tables", "View tables, sections, and occupancy state", "AAAADDD"},
    {"tables.manage", "restaurant", "Manage tables", "Create, update, and delete tables and sections", "AADDDDD"},
    {"kds.read", "kds", "View kitchen tickets", "View kitchen stations, routing rules, and live kitchen tickets", "AADADAD"},
    {"kds.bump", "kds", "Advance kitchen tickets", "Update kitchen ticket state from new to served", "AADADAD"},
    {"kds.manage", "kds", "Manage kitchen setup", "Create kitchen stations and routing rules", "AADDDDD"},
    {"settings.tax.read", "settings", "View tax settings", "View tax configuration", "AADDDDD"},
    {"settings.tax.write", "settings", "Edit tax settings", "Change tax configuration", "AADDDDD"},
    {"settings.device.read", "settings", "View device settings", "View device configuration and synced POS settings", "AADDDDD"},
    {"settings.device.manage", "settings", "Manage device settings", "Manage device and synced POS settings", "AADDDDD"},
    {"settings.permissions.manage", "settings", "Manage permissions", "Edit role policies and staff overrides", "AADDDDD"},
    {"shifts.read", "shifts", "View shifts", "View active and historical shifts", "AAAAAAD"},
    {"shifts.open.self", "shifts", "Open shifts", "Open a new shift for the signed-in staff member", "AAAAAAD"},
    {"shifts.close.any", "shifts", "Close shifts", "Close open shifts", "AADDDDD"},
    {"cash_movement.read", "shifts", "View cash movements", "View shift cash movement history", "AAADDDD"},
    {"cash_movement.manage", "shifts", "Manage cash movements", "Add manual cash movements", "AADDDDD"},
    // clang-format on
};

// The table is checked when the program is compiled, so a broken table never
// reaches a running server.
constexpr bool tableIsWellFormed() {
  // Runs during compilation through the static_assert below, so a bad row stops the build instead
  // of failing a lookup later.
  for (std::size_t i = 0; i < std::size(kCatalog); ++i) {
    const auto& d = kCatalog[i];
    if (d.permissionKey.empty() || d.module.empty() || d.label.empty() || d.description.empty()) return false;
    // One letter per role: builtinDefaultEffect indexes this string with a role's position, so a
    // shorter string would be read past its end. A new role therefore needs another letter in
    // every row.
    if (d.roleDefaults.size() != kPermissionRoleCount) return false;
    for (char c : d.roleDefaults) {
      if (c != 'A' && c != 'D') return false;
    }
    // Comparing with the later rows alone is enough, as earlier pairs were already compared. A
    // duplicate key would be unreachable, since findPermission stops at the first match.
    for (std::size_t j = i + 1; j < std::size(kCatalog); ++j) {
      if (kCatalog[j].permissionKey == d.permissionKey) return false;
    }
  }
  return true;
}
// Adding or removing a key fails the build until this number is changed with it.
static_assert(std::size(kCatalog) == 41, "the catalogue holds 41 keys");
static_assert(tableIsWellFormed(), "every key is unique, every text is set, every role has a default of A or D");

// The position in kPermissionRoles, which is also the position of the role's letter in
// roleDefaults: "owner" gives 0, "cook" gives 5. The match is exact, so "Cook" gives none.
std::optional<std::size_t> roleIndex(std::string_view role) {
  const auto it = std::find(kPermissionRoles.begin(), kPermissionRoles.end(), role);
  if (it == kPermissionRoles.end()) return std::nullopt;
  return static_cast<std::size_t>(it - kPermissionRoles.begin());
}

// The cast matters: std::isspace is undefined for a negative value other than EOF, and a plain
// char may be negative for a non-ASCII byte.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Compares a text, trimmed of white space, with a lower-case word regardless of case.
bool equalsTrimmedIgnoringCase(std::string_view text, std::string_view word) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  // Only the text is lower-cased, so the word must already be in lower case. Lengths count too: "
  // Allow " is trimmed and equals "allow", while "allowed" does not.
  return std::ranges::equal(text, word, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
  });
}

}  // namespace

// The span views the static table, so it stays valid for the life of the program.
std::span<const PermissionDefinition> permissionDefinitions() { return kCatalog; }

// Each text is copied into a string of its own, so changes to the result do not reach the table.
// The role defaults are left out.
std::vector<PermissionCatalogEntry> permissionCatalogEntries() {
  std::vector<PermissionCatalogEntry> entries;
  entries.reserve(std::size(kCatalog));
  for (const auto& d : kCatalog) {
    entries.push_back(
        {std::string(d.permissionKey), std::string(d.module), std::string(d.label), std::string(d.description)});
  }
  return entries;
}

// A linear search by exact key. The pointer leads into the static table: callers must not free it,
// and may keep it as long as the program runs.
const PermissionDefinition* findPermission(std::string_view key) {
  const auto it = std::ranges::find(kCatalog, key, &PermissionDefinition::permissionKey);
  return it == std::end(kCatalog) ? nullptr : &*it;
}

bool isKnownKey(std::string_view key) { return findPermission(key) != nullptr; }

std::span<const std::string_view> permissionRoles() { return kPermissionRoles; }

bool isBuiltinRole(std::string_view role) { return roleIndex(role).has_value(); }

// Finds the role's column first, then the key's row. For "cook" and "kds.read" the index is 5 and
// the defaults are "AADADAD", whose letter at 5 is A, so the answer is "allow"; "cashier" has
// index 2, a D, and gets "deny". An unknown role or key gives none rather than "deny", so that the
// caller can tell a missing default from a denial.
std::optional<std::string_view> builtinDefaultEffect(std::string_view role, std::string_view key) {
  const auto index = roleIndex(role);
  if (!index) return std::nullopt;
  const auto* definition = findPermission(key);
  if (definition == nullptr) return std::nullopt;
  return definition->roleDefaults[*index] == 'A' ? kEffectAllow : kEffectDeny;
}

// The result is one of the two constants and not a view of the argument, so it remains valid after
// the stored text is gone.
std::optional<std::string_view> normalizeEffect(std::string_view effect) {
  if (equalsTrimmedIgnoringCase(effect, kEffectAllow)) return kEffectAllow;
  if (equalsTrimmedIgnoringCase(effect, kEffectDeny)) return kEffectDeny;
  return std::nullopt;
}

// Unlike normalizeEffect this always gives an answer: " ALLOW " becomes "allow", while an empty
// text, "inherit" or "yes" becomes "deny".
std::string_view decisionEffect(std::string_view effect) { return normalizeEffect(effect).value_or(kEffectDeny); }

bool effectGrants(std::string_view effect) { return decisionEffect(effect) == kEffectAllow; }

// No trimming or case folding here: "Allow" fails, though normalizeEffect would accept it from the
// store. Empty and "inherit" mean the same, that no row is to be stored.
Result<AssignmentEffect> parseAssignmentEffect(std::string_view effect) {
  if (effect.empty() || effect == kEffectInherit) return AssignmentEffect::Inherit;
  if (effect == kEffectAllow) return AssignmentEffect::Allow;
  if (effect == kEffectDeny) return AssignmentEffect::Deny;
  return fail("invalid permission effect: " + std::string(effect));
}

// With no default label, a compiler that checks enum switches can point out an enumerator added
// later; until it gets a case, its text would be "inherit".
std::string_view assignmentEffectText(AssignmentEffect effect) {
  switch (effect) {
    case AssignmentEffect::Allow:
      return kEffectAllow;
    case AssignmentEffect::Deny:
      return kEffectDeny;
    case AssignmentEffect::Inherit:
      break;
  }
  return kEffectInherit;
}

// ordered_json keeps the members in the order written here, where nlohmann's plain json would sort
// them by name. The role defaults are not served.
nlohmann::ordered_json permissionCatalogEntryJson(const PermissionDefinition& definition) {
  return nlohmann::ordered_json{{"permissionKey", definition.permissionKey},
                                {"module", definition.module},
                                {"label", definition.label},
                                {"description", definition.description}};
}

// The same shape for an owned entry. A member added to one overload has to be added to the other,
// or the two forms of an entry would differ.
nlohmann::ordered_json permissionCatalogEntryJson(const PermissionCatalogEntry& entry) {
  return nlohmann::ordered_json{{"permissionKey", entry.permissionKey},
                                {"module", entry.module},
                                {"label", entry.label},
                                {"description", entry.description}};
}

// Goes straight from the table to JSON through the PermissionDefinition overload, without building
// the owned entries first.
nlohmann::ordered_json permissionCatalogJson() {
  auto catalog = nlohmann::ordered_json::array();
  for (const auto& d : kCatalog) catalog.push_back(permissionCatalogEntryJson(d));
  return catalog;
}

// The doubled braces make one name and value pair, which nlohmann reads as an object member, so
// the catalogue array sits under "catalog" in an object.
nlohmann::ordered_json permissionCatalogResponseJson() {
  return nlohmann::ordered_json{{"catalog", permissionCatalogJson()}};
}

}  // namespace norvale::service
