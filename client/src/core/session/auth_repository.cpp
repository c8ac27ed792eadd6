/*
 * Runs the staff session against the server's auth routes. sessionRequest brings each answer to
 * one JSON object, the auth_answers readers turn that into a session or staff record, and
 * persistSession puts the result in the token store and the notifier. The notifier's value is the
 * session the other methods read, so store and notifier must change together. Methods suspend at
 * the server call, and state read before it may be out of date after it.
 */
#include "core/session/auth_repository.h"

#include <qcoro/qcorofuture.h>

#include <QJsonDocument>
#include <QPromise>

#include "core/net/answer.h"
#include "core/net/http_exchange.h"
#include "core/net/server_address.h"
#include "core/session/token_store.h"
#include "core/timing.h"
#include "core/util/iso_time.h"
#include "core/util/json_text.h"

namespace norvale {
namespace {

using SessionAnswer = std::expected<QJsonObject, QString>;

// Every argument of an awaited call here is a named value: g++ 12 rejects a string literal
// converted to a parameter inside a co_await expression, and destroys some temporaries of such
// an expression twice.
const QByteArray kPost("POST");
const QByteArray kGet("GET");
const QString kLoginRoute("auth/login");
const QString kRefreshRoute("auth/refresh");
const QString kLogoutRoute("auth/logout");
const QString kMeRoute("auth/me");

// A session request: posts (or gets) the route under the base address with the JSON content
// type and, when asked, the bearer token; the same time limit as the server link. The answer:
// an object as it is, any other JSON value v as {success, data: v}, and a body that is no JSON
// as {success, error: {message, statusCode}}. A transport failure is the error text.
QCoro::Task<SessionAnswer> sessionRequest(QByteArray method, QString route, QJsonObject body, QString bearer) {
  // The parameters are taken by value because the coroutine goes on after its caller's expression
  // may have ended; references could dangle across the wait.
  QNetworkRequest request(apiUrl(route));
  request.setRawHeader("Content-Type", "application/json");
  if (!bearer.isEmpty()) request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
  const QByteArray payload = method == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
  const auto limit = timing().linkLimit;
  HttpResult result = co_await exchange(request, method, payload, limit);
  if (!result) co_return std::unexpected(result.error());

  // The HTTP status matters only to the wrapped forms below. An object body comes back as it is
  // even with an error status, so callers must judge it by its contents.
  const bool success = result->isSuccess();
  const QString text = result->text();
  if (auto value = parseJsonValue(text.toUtf8())) {
    if (value->isObject()) co_return value->toObject();
    co_return QJsonObject{{QStringLiteral("success"), success}, {QStringLiteral("data"), *value}};
  }
  // A plain text body becomes the message: status 502 with "Bad gateway" gives success false, that
  // text and statusCode 502.
  const QString message = text.isEmpty() ? QStringLiteral("Unexpected empty server response") : text;
  co_return QJsonObject{{QStringLiteral("success"), success},
                        {QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), message},
                                                              {QStringLiteral("statusCode"), result->status}}}};
}

// Accepts both shapes of answer: {data: {accessToken: ...}} yields the inner object, while an
// answer with its fields at the top, or with data that is no object, is used itself.
QJsonObject payloadOf(const QJsonObject& answer) {
  const QJsonValue data = answer.value(QStringLiteral("data"));
  return data.isObject() ? data.toObject() : answer;
}

// A missing or unreadable time gives an invalid QDateTime, which callers test with isValid before
// they fall back.
QDateTime timeAt(const QJsonObject& map, const QString& key) {
  if (auto text = firstText(map, {key})) {
    if (auto at = parseIsoDateTime(*text)) return at->toLocalTime();
  }
  return {};
}

AuthException transportFailure(const QString& error) { return AuthException{error, true}; }

}  // namespace

