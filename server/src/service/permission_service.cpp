/*
 * Decides what a staff member or a role may do, and stores the policies behind those decisions.
 * Reads load the licence's policy rows, sort them into a staff map and a role map, and pass each
 * key through one decision function, so listings and single checks agree. Writes through the
 * assignment calls are checked and reduced to rows before the repository replaces the subject's
 * policies. The service holds no state but references to its two repositories.
 */
#include "service/permission_service.h"

#include <algorithm>
#include <map>
#include <set>

namespace norvale::service {
namespace {

using model::PermissionPolicy;
using repository::kSubjectRole;
using repository::kSubjectStaff;

using EffectMap = std::map<std::string, std::string, std::less<>>;

// Stored effects by permission key, still as raw text; decide interprets them. The transparent
// std::less<> of the map type allows lookups by string_view without building a string.
struct SubjectMaps {
  EffectMap role;
  EffectMap staff;
};

// Picks out the rows of this role and this member and drops the rest. If two rows share a subject
// and key, the later one in the list wins.
SubjectMaps mapsFor(const std::vector<PermissionPolicy>& policies, const std::string& role,
                    const std::string& staffId) {
  SubjectMaps m;
  for (const auto& p : policies) {
    if (p.subjectType == kSubjectRole && p.subjectId == role) m.role[p.permissionKey] = p.effect;
    if (p.subjectType == kSubjectStaff && p.subjectId == staffId) m.staff[p.permissionKey] = p.effect;
  }
  return m;
}

// The first level that has an entry decides: staff override, stored role policy, built-in default,
// then "deny". A staff "deny" thus beats a role "allow", and a damaged staff effect denies too
// instead of falling through to the role. A built-in default reports the role as its source.
EffectivePermission decide(const SubjectMaps& m, const std::string& role, std::string_view key) {
  EffectivePermission out{std::string(key), std::string(kEffectDeny), kSourceDefault};
  // A key outside the catalogue is denied even when a stored row allows it.
  if (!isKnownKey(key)) return out;
  if (auto it = m.staff.find(key); it != m.staff.end()) {
    out.effect = decisionEffect(it->second);
    out.source = kSourceStaff;
  } else if (auto r = m.role.find(key); r != m.role.end()) {
    out.effect = decisionEffect(r->second);
    out.source = kSourceRole;
  } else if (auto builtin = builtinDefaultEffect(role, key)) {
    out.effect = *builtin;
    out.source = kSourceRole;
  }
  return out;
}

class permissionService final : public PermissionService {
 public:
  permissionService(repository::PermissionRepository& repo, repository::StaffRepository& staffRepo)
      : repo_(repo), staffRepo_(staffRepo) {}

  std::vector<PermissionCatalogEntry> Catalog() override { return permissionCatalogEntries(); }

  Result<std::vector<EffectivePermission>> GetEffectivePermissions(int64_t licenseId,
                                                                   const std::string& staffId) override {
    NV_ASSIGN_OR_RETURN(auto staff, staffRepo_.FindByIDAndLicense(licenseId, staffId));
    NV_ASSIGN_OR_RETURN(auto policies, repo_.ListByLicense(licenseId));
    const SubjectMaps maps = mapsFor(policies, staff.role, staff.id);
    std::vector<EffectivePermission> out;
    for (const auto& d : permissionDefinitions()) out.push_back(decide(maps, staff.role, d.permissionKey));
    return out;
  }

  Result<std::vector<EffectivePermission>> GetRolePolicies(int64_t licenseId, const std::string& role) override {
    NV_ASSIGN_OR_RETURN(auto policies, repo_.ListByLicense(licenseId));
    // The empty staff id could still match a staff row whose subject id is empty; the clear below
    // removes such entries.
    SubjectMaps maps = mapsFor(policies, role, {});
    maps.staff.clear();  // a role alone: no member's overrides
    std::vector<EffectivePermission> out;
    for (const auto& d : permissionDefinitions()) out.push_back(decide(maps, role, d.permissionKey));
    return out;
  }

  Result<model::Staff> GetStaff(int64_t licenseId, const std::string& staffId) override {
    return staffRepo_.FindByIDAndLicense(licenseId, staffId);
  }

