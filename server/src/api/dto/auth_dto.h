#pragma once
// Request and response records of the sign-in routes.

#include <string>
#include <vector>

#include "core/time.h"
#include "db/orm.h"
#include "model/staff.h"
#include "service/permission_service.h"

namespace norvale::dto {

struct LoginRequest {
  std::string staffId;
  std::string pin;
};
const db::Shape<LoginRequest>& describe(db::Tag<LoginRequest>);

struct RefreshTokenRequest {
  std::string refreshToken;
};
const db::Shape<RefreshTokenRequest>& describe(db::Tag<RefreshTokenRequest>);

// One key with its effect and where the effect comes from ("staff", "role", "default").
struct PermissionAssignment {
  std::string permissionKey;
  std::string effect;
  std::string source;  // omitted when empty
};
const db::Shape<PermissionAssignment>& describe(db::Tag<PermissionAssignment>);

// A member with their effective permissions (one per catalogue key, omitted when empty).
struct StaffItem {
  std::string id;
  std::string name;
  std::string role;
  std::string status;
  std::vector<PermissionAssignment> permissions;
};
const db::Shape<StaffItem>& describe(db::Tag<StaffItem>);

struct AuthTokenResponse {
  std::string accessToken;
  std::string refreshToken;
  Time accessExpiresAt;
  Time refreshExpiresAt;
  StaffItem staff;
};
const db::Shape<AuthTokenResponse>& describe(db::Tag<AuthTokenResponse>);

struct AuthMeResponse {
  StaffItem staff;
  int64_t licenseId = 0;
  Time accessExpiresAt;
  Time refreshExpiresAt;
};
const db::Shape<AuthMeResponse>& describe(db::Tag<AuthMeResponse>);

PermissionAssignment toAssignment(const service::EffectivePermission& p);
PermissionAssignment toAssignment(const service::PermissionAssignment& p);
service::PermissionAssignment fromAssignment(const PermissionAssignment& p);
StaffItem toStaffItem(const model::Staff& staff, const std::vector<service::EffectivePermission>& permissions);

// Adds the records above to the API document.
void addAuthDefinitions();

}  // namespace norvale::dto
