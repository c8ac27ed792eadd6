/*
 * Judges whether a staff session's tokens have run out and reads an expiry time out of a token's
 * own text. The three tests compare a stored expiry with the clock at the moment of the call, so
 * an answer can change between two calls. decodeJwtExpiry works on the text alone and touches no
 * session.
 */
#include "core/session/auth_session.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "core/timing.h"

namespace norvale {

bool AuthSession::isAccessExpired() const {
  return accessExpiry.isValid() && accessExpiry <= QDateTime::currentDateTime();
}

bool AuthSession::isAccessNearExpiry() const {
  const auto margin = std::chrono::duration_cast<std::chrono::milliseconds>(timing().refreshMargin);
  // With a margin of 120 s at 10:00:00 the limit is 10:02:00, so an expiry of 10:01:30 counts as
  // near. An access token that has already expired counts as near too.
  return accessExpiry.isValid() && accessExpiry <= QDateTime::currentDateTime().addMSecs(margin.count());
}

bool AuthSession::isRefreshExpired() const {
  return refreshExpiry.isValid() && refreshExpiry <= QDateTime::currentDateTime();
}

AuthSession AuthSession::copyWith(AppUser otherStaff) const {
  AuthSession copy = *this;
  copy.staff = std::move(otherStaff);
  return copy;
}

std::optional<QDateTime> AuthSession::decodeJwtExpiry(const QString& token) {
  const QStringList parts = token.split(QChar('.'));
  if (parts.size() < 2) return std::nullopt;
  // Tokens of this form leave out the Base64 padding, so it is put back up to a multiple of four:
  // 10 characters get two "=".
  QByteArray payload = parts[1].toLatin1();
  while (payload.size() % 4 != 0) payload.append('=');
  const auto decoded =
      QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(*decoded, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonValue exp = doc.object().value(QStringLiteral("exp"));
  if (!exp.isDouble() || !std::isfinite(exp.toDouble())) return std::nullopt;
  // A fractional `exp` is cut, not rounded: 1700000000.9 gives 1700000000.
  const auto seconds = static_cast<qint64>(std::trunc(exp.toDouble()));
  return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toLocalTime();
}

}  // namespace norvale
