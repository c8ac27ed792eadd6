/*
 * Runs backups from start to end, on request or from a background loop, and reports their
 * progress. Both ways go through runBackup, which lets one run in at a time, and runSteps, which
 * builds the archive, uploads it and completes the remote session. Stored settings carry the last
 * attempt, success and error between runs and restarts; the manual cooldown and the schedule both
 * read the last success from there. Progress is guarded by one mutex and the loop's stop state by
 * another, and neither is held while a backup runs.
 */
#include "service/backup_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "config/config_store.h"
#include "core/text.h"
#include "service/backup_archive.h"
#include "service/backup_schedule.h"

namespace norvale::service {

// Maps the result's fields to their JSON names. The shape is built on the first call and shared by
// later ones.
const db::Shape<BackupRunResult>& describe(db::Tag<BackupRunResult>) {
  using R = BackupRunResult;
  static const db::Shape<R> s{"",
                              "ManualBackupResponse",
                              {db::field("backupId", &R::BackupID), db::field("sessionId", &R::SessionID),
                               db::field("objectKey", &R::ObjectKey), db::field("archiveSize", &R::ArchiveSize),
                               db::field("archiveChecksum", &R::ArchiveChecksum), db::field("status", &R::Status)}};
  return s;
}
namespace {

using SteadyClock = std::chrono::steady_clock;

// runAutoBackupIfDue recognises a refused run by this very text, so the message must reach it
// unchanged.
constexpr const char* kAlreadyRunning = "backup is already running";

using text::trim;

// Fractions of a second are dropped, so a time read back can be slightly earlier than the moment
// it was taken.
std::string stamp(const Time& t) { return t.inUTC().rfc3339Seconds(); }

struct AuthScope {
  int64_t licenseId = 0;
  std::string deviceId;
};

struct Endpoint {
  std::string baseURL;
  std::string secret;
};

class backupService final : public BackupService {
 public:
  // A null clock falls back to the system time and a tick of zero or less to kBackupTick, so the
  // loop cannot spin without a pause. Trailing slashes of the base address are removed.
  backupService(db::Db db, std::string baseURL, std::string deviceSecret, std::string dataDir,
                std::shared_ptr<const cloud::HttpClient> client, BackupClock now, std::chrono::milliseconds tick)
      : db_(db),
        baseURL_(std::move(baseURL)),
        deviceSecret_(trim(deviceSecret)),
        dataDir_(std::move(dataDir)),
        client_(std::move(client)),
        now_(now ? std::move(now) : BackupClock(&Time::now)),
        tick_(tick.count() > 0 ? tick : kBackupTick) {
    while (!baseURL_.empty() && baseURL_.back() == '/') baseURL_.pop_back();
  }

  // Stops the loop before the members it uses are destroyed. The flag is set under the mutex so
  // that the waiting loop cannot miss it, and the join comes after the unlock because the loop
  // needs the same mutex to see the flag.
  ~backupService() override {
    {
      std::lock_guard lock(loopMu_);
      stopping_ = true;
      if (loopCtx_) loopCtx_->cancel();
    }
    loopWake_.notify_all();
    if (loop_.joinable()) loop_.join();
  }

  // Signs in to the backup server on each call; no token is kept between calls.
  Result<std::vector<cloud::BackupArtifact>> ListBackups(const cloud::Context& ctx) override {
    NV_ASSIGN_OR_RETURN(const AuthScope scope, authScope());
    NV_ASSIGN_OR_RETURN(const Endpoint endpoint, resolveEndpoint());
    NV_ASSIGN_OR_RETURN(const std::string token,
                        client_.login(ctx, endpoint.baseURL, endpoint.secret, scope.deviceId, scope.licenseId));
    return client_.listBackups(ctx, endpoint.baseURL, token, scope.licenseId);
  }

  Result<std::optional<cloud::BackupArtifact>> GetLatestBackup(const cloud::Context& ctx) override {
    NV_ASSIGN_OR_RETURN(const auto artifacts, ListBackups(ctx));
    return cloud::latestBackup(artifacts);
  }

  // The cooldown is checked before the run begins, so a refusal leaves the progress and the last
  // run as they were.
  Result<BackupRunResult> RunManualBackup(const cloud::Context& ctx) override {
    NV_TRY(enforceManualCooldown());
    return runBackup(ctx, "manual");
  }

