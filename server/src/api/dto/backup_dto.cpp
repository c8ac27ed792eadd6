#include "api/dto/backup_dto.h"

#include "api/dto/doc_schema.h"

namespace norvale::dto {

using db::JsonMode;

const db::Shape<BackupArtifactInfo>& describe(db::Tag<BackupArtifactInfo>) {
  static const db::Shape<BackupArtifactInfo> t{
      "",
      "BackupArtifactInfo",
      {db::field("id", &BackupArtifactInfo::id), db::field("backupSessionId", &BackupArtifactInfo::backupSessionId),
       db::field("licenseId", &BackupArtifactInfo::licenseId), db::field("deviceId", &BackupArtifactInfo::deviceId),
       db::field("bDriveObjectKey", &BackupArtifactInfo::bDriveObjectKey),
       db::field("archiveChecksum", &BackupArtifactInfo::archiveChecksum),
       db::field("archiveSize", &BackupArtifactInfo::archiveSize),
       db::field("createdAt", &BackupArtifactInfo::createdAt, JsonMode::OmitEmpty)}};
  return t;
}

const db::Shape<BackupListResponse>& describe(db::Tag<BackupListResponse>) {
  static const db::Shape<BackupListResponse> t{
      "", "BackupListResponse", {db::field("items", &BackupListResponse::items)}};
  return t;
}

const db::Shape<ManualBackupResponse>& describe(db::Tag<ManualBackupResponse>) {
  static const db::Shape<ManualBackupResponse> t{
      "",
      "ManualBackupResponse",
      {db::field("backupId", &ManualBackupResponse::backupId), db::field("sessionId", &ManualBackupResponse::sessionId),
       db::field("objectKey", &ManualBackupResponse::objectKey),
       db::field("archiveSize", &ManualBackupResponse::archiveSize),
       db::field("archiveChecksum", &ManualBackupResponse::archiveChecksum),
       db::field("status", &ManualBackupResponse::status)}};
  return t;
}

BackupArtifactInfo toBackupArtifactInfo(const cloud::BackupArtifact& a) {
  return BackupArtifactInfo{a.ID,          a.BackupSessionID, a.LicenseID,
                            a.DeviceID,    a.BDriveObjectKey, a.ArchiveChecksum,
                            a.ArchiveSize, a.CreatedAt};
}

ManualBackupResponse toManualBackupResponse(const service::BackupRunResult& r) {
  return ManualBackupResponse{r.BackupID, r.SessionID, r.ObjectKey, r.ArchiveSize, r.ArchiveChecksum, r.Status};
}

void addBackupDefinitions() {
  addDefinition<BackupArtifactInfo>("dto.BackupArtifactInfo");
  addDefinition<BackupListResponse>("dto.BackupListResponse");
  addDefinition<ManualBackupResponse>("dto.ManualBackupResponse");
}

}  // namespace norvale::dto
