/*
 * Registers the backup routes: three reads behind one permission key and the run on request behind
 * another. Each passes through GuardedRoutes with its key, its handler method and an operation
 * made by backupOp. The run works synchronously and can take long, so the status route lets a
 * caller that gave up waiting learn how it ended.
 */
#include "api/v1/backup_routes.h"

#include <string>
#include <vector>

#include "api/dto/backup_dto.h"
#include "api/http/auth_middleware.h"
#include "api/v1/route_kit.h"

namespace norvale::api::v1 {

namespace {

// The three read routes share this key, so a change here moves all of them at once; only the run
// uses the manage key.
constexpr char kBackupRead[] = "settings.device.read";
constexpr char kBackupManage[] = "settings.device.manage";

// Fixes the tag and passes an empty parameter list. A backup route that takes a query, path or
// body parameter has to call operation() itself or extend this helper.
docs::Operation backupOp(std::string summary, std::string description, std::vector<docs::Response> responses) {
  return operation("backups", std::move(summary), std::move(description), {}, std::move(responses));
}

}  // namespace

void RegisterBackupRoutes(const Router::Group& group, handlers::BackupHandler& handler,
                          service::PermissionService& permissionService) {
  using H = handlers::BackupHandler;
  dto::addBackupDefinitions();
  GuardedRoutes<H> routes(group, permissionService, handler);

  routes.get("/backups", kBackupRead, &H::ListBackups,
             backupOp("List backups", "The store's backups at the backup server, in the backup server's order.",
                      {{200, "The backups", "dto.BackupListResponse"},
                       {400, "The backup service's error (missing settings, a refusal of the backup server)"}}));
  // Having no backup is a normal answer here, 200 with a null item, so a client tests the item and
  // not the status.
  routes.get("/backups/latest", kBackupRead, &H::GetLatestBackup,
             backupOp("Latest backup",
                      "The newest backup by creation time, itself as data; {\"item\": null} when there is none.",
                      {{200, "The newest backup, or {\"item\": null}", "dto.LatestBackupResponse"},
                       {400, "The backup service's error (missing settings, a refusal of the backup server)"}}));
  // The only route here documented without a 400: it tells what the running server remembers,
  // while the other three can pass on an error of the backup service.
  routes.get("/backups/status", kBackupRead, &H::GetBackupStatus,
             backupOp("Backup status",
                      "The backup in progress (its trigger, start and step) and how the last backup that ended "
                      "came out, for a caller that follows a backup it stopped waiting for. Kept by the running "
                      "server: after a restart there is no last backup until one ends.",
                      {{200, "Where the backups stand", "dto.BackupStatusResponse"}}));
  // The path has to stay in step with kManualBackupPath in the header, which adds the /v1 prefix;
  // that constant marks the route that must run outside the request's transaction. As an example
  // of the cooldown, after a success at 10:00 a request at 10:03 is refused with 400, while one at
  // 10:06 may run if no other backup is in progress.
  routes.post(
      "/backups/run", kBackupManage, &H::RunManualBackup,
      backupOp("Back up now",
               "Makes a consistent copy of the database, packs it with the machine-key seed into a ZIP archive, "
               "uploads it to the backup server and waits for the whole run. Refused within 5 minutes of the last "
               "successful backup and while another backup runs. A body is ignored.",
               {{200, "The completed backup", "dto.ManualBackupResponse"},
                {400,
                 "The backup service's error: backup is already running, the cooldown, missing settings, or a "
                 "failure of the backup server or the transport"}}));
}

}  // namespace norvale::api::v1
