#pragma once
// A fresh temporary folder for one test, removed afterwards; optionally the working directory.

#include <filesystem>
#include <optional>
#include <string>

namespace norvale::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Changes the working directory for the life of the object.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir);
  ~ScopedCwd();

 private:
  std::filesystem::path old_;
};

// Sets (or, with nullptr, unsets) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// The process's local time zone (TZ, taken in at once) for the life of the object.
class ScopedZone {
 public:
  explicit ScopedZone(const char* tz);
  ~ScopedZone();

 private:
  std::optional<ScopedEnv> env_;
};

}  // namespace norvale::testing