  void StartAutoBackupLoop(const cloud::Context& ctx) override {
    std::lock_guard lock(loopMu_);
    // A finished thread stays joinable until it is joined, so a loop ended by its context is not
    // started again by a second call.
    if (loop_.joinable() || stopping_) return;
    loopCtx_ = ctx;
    loop_ = std::thread([this, ctx] { runLoop(ctx); });
  }

 private:
  // ---- Settings of a call ----

  Result<AuthScope> authScope() const {
    AuthScope scope;
    // Without a license id the scope carries 0 and goes on; only a missing device id is an error
    // here.
    scope.licenseId = config::GetLicenseID().value_or(0);
    NV_ASSIGN_OR_RETURN(const config::ConfigValue device, config::GetConfigValue(db_, kLicenseDeviceID));
    scope.deviceId = device.found ? trim(device.value) : std::string();
    if (scope.deviceId.empty()) return fail("license device id is missing");
    return scope;
  }

  // Values given at construction win over the configured ones, each on its own, so the address may
  // come from one place and the secret from the other. The configuration is read at each call, so
  // a changed setting applies to the next run.
  Result<Endpoint> resolveEndpoint() const {
    Endpoint e;
    e.baseURL = !trim(baseURL_).empty() ? trim(baseURL_) : trim(config::GetBackupServerURL());
    e.secret = !deviceSecret_.empty() ? deviceSecret_ : trim(config::GetBackupDeviceSecret());
    if (e.baseURL.empty() || e.secret.empty()) return fail("backup server configuration is missing");
    return e;
  }

  // ---- One run ----

  bool beginRun(const std::string& trigger) {
    std::lock_guard lock(mu_);
    // The test and the set share one lock, so of two callers arriving together only one gets the
    // run.
    if (running_) return false;
    running_ = true;
    progress_.running = true;
    progress_.trigger = trigger;
    progress_.startedAt = stamp(now_());
    progress_.step = "preparing";
    return true;
  }
  // Must follow each successful beginRun, or later runs would be refused for good. The trigger and
  // start time are copied out before the progress is reset, and the finished run replaces the
  // previous one as lastRun.
  void endRun(const Result<BackupRunResult>& outcome) {
    std::lock_guard lock(mu_);
    running_ = false;
    BackupProgress::Ended ended;
    ended.trigger = progress_.trigger;
    ended.startedAt = progress_.startedAt;
    ended.endedAt = stamp(now_());
    ended.status = outcome ? "completed" : "failed";
    if (outcome) {
      ended.result = *outcome;
    } else {
      ended.error = outcome.error().message();
    }
    progress_ = BackupProgress{};
    progress_.lastRun = std::move(ended);
  }
  void enterStep(const char* step) {
    std::lock_guard lock(mu_);
    progress_.step = step;
  }

 public:
  // Returns a copy taken under the lock, so the caller sees one consistent moment. During a run it
  // still carries the run before as lastRun.
  BackupProgress GetBackupStatus() override {
    std::lock_guard lock(mu_);
    return progress_;
  }

 private:
  Result<BackupRunResult> runBackup(const cloud::Context& ctx, const std::string& trigger) {
    if (!beginRun(trigger)) return fail(kAlreadyRunning);
    // Holds a failure until runSteps returns, so if an exception leaves it, endRun still has an
    // outcome to record and the running flag is cleared before the exception goes on.
    Result<BackupRunResult> outcome = fail(Error::internal("backup run ended unexpectedly"));
    try {
      outcome = runSteps(ctx, trigger);
    } catch (...) {
      endRun(outcome);
      throw;
    }
    endRun(outcome);
    return outcome;
  }

