#pragma once
// Readers of the server's response envelope shared by the session and the resource clients.

#include <QJsonValue>
#include <QString>

namespace norvale {

// The message of a refusal: the `message` of the answer's `error` object, else the answer's
// own `message`, else `fallback`.
QString answerMessage(const QJsonValue& answer, const QString& fallback);

// True when the answer is an object whose `success` is the boolean false.
bool isRefusal(const QJsonValue& answer);

}  // namespace norvale
