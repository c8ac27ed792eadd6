/*
 * Passes print jobs and printer scans to a PrinterLayer, the shared one unless another is given. A
 * scan connects its handlers to the layer's signals, and they stay connected until the next scan,
 * stopScan() or the destructor drops them. openDrawer() sends its pulse through the same path as a
 * print job.
 */
#include "printing/printer_service.h"

#include <QtDebug>

#include "platform/printers/printer_layer.h"
#include "printing/receipt_configs.h"

namespace norvale {

PrinterService::PrinterService(PrinterLayer* layer) : layer_(layer ? layer : &PrinterLayer::shared()) {}

PrinterService::~PrinterService() { unsubscribe(); }

QCoro::Task<SendResult> PrinterService::printUSB(QByteArray bytes, PrinterDevice device) {
  PrinterLayer* layer = layer_;  // this service may be gone before the job ends
  co_return co_await layer->send(std::move(device), std::move(bytes));
}

void PrinterService::startScan(std::function<void(const QString&)> onError,
                               std::function<void(const QList<PrinterDevice>&)> onDevices,
                               QList<PrinterConnectionType> kinds) {
  // Without this, a second scan would leave the earlier handlers connected and still reporting to
  // the old callbacks.
  unsubscribe();
  subscription_.append(
      QObject::connect(layer_, &PrinterLayer::devicesChanged, layer_, [onDevices](const QList<PrinterDevice>& devices) {
        if (onDevices) onDevices(devices);
      }));
  subscription_.append(QObject::connect(layer_, &PrinterLayer::discoveryError, layer_, [onError](const QString& error) {
    qDebug().noquote() << "Printer scan error: " + error;
    if (onError) onError(error);
  }));
  // Started only after both handlers are connected, so signals sent during the start are not
  // missed. A failed start is reported through onError.
  if (auto started = layer_->startDiscovery(kinds); !started) {
    qDebug().noquote() << "Error starting scan: " + started.error();
    if (onError) onError(started.error());
  }
}

void PrinterService::stopScan() {
  // Read before unsubscribe() empties the list; without a scan of its own, this service leaves the
  // layer's discovery alone.
  const bool scanning = !subscription_.isEmpty();
  unsubscribe();
  if (scanning) layer_->stopDiscovery();
}

void PrinterService::unsubscribe() {
  for (const auto& connection : subscription_) QObject::disconnect(connection);
  subscription_.clear();
}

QCoro::Task<PrintOutcome> openDrawer() {
  const auto printer = ReceiptConfigs::getDefaultPrinterDevice();
  if (!printer) {
    co_return std::unexpected(PrintProblem{PrintProblem::Kind::NoPrinter, QString::fromLatin1(kNoPrinterConfigured)});
  }
  EscPosBuilder generator = ReceiptConfigs::getGenerator();
  PrinterService service;
  const SendResult sent = co_await service.printUSB(generator.drawerPulse(), *printer);
  if (!sent) co_return std::unexpected(PrintProblem{PrintProblem::Kind::Failed, sent.error()});
  co_return PrintOutcome{};
}

}  // namespace norvale
