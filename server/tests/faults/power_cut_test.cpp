// Power cuts under the store's own file layer. A file layer below it (the files as the
// system has them) records every write, truncation and sync that reaches the store's
// database and log; the files as a power cut would leave them are then rebuilt at many
// points of a busy shift, every byte not yet synced dropped in whole or in part (a random
// choice of the writes since the last sync, the last one torn). Each such store must open
// whole and hold every sale, refund and void the server acknowledged before the cut.
//
// This program's files reach the system through the recording layer, put in place as the
// default before the first store opens, so the store's own layers stack on it as they
// stack on the system's in the server.

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "config/config_store.h"
#include "db/layers.h"
#include "db/orm.h"
#include "model/product.h"
#include "support/auth_fixtures.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace norvale::testing {
namespace {

using db::Json;

// ---- the recording file layer ----

struct Event {
  enum Kind { Write, Truncate, Sync } kind;
  int file;            // index into Recording::names
  sqlite3_int64 at;    // a write's offset, a truncation's size
  std::string bytes;   // a write's bytes
};

struct Recording {
  std::mutex mutex;
  std::string under;  // only files whose names start with this are recorded
  std::vector<std::string> names;
  std::vector<Event> events;

  int fileFor(const std::string& name) {
    std::lock_guard lock(mutex);
    auto it = std::find(names.begin(), names.end(), name);
    if (it != names.end()) return static_cast<int>(it - names.begin());
    names.push_back(name);
    return static_cast<int>(names.size() - 1);
  }
  void add(Event e) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(e));
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return events.size();
  }
};

Recording g_recording;
sqlite3_vfs g_recordingVfs;
sqlite3_vfs* g_systemVfs = nullptr;
sqlite3_io_methods g_recordingMethods;

struct RecordedFile {
  sqlite3_file base;
  sqlite3_file* real;
  int id;  // -1: not recorded
};

RecordedFile* rec(sqlite3_file* f) { return reinterpret_cast<RecordedFile*>(f); }
sqlite3_file* real(sqlite3_file* f) { return rec(f)->real; }

int recClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int recRead(sqlite3_file* f, void* out, int n, sqlite3_int64 at) { return real(f)->pMethods->xRead(real(f), out, n, at); }
int recWrite(sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
  const int rc = real(f)->pMethods->xWrite(real(f), data, n, at);
  if (rc == SQLITE_OK && rec(f)->id >= 0)
    g_recording.add({Event::Write, rec(f)->id, at, std::string(static_cast<const char*>(data), static_cast<size_t>(n))});
  return rc;
}
int recTruncate(sqlite3_file* f, sqlite3_int64 size) {
  const int rc = real(f)->pMethods->xTruncate(real(f), size);
  if (rc == SQLITE_OK && rec(f)->id >= 0) g_recording.add({Event::Truncate, rec(f)->id, size, {}});
  return rc;
}
int recSync(sqlite3_file* f, int flags) {
  const int rc = real(f)->pMethods->xSync(real(f), flags);
  if (rc == SQLITE_OK && rec(f)->id >= 0) g_recording.add({Event::Sync, rec(f)->id, 0, {}});
  return rc;
}
int recFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int recLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int recUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int recCheckReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int recFileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int recSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int recDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int recShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
int recShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void recShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int recShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
// No memory-mapped reads: every page is read through xRead, as the writes are seen.
int recFetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  return SQLITE_OK;
}
int recUnfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

int recOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* file = rec(f);
  file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(RecordedFile));
  file->id = -1;
  const int rc = g_systemVfs->xOpen(g_systemVfs, name, file->real, flags, outFlags);
  if (rc != SQLITE_OK || file->real->pMethods == nullptr) {
    f->pMethods = nullptr;
    return rc;
  }
  const bool durable = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL)) != 0;
  if (durable && name) {
    const std::string path(name);
    std::string under;
    {
      std::lock_guard lock(g_recording.mutex);
      under = g_recording.under;
    }
    if (!under.empty() && path.rfind(under, 0) == 0) file->id = g_recording.fileFor(path);
  }
  f->pMethods = &g_recordingMethods;
  return SQLITE_OK;
}

void installRecordingFiles() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_systemVfs = sqlite3_vfs_find(nullptr);
    g_recordingMethods = sqlite3_io_methods{
        .iVersion = 3,
        .xClose = recClose,
        .xRead = recRead,
        .xWrite = recWrite,
        .xTruncate = recTruncate,
        .xSync = recSync,
        .xFileSize = recFileSize,
        .xLock = recLock,
        .xUnlock = recUnlock,
        .xCheckReservedLock = recCheckReservedLock,
        .xFileControl = recFileControl,
        .xSectorSize = recSectorSize,
        .xDeviceCharacteristics = recDeviceCharacteristics,
        .xShmMap = recShmMap,
        .xShmLock = recShmLock,
        .xShmBarrier = recShmBarrier,
        .xShmUnmap = recShmUnmap,
        .xFetch = recFetch,
        .xUnfetch = recUnfetch,
    };
    g_recordingVfs = *g_systemVfs;
    g_recordingVfs.pNext = nullptr;
    g_recordingVfs.zName = "recording";
    g_recordingVfs.szOsFile = static_cast<int>(sizeof(RecordedFile)) + g_systemVfs->szOsFile;
    g_recordingVfs.xOpen = recOpen;
    sqlite3_vfs_register(&g_recordingVfs, 1);
  });
}

