#pragma once
// An environment variable set (or unset) for the life of the object; what was there before comes
// back however the test ends, a failed check's early return included.

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace norvale::test {

class ScopedEnv {
 public:
  // Without a value: unset for the life of the object.
  ScopedEnv(const char* name, const std::optional<QByteArray>& value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) saved_ = qgetenv(name);
    if (value)
      qputenv(name, *value);
    else
      qunsetenv(name);
  }
  ~ScopedEnv() {
    if (saved_)
      qputenv(name_.constData(), *saved_);
    else
      qunsetenv(name_.constData());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  QByteArray name_;
  std::optional<QByteArray> saved_;
};

// The client's requests go to the server on `port` while the guard lives.
[[nodiscard]] inline ScopedEnv clientServerPort(quint16 port) {
  return ScopedEnv("NORVALE_SERVER_PORT", QByteArray::number(port));
}

}  // namespace norvale::test
