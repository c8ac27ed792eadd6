/*
 * Pins the permission catalogue to a table written out by hand, so a change to a key, text, order
 * or default has to be made in two places. The table test walks the catalogue by index and expands
 * each row's default string into one effect per role. The JSON test walks the same rows and
 * compares served text. The remaining tests cover lookups that must miss, the independence of the
 * returned entries, and two ways of reading an effect: a lenient one for stored values and an
 * exact one for assignments. No state is shared between the tests beyond the constant tables.
 */
#include "service/permission_catalog.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace norvale::service {
namespace {

using namespace std::string_literals;

// The catalogue as the product defines it, copied by hand row by row: the key, its
// module, and the built-in default of owner, manager, cashier, waiter,
// delivery_person, cook and inventory. "D*" marks a deny that overrides a role the
// entry is otherwise shown to; for the default it is simply "deny".
struct ExpectedRow {
  // Compared exactly, and also passed to the default lookup, so a misspelt key fails both the key
  // check and the role checks of its row.
  const char* key;
  const char* module;
  const char* label;
  const char* description;
  // Seven cells separated by white space, in the order of kRoles. The cell's position alone ties
  // it to a role.
  const char* defaults;
};

// Row order is part of the expectation, because the tests pair row i with catalogue entry i. A new
// permission goes at the same position here as in the catalogue, and the literal 41 used further
// down has to follow.
const ExpectedRow kExpected[] = {
    // clang-format off
    {"orders.read", "orders", "View orders", "View order queues, order history, and order details", "A A A A A A D"},
    {"orders.write", "orders", "Manage orders", "Create, update, and settle POS orders", "A A A A D D D"},
    {"reports.daily.read", "reports", "Daily reports", "View daily POS reports", "A A A D D D D"},
    {"reports.monthly.read", "reports", "Monthly reports", "View monthly POS reports", "A A D D D D D"},
    {"reports.vat.read", "reports", "VAT report", "View VAT report data", "A A D D D D D"},
    {"reports.reconciliation.read", "reports", "Reconciliation report", "View reconciliation and payment reports", "A A D D D D D"},
    {"reports.audit.read", "reports", "Audit logs", "View audit log history", "A A D D D D D"},
    {"orders.void", "orders", "Void orders", "Void an existing order", "A A D* D* D D D"},
    {"orders.refund", "orders", "Refund orders", "Create or approve refunds", "A A D* D* D D D"},
    {"orders.discount.apply", "orders", "Apply discounts", "Apply discounts at checkout", "A A A A D D D"},
    {"orders.price.override", "orders", "Override prices", "Override item prices during sale", "A A A A D D D"},
    {"products.read", "catalog", "View products", "View products, variants, and catalog details", "A A A A D A A"},
    {"products.write", "catalog", "Manage products", "Create and update products, variants, and product addons", "A A D D D D A"},
    {"categories.read", "catalog", "View categories", "View categories and category-product mappings", "A A A A D A A"},
    {"categories.write", "catalog", "Manage categories", "Create, update, and delete categories", "A A D D D D A"},
    {"products.import", "products", "Import products", "Import products from spreadsheet", "A A D D D D A"},
    {"products.delete", "products", "Delete products", "Delete products or variants", "A A D D D D A"},
    {"customers.read", "customers", "View customers", "View and search customer records", "A A A A A D D"},
    {"customers.write", "customers", "Manage customers", "Create and update customer records", "A A A A D D D"},
    {"customers.delete", "customers", "Delete customers", "Delete customer records", "A A D* D D D D"},
    {"vendors.read", "purchases", "View vendors", "View vendor records", "A A D D D D A"},
    {"vendors.manage", "purchases", "Manage vendors", "Create, update, and delete vendors", "A A D D D D A"},
    {"purchases.read", "purchases", "View purchases", "View purchase history and purchase details", "A A D D D D A"},
    {"purchases.manage", "purchases", "Manage purchases", "Create, update, and delete purchases", "A A D D D D A"},
    {"expenses.read", "finance", "View expenses", "View expense entries and expense reports", "A A D D D D D"},
    {"expenses.manage", "finance", "Manage expenses", "Create expenses and expense reports", "A A D D D D D"},
    {"tables.read", "restaurant", "View tables", "View tables, sections, and occupancy state", "A A A A D D D"},
    {"tables.manage", "restaurant", "Manage tables", "Create, update, and delete tables and sections", "A A D D* D D D"},
    {"kds.read", "kds", "View kitchen tickets", "View kitchen stations, routing rules, and live kitchen tickets", "A A D A D A D"},
    {"kds.bump", "kds", "Advance kitchen tickets", "Update kitchen ticket state from new to served", "A A D A D A D"},
    {"kds.manage", "kds", "Manage kitchen setup", "Create kitchen stations and routing rules", "A A D D D D D"},
    {"settings.tax.read", "settings", "View tax settings", "View tax configuration", "A A D D D D D"},
    {"settings.tax.write", "settings", "Edit tax settings", "Change tax configuration", "A A D D D D D"},
    {"settings.device.read", "settings", "View device settings", "View device configuration and synced POS settings", "A A D D D D D"},
    {"settings.device.manage", "settings", "Manage device settings", "Manage device and synced POS settings", "A A D D D D D"},
    {"settings.permissions.manage", "settings", "Manage permissions", "Edit role policies and staff overrides", "A A D D D D D"},
    {"shifts.read", "shifts", "View shifts", "View active and historical shifts", "A A A A A A D"},
    {"shifts.open.self", "shifts", "Open shifts", "Open a new shift for the signed-in staff member", "A A A A A A D"},
    {"shifts.close.any", "shifts", "Close shifts", "Close open shifts", "A A D* D D D D"},
    {"cash_movement.read", "shifts", "View cash movements", "View shift cash movement history", "A A A D D D D"},
    {"cash_movement.manage", "shifts", "Manage cash movements", "Add manual cash movements", "A A D* D D D D"},
    // clang-format on
};

// Index r here names column r of a row's defaults and also position r of permissionRoles().
// Reordering this list without reordering the cells would check effects against the wrong role.
const char* const kRoles[] = {"owner", "manager", "cashier", "waiter", "delivery_person", "cook", "inventory"};

// "A A D* D" -> {"allow", "allow", "deny", "deny"}
std::vector<std::string> effectsOf(const char* defaults) {
  std::vector<std::string> effects;
  std::istringstream in(defaults);
  // Extraction with >> skips runs of white space, so the spacing of the cells is free. Anything
  // other than a plain "A" becomes "deny", which is how "D*" and "D" end up the same.
  for (std::string cell; in >> cell;) effects.push_back(cell == "A" ? "allow" : "deny");
  return effects;
}

TEST(PermissionCatalog, MatchesTheDefinedTableRowByRow) {
  const auto definitions = permissionDefinitions();
  // Has to stop the test on a mismatch, since the loop indexes definitions by the length of the
  // expected table.
  ASSERT_EQ(definitions.size(), std::size(kExpected));
  for (std::size_t i = 0; i < std::size(kExpected); ++i) {
    const auto& want = kExpected[i];
    const auto& got = definitions[i];
    SCOPED_TRACE(want.key);
    EXPECT_EQ(got.permissionKey, want.key);
    EXPECT_EQ(got.module, want.module);
    EXPECT_EQ(got.label, want.label);
    EXPECT_EQ(got.description, want.description);

    const auto effects = effectsOf(want.defaults);
    // A row with a missing cell stops here, before effects[r] could be read past its end.
    ASSERT_EQ(effects.size(), std::size(kRoles));
    for (std::size_t r = 0; r < std::size(kRoles); ++r) {
      SCOPED_TRACE(kRoles[r]);
      // The expected value is a filled optional, so a "D" cell demands an explicit "deny"; a
      // lookup that found nothing would fail. The view points into effects, which outlives the
      // comparison.
      EXPECT_EQ(builtinDefaultEffect(kRoles[r], want.key), std::optional<std::string_view>(effects[r]));
    }
  }
}

// Checks the order as well as membership: anything that lays roles out by position depends on it.
TEST(PermissionCatalog, RolesInTheirFixedOrder) {
  const auto roles = permissionRoles();
  ASSERT_EQ(roles.size(), std::size(kRoles));
  for (std::size_t r = 0; r < std::size(kRoles); ++r) {
    EXPECT_EQ(roles[r], kRoles[r]);
    EXPECT_TRUE(isBuiltinRole(kRoles[r]));
  }
}

TEST(PermissionCatalog, EntriesAreAnIndependentCopyInCatalogueOrder) {
  auto entries = permissionCatalogEntries();
  ASSERT_EQ(entries.size(), 41u);
  EXPECT_EQ(entries.front().permissionKey, "orders.read");
  EXPECT_EQ(entries.back().permissionKey, "cash_movement.manage");
  // Index 15 is the sixteenth row, counted from zero. Its module is "products" although the rows
  // before it that share the key prefix belong to "catalog", so the module cannot be derived from
  // the key.
  EXPECT_EQ(entries[15], (PermissionCatalogEntry{"products.import", "products", "Import products",
                                                 "Import products from spreadsheet"}));

  // Changes both an element and the length of the returned list. If the list shared storage with
  // the catalogue, the fresh copy would show "changed" or 40 entries.
  entries.front().permissionKey = "changed";
  entries.pop_back();
  const auto fresh = permissionCatalogEntries();
  ASSERT_EQ(fresh.size(), 41u);
  EXPECT_EQ(fresh.front().permissionKey, "orders.read");
  // The definitions behind the entries must be untouched too, not just the next copy.
  EXPECT_EQ(permissionDefinitions().front().permissionKey, "orders.read");
}

TEST(PermissionCatalog, KeyLookupIsExact) {
  EXPECT_TRUE(isKnownKey("orders.refund"));
  // Stops the test on null, because the next line dereferences the result.
  ASSERT_NE(findPermission("kds.bump"), nullptr);
  EXPECT_EQ(findPermission("kds.bump")->label, "Advance kitchen tickets");

  // Near misses of real keys: a bare prefix, a trailing dot, other letter case, surrounding spaces
  // and an action that does not exist. A lookup that trimmed, folded case or matched prefixes
  // would accept some of them.
  for (const char* key : {"", "orders", "orders.", "ORDERS.READ", "Orders.read", " orders.read", "orders.read ",
                          "orders.delete", "cash_movement"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(isKnownKey(key));
    EXPECT_EQ(findPermission(key), nullptr);
  }
}

TEST(PermissionCatalog, NoBuiltinDefaultForAnUnknownRoleOrKey) {
  // A role outside the fixed list has no defaults for any key, even a key every
  // named role is allowed.
  for (const char* role : {"admin", "", "Owner", "OWNER", " owner", "owner ", "staff", "delivery"}) {
    SCOPED_TRACE(role);
    EXPECT_FALSE(isBuiltinRole(role));
    // Runs through the whole catalogue, so a default that leaked to an unlisted role for a single
    // key would be caught.
    for (const auto& d : permissionDefinitions()) EXPECT_EQ(builtinDefaultEffect(role, d.permissionKey), std::nullopt);
  }
  // A key outside the catalogue has no default for any role, owner included.
  for (const char* role : kRoles) {
    SCOPED_TRACE(role);
    // The answer is "no default" and not "deny", which lets a caller tell an unlisted key from a
    // denied one.
    EXPECT_EQ(builtinDefaultEffect(role, "orders.delete"), std::nullopt);
    EXPECT_EQ(builtinDefaultEffect(role, "Orders.Read"), std::nullopt);
    EXPECT_EQ(builtinDefaultEffect(role, ""), std::nullopt);
  }
}

TEST(PermissionCatalog, ServedJsonShape) {
  const auto response = permissionCatalogResponseJson();
  ASSERT_TRUE(response.is_object());
  // The envelope holds "catalog" and nothing beside it, so an added top-level member fails here.
  ASSERT_EQ(response.size(), 1u);
  const auto& catalog = response.at("catalog");
  ASSERT_TRUE(catalog.is_array());
  ASSERT_EQ(catalog.size(), std::size(kExpected));
  // Compares dumped text because it depends on member order. The ordered_json type keeps insertion
  // order, so swapping "label" and "module" would change the string.
  for (std::size_t i = 0; i < std::size(kExpected); ++i) {
    SCOPED_TRACE(kExpected[i].key);
    // Exactly these members in this order; the role visibility is never served.
    EXPECT_EQ(catalog[i].dump(), nlohmann::ordered_json({{"permissionKey", kExpected[i].key},
                                                         {"module", kExpected[i].module},
                                                         {"label", kExpected[i].label},
                                                         {"description", kExpected[i].description}})
                                     .dump());
  }
  EXPECT_EQ(permissionCatalogJson(), catalog);
  // Index 3 is reports.monthly.read. Serialising one entry by itself must give the same object as
  // its place in the full list.
  EXPECT_EQ(permissionCatalogEntryJson(permissionCatalogEntries()[3]), catalog[3]);
}

// Lenient reading: letter case and surrounding white space are forgiven, but the remaining word
// must match in full. So " allow\n" grants while "allowed" and "al low" do not.
TEST(PermissionEffect, NormalizeForDecisions) {
  struct Case {
    // A std::string and not a const char*, so that the last case keeps its embedded NUL. As a C
    // string it would end at the NUL, read as plain "allow" and test nothing new.
    std::string text;
    // Empty for text that is neither word, which keeps unreadable text distinct from a real "deny"
    // at this stage.
    std::optional<std::string_view> normalized;
    bool grants;
  };
  const Case cases[] = {
      {"allow", "allow", true},
      {"deny", "deny", false},
      // Stored values from elsewhere may be written loosely; they mean what they say.
      {"Allow", "allow", true},
      {"ALLOW", "allow", true},
      {" allow\n", "allow", true},
      {"Deny", "deny", false},
      {"DENY ", "deny", false},
      {"\tdeny", "deny", false},
      // Anything that is not recognisably "allow" never grants.
      {"", std::nullopt, false},
      {"   ", std::nullopt, false},
      {"inherit", std::nullopt, false},
      {"allowed", std::nullopt, false},
      {"al low", std::nullopt, false},
      {"yes", std::nullopt, false},
      {"true", std::nullopt, false},
      {"allow\0"s, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // The brackets make leading and trailing white space visible in a failure message.
    SCOPED_TRACE("[" + c.text + "]");
    EXPECT_EQ(normalizeEffect(c.text), c.normalized);
    EXPECT_EQ(effectGrants(c.text), c.grants);
    // The decision has two outcomes, so text without a normal form collapses to "deny": "inherit"
    // normalises to nothing here and is decided as "deny".
    EXPECT_EQ(decisionEffect(c.text), c.grants ? "allow" : "deny");
  }
}

// Strict reading, the counterpart of the lenient one: "Allow" grants when it is a stored value but
// is refused as an assignment.
TEST(PermissionEffect, AssignmentEffectsAreCheckedExactly) {
  struct Valid {
    const char* text;
    AssignmentEffect effect;
  };
  // Both "inherit" and the empty text parse to Inherit, so leaving the effect blank is valid input
  // and not an error.
  for (const auto& v : {Valid{"allow", AssignmentEffect::Allow}, Valid{"deny", AssignmentEffect::Deny},
                        Valid{"inherit", AssignmentEffect::Inherit}, Valid{"", AssignmentEffect::Inherit}}) {
    SCOPED_TRACE(v.text);
    const auto parsed = parseAssignmentEffect(v.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, v.effect);
  }
  EXPECT_EQ(assignmentEffectText(AssignmentEffect::Allow), "allow");
  EXPECT_EQ(assignmentEffectText(AssignmentEffect::Deny), "deny");

  // Letter case and white space count for what a manager writes.
  for (const char* text : {"Allow", "DENY", " allow", "deny ", "Inherit", " ", "none", "grant"}) {
    SCOPED_TRACE(text);
    const auto parsed = parseAssignmentEffect(text);
    // Stops before error() is read from a result that holds a value.
    ASSERT_FALSE(parsed.has_value());
    // The text is echoed unchanged, so its white space and letter case survive into the message.
    EXPECT_EQ(parsed.error().message(), std::string("invalid permission effect: ") + text);
  }
}

}  // namespace
}  // namespace norvale::service
