#pragma once
// The permission catalogue compiled into the server: every permission key with its
// module, label and description, the roles that have built-in defaults, and the
// default effect of every key for each of those roles. The data never changes while
// the program runs; every function here is pure and safe to call from any thread.
//
// Effects are texts: "allow" and "deny" are what the store and the API carry. Two
// readings of an effect exist, on purpose:
//   - an assignment written through the API is checked strictly
//     (`parseAssignmentEffect`): exactly "allow", "deny", "inherit" or empty;
//   - a stored effect that a decision acts on (`normalizeEffect`, `effectGrants`)
//     grants only when it reads "allow" once trimmed and lower-cased; anything else,
//     an unknown or damaged value included, denies.

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace norvale::service {

inline constexpr std::string_view kEffectAllow = "allow";
inline constexpr std::string_view kEffectDeny = "deny";
inline constexpr std::string_view kEffectInherit = "inherit";

// The roles that have built-in defaults, in their fixed order.
inline constexpr std::size_t kPermissionRoleCount = 7;
inline constexpr std::array<std::string_view, kPermissionRoleCount> kPermissionRoles = {
    "owner", "manager", "cashier", "waiter", "delivery_person", "cook", "inventory"};

// One key of the catalogue.
struct PermissionDefinition {
  std::string_view permissionKey;
  std::string_view module;
  std::string_view label;        // short English name shown where permissions are edited
  std::string_view description;  // one English sentence
  // The built-in default of each role, one letter per role of kPermissionRoles in
  // that order: 'A' allow, 'D' deny. Read it through builtinDefaultEffect.
  std::string_view roleDefaults;
};

// The served form of a catalogue entry: an owned copy the caller may change.
struct PermissionCatalogEntry {
  std::string permissionKey;
  std::string module;
  std::string label;
  std::string description;
  friend bool operator==(const PermissionCatalogEntry&, const PermissionCatalogEntry&) = default;
};

// The 41 definitions in catalogue order.
std::span<const PermissionDefinition> permissionDefinitions();

// A fresh copy of the catalogue in catalogue order.
std::vector<PermissionCatalogEntry> permissionCatalogEntries();

// The definition of a key (exact text), or nullptr when the key is not in the catalogue.
const PermissionDefinition* findPermission(std::string_view key);

// Whether the key (exact text, letter case counts) is in the catalogue.
bool isKnownKey(std::string_view key);

// The role names with built-in defaults, in their fixed order.
std::span<const std::string_view> permissionRoles();

// Whether the role (exact text) has built-in defaults.
bool isBuiltinRole(std::string_view role);

// The built-in effect, "allow" or "deny", of a key for a role. None when the role
// has no built-in defaults or the key is not in the catalogue; the caller then
// falls through to "deny".
std::optional<std::string_view> builtinDefaultEffect(std::string_view role, std::string_view key);

// The effect a stored policy text stands for: "allow" or "deny" after trimming white
// space and lower-casing; none for any other text (an unknown effect, which a
// decision treats as "deny" and a synchronisation may report).
std::optional<std::string_view> normalizeEffect(std::string_view effect);

// The effect a decision acts on for a stored text: "allow" only when normalizeEffect
// gives "allow", else "deny".
std::string_view decisionEffect(std::string_view effect);

// Whether a stored effect grants the key (decisionEffect is "allow").
bool effectGrants(std::string_view effect);

// What an assignment written through the API asks for.
enum class AssignmentEffect {
  Allow,    // store "allow"
  Deny,     // store "deny"
  Inherit,  // store nothing: the subject follows the next level for the key
};

// Checks the effect of one assignment: exactly "allow", "deny", "inherit" or empty
// (letter case and white space count). Any other text fails with
// "invalid permission effect: " followed by the text.
Result<AssignmentEffect> parseAssignmentEffect(std::string_view effect);

// The stored text of an assignment effect: "allow" or "deny" ("inherit" for Inherit).
std::string_view assignmentEffectText(AssignmentEffect effect);

// One served catalogue entry: {"permissionKey", "module", "label", "description"}.
nlohmann::ordered_json permissionCatalogEntryJson(const PermissionDefinition& definition);
nlohmann::ordered_json permissionCatalogEntryJson(const PermissionCatalogEntry& entry);

// The served catalogue: an array of every entry in catalogue order.
nlohmann::ordered_json permissionCatalogJson();

// The answer of the catalogue route: {"catalog": [entries in catalogue order]}.
nlohmann::ordered_json permissionCatalogResponseJson();

}  // namespace norvale::service
