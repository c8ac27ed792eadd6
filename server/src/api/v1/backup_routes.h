#pragma once
// The backup routes on the signed-in group: the list of the store's backups, the newest
// one, and a backup on request.

#include "api/handlers/backup_handler.h"
#include "api/http/router.h"

namespace norvale::service {
class PermissionService;
}

namespace norvale::api::v1 {

// The path of the one backup route that must run outside the request's transaction: it
// snapshots the database and waits for the upload, so it must not hold the store.
inline constexpr const char* kManualBackupPath = "/v1/backups/run";

// GET /backups and GET /backups/latest behind settings.device.read; POST /backups/run
// behind settings.device.manage (audited by the group).
void RegisterBackupRoutes(const Router::Group& group, handlers::BackupHandler& handler,
                          service::PermissionService& permissionService);

}  // namespace norvale::api::v1
