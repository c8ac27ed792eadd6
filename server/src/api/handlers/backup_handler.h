#pragma once
// The backup routes: the store's backups at the backup server, and a backup on request.
// Every error of the backup service is answered 400 with its text.

#include <memory>

#include "api/http/context.h"
#include "cloud/http_client.h"
#include "service/backup_service.h"

namespace norvale::api::handlers {

class BackupHandler {
 public:
  // `lifetime` ends when the server shuts down; it cancels the calls of requests in flight.
  BackupHandler(service::BackupService& backupService, cloud::Context lifetime)
      : backupService_(backupService), lifetime_(std::move(lifetime)) {}

  // GET /v1/backups: 200 {"items": [...]} in the backup server's order.
  void ListBackups(Ctx& ctx);
  // GET /v1/backups/latest: 200 with the newest backup itself as data, or {"item": null}.
  void GetLatestBackup(Ctx& ctx);
  // POST /v1/backups/run: waits for the whole run; 200 with the run's outcome. A body is ignored.
  void RunManualBackup(Ctx& ctx);
  // GET /v1/backups/status: 200 with the run in progress and the last one that ended, so
  // that a caller that stopped waiting for a run can follow it to its end.
  void GetBackupStatus(Ctx& ctx);

 private:
  service::BackupService& backupService_;
  cloud::Context lifetime_;
};

std::unique_ptr<BackupHandler> NewBackupHandler(service::BackupService& backupService,
                                                cloud::Context lifetime = cloud::Context{});

}  // namespace norvale::api::handlers
