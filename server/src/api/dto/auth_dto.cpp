/*
 * Describes the JSON of the sign-in requests and answers, and converts between the service's
 * permission and staff types and the ones sent to clients. toStaffItem builds the member that the
 * token and session answers carry, using toAssignment for each permission. The describe overloads
 * supply the keys, and addAuthDefinitions registers the same shapes for the API document.
 */
#include "api/dto/auth_dto.h"

#include "api/dto/doc_schema.h"

namespace norvale::dto {

using db::JsonMode;

const db::Shape<LoginRequest>& describe(db::Tag<LoginRequest>) {
  static const db::Shape<LoginRequest> t{
      "", "LoginRequest", {db::field("staffId", &LoginRequest::staffId), db::field("pin", &LoginRequest::pin)}};
  return t;
}

const db::Shape<RefreshTokenRequest>& describe(db::Tag<RefreshTokenRequest>) {
  static const db::Shape<RefreshTokenRequest> t{
      "", "RefreshTokenRequest", {db::field("refreshToken", &RefreshTokenRequest::refreshToken)}};
  return t;
}

const db::Shape<PermissionAssignment>& describe(db::Tag<PermissionAssignment>) {
  // The source key is dropped when its text is empty, whereas the key and effect are written even
  // then.
  static const db::Shape<PermissionAssignment> t{
      "",
      "PermissionAssignment",
      {db::field("permissionKey", &PermissionAssignment::permissionKey),
       db::field("effect", &PermissionAssignment::effect),
       db::field("source", &PermissionAssignment::source, JsonMode::OmitEmpty)}};
  return t;
}

const db::Shape<StaffItem>& describe(db::Tag<StaffItem>) {
  static const db::Shape<StaffItem> t{"",
                                      "StaffItem",
                                      {db::field("id", &StaffItem::id), db::field("name", &StaffItem::name),
                                       db::field("role", &StaffItem::role), db::field("status", &StaffItem::status),
                                       db::field("permissions", &StaffItem::permissions, JsonMode::OmitEmpty)}};
  return t;
}

const db::Shape<AuthTokenResponse>& describe(db::Tag<AuthTokenResponse>) {
  static const db::Shape<AuthTokenResponse> t{"",
                                              "AuthTokenResponse",
                                              {db::field("accessToken", &AuthTokenResponse::accessToken),
                                               db::field("refreshToken", &AuthTokenResponse::refreshToken),
                                               db::field("accessExpiresAt", &AuthTokenResponse::accessExpiresAt),
                                               db::field("refreshExpiresAt", &AuthTokenResponse::refreshExpiresAt),
                                               db::field("staff", &AuthTokenResponse::staff)}};
  return t;
}

const db::Shape<AuthMeResponse>& describe(db::Tag<AuthMeResponse>) {
  // Carries both expiry times but neither token, unlike AuthTokenResponse.
  static const db::Shape<AuthMeResponse> t{
      "",
      "AuthMeResponse",
      {db::field("staff", &AuthMeResponse::staff), db::field("licenseId", &AuthMeResponse::licenseId),
       db::field("accessExpiresAt", &AuthMeResponse::accessExpiresAt),
       db::field("refreshExpiresAt", &AuthMeResponse::refreshExpiresAt)}};
  return t;
}

// The braces fill the result by position, so the order must match the struct: permissionKey,
// effect, source. All three are texts, so two swapped values would still compile.
PermissionAssignment toAssignment(const service::EffectivePermission& p) {
  return {p.permissionKey, p.effect, p.source};
}

PermissionAssignment toAssignment(const service::PermissionAssignment& p) {
  return {p.permissionKey, p.effect, p.source};
}

// The reverse direction, for assignments that arrive from a client. It copies the texts as they
// are and does not check the key or the effect, so that is left to the code that receives the
// result.
service::PermissionAssignment fromAssignment(const PermissionAssignment& p) {
  return {p.permissionKey, p.effect, p.source};
}

StaffItem toStaffItem(const model::Staff& staff, const std::vector<service::EffectivePermission>& permissions) {
  // The permissions start empty and are filled below in the order given, one item per entry. With
  // an empty input the list stays empty, and the shape of StaffItem then leaves the key out of the
  // JSON.
  StaffItem item{staff.id, staff.name, staff.role, staff.status, {}};
  item.permissions.reserve(permissions.size());
  for (const auto& p : permissions) item.permissions.push_back(toAssignment(p));
  return item;
}

void addAuthDefinitions() {
  // Request bodies are registered apart from answers because their definitions mark no key as
  // required.
  addRequestDefinition<LoginRequest>("dto.LoginRequest");
  addRequestDefinition<RefreshTokenRequest>("dto.RefreshTokenRequest");
  addDefinition<PermissionAssignment>("dto.PermissionAssignment");
  // addConfigDefinitions registers this name too. A repeated name replaces the earlier entry in
  // place, so the document holds one definition whichever call comes first.
  addDefinition<StaffItem>("dto.StaffItem");
  addDefinition<AuthTokenResponse>("dto.AuthTokenResponse");
  addDefinition<AuthMeResponse>("dto.AuthMeResponse");
}

}  // namespace norvale::dto