// ---- the files a cut leaves ----

struct Acknowledged {
  enum Kind { Sale, Refund, Void } kind;
  std::string orderId;
  int64_t refunded = 0;  // a refund: the order's refunded amount after it
  size_t by = 0;         // the recording had this many events when the answer came
};

// The files as they stand after the first `cut` events, every write since each file's last
// sync dropped (`keep` null), or only those `keep` leaves out, the last one kept torn.
class CutFiles {
 public:
  explicit CutFiles(size_t files) : synced_(files), pending_(files) {}

  // Applies event `e` (its index `i`) to the files' states.
  void apply(const Event& e, size_t i) {
    auto f = static_cast<size_t>(e.file);
    if (e.kind == Event::Sync) {
      for (size_t p : pending_[f]) applyTo(synced_[f], (*events_)[p], std::string::npos);
      pending_[f].clear();
    } else {
      pending_[f].push_back(i);
    }
  }
  void setEvents(const std::vector<Event>* events) { events_ = events; }

  // Writes the files of the cut into `dir` under their names' last parts.
  void write(const std::filesystem::path& dir, const std::vector<std::string>& names, std::mt19937* keep) const {
    for (size_t f = 0; f < names.size(); ++f) {
      std::string image = synced_[f];
      if (keep) {
        std::vector<size_t> kept;
        for (size_t p : pending_[f])
          if ((*keep)() % 2) kept.push_back(p);
        for (size_t k = 0; k < kept.size(); ++k) {
          const Event& e = (*events_)[kept[k]];
          const bool last = k + 1 == kept.size();
          applyTo(image, e, last && e.kind == Event::Write ? (*keep)() % (e.bytes.size() + 1) : std::string::npos);
        }
      }
      std::ofstream(dir / std::filesystem::path(names[f]).filename(), std::ios::binary) << image;
    }
  }

 private:
  static void applyTo(std::string& file, const Event& e, size_t length) {
    if (e.kind == Event::Truncate) {
      file.resize(static_cast<size_t>(e.at));
      return;
    }
    const auto at = static_cast<size_t>(e.at);
    const size_t n = std::min(length, e.bytes.size());
    if (file.size() < at + n) file.resize(at + n);
    std::memcpy(file.data() + at, e.bytes.data(), n);
  }

  const std::vector<Event>* events_ = nullptr;
  std::vector<std::string> synced_;
  std::vector<std::vector<size_t>> pending_;
};

// What the store left in `dir` holds: empty when whole and holding every acknowledged
// change made by `by` events, else what is wrong.
std::string checkCut(const std::filesystem::path& dir, const std::vector<Acknowledged>& acks, size_t by) {
  try {
    SQLite::Database db((dir / "pos.db").string(), SQLite::OPEN_READWRITE, 0, "unix");
    const std::string integrity = db.execAndGet("PRAGMA integrity_check").getString();
    if (integrity != "ok") return "integrity: " + integrity;
    SQLite::Statement keys(db, "PRAGMA foreign_key_check");
    if (keys.executeStep()) return std::string("a row whose parent is missing in ") + keys.getColumn(0).getText();
    SQLite::Statement order(db, "SELECT status, refunded_amount, "
                                "(SELECT count(*) FROM payments WHERE order_id = orders.id) FROM orders WHERE id = ?");
    for (const auto& a : acks) {
      if (a.by > by) continue;
      order.reset();
      order.bind(1, a.orderId);
      if (!order.executeStep()) return "acknowledged order " + a.orderId + " is missing";
      const std::string status = order.getColumn(0).getText();
      if (order.getColumn(2).getInt64() < 1) return "the payment of " + a.orderId + " is missing";
      if (a.kind == Acknowledged::Refund && order.getColumn(1).getInt64() < a.refunded)
        return "the refund of " + a.orderId + " is missing";
      if (a.kind == Acknowledged::Void && status != "voided") return "the void of " + a.orderId + " is missing";
    }
  } catch (const std::exception& e) {
    return std::string("the store does not open: ") + e.what();
  }
  return {};
}

