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
}

}  // namespace norvale::dto
