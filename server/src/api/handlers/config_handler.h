#pragma once
// The public configuration and staff routes: what the desktop client needs before
// anybody has signed in. The account id is the configuration store's.

#include <memory>

#include "api/http/context.h"
#include "service/config_service.h"

namespace norvale::api::handlers {

class ConfigHandler {
 public:
  explicit ConfigHandler(service::ConfigService& configService) : configService_(configService) {}

  // GET /v1/configs: 200 the settings snapshot and the state of the synchronisation;
  // 500 "Failed to retrieve configurations".
  void GetConfigs(Ctx& ctx);
  // POST /v1/configs/refresh: runs (or joins) a synchronisation and waits for it;
  // 200 {"success": true, "message": ...}; 500 with the synchronisation's error.
  void RefreshConfigs(Ctx& ctx);
  // GET /v1/staff: 200 {"staff": [...]} ({"staff": null} without rows); 500 with the store's error.
  void GetStaff(Ctx& ctx);
  // POST /v1/staff/validate-pin: 200 {"valid": ...} (with "staff" when valid); 400
  // "Invalid request body" or "staffId and pin are required"; 429 while the member is
  // locked out after wrong PINs; 500 with the service's error.
  void VerifyStaffPIN(Ctx& ctx);

 private:
  service::ConfigService& configService_;
};

std::unique_ptr<ConfigHandler> NewConfigHandler(service::ConfigService& configService);

}  // namespace norvale::api::handlers