namespace auth_answers {

// The staff record is looked for beside the tokens, in the same payload. Sign-in passes no
// fallback, so its answer must hold the record; a renewal passes the held staff, so its answer may
// leave it out.
AuthResult<AppUser> parseStaffResponse(const QJsonObject& answer, const QString& fallbackMessage,
                                       const std::optional<AppUser>& fallbackStaff) {
  const QJsonValue record = payloadOf(answer).value(QStringLiteral("staff"));
  if (!record.isObject()) {
    if (fallbackStaff) return *fallbackStaff;
    return std::unexpected(AuthException{answerMessage(answer, fallbackMessage)});
  }
  return AppUser::fromMap(record.toObject());
}

AuthResult<AuthSession> parseAuthSession(const QJsonObject& answer, const QString& fallbackMessage,
                                         const std::optional<AppUser>& fallbackStaff,
                                         const QString& currentRefreshToken) {
  const QJsonObject tokens = payloadOf(answer);
  AuthSession session;
  session.accessToken = firstText(tokens, {QStringLiteral("accessToken")}).value_or(QString());
  // A renewal answer may carry just a new access token; the refresh token in use is then kept. At
  // sign-in there is none to keep, so both tokens must be in the answer.
  session.refreshToken = firstText(tokens, {QStringLiteral("refreshToken")}).value_or(currentRefreshToken);
  if (session.accessToken.isEmpty() || session.refreshToken.isEmpty()) {
    return std::unexpected(AuthException{answerMessage(answer, fallbackMessage)});
  }
  auto staff = parseStaffResponse(answer, fallbackMessage, fallbackStaff);
  if (!staff) return std::unexpected(staff.error());
  session.staff = *staff;

  session.accessExpiry = timeAt(tokens, QStringLiteral("accessExpiresAt"));
  // The time the server states comes first, then the expiry inside the token itself. If neither
  // can be read, the expiry stays invalid and the session is still returned.
  if (!session.accessExpiry.isValid()) {
    session.accessExpiry = AuthSession::decodeJwtExpiry(session.accessToken).value_or(QDateTime());
  }
  session.refreshExpiry = timeAt(tokens, QStringLiteral("refreshExpiresAt"));
  if (!session.refreshExpiry.isValid()) {
    session.refreshExpiry = AuthSession::decodeJwtExpiry(session.refreshToken).value_or(QDateTime());
  }
  return session;
}

}  // namespace auth_answers

AuthRepository& AuthRepository::instance() {
  // Created at first use and never deleted, so the pointer given to setTokenSource stays valid
  // while other statics are destroyed at exit.
  static AuthRepository* repository = new AuthRepository();
  return *repository;
}

AuthRepository::AuthRepository() : sessionNotifier_(std::nullopt) { setTokenSource(this); }

std::optional<AppUser> AuthRepository::currentStaff() const {
  const auto session = currentSession();
  if (!session) return std::nullopt;
  return session->staff;
}

QString AuthRepository::currentAccessToken() const {
  const auto session = currentSession();
  return session ? session->accessToken : QString();
}

// The session is replaced only after a fully read answer; a failed sign-in leaves the one held
// before untouched.
QCoro::Task<AuthResult<AuthSession>> AuthRepository::login(QString pin, QString staffId) {
  const QJsonObject body{{QStringLiteral("staffId"), staffId}, {QStringLiteral("pin"), pin}};
  const QString noBearer;
  auto answer = co_await sessionRequest(kPost, kLoginRoute, body, noBearer);
  if (!answer) co_return std::unexpected(transportFailure(answer.error()));
  auto session = auth_answers::parseAuthSession(*answer, QStringLiteral("Login failed. Check the staff ID and PIN."));
  if (!session) co_return std::unexpected(session.error());
  persistSession(*session);
  co_return *session;
}

// The store is written before the notifier, so a listener that reads the store on the change finds
// the new session there.
void AuthRepository::persistSession(const AuthSession& session) {
  MemoryTokenStore::instance().writeSession(session);
  sessionNotifier_.set(session);
}

void AuthRepository::clearSession() {
  MemoryTokenStore::instance().clear();
  sessionNotifier_.set(std::nullopt);
}

// The notifier is set even when the store holds nothing, which drops a session held until then.
std::optional<AuthSession> AuthRepository::restoreSession() {
  const auto session = MemoryTokenStore::instance().readSession();
  sessionNotifier_.set(session);
  return session;
}

