#pragma once
// The backup routes answer with the backup server's own records: a backup as the backup
// server lists it (`cloud::BackupArtifact`), the list as {"items": [...]}, and the result
// of a manual run (`service::BackupRunResult`).

namespace norvale::dto {

// Adds the answers of the backup routes to the API document.
void addBackupDefinitions();

}  // namespace norvale::dto
