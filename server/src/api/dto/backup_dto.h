#pragma once
// Response records of the backup routes.

#include <cstdint>
#include <string>
#include <vector>

#include "cloud/backup_client.h"
#include "db/orm.h"
#include "service/backup_service.h"

namespace norvale::dto {

// One backup at the backup server.
struct BackupArtifactInfo {
  std::string id;
  std::string backupSessionId;
  int64_t licenseId = 0;
  std::string deviceId;
  std::string bDriveObjectKey;
  std::string archiveChecksum;
  int64_t archiveSize = 0;
  std::string createdAt;  // as the backup server sent it; omitted when empty
};
const db::Shape<BackupArtifactInfo>& describe(db::Tag<BackupArtifactInfo>);

// The account's backups in the backup server's order; an empty list when there are none.
struct BackupListResponse {
  std::vector<BackupArtifactInfo> items;
};
const db::Shape<BackupListResponse>& describe(db::Tag<BackupListResponse>);

// A backup made on request.
struct ManualBackupResponse {
  std::string backupId;
  std::string sessionId;
  std::string objectKey;
  int64_t archiveSize = 0;
  std::string archiveChecksum;
  std::string status;
};
const db::Shape<ManualBackupResponse>& describe(db::Tag<ManualBackupResponse>);

BackupArtifactInfo toBackupArtifactInfo(const cloud::BackupArtifact& artifact);
ManualBackupResponse toManualBackupResponse(const service::BackupRunResult& result);

// Adds the records above to the API document.
void addBackupDefinitions();

}  // namespace norvale::dto