QCoro::Task<void> AuthRepository::handleExpiredSession() {
  clearSession();
  if (sessionExpiredCallback_) {
    // The copy keeps the callable, and whatever it captured, alive while its coroutine is
    // suspended, even if another callback is installed meanwhile. The session is already cleared
    // when it runs.
    auto callback = sessionExpiredCallback_;
    co_await callback();
  }
}

// True means a new session is in place. The first caller does the renewal; callers arriving while
// it runs wait on its future and get the same result, so the refresh token is not sent twice at
// once.
QCoro::Task<bool> AuthRepository::refreshSession() {
  const auto session = currentSession();
  if (!session || !session->hasRefreshToken() || session->isRefreshExpired()) {
    co_await handleExpiredSession();
    co_return false;
  }
  if (refreshInFlight_) {
    QFuture<bool> pending = refreshInFlight_->future();
    co_return co_await pending;
  }

  auto flight = std::make_shared<QPromise<bool>>();
  flight->start();
  // Set before the first wait below. With no suspension between the check above and this line, a
  // second caller on the same thread cannot start its own renewal.
  refreshInFlight_ = flight;
  bool renewed = false;
  const QJsonObject body{{QStringLiteral("refreshToken"), session->refreshToken}};
  const QString noBearer;
  auto answer = co_await sessionRequest(kPost, kRefreshRoute, body, noBearer);
  if (answer) {
    auto next = auth_answers::parseAuthSession(*answer, QStringLiteral("Session refresh failed"), session->staff,
                                               session->refreshToken);
    if (next) {
      persistSession(*next);
      renewed = true;
    }
  }
  // The expiry handling completes before the waiting callers are answered, so they resume after
  // the session has been cleared and the callback has run.
  if (!renewed) co_await handleExpiredSession();
  // Reset before the result is published: a waiter that resumes and calls refreshSession again
  // then starts a new renewal and does not join the finished one. The local pointer keeps the
  // promise alive for the two lines below.
  refreshInFlight_.reset();
  flight->addResult(renewed);
  flight->finish();
  co_return renewed;
}

// A missing session or token gives false without the expiry callback; a refresh token past its
// time ends the session through it. An access token near its end is renewed ahead, so that it does
// not run out during the request it is meant for.
QCoro::Task<bool> AuthRepository::ensureFreshAccessToken() {
  const auto session = currentSession();
  if (!session || !session->hasAccessToken() || !session->hasRefreshToken()) co_return false;
  if (session->isRefreshExpired()) {
    co_await handleExpiredSession();
    co_return false;
  }
  if (session->isAccessNearExpiry() || session->isAccessExpired()) co_return co_await refreshSession();
  co_return true;
}

QCoro::Task<void> AuthRepository::logout() {
  const auto session = currentSession();
  if (session && session->hasRefreshToken()) {
    // The answer and any failure are of no consequence: the local session ends either way.
    const QJsonObject body{{QStringLiteral("refreshToken"), session->refreshToken}};
    const QString bearer = session->accessToken.trimmed();
    co_await sessionRequest(kPost, kLogoutRoute, body, bearer);
  }
  // Clears directly, without handleExpiredSession, so a chosen sign-out does not run the expiry
  // callback.
  clearSession();
}

QCoro::Task<AuthResult<AuthSession>> AuthRepository::fetchCurrentSession() {
  const auto before = currentSession();
  const QString bearer = before ? before->accessToken.trimmed() : QString();
  const QJsonObject noBody;
  auto answer = co_await sessionRequest(kGet, kMeRoute, noBody, bearer);
  if (!answer) co_return std::unexpected(transportFailure(answer.error()));
  auto staff = auth_answers::parseStaffResponse(*answer, QStringLiteral("Session validation failed"),
                                                before ? std::optional<AppUser>(before->staff) : std::nullopt);
  if (!staff) co_return std::unexpected(staff.error());
  // Read again after the wait, because a renewal may have changed the tokens meanwhile; building
  // on the earlier copy would bring the old ones back. If the session ended during the call, the
  // error below keeps it from being revived.
  const auto current = currentSession();
  if (!current) co_return std::unexpected(AuthException{QStringLiteral("No active session")});
  const AuthSession updated = current->copyWith(*staff);
  persistSession(updated);
  co_return updated;
}

}  // namespace norvale
