#pragma once
// Small helpers shared by the sign-in, permission and audit tests.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/time.h"
#include "db/orm.h"
#include "model/staff.h"
#include "security/password.h"

namespace norvale::testing {

// Fixes the server's clock for the life of the object; `advance` moves it.
class ScopedClock {
 public:
  explicit ScopedClock(Time start = Time::fromUnix(1'750'000'000, 0, 0)) : now_(start) {
    setClockForTests([this] {
      std::lock_guard lock(mutex_);
      return now_;
    });
  }
  ~ScopedClock() { setClockForTests(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

  Time now() {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void set(Time t) {
    std::lock_guard lock(mutex_);
    now_ = t;
  }
  void advanceSeconds(int64_t s) { set(now().addSeconds(s)); }
  void advanceNanos(int64_t ns) { set(now().addNanos(ns)); }

 private:
  std::mutex mutex_;
  Time now_;
};

struct StaffSeed {
  std::string id;
  int64_t licenseId = 1;
  std::string role = "cashier";
  std::optional<std::string> pin = "1234";  // hashed unless `plainPin`
  std::string status = "active";
  bool plainPin = false;
};

// The bcrypt hash a seeded member's PIN is stored as. bcrypt at the product's cost takes
// tens of milliseconds a hash and fixtures seed many members, so a PIN is hashed once per
// test program and the hash reused for every member seeded with it; the default PIN's hash
// is kept here (made once with hashPin). Each is a real bcrypt hash of its PIN, which
// signing in checks as it checks any stored one.
inline std::string seededPinHash(const std::string& pin) {
  if (pin == "1234") return "$2b$10$igDW2eUzJ39ceCClRT2NOedjuujNY255T7sVojLopUwXVsbC.NBaC";
  static std::mutex mutex;
  static std::map<std::string, std::string> hashes;
  std::lock_guard lock(mutex);
  auto it = hashes.find(pin);
  if (it == hashes.end()) it = hashes.emplace(pin, *security::hashPin(pin)).first;
  return it->second;
}

// Inserts a staff member as the synchronisation would (PIN hashed with bcrypt).
inline model::Staff seedStaff(db::Db db, const StaffSeed& s) {
  model::Staff m;
  m.id = s.id;
  m.licenseId = s.licenseId;
  m.name = "Member " + s.id;
  m.role = s.role;
  m.status = s.status;
  if (s.pin) m.pin = s.plainPin ? *s.pin : seededPinHash(*s.pin);
  EXPECT_TRUE(db::insert(db, m));
  return m;
}

}  // namespace norvale::testing
