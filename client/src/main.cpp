// norvale: the desktop client.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("norvale");
  QApplication::setOrganizationName("Norvale");
  QLabel placeholder("Norvale POS");
  placeholder.setMinimumSize(1200, 700);
  placeholder.show();
  return QApplication::exec();
}
