#pragma once
// The one place where the server's refusals of a permission become words for staff: a 403 names
// what the staff member may not do ("You don't have permission to close shifts"), whatever
// screen made the call.

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace norvale {

// A message as staff read it, whatever screen shows it (the coloured message, a dialog's error
// line). The server's texts come in lower case: such a text, alone or after a lead-in of the
// client ("Failed to save order: shift is not open"), is written as sentences starting with a
// capital and ending with a full stop ("Failed to save order. Shift is not open."), and those
// that mean nothing to staff in plain words ("cannot modify order in 'completed' status" reads
// "This order is already completed, so it can no longer be changed."). A message of the client's
// own is left as written. The server's texts stay as they are on the wire.
QString refusalSentence(const QString& message);

// The permission key the server checks for a call (path relative to /v1, query ignored); ""
// when the route needs none or is not known.
QString routePermission(const QByteArray& method, const QString& path);

// "You don't have permission to " and what the key allows ("close shifts"); for a key this
// client does not know, "You don't have permission to do this".
QString missingPermissionWords(const QString& permissionKey);

// The answer of a call refused with 403, its message naming the missing permission (the key the
// answer names, else the one of the route; the server's own text is kept as `serverMessage`).
// Every other answer comes back unchanged.
QJsonValue wordedRefusal(const QJsonValue& answer, int status, const QByteArray& method, const QString& path);

}  // namespace norvale
