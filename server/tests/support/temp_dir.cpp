/*
 * Scope guards for a scratch folder, the working directory, environment variables and the time
 * zone: constructors make the change and destructors undo it, so nested guards over the same
 * setting must end in reverse order.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace norvale::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "norvale-test-XXXXXX").string();
  // mkdtemp overwrites the X characters in place, so tmpl then holds the real path.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error_code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ScopedCwd::ScopedCwd(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}
ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* v = std::getenv(name)) {
    // Tells a variable that was set but empty from one that was unset.
    had_ = true;
    old_ = v;
  }
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}
ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedZone::ScopedZone(const char* tz) : env_(std::in_place, "TZ", tz) { tzset(); }
ScopedZone::~ScopedZone() {
  // TZ must be restored before tzset() reads it; left alone, env_ would be destroyed only after
  // this body.
  env_.reset();
  tzset();
}

}  // namespace norvale::testing
