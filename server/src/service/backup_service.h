#pragma once
// Backups of the server's database to the backup server: on request of a signed-in
// staff member and on the branch's schedule.
//
// One run makes a consistent copy of the database, packs it with the machine-key seed
// file into a ZIP archive, describes both in a manifest, opens a backup session at the
// backup server, uploads the archive, completes the session and records the outcome in
// the configuration store. One run at a time in the whole process: a second one is
// refused at once with "backup is already running".
//
// The backup loop checks the schedule once when it starts (so a backup that fell due
// while the server was down is made at once) and then on every tick; see
// backup_schedule.h for when a backup is due. Nothing is logged, and neither the device
// secret nor an access token ever reaches an error text or the configuration store.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/backup_client.h"
#include "cloud/http_client.h"
#include "core/error.h"
#include "core/time.h"
#include "db/store.h"

namespace norvale::service {

// The state the runs keep in the configuration store (RFC 3339 in UTC, whole seconds).
inline constexpr const char* kBackupLastAttemptAt = "backup_last_attempt_at";
inline constexpr const char* kBackupLastSuccessAt = "backup_last_success_at";
inline constexpr const char* kBackupLastRunAt = "backup_last_run_at";
inline constexpr const char* kBackupLastError = "backup_last_error";
// Settings the synchronisation writes and the schedule reads.
inline constexpr const char* kBackupEnabled = "backup_enabled";
inline constexpr const char* kBranchOpeningTime = "branch_opening_time";
inline constexpr const char* kBranchClosingTime = "branch_closing_time";
inline constexpr const char* kLicenseDeviceID = "license_device_id";

inline constexpr std::chrono::seconds kManualBackupCooldown{300};
inline constexpr std::chrono::milliseconds kBackupTick{60000};

// The outcome of a successful run.
struct BackupRunResult {
  std::string BackupID;   // the completion's id
  std::string SessionID;  // the session's id
  std::string ObjectKey;  // the completion's bDriveObjectKey
  std::string ArchiveChecksum;
  int64_t ArchiveSize = 0;
  std::string Status = "completed";
};
const db::Shape<BackupRunResult>& describe(db::Tag<BackupRunResult>);

// Where the backups of this process stand: the run in progress, and how the last one
// that ended came out (kept in memory; the stored state keys outlive the process).
struct BackupProgress {
  struct Ended {
    std::string trigger;    // "manual" or "scheduled"
    std::string startedAt;  // RFC 3339 in UTC
    std::string endedAt;
    std::string status;  // "completed" or "failed"
    std::string error;   // the run's error when it failed
    std::optional<BackupRunResult> result;
  };
  bool running = false;
  std::string trigger;    // of the run in progress
  std::string startedAt;  // of the run in progress
  std::string step;       // of the run in progress: "preparing", "uploading" or "completing"
  std::optional<Ended> lastRun;
};

class BackupService {
 public:
  virtual ~BackupService() = default;

  // The account's backups at the backup server, in the server's order (a fresh login each call).
  virtual Result<std::vector<cloud::BackupArtifact>> ListBackups(const cloud::Context& ctx) = 0;
  // The newest of them by creation time; none when there are none.
  virtual Result<std::optional<cloud::BackupArtifact>> GetLatestBackup(const cloud::Context& ctx) = 0;
  // A backup now, unless the last successful one is less than five minutes old
  // ("manual backup is allowed only once every 5 minutes").
  virtual Result<BackupRunResult> RunManualBackup(const cloud::Context& ctx) = 0;
  // The run in progress and the last one that ended, for a caller that follows a run it
  // could not wait for.
  virtual BackupProgress GetBackupStatus() = 0;
  // Starts the backup loop (once) and returns at once. The loop ends when `ctx` ends or
  // the service is destroyed; a run in flight is then cancelled.
  virtual void StartAutoBackupLoop(const cloud::Context& ctx) = 0;
};

// The service's clock: the current time in the machine's local zone.
using BackupClock = std::function<Time()>;

// `baseURL` and `deviceSecret`, when not blank, replace the stored backup settings (a
// trailing "/" of the address is dropped). A missing HTTP client is one with the
// 60-second limit; a missing clock is the server's clock. `tick` is the loop's period.
std::unique_ptr<BackupService> NewBackupService(db::Db db, std::string baseURL, std::string deviceSecret,
                                                std::string dataDir,
                                                std::shared_ptr<const cloud::HttpClient> client = nullptr,
                                                BackupClock now = nullptr,
                                                std::chrono::milliseconds tick = kBackupTick);

}  // namespace norvale::service
