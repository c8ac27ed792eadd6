#pragma once
// The keeper of the staff session. It holds the session in memory only, so every start of the
// client begins signed out; each operation also deletes the session keys an older client kept
// in the main box.

#include <optional>

#include "core/session/auth_session.h"

namespace norvale {

class MemoryTokenStore {
 public:
  static MemoryTokenStore& instance();

  void writeSession(const AuthSession& session);
  std::optional<AuthSession> readSession();
  void clear();

 private:
  static void deleteLegacyKeys();
  std::optional<AuthSession> slot_;
};

}  // namespace norvale
