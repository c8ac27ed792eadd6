// Built on its own: it alone carries the installation's web address as a definition.
#include <QString>

#include "printing/receipt_configs.h"

#ifndef NORVALE_PRINTED_WEB_ADDRESS
#define NORVALE_PRINTED_WEB_ADDRESS ""
#endif

namespace norvale {

QString ReceiptConfigs::printedWebAddress() { return QString::fromUtf8(NORVALE_PRINTED_WEB_ADDRESS); }

}  // namespace norvale