  Result<BackupRunResult> runSteps(const cloud::Context& ctx, const std::string& trigger) {
    NV_ASSIGN_OR_RETURN(const AuthScope scope, authScope());
    // Written before the endpoint is resolved, so a run that fails for want of server settings
    // still counts as an attempt. A failure to write it ends the run.
    NV_TRY(config::UpdateConfig(db_, kBackupLastAttemptAt, stamp(now_())));
    NV_ASSIGN_OR_RETURN(const Endpoint endpoint, resolveEndpoint());

    // The scratch folder holds the snapshot and the archive; it goes on every way out.
    NV_ASSIGN_OR_RETURN(const BackupScratchDir scratch, BackupScratchDir::create());
    // From here the order is fixed by the data: the snapshot before the archive, the archive
    // before its digest, and the file checksums before the manifest.
    NV_ASSIGN_OR_RETURN(const auto files, prepareBackupFiles(db_, dataDir_, scratch));
    NV_ASSIGN_OR_RETURN(const BackupArchive archive, createZipArchive(files, scratch, now_()));
    // This is the checksum of the ZIP itself, as the server receives it; the manifest carries
    // those of the files inside.
    NV_ASSIGN_OR_RETURN(const FileDigest digest, computeFileChecksumAndSize(archive.path));
    const db::Json manifest = buildBackupManifest(scope.deviceId, scope.licenseId, now_(), files);

    enterStep("uploading");
    // Signing in comes after the local work, so a failure to build the archive ends the run
    // without a request to the server.
    NV_ASSIGN_OR_RETURN(const std::string token,
                        client_.login(ctx, endpoint.baseURL, endpoint.secret, scope.deviceId, scope.licenseId));
    cloud::BackupCreateRequest create;
    create.triggerType = trigger;
    create.archiveFileName = archive.name;
    create.archiveChecksum = digest.checksum;
    create.archiveSize = digest.size;
    create.manifest = manifest;
    NV_ASSIGN_OR_RETURN(
        const cloud::BackupSession session,
        client_.createRemoteSession(ctx, endpoint.baseURL, endpoint.secret, token, scope.licenseId, create));
    // A failed upload leaves the state of the last good backup as it was.
    NV_TRY(client_.uploadArchive(ctx, session.uploadUrl, archive.name, archive.path));
    enterStep("completing");
    // Sends the same checksum and size as the create request, so both calls describe one and the
    // same archive.
    auto done = client_.completeRemoteSession(ctx, endpoint.baseURL, endpoint.secret, token, scope.licenseId,
                                              session.id, digest.checksum, digest.size);
    if (!done) {
      (void)config::UpdateConfig(db_, kBackupLastError, done.error().message());
      // The error is stored above for manual runs too. Earlier failures are stored only when the
      // schedule started the run, by handleTick.
      return fail(done.error());
    }

    // Checksum and size are taken from the server's answer, not from the local digest.
    BackupRunResult result;
    result.BackupID = done->id;
    result.SessionID = session.id;
    result.ObjectKey = done->bDriveObjectKey;
    result.ArchiveChecksum = done->archiveChecksum;
    result.ArchiveSize = done->archiveSize;
    // One stamp serves both keys, so they cannot differ. The writes that follow are best effort:
    // the backup is already complete on the server, and a failed write does not turn it into a
    // failure.
    const std::string at = stamp(now_());
    (void)config::UpdateConfig(db_, kBackupLastSuccessAt, at);
    (void)config::UpdateConfig(db_, kBackupLastRunAt, at);
    (void)config::UpdateConfig(db_, kBackupLastError, "");
    return result;
  }

  // ---- Manual runs ----

  // The last successful backup as stored; none when missing, blank or unreadable.
  Result<std::optional<Time>> lastSuccess() const {
    // runSteps writes this key only after a completed run, so failed attempts start no cooldown
    // and meet no target.
    NV_ASSIGN_OR_RETURN(const config::ConfigValue v, config::GetConfigValue(db_, kBackupLastRunAt));
    if (!v.found) return std::optional<Time>();
    const std::string text = trim(v.value);
    if (text.empty()) return std::optional<Time>();
    return Time::parseRFC3339(text);
  }

  Status enforceManualCooldown() const {
    NV_ASSIGN_OR_RETURN(const std::optional<Time> last, lastSuccess());
    if (!last) return ok();
    // A stamp far in the future (a clock set back) does not lock manual backups out.
    const int64_t elapsed = now_().nanosSince(*last);
    // The window reaches both ways. If the cooldown were 10 minutes, a stamp 4 minutes old or 4
    // minutes ahead would refuse the run, while one exactly 10 minutes away or further would let
    // it through.
    const int64_t cooldown = std::chrono::nanoseconds(kManualBackupCooldown).count();
    if (elapsed < cooldown && elapsed > -cooldown)
      return fail(fmt::format("manual backup is allowed only once every {} minutes",
                              std::chrono::duration_cast<std::chrono::minutes>(kManualBackupCooldown).count()));
    return ok();
  }

  // ---- The schedule ----

  Result<bool> isAutoBackupEnabled() const {
    // A missing setting means off, and so does any text but "true"; case and surrounding blanks do
    // not matter.
    NV_ASSIGN_OR_RETURN(const config::ConfigValue v, config::GetConfigValue(db_, kBackupEnabled));
    return v.found && text::equalsIgnoreCase(trim(v.value), "true");
  }

