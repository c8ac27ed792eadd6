// norvale: the desktop client.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

#include "core/app_info.h"
#include "platform/crash_reporter.h"
#include "platform/fonts.h"
#include "shell/pos_server_manager.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("norvale");
  QApplication::setOrganizationName("Norvale");
  norvale::registerFonts();
  norvale::CrashReporter::install(norvale::CrashReportSettings::load("norvale@" + norvale::clientVersion()));

  auto& server = norvale::PosServerManager::instance();
  server.initializeAndStart();
  // Closing the window stops the server this client started (a server it found running keeps
  // running), then the client ends.
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(&app, &QGuiApplication::lastWindowClosed, &server,
                   [&server] { QCoro::connect(server.shutdown(), &server, [] { QCoreApplication::quit(); }); });

  QWidget placeholder;
  placeholder.setWindowTitle("Norvale");
  placeholder.setMinimumSize(1200, 700);
  auto* layout = new QVBoxLayout(&placeholder);
  auto* logo = new QLabel;
  logo->setPixmap(QPixmap(norvale::kTopLogo));
  logo->setAlignment(Qt::AlignCenter);
  auto* title = new QLabel("Norvale POS");
  title->setFont(QFont(norvale::kBrandFont, 24));
  title->setAlignment(Qt::AlignCenter);
  layout->addStretch();
  layout->addWidget(logo);
  layout->addWidget(title);
  layout->addStretch();
  placeholder.show();
  return QApplication::exec();
}
