/*
 * Defines the abstract transport's destructor out of line, with default behaviour.
 */
#include "platform/printers/printer_transport.h"

namespace norvale {

PrinterTransport::~PrinterTransport() = default;

}  // namespace norvale
