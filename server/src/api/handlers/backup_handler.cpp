/*
 * Passes backup requests to the backup service and writes its results as JSON; listing, fetching
 * and running share the one stored context, while the status takes none and has no error branch.
 */
#include "api/handlers/backup_handler.h"

#include "api/http/response.h"

namespace norvale::api::handlers {

void BackupHandler::ListBackups(Ctx& ctx) {
  auto artifacts = backupService_.ListBackups(lifetime_);
  if (!artifacts) return response::Error(ctx, 400, artifacts.error().message());
  response::JSON(ctx, 200, db::Json{{"items", db::toJson(*artifacts)}});
}

void BackupHandler::GetLatestBackup(Ctx& ctx) {
  auto latest = backupService_.GetLatestBackup(lifetime_);
  if (!latest) return response::Error(ctx, 400, latest.error().message());
  // Two layers: a failed result was answered above, and an empty value inside a good one means
  // there is no backup. This check must stay ahead of the double dereference below.
  if (!*latest) return response::JSON(ctx, 200, db::Json{{"item", nullptr}});
  response::JSON(ctx, 200, db::toJson(**latest));
}

void BackupHandler::RunManualBackup(Ctx& ctx) {
  auto run = backupService_.RunManualBackup(lifetime_);
  if (!run) return response::Error(ctx, 400, run.error().message());
  response::JSON(ctx, 200, db::toJson(*run));
}

void BackupHandler::GetBackupStatus(Ctx& ctx) {
  // Works on its own copy, so every field of the answer comes from the same reading.
  const service::BackupProgress p = backupService_.GetBackupStatus();
  db::Json last = nullptr;
  if (p.lastRun) {
    const auto& e = *p.lastRun;
    last = db::Json{{"trigger", e.trigger}, {"startedAt", e.startedAt}, {"endedAt", e.endedAt},
                    {"status", e.status},   {"error", e.error},         {"result", nullptr}};
    if (e.result) last["result"] = db::toJson(*e.result);
  }
  // The keys are present in every answer, null where there is nothing to tell: idle and without an
  // earlier run, running is false and trigger, startedAt, step and lastRun are null.
  db::Json body{{"running", p.running}, {"trigger", nullptr}, {"startedAt", nullptr}, {"step", nullptr},
                {"lastRun", std::move(last)}};
  if (p.running) {
    body["trigger"] = p.trigger;
    body["startedAt"] = p.startedAt;
    body["step"] = p.step;
  }
  response::JSON(ctx, 200, body);
}

std::unique_ptr<BackupHandler> NewBackupHandler(service::BackupService& backupService, cloud::Context lifetime) {
  return std::make_unique<BackupHandler>(backupService, std::move(lifetime));
}

}  // namespace norvale::api::handlers
