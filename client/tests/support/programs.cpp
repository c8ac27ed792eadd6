/*
 * Turns the paths the build passes in as macros into strings, so that only this source has to be
 * compiled with those definitions.
 */
#include "support/programs.h"

namespace norvale::test {

QString serverBinary() { return QStringLiteral(NORVALE_SERVER_BINARY); }
QString demoBackofficeBinary() { return QStringLiteral(NORVALE_DEMO_BACKOFFICE_BINARY); }
QString storeSeedBinary() { return QStringLiteral(NORVALE_STORE_SEED_BINARY); }
QString demoMenuBinary() { return QStringLiteral(NORVALE_DEMO_MENU_BINARY); }
QString historySeedBinary() { return QStringLiteral(NORVALE_HISTORY_SEED_BINARY); }
QString testSourceDir() { return QStringLiteral(NORVALE_CLIENT_TESTS_DIR); }

}  // namespace norvale::test
