// norvale: the desktop client.
#include <QApplication>
#include <QScreen>

#include "app/client_screens.h"
#include "core/app_info.h"
#include "core/net/pos_server_service.h"
#include "core/storage/box.h"
#include "platform/crash_reporter.h"
#include "platform/fonts.h"
#include "platform/quit_signals.h"
#include "shell/controls/theme.h"
#include "shell/main_controller.h"
#include "shell/navigator.h"
#include "shell/norvale_app.h"
#include "shell/pos_server_manager.h"
#include "shell/session_controller.h"
#include "shell/shell_hooks.h"

int main(int argc, char** argv) {
  using namespace norvale;
  QApplication app(argc, argv);
  QApplication::setApplicationName("norvale");
  QApplication::setOrganizationName("Norvale");
  registerFonts();
  applyTheme(app);

  // The window (not shown yet).
  RootWindow* window = Navigator::instance().window();

  // The local boxes.
  DB::open(prepareBoxDirectory());

  // The server starts beside the remaining steps; the session waits for it.
  PosServerManager& server = PosServerManager::instance();
  server.setHealthCheck([] { return POSServerService::checkHealth(); });
  server.initializeAndStart();

  window->setMinimumSize(1024, 700);  // the smallest till screens are 1024 by 768

  // The screens and hooks of each library, before the session starts.
  registerClientScreens();

  MainController::registerInstance();
  SessionController::registerInstance();  // starts the start-up sequence
  if (shellHooks().bootstrapFromStorage) shellHooks().bootstrapFromStorage();

  CrashReporter::install(CrashReportSettings::load("norvale@" + clientVersion()));

  NorvaleApp root(SessionController::instance(), [&server] { return server.shutdown(); });
  // Ctrl-C or a termination request closes the window the normal way: the server stops first.
  handleQuitSignals([window] { window->close(); });
  // A till runs the client full screen: the window takes the screen's room and is maximised.
  if (QScreen* screen = QGuiApplication::primaryScreen()) window->setGeometry(screen->availableGeometry());
  window->showMaximized();
  const int code = QApplication::exec();
  Navigator::instance().reset();
  return code;
}
