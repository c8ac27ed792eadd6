#pragma once
// The one way to a printer: sending a printout's bytes, finding printers for the settings
// screen, and the cash-drawer pulse.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <expected>
#include <functional>

#include "platform/printers/printer_device.h"
#include "platform/printers/printer_transport.h"

namespace norvale {

class PrinterLayer;

// Why a print action sent nothing: no printer to send to (a warning), or the printer failed.
struct PrintProblem {
  enum class Kind { NoPrinter, Failed };
  Kind kind = Kind::Failed;
  QString message;
};
using PrintOutcome = std::expected<void, PrintProblem>;

// The message of a print action that finds no default printer.
inline constexpr const char* kNoPrinterConfigured = "No printer configured";

class PrinterService {
 public:
  // Over the given layer, or the process's shared layer when none is given.
  explicit PrinterService(PrinterLayer* layer = nullptr);
  ~PrinterService();
  PrinterService(const PrinterService&) = delete;
  PrinterService& operator=(const PrinterService&) = delete;

  // Sends the bytes to the printer, whatever its kind; completes when the printer has taken them
  // all, or with the reason it could not. A print that did not happen is never reported as sent.
  QCoro::Task<SendResult> printUSB(QByteArray bytes, PrinterDevice device);

  // Looks for printers of the given kinds; every list the layer delivers goes to onDevices
  // unchanged, every problem to onError. A new scan replaces this service's earlier one.
  void startScan(std::function<void(const QString&)> onError,
                 std::function<void(const QList<PrinterDevice>&)> onDevices, QList<PrinterConnectionType> kinds);
  // Ends this service's scan: no list is delivered after it. Harmless without a scan.
  void stopScan();

 private:
  void unsubscribe();

  PrinterLayer* layer_;
  QList<QMetaObject::Connection> subscription_;
};

// Sends the drawer pulse alone to the default printer; without one, fails with
// kNoPrinterConfigured and sends nothing.
QCoro::Task<PrintOutcome> openDrawer();

}  // namespace norvale
