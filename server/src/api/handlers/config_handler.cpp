/*
 * Answers the configuration and staff routes through the configuration service. The settings
 * answer joins two calls, the snapshot and the state of the synchronisation, and the PIN check
 * adds the waiting time of the PIN throttle when it refuses. No handler here takes a member or an
 * account from the request context.
 */
#include "api/handlers/config_handler.h"

#include <algorithm>

#include "api/dto/config_dto.h"
#include "api/http/request_body.h"
#include "api/http/response.h"
#include "config/config_store.h"

namespace norvale::api::handlers {

void ConfigHandler::GetConfigs(Ctx& ctx) {
  auto configs = configService_.GetConfigs();
  if (!configs) return response::Error(ctx, 500, "Failed to retrieve configurations");
  dto::GlobalConfigResponse out;
  for (auto& [key, value] : *configs) out.configs[key] = std::move(value);
  // A second call, made after the settings were read, so the status can be a little newer than
  // they are.
  out.sync = dto::toSyncStatusInfo(configService_.GetSyncStatus());
  response::JSON(ctx, 200, db::toJson(out));
}

void ConfigHandler::RefreshConfigs(Ctx& ctx) {
  // The run may be shared with other callers, so it is not tied to this request:
  // the cloud client's own time limit bounds it.
  if (auto st = configService_.RefreshConfigs(cloud::Context{}); !st)
    return response::Error(ctx, 500, st.error().message());
  response::JSON(ctx, 200, db::toJson(dto::RefreshConfigsResponse{true, "Configurations refreshed successfully"}));
}

void ConfigHandler::GetStaff(Ctx& ctx) {
  auto staff = configService_.GetStaff();
  if (!staff) return response::Error(ctx, 500, staff.error().message());
  dto::StaffResponse out;
  // The optional list is created only when there are rows: left unset it is written as null, not
  // as an empty array.
  if (!staff->empty()) {
    out.staff.emplace();
    out.staff->reserve(staff->size());
    for (const auto& s : *staff) out.staff->push_back(dto::toPlainStaffItem(s));
  }
  response::JSON(ctx, 200, db::toJson(out));
}

// A check that comes out invalid is not an error: it gives 200 with valid false. The error branch
// is for lockouts (429) and for checks that could not be made (500).
void ConfigHandler::VerifyStaffPIN(Ctx& ctx) {
  auto req = readJsonBody<dto::StaffPinRequest>(ctx);
  if (!req) return response::Error(ctx, 400, "Invalid request body");
  if (req->staffId.empty() || req->pin.empty()) return response::Error(ctx, 400, "staffId and pin are required");

  auto check = configService_.VerifyStaffPIN(cloud::Context{}, req->staffId, req->pin, ctx.ip());
  if (!check) {
    if (service::isPinThrottled(check.error())) {
      // The account id falls back to 0 when the store has none. A wait that has run out by now is
      // raised to 1, so the header does not say 0.
      const int64_t wait = configService_.pinThrottle().lockedForSeconds(
          service::PinThrottle::memberKey(config::GetLicenseID().value_or(0), req->staffId),
          service::PinThrottle::addressKey(ctx.ip()));
      ctx.setHeader("Retry-After", std::to_string(std::max<int64_t>(wait, 1)));
      return response::Error(ctx, 429, check.error().message());
    }
    return response::Error(ctx, 500, check.error().message());
  }
  dto::StaffPinResponse out;
  out.valid = check->valid;
  // The member goes out only with a valid PIN, and only when the service supplied one.
  if (check->valid && check->staff) out.staff = dto::toPlainStaffItem(*check->staff);
  response::JSON(ctx, 200, db::toJson(out));
}

std::unique_ptr<ConfigHandler> NewConfigHandler(service::ConfigService& configService) {
  return std::make_unique<ConfigHandler>(configService);
}

}  // namespace norvale::api::handlers
