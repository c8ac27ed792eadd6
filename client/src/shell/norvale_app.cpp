/*
 * Puts the start-up router into the navigator's window and turns a close request into an
 * asynchronous sequence: the window's handler starts a coroutine, which waits for the shutdown
 * function and then lets the window close.
 */
#include "shell/norvale_app.h"

#include <QDir>
#include <QPointer>

#include "core/storage/app_folders.h"
#include "shell/app_loader.h"
#include "shell/navigator.h"
#include "shell/session_controller.h"

namespace norvale {

QString prepareBoxDirectory() {
  const QString folder = QDir(appSupportFolder()).filePath(QStringLiteral("boxes"));
  QDir().mkpath(folder);
  return folder;
}

NorvaleApp::NorvaleApp(SessionController& session, Shutdown shutdown, QObject* parent)
    : QObject(parent), shutdown_(std::move(shutdown)) {
  Navigator& navigator = Navigator::instance();
  RootWindow* window = navigator.window();
  window->setWindowTitle(QStringLiteral("Norvale"));
  loader_ = new AppLoader(session);
  navigator.setRoot(loader_);
  window->setCloseHandler([this] { onWindowClose(); });
}

NorvaleApp::~NorvaleApp() {
  // The handler captures this object and must not outlive it. hasWindow() is asked first because
  // window() would otherwise make a new window.
  if (Navigator::instance().hasWindow()) Navigator::instance().window()->setCloseHandler(nullptr);
}

RootWindow* NorvaleApp::window() const { return Navigator::instance().window(); }

QCoro::Task<void> NorvaleApp::onWindowClose() {
  if (closing_) co_return;  // a close is already under way
  closing_ = true;
  QPointer<NorvaleApp> self(this);
  if (shutdown_) co_await shutdown_();
  if (!self) co_return;
  RootWindow* window = Navigator::instance().window();
  // Taken away first, so that no later close request reaches it.
  window->setCloseHandler(nullptr);
  window->closeNow();
  emit closed();
}

}  // namespace norvale
