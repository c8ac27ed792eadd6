/*
 * Describes the JSON of the configuration, synchronisation status and staff answers, and of the
 * PIN request. toSyncStatusInfo turns the service's status into the form clients see, and
 * toPlainStaffItem reduces a stored member to the public fields. StaffItem and its shape come from
 * the sign-in records, so a change there also changes the staff answers here.
 */
#include "api/dto/config_dto.h"

#include "api/dto/doc_schema.h"

namespace norvale::dto {

using db::JsonMode;

const db::Shape<SyncStatusInfo>& describe(db::Tag<SyncStatusInfo>) {
  static const db::Shape<SyncStatusInfo> t{
      "",
      "SyncStatusInfo",
      {db::field("active", &SyncStatusInfo::active),
       db::field("lastAttemptAt", &SyncStatusInfo::lastAttemptAt, JsonMode::OmitEmpty),
       db::field("lastSuccessAt", &SyncStatusInfo::lastSuccessAt, JsonMode::OmitEmpty),
       db::field("lastError", &SyncStatusInfo::lastError, JsonMode::OmitEmpty),
       db::field("refreshInFlight", &SyncStatusInfo::refreshInFlight)}};
  return t;
}

const db::Shape<GlobalConfigResponse>& describe(db::Tag<GlobalConfigResponse>) {
  // The settings by key, each as its stored text.
  static const db::JsonShape textsByKey{.type = "object", .values = &db::ShapeOf<std::string>::get()};
  static const db::Shape<GlobalConfigResponse> t{
      "",
      "GlobalConfigResponse",
      {db::field("configs", &GlobalConfigResponse::configs).describedAs(textsByKey),
       db::field("sync", &GlobalConfigResponse::sync)}};
  return t;
}

const db::Shape<RefreshConfigsResponse>& describe(db::Tag<RefreshConfigsResponse>) {
  static const db::Shape<RefreshConfigsResponse> t{
      "",
      "RefreshConfigsResponse",
      {db::field("success", &RefreshConfigsResponse::success), db::field("message", &RefreshConfigsResponse::message)}};
  return t;
}

const db::Shape<StaffResponse>& describe(db::Tag<StaffResponse>) {
  // The key is not marked OmitEmpty, so an account without staff rows still gets a staff key,
  // holding null. StaffPinResponse below differs: there the key disappears when no member is set.
  static const db::Shape<StaffResponse> t{"", "StaffResponse", {db::field("staff", &StaffResponse::staff)}};
  return t;
}

const db::Shape<StaffPinRequest>& describe(db::Tag<StaffPinRequest>) {
  static const db::Shape<StaffPinRequest> t{
      "",
      "StaffPinRequest",
      {db::field("staffId", &StaffPinRequest::staffId), db::field("pin", &StaffPinRequest::pin)}};
  return t;
}

const db::Shape<StaffPinResponse>& describe(db::Tag<StaffPinResponse>) {
  static const db::Shape<StaffPinResponse> t{"",
                                             "StaffPinResponse",
                                             {db::field("valid", &StaffPinResponse::valid),
                                              db::field("staff", &StaffPinResponse::staff, JsonMode::OmitEmpty)}};
  return t;
}

SyncStatusInfo toSyncStatusInfo(const service::SyncStatus& status) {
  // An absent time stays absent, which lets OmitEmpty drop its key. A present one is moved to UTC
  // before it is formatted: 10:30:15 at +05:30 is written as 05:00:15 UTC.
  auto utc = [](const std::optional<Time>& t) -> std::optional<std::string> {
    if (!t) return std::nullopt;
    return t->inUTC().rfc3339Seconds();
  };
  // Filled by position in the order SyncStatusInfo declares its members. The two times have the
  // same type, so swapping them would compile and report an attempt as a success.
  return SyncStatusInfo{status.Active, utc(status.LastAttemptAt), utc(status.LastSuccessAt), status.LastError,
                        status.RefreshInFlight};
}

StaffItem toPlainStaffItem(const model::Staff& staff) {
  // The empty list makes the permissions key vanish from the JSON, leaving id, name, role and
  // status.
  return StaffItem{staff.id, staff.name, staff.role, staff.status, {}};
}

void addConfigDefinitions() {
  // Registered here as well so that StaffResponse and StaffPinResponse find the name even without
  // the sign-in definitions.
  addDefinition<StaffItem>("dto.StaffItem");
  addDefinition<SyncStatusInfo>("dto.SyncStatusInfo");
  addDefinition<GlobalConfigResponse>("dto.GlobalConfigResponse");
  addDefinition<RefreshConfigsResponse>("dto.RefreshConfigsResponse");
  addDefinition<StaffResponse>("dto.StaffResponse");
  addRequestDefinition<StaffPinRequest>("dto.StaffPinRequest");
  addDefinition<StaffPinResponse>("dto.StaffPinResponse");
}

}  // namespace norvale::dto