// A busy shift on the real server, its files recorded below the store's own layers: three
// tills sell, refund and void at once while the log is copied back and begun again.
TEST(PowerCut, EveryAcknowledgedSaleRefundAndVoidSurvivesACutAnywhere) {
  installRecordingFiles();
  ASSERT_TRUE(db::storeLayers().logFile) << "the store's own log layer is what this cuts under";
  TempDir data;  // the cuts' stores
  std::vector<Acknowledged> acks;
  std::vector<Event> events;
  std::vector<std::string> names;
  {
    // The server's folder is made by the test server; every file of it is recorded from the
    // store's creation on.
    std::lock_guard lock(g_recording.mutex);
    g_recording.under = std::filesystem::temp_directory_path().string();
  }
  {
    TestServer server;
    server.app().store().setLogCopyThresholdForTests(48);
    ASSERT_TRUE(config::UpdateConfig(server.db(), config::kLicenseID, "1"));
    seedStaff(server.db(), {.id = "owner", .role = "owner"});
    model::Product tea{.id = "p-tea", .licenseId = 1, .name = "Tea", .basePrice = 1000};
    ASSERT_TRUE(db::insert(server.db(), tea));
    const std::string token = server.token("owner");
    auto opened = server.post("/v1/shifts/open", Json{{"openingCash", 10000}}, token);
    ASSERT_EQ(opened.status, 201) << opened.body;
    const std::string shiftId = opened.json()["data"]["id"];

    std::mutex acksMutex;
    std::atomic<int> failures{0};
    std::string failure;
    auto acknowledge = [&](Acknowledged a) {
      a.by = g_recording.count();
      std::lock_guard lock(acksMutex);
      acks.push_back(std::move(a));
    };
    auto refuse = [&](const std::string& what, const HttpResult& r) {
      std::lock_guard lock(acksMutex);
      if (failures++ == 0) failure = what + ": " + std::to_string(r.status) + " " + r.body;
    };
    std::vector<std::thread> tills;
    for (int t = 0; t < 3; ++t) {
      tills.emplace_back([&, t] {
        for (int i = 0; i < 30; ++i) {
          const int quantity = 1 + (t + i) % 4;
          const Json sale{{"orderType", "pickup"},
                          {"orderChannel", "pos"},
                          {"orderContext", "counter"},
                          {"shiftId", shiftId},
                          {"items", Json::array({Json{{"productId", "p-tea"}, {"quantity", quantity}}})},
                          {"payments", Json::array({Json{{"amount", 1000 * quantity}, {"paymentMethod", "cash"}}})}};
          auto made = server.post("/v1/orders", sale, token);
          if (made.status != 201) return refuse("sale", made);
          const std::string id = made.json()["data"]["id"];
          acknowledge({Acknowledged::Sale, id});
          const std::string key = "t" + std::to_string(t) + "-" + std::to_string(i);
          if (i % 3 == 1) {
            auto r = server.post("/v1/orders/" + id + "/refunds",
                                 Json{{"mode", "amount_only"},
                                      {"shiftId", shiftId},
                                      {"reason", "spilt"},
                                      {"idempotencyKey", key},
                                      {"amount", 500}},
                                 token);
            if (r.status != 200) return refuse("refund", r);
            acknowledge({Acknowledged::Refund, id, r.json()["data"]["refundedAmount"].get<int64_t>()});
          } else if (i % 3 == 2) {
            auto r = server.post("/v1/orders/" + id + "/void",
                                 Json{{"shiftId", shiftId}, {"reason", "mistake"}, {"idempotencyKey", key}}, token);
            if (r.status != 200) return refuse("void", r);
            acknowledge({Acknowledged::Void, id});
          }
        }
      });
    }
    for (auto& t : tills) t.join();
    ASSERT_EQ(failures.load(), 0) << failure;
    std::lock_guard lock(g_recording.mutex);
    g_recording.under.clear();  // the server's shutdown and the checks are not recorded
    events = g_recording.events;
    names = g_recording.names;
  }
  ASSERT_EQ(acks.size(), 3u * 30 + 3u * 20);
  ASSERT_EQ(names.size(), 2u) << "the database and its log";
  size_t syncs = 0;
  for (const auto& e : events) syncs += e.kind == Event::Sync;
  ASSERT_GT(syncs, 100u);

  // Cut points spread over the whole recording, from the first sale's on.
  const size_t first = std::min_element(acks.begin(), acks.end(), [](auto& a, auto& b) { return a.by < b.by; })->by;
  std::vector<size_t> cuts;
  constexpr size_t kCuts = 150;
  for (size_t k = 0; k <= kCuts; ++k) cuts.push_back(first + (events.size() - first) * k / kCuts);
  CutFiles files(names.size());
  files.setEvents(&events);
  std::mt19937 rng(20261225);
  size_t applied = 0;
  int checked = 0;
  for (size_t cut : cuts) {
    for (; applied < cut; ++applied) files.apply(events[applied], applied);
    for (bool part : {false, true}) {
      const auto dir = data.path() / ("cut-" + std::to_string(checked++));
      std::filesystem::create_directories(dir);
      files.write(dir, names, part ? &rng : nullptr);
      const std::string wrong = checkCut(dir, acks, cut);
      ASSERT_TRUE(wrong.empty()) << "cut after event " << cut << " of " << events.size()
                                 << (part ? ", unsynced writes dropped in part: " : ", unsynced writes dropped: ")
                                 << wrong;
      std::filesystem::remove_all(dir);
    }
  }
}

}  // namespace
}  // namespace norvale::testing
