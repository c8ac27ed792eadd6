#include "api/dto/backup_dto.h"

#include "api/dto/doc_schema.h"
#include "service/backup_service.h"

namespace norvale::dto {

void addBackupDefinitions() {
  addDefinition<cloud::BackupArtifact>("dto.BackupArtifactInfo");
  docs::swaggerDocument().addDefinition(
      "dto.BackupListResponse",
      {{"type", "object"},
       {"properties",
        {{"items", {{"type", "array"}, {"items", {{"$ref", "#/definitions/dto.BackupArtifactInfo"}}}}}}}});
  addDefinition<service::BackupRunResult>("dto.ManualBackupResponse");
  auto text = [](const char* description) {
    return db::Json{{"type", "string"}, {"x-nullable", true}, {"description", description}};
  };
  docs::swaggerDocument().addDefinition(
      "dto.BackupLastRun",
      {{"type", "object"},
       {"properties",
        {{"trigger", {{"type", "string"}, {"description", "manual or scheduled"}}},
         {"startedAt", {{"type", "string"}, {"description", "RFC 3339 in UTC"}}},
         {"endedAt", {{"type", "string"}, {"description", "RFC 3339 in UTC"}}},
         {"status", {{"type", "string"}, {"description", "completed or failed"}}},
         {"error", {{"type", "string"}, {"description", "the error of a failed backup; empty otherwise"}}},
         {"result", {{"$ref", "#/definitions/dto.ManualBackupResponse"}}}}}});
  docs::swaggerDocument().addDefinition(
      "dto.BackupStatusResponse",
      {{"type", "object"},
       {"properties",
        {{"running", {{"type", "boolean"}}},
         {"trigger", text("of the backup in progress: manual or scheduled; null when none runs")},
         {"startedAt", text("of the backup in progress, RFC 3339 in UTC; null when none runs")},
         {"step", text("of the backup in progress: preparing, uploading or completing; null when none runs")},
         {"lastRun", {{"$ref", "#/definitions/dto.BackupLastRun"}}}}}});
}

}  // namespace norvale::dto