  Result<std::vector<PermissionAssignment>> GetStaffOverrides(int64_t licenseId, const std::string& staffId) override {
    NV_ASSIGN_OR_RETURN(auto staff, staffRepo_.FindByIDAndLicense(licenseId, staffId));
    NV_ASSIGN_OR_RETURN(auto policies, repo_.ListBySubject(licenseId, kSubjectStaff, staff.id));
    std::vector<PermissionAssignment> out;
    out.reserve(policies.size());
    // Effects are shown as decide would act on them, so an unreadable stored text is listed as
    // "deny".
    for (const auto& p : policies)
      out.push_back({p.permissionKey, std::string(decisionEffect(p.effect)), kSourceStaff});
    return out;
  }

  // An error means the question could not be answered: no staff id, a failed lookup or an inactive
  // member. A plain false means denied, which is also the answer for an unknown key.
  Result<bool> HasPermission(int64_t licenseId, const std::string& staffId, const std::string& key) override {
    if (staffId.empty()) return fail("staff ID is required");
    NV_ASSIGN_OR_RETURN(auto staff, staffRepo_.FindByIDAndLicense(licenseId, staffId));
    if (staff.status != "active") return fail("staff is inactive");
    NV_ASSIGN_OR_RETURN(auto policies, repo_.ListByLicense(licenseId));
    const EffectivePermission d = decide(mapsFor(policies, staff.role, staff.id), staff.role, key);
    return effectGrants(d.effect);
  }

  Status ReplaceRolePolicies(int64_t licenseId, const std::string& role,
                             const std::vector<PermissionAssignment>& assignments) override {
    // The whole list is checked before the repository is called, so one bad assignment leaves the
    // stored policies untouched.
    NV_ASSIGN_OR_RETURN(auto rows, normalise(assignments));
    return repo_.ReplaceSubjectPolicies(licenseId, kSubjectRole, role, std::move(rows));
  }

  Status ReplaceStaffOverrides(int64_t licenseId, const std::string& staffId,
                               const std::vector<PermissionAssignment>& assignments) override {
    NV_ASSIGN_OR_RETURN(auto staff, staffRepo_.FindByIDAndLicense(licenseId, staffId));
    NV_ASSIGN_OR_RETURN(auto rows, normalise(assignments));
    return repo_.ReplaceSubjectPolicies(licenseId, kSubjectStaff, staff.id, std::move(rows));
  }

  // The rows skip normalise and go to the repository as given; decide judges their keys and effect
  // texts when they are read.
  Status SyncLicensePolicies(int64_t licenseId, std::vector<PermissionPolicy> policies) override {
    return repo_.ReplaceLicensePolicies(licenseId, std::move(policies));
  }

 private:
  // The rows a list of assignments stands for, sorted by key; the first entry of a
  // key wins; "inherit" and empty store nothing.
  static Result<std::vector<PermissionPolicy>> normalise(const std::vector<PermissionAssignment>& assignments) {
    std::vector<PermissionPolicy> rows;
    std::set<std::string, std::less<>> seen;
    for (const auto& a : assignments) {
      if (!isKnownKey(a.permissionKey)) return fail("unknown permission key: " + a.permissionKey);
      // Comes before the effect is parsed, so a repeated key is skipped whatever its effect says.
      // "inherit" followed by "allow" for the same key stores nothing, because the first entry
      // counts.
      if (!seen.insert(a.permissionKey).second) continue;
      NV_ASSIGN_OR_RETURN(AssignmentEffect effect, parseAssignmentEffect(a.effect));
      if (effect == AssignmentEffect::Inherit) continue;
      // Only key and effect are set here; the licence and subject are passed to
      // ReplaceSubjectPolicies separately.
      PermissionPolicy p;
      p.permissionKey = a.permissionKey;
      p.effect = std::string(assignmentEffectText(effect));
      rows.push_back(std::move(p));
    }
    std::sort(rows.begin(), rows.end(),
              [](const PermissionPolicy& x, const PermissionPolicy& y) { return x.permissionKey < y.permissionKey; });
    return rows;
  }

  // Held by reference, so both repositories must outlive the service.
  repository::PermissionRepository& repo_;
  repository::StaffRepository& staffRepo_;
};

}  // namespace

std::unique_ptr<PermissionService> NewPermissionService(repository::PermissionRepository& repo,
                                                        repository::StaffRepository& staffRepo) {
  return std::make_unique<permissionService>(repo, staffRepo);
}

}  // namespace norvale::service
