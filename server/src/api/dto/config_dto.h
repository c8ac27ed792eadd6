#pragma once
// Request and response records of the public configuration and staff routes.

#include <optional>
#include <string>
#include <vector>

#include "api/dto/auth_dto.h"
#include "db/orm.h"
#include "model/staff.h"
#include "service/config_service.h"

namespace norvale::dto {

// The state of the cloud synchronisation; times in UTC with whole seconds.
struct SyncStatusInfo {
  bool active = false;
  std::optional<std::string> lastAttemptAt;  // omitted before the first synchronisation
  std::optional<std::string> lastSuccessAt;  // omitted before the first success
  std::string lastError;                     // omitted when empty
  bool refreshInFlight = false;
};
const db::Shape<SyncStatusInfo>& describe(db::Tag<SyncStatusInfo>);

struct GlobalConfigResponse {
  db::Json configs = db::Json::object();  // key to stored text
  SyncStatusInfo sync;
};
const db::Shape<GlobalConfigResponse>& describe(db::Tag<GlobalConfigResponse>);

struct RefreshConfigsResponse {
  bool success = true;
  std::string message;
};
const db::Shape<RefreshConfigsResponse>& describe(db::Tag<RefreshConfigsResponse>);

// `staff` is null when the account has no staff rows.
struct StaffResponse {
  std::optional<std::vector<StaffItem>> staff;
};
const db::Shape<StaffResponse>& describe(db::Tag<StaffResponse>);

struct StaffPinRequest {
  std::string staffId;
  std::string pin;
};
const db::Shape<StaffPinRequest>& describe(db::Tag<StaffPinRequest>);

struct StaffPinResponse {
  bool valid = false;
  std::optional<StaffItem> staff;  // only when valid
};
const db::Shape<StaffPinResponse>& describe(db::Tag<StaffPinResponse>);

SyncStatusInfo toSyncStatusInfo(const service::SyncStatus& status);
// The member as these routes show them: no PIN, no permissions.
StaffItem toPlainStaffItem(const model::Staff& staff);

// Adds the records above to the API document.
void addConfigDefinitions();

}  // namespace norvale::dto
