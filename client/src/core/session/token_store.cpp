/*
 * Keeps one session in a slot of the process-wide store and clears old session keys from the main
 * box along the way. Because even a read touches that box, DB::open must come before the first
 * call here.
 */
#include "core/session/token_store.h"

#include "core/storage/box.h"

namespace norvale {

MemoryTokenStore& MemoryTokenStore::instance() {
  static MemoryTokenStore store;
  return store;
}

void MemoryTokenStore::deleteLegacyKeys() {
  // The box is written only when one of these keys was present, so once they are gone further
  // calls cost no disk write.
  DB::main().removeAll({QStringLiteral("authAccessToken"), QStringLiteral("authRefreshToken"),
                        QStringLiteral("authAccessExpiry"), QStringLiteral("authRefreshExpiry"),
                        QStringLiteral("authStaff")});
}

void MemoryTokenStore::writeSession(const AuthSession& session) {
  slot_ = session;
  deleteLegacyKeys();
}

std::optional<AuthSession> MemoryTokenStore::readSession() {
  deleteLegacyKeys();
  return slot_;
}

void MemoryTokenStore::clear() {
  slot_.reset();
  deleteLegacyKeys();
}

}  // namespace norvale
