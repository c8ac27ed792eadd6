/*
 * Puts the USB, Bluetooth and network transports behind one object. send() picks the transport by
 * the device's connection type and lets jobs for the same printer run one after another, while
 * different printers work in parallel. Discovery keeps one list per transport and emits them
 * joined. A transport may be null, in which case its kind is answered with an error.
 */
#include "platform/printers/printer_layer.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QPointer>

#include "platform/printers/ble_transport.h"
#include "platform/printers/network_transport.h"
#include "platform/printers/usb_transport.h"

namespace norvale {
namespace {

// The enum value is the index into transports_ and found_, so USB is 0, BLE 1 and NETWORK 2.
std::size_t slot(PrinterConnectionType kind) { return static_cast<std::size_t>(kind); }

QString kindWord(PrinterConnectionType kind) {
  switch (kind) {
    case PrinterConnectionType::BLE:
      return QStringLiteral("Bluetooth");
    case PrinterConnectionType::NETWORK:
      return QStringLiteral("Network");
    case PrinterConnectionType::USB:
      break;
  }
  return QStringLiteral("USB");
}

}  // namespace

PrinterLayer::PrinterLayer(std::unique_ptr<PrinterTransport> usb, std::unique_ptr<PrinterTransport> ble,
                           std::unique_ptr<PrinterTransport> network, QObject* parent)
    : QObject(parent) {
  transports_[slot(PrinterConnectionType::USB)] = std::move(usb);
  transports_[slot(PrinterConnectionType::BLE)] = std::move(ble);
  transports_[slot(PrinterConnectionType::NETWORK)] = std::move(network);
  for (std::size_t i = 0; i < transports_.size(); ++i) {
    PrinterTransport* t = transports_[i].get();
    if (!t) continue;
    connect(t, &PrinterTransport::devicesFound, this, [this, i](const QList<PrinterDevice>& devices) {
      // A transport delivers its complete list each time, so the old one is replaced and not added
      // to.
      found_[i] = devices;
      emit devicesChanged(this->devices());
    });
    connect(t, &PrinterTransport::discoveryFailed, this, &PrinterLayer::discoveryError);
  }
}

PrinterLayer::~PrinterLayer() = default;

PrinterLayer& PrinterLayer::shared() {
  // The application object owns the layer and deletes it; the pointer then becomes null, and a
  // later call would create a new layer.
  static QPointer<PrinterLayer> layer;
  if (!layer) {
    layer = new PrinterLayer(std::make_unique<UsbPrinterTransport>(), std::make_unique<BlePrinterTransport>(),
                             std::make_unique<NetworkPrinterTransport>(), QCoreApplication::instance());
  }
  return *layer;
}

PrinterTransport* PrinterLayer::transport(PrinterConnectionType kind) const { return transports_[slot(kind)].get(); }

QCoro::Task<SendResult> PrinterLayer::send(PrinterDevice device, QByteArray bytes) {
  PrinterTransport* t = transport(device.connectionType);
  if (!t) {
    co_return std::unexpected(
        QStringLiteral("%1 printers cannot be used on this computer.").arg(kindWord(device.connectionType)));
  }
  // The kind's number keeps equal addresses of different links apart.
  const QString key = QString::number(slot(device.connectionType)) + ':' + device.address.trimmed();
  // A ticket queue: first is the ticket being served, second the next to hand out. The first job
  // takes 0 and runs at once; another takes 1 and waits until first reaches 1. printerFreed is
  // emitted for every printer, hence the loop that checks again.
  auto& turn = turns_[key];
  const quint64 mine = turn.second++;
  while (turns_.value(key).first != mine) co_await qCoro(this, &PrinterLayer::printerFreed);
  SendResult result = co_await t->send(std::move(device), std::move(bytes));
  // Looked up afresh, because other jobs may have changed turns_ during the wait. The counter
  // moves before the signal, so that the next waiter finds its turn.
  auto& done = turns_[key];
  if (++done.first == done.second) turns_.remove(key);  // nobody waits
  emit printerFreed();
  co_return result;
}

// All or nothing: the first kind that cannot start also stops those already started, and its error
// is returned.
std::expected<void, QString> PrinterLayer::startDiscovery(const QList<PrinterConnectionType>& kinds) {
  stopDiscovery();
  for (auto& list : found_) list.clear();
  for (const PrinterConnectionType kind : kinds) {
    PrinterTransport* t = transport(kind);
    auto started = t ? t->startDiscovery()
                     : std::expected<void, QString>(std::unexpected(
                           QStringLiteral("%1 printers cannot be found on this computer.").arg(kindWord(kind))));
    if (!started) {
      stopDiscovery();
      return started;
    }
  }
  return {};
}

void PrinterLayer::stopDiscovery() {
  for (auto& t : transports_) {
    if (t) t->stopDiscovery();
  }
}

QList<PrinterDevice> PrinterLayer::devices() const {
  QList<PrinterDevice> all;
  for (const auto& list : found_) all += list;
  return all;
}

}  // namespace norvale
