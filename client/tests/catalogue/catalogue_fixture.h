#pragma once
// What the catalogue's screen tests share: the real server, the client's boxes, sign-in as a
// demo member, the form on top of the navigator, and scripted file dialogs.

#include <QCoreApplication>
#include <QJsonArray>
#include <QTest>
#include <optional>

#include "core/box_fixture.h"
#include "core/cache/app_cache_service.h"
#include "core/session/auth_repository.h"
#include "shell/controls/snack.h"
#include "shell/navigator.h"
#include "support/client_helpers.h"
#include "support/scripted_chooser.h"
#include "support/test_server.h"

namespace norvale::test {

// The content of the top route when it is (or holds) a T.
template <class T>
T* onTop() {
  QCoreApplication::processEvents();
  Route* top = Navigator::instance().top();
  if (!top) return nullptr;
  if (auto* direct = qobject_cast<T*>(top->content())) return direct;
  return top->content()->findChild<T*>();
}

inline bool signInAs(const QString& staffId, const QString& pin) {
  AuthRepository::instance().clearSession();
  return static_cast<bool>(run(AuthRepository::instance().login(pin, staffId)));
}

// A red (or orange) message strip shows `text`.
inline bool snackSays(const QString& text) { return currentSnackText() == text; }

}  // namespace norvale::test
