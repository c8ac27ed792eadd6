#pragma once
// Keeps the local copies of the cloud back office's data in step: the store's settings,
// its staff and its permission policies.
//
// One synchronisation renews the installation's device token, fetches the account's
// record, writes its settings into the configuration store, creates or updates the staff
// rows (PINs hashed with bcrypt) and replaces the account's permission policies. It runs
// at start-up and when a client asks for one; concurrent callers share one run and its
// result. Nothing synchronises on a timer.
//
// The service also answers the public routes the sign-in screen needs before anybody has
// signed in: the configuration snapshot with the state of the synchronisation, the staff
// list and a PIN check. Secrets (the API key, the device token, the backup secret, PINs)
// never appear in a log line, an error text or an answer.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "cloud/cloud_client.h"
#include "core/error.h"
#include "core/time.h"
#include "db/store.h"
#include "model/staff.h"
#include "repository/permission_repository.h"
#include "repository/staff_repository.h"
#include "service/cloud_records.h"
#include "service/pin_throttle.h"
#include "service/single_flight.h"

namespace norvale::service {

// The key under which concurrent synchronisations share one run.
inline constexpr const char* kConfigRefreshKey = "config-refresh";

// The state of the latest synchronisation. Kept in memory only: every start of the
// server begins with all empty and false.
struct SyncStatus {
  bool Active = false;  // whether an account id was configured at the last change
  std::optional<Time> LastAttemptAt;
  std::optional<Time> LastSuccessAt;
  std::string LastError;  // empty after a success
  bool RefreshInFlight = false;
};

// The outcome of a PIN check: `staff` is set (without its PIN) exactly when `valid`.
struct StaffPinCheck {
  bool valid = false;
  std::optional<model::Staff> staff;
};

class ConfigService {
 public:
  // Builds its own cloud client (CLOUD_API_URL or the build's default address,
  // `cloudTimeout` per request) and its own permission repository on `db`.
  ConfigService(db::Db db, repository::StaffRepository& staffRepo, std::shared_ptr<PinThrottle> pinThrottle,
                std::chrono::milliseconds cloudTimeout);

  // One synchronisation; a caller arriving while one runs waits for it and gets its
  // result. The run uses the context of the caller that started it.
  Status RefreshConfigs(const cloud::Context& ctx);

  SyncStatus GetSyncStatus() const;

  // Every setting as stored, less the secret keys and the device token's expiry.
  Result<std::map<std::string, std::string>> GetConfigs();

  // Every staff row of the configured account (all statuses), in the store's order.
  Result<std::vector<model::Staff>> GetStaff();

  // Checks a PIN of a staff member of the configured account. A wrong PIN is no error;
  // it counts against the member and against `address`, the client's address (an empty
  // one counts against the member alone), in the throttle sign-in shares.
  // Errors: "staff member not found", "staff member has no PIN set", "staff member is
  // inactive", the PIN throttle's refusal (see isPinThrottled), a store error.
  Result<StaffPinCheck> VerifyStaffPIN(const cloud::Context& ctx, const std::string& staffId, const std::string& pin,
                                       const std::string& address = {});

  // The throttle of PIN guesses this service shares with sign-in.
  PinThrottle& pinThrottle() { return *pinThrottle_; }
  const cloud::Client& client() const { return client_; }

 private:
  Status runRefresh(const cloud::Context& ctx, int64_t licenseId);
  Status refreshDeviceSession(const cloud::Context& ctx);
  Status syncCloudData(const CloudVerifyResponse& answer);
  void syncStaff(int64_t licenseId, const std::vector<CloudStaff>& staffs);
  void syncPolicies(int64_t licenseId, const std::vector<CloudPermissionPolicy>& policies);

  void setSyncAttempt(bool inFlight, const Error* error = nullptr);
  void setSyncError(const Error& error);
  void setSyncSuccess();

  db::Db db_;
  cloud::Client client_;
  repository::StaffRepository& staffRepo_;
  std::unique_ptr<repository::PermissionRepository> permissionRepo_;
  std::shared_ptr<PinThrottle> pinThrottle_;
  SingleFlight<Status> syncGroup_;
  mutable std::shared_mutex syncMu_;
  SyncStatus syncState_;
};

// `pinThrottle` is the throttle sign-in uses (a new one when none is given).
std::unique_ptr<ConfigService> NewConfigService(db::Db db, repository::StaffRepository& staffRepo,
                                                std::shared_ptr<PinThrottle> pinThrottle = nullptr,
                                                std::chrono::milliseconds cloudTimeout = cloud::kCloudRequestTimeout);

}  // namespace norvale::service