  // A read error counts as a missing setting, which leads scheduleTargets to its fixed times
  // instead of stopping the schedule.
  std::optional<std::string> setting(const char* key) const {
    auto v = config::GetConfigValue(db_, key);
    if (!v || !v->found) return std::nullopt;
    return v->value;
  }

  // Runs a scheduled backup when the latest target has not been met. Each target is
  // tried once by this loop (a run refused because another one was running is tried
  // again at the next tick).
  Status runAutoBackupIfDue(const cloud::Context& ctx) {
    NV_ASSIGN_OR_RETURN(const bool enabled, isAutoBackupEnabled());
    if (!enabled) return ok();
    const auto target =
        latestTargetAtOrBefore(now_(), scheduleTargets(setting(kBranchOpeningTime), setting(kBranchClosingTime)));
    if (!target || (triedTarget_ && *triedTarget_ == *target)) return ok();
    auto last = lastSuccess();
    // If the last success cannot be read it counts as none, so the backup runs rather than being
    // skipped.
    if (targetMet(*target, last ? *last : std::nullopt)) return ok();

    // Remembered before the run, so a failure is not repeated at each tick: if the 09:05 target
    // fails, nothing more is tried until the next one, say 20:55. It lives in memory only, so
    // after a restart an unmet target is tried again.
    triedTarget_ = *target;
    auto run = runBackup(ctx, "scheduled");
    if (!run) {
      // Forgetting the target lets the next tick look again; by then the other run may have met
      // it.
      if (run.error().message() == kAlreadyRunning) triedTarget_.reset();
      return fail(run.error());
    }
    return ok();
  }

  void handleTick(const cloud::Context& ctx) {
    // A scheduled run has no caller to answer to, so its error is kept in the settings. A refusal
    // because another run was under way is stored too.
    if (auto st = runAutoBackupIfDue(ctx); !st) (void)config::UpdateConfig(db_, kBackupLastError, st.error().message());
  }

  // The loop: a check at once, then one per tick. Ticks that pass while a check runs
  // collapse into one, handled as soon as the check ends.
  void runLoop(cloud::Context ctx) {
    // A server stopped in the middle of a backup left its copy of the store behind.
    (void)removeAbandonedBackupScratch();
    // Taken before the first check, so the time that check needs counts towards the first tick.
    auto next = SteadyClock::now() + tick_;
    handleTick(ctx);
    for (;;) {
      {
        std::unique_lock lock(loopMu_);
        // Each wait lasts at most 250 milliseconds, so a cancelled context is noticed soon even
        // when nothing signals the condition variable. The loop around it also covers wake-ups
        // that come early.
        while (!stopping_ && !ctx.done() && SteadyClock::now() < next)
          loopWake_.wait_until(lock, std::min(next, SteadyClock::now() + std::chrono::milliseconds(250)));
        if (stopping_ || ctx.done()) return;
      }
      // The lock's scope has ended, so a long backup does not keep the destructor from setting the
      // stop flag.
      handleTick(ctx);
      next += tick_;
      // With a tick of 60 seconds, a check due at second 60 that ends at 260 moves next to 120,
      // which is raised to 260. One check follows at once, and if it is quick the one after is due
      // at 320.
      if (const auto now = SteadyClock::now(); next <= now) next = now;
    }
  }

  db::Db db_;
  std::string baseURL_;
  std::string deviceSecret_;
  std::string dataDir_;
  cloud::BackupClient client_;
  BackupClock now_;
  std::chrono::milliseconds tick_;

  std::mutex mu_;  // guards running_ and progress_
  bool running_ = false;
  BackupProgress progress_;

  std::mutex loopMu_;  // guards stopping_ and loopCtx_
  std::condition_variable loopWake_;
  bool stopping_ = false;
  std::optional<cloud::Context> loopCtx_;
  std::thread loop_;
  std::optional<Time> triedTarget_;  // the loop thread's own
};

}  // namespace

// The service does nothing in the background until StartAutoBackupLoop is called. Destroying it
// waits for a loop that was started.
std::unique_ptr<BackupService> NewBackupService(db::Db db, std::string baseURL, std::string deviceSecret,
                                                std::string dataDir, std::shared_ptr<const cloud::HttpClient> client,
                                                BackupClock now, std::chrono::milliseconds tick) {
  return std::make_unique<backupService>(db, std::move(baseURL), std::move(deviceSecret), std::move(dataDir),
                                         std::move(client), std::move(now), tick);
}

}  // namespace norvale::service
