#pragma once
// A staff session: the pair of server tokens, their expiry times and the staff record.

#include <QDateTime>
#include <QString>
#include <optional>

#include "core/session/app_user.h"

namespace norvale {

struct AuthSession {
  QString accessToken;
  QString refreshToken;
  QDateTime accessExpiry;   // local time; invalid when unknown
  QDateTime refreshExpiry;  // local time; invalid when unknown
  AppUser staff;

  bool hasAccessToken() const { return !accessToken.trimmed().isEmpty(); }
  bool hasRefreshToken() const { return !refreshToken.trimmed().isEmpty(); }
  // Without an expiry time none of the three tests is ever true.
  bool isAccessExpired() const;
  bool isAccessNearExpiry() const;  // runs out within the refresh margin (120 s)
  bool isRefreshExpired() const;

  AuthSession copyWith(AppUser otherStaff) const;

  // The `exp` carried in a token of dot-separated parts whose second part is URL-safe Base64
  // of a JSON object; none for any other token (the server's own tokens carry none).
  static std::optional<QDateTime> decodeJwtExpiry(const QString& token);
};

}  // namespace norvale
