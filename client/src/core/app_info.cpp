/*
 * Supplies the client's version as a literal fixed at compile time.
 */
#include "core/app_info.h"

namespace norvale {

QString clientVersion() { return QStringLiteral("1.0.0"); }

}  // namespace norvale
