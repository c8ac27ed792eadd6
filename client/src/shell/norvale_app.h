#pragma once
// The root of the interface: the main window titled "Norvale" showing the start-up router, with
// its close button taken over: a close stops the server this client started, then the window
// closes. Repeated close requests meanwhile are ignored.

#include <QCoroTask>
#include <QObject>
#include <functional>

namespace norvale {

class AppLoader;
class RootWindow;
class SessionController;

class NorvaleApp : public QObject {
  Q_OBJECT

 public:
  using Shutdown = std::function<QCoro::Task<void>()>;

  // `shutdown` stops the server (the server manager's shutdown).
  NorvaleApp(SessionController& session, Shutdown shutdown, QObject* parent = nullptr);
  ~NorvaleApp() override;

  RootWindow* window() const;
  AppLoader* loader() const { return loader_; }
  bool isClosing() const { return closing_; }

  // The window's close notification.
  QCoro::Task<void> onWindowClose();

 signals:
  void closed();

 private:
  Shutdown shutdown_;
  AppLoader* loader_;
  bool closing_ = false;
};

// The folder of the local boxes below the application-support folder, created when missing.
QString prepareBoxDirectory();

}  // namespace norvale
