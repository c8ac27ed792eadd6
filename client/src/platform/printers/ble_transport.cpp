/*
 * Sends print jobs to Bluetooth LE printers and scans for such printers. send() checks the adapter
 * and the address, then creates a BleJob and waits for its finished signal. The job is driven by
 * controller and service signals: connect, list the services, probe them one at a time, then write
 * the bytes in pieces. Every outcome goes through finish(), which keeps only the first. Scanning
 * is independent of jobs: a discovery agent feeds onDeviceSeen(), which keeps one entry per
 * address and emits the whole list when an entry is added or changes.
 */
#include "platform/printers/ble_transport.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QCoro/QCoroSignal>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QPointer>
#include <QTimer>
#include <QtDebug>
#include <memory>

namespace norvale {
namespace {

// One job: connect, find the first service with a characteristic that accepts writes, write the
// bytes in pieces of at most (MTU - 3) bytes, disconnect. Every step has a time limit and every
// failure ends the job with a message.
class BleJob : public QObject {
  Q_OBJECT
 public:
  // The device info is built from the address alone, not taken from a scan, so it is marked as Low
  // Energy by hand before the central-role controller is created from it.
  BleJob(const QBluetoothAddress& address, QString label, QByteArray bytes, BlePrinterTransport::Limits limits)
      : label_(std::move(label)), bytes_(std::move(bytes)), limits_(limits) {
    QBluetoothDeviceInfo info(address, label_, 0);
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    controller_.reset(QLowEnergyController::createCentral(info));
  }

  // Signals are cut before the link is closed: disconnectFromDevice() can lead to a disconnected
  // signal, whose handler would call fail() on an object that is being destroyed.
  ~BleJob() override {
    if (controller_) controller_->disconnect(this);
    for (const auto& service : services_) service->disconnect(this);
    services_.clear();
    if (controller_ && controller_->state() != QLowEnergyController::UnconnectedState) {
      controller_->disconnectFromDevice();
    }
  }

  bool isDone() const { return done_; }
  const SendResult& result() const { return result_; }

  // Everything is wired before connectToDevice(), so that an error raised at once is still caught.
  // The one watchdog is restarted by progress() at each step, so its limit applies to a step and
  // not to the whole job.
  void start() {
    watchdog_.setSingleShot(true);
    connect(&watchdog_, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("The Bluetooth printer %1 stopped answering.").arg(label_)); });
    pace_.setSingleShot(true);
    connect(&pace_, &QTimer::timeout, this, &BleJob::writeNext);
    QLowEnergyController* c = controller_.get();
    connect(c, &QLowEnergyController::connected, this, [this] {
      progress();
      controller_->discoverServices();
    });
    connect(c, &QLowEnergyController::discoveryFinished, this, [this] {
      progress();
      // Generic access and attribute, device information and battery never take print data
      // (a writable device name must not receive a receipt).
      for (const QBluetoothUuid& uuid : controller_->services()) {
        bool isStandard = false;
        // A 128-bit vendor UUID leaves isStandard false, and shortId then means nothing. Such a
        // service stays a candidate whatever its number.
        const quint16 shortId = uuid.toUInt16(&isStandard);
        if (isStandard && (shortId == 0x1800 || shortId == 0x1801 || shortId == 0x180A || shortId == 0x180F)) continue;
        candidates_.append(uuid);
      }
      tryNextService();
    });
    connect(c, &QLowEnergyController::errorOccurred, this, [this](QLowEnergyController::Error) {
      fail(QStringLiteral("Could not reach the Bluetooth printer %1: %2").arg(label_, controller_->errorString()));
    });
    // A disconnect after the job has ended changes nothing, because finish() ignores every outcome
    // but the first.
    connect(c, &QLowEnergyController::disconnected, this, [this] {
      fail(QStringLiteral("The Bluetooth printer %1 disconnected before the job was sent.").arg(label_));
    });
    progress();
    controller_->connectToDevice();
  }

 signals:
  void finished();

 private:
  // Restarting the timer gives the next step the full limit: with 15 seconds, a connection that
  // took 14 still leaves 15 for listing the services.
  void progress() { watchdog_.start(limits_.step); }

  // Probes the candidates in the order the controller listed them. It is called again whenever a
  // service cannot be created, has no writable characteristic or reports an error while being
  // probed; an empty list then ends the job as failed.
  void tryNextService() {
    if (done_) return;
    if (candidates_.isEmpty()) {
      fail(QStringLiteral("The Bluetooth printer %1 offers no way to receive a print job.").arg(label_));
      return;
    }
    const QBluetoothUuid uuid = candidates_.takeFirst();
    std::shared_ptr<QLowEnergyService> service(controller_->createServiceObject(uuid));
    if (!service) {
      tryNextService();
      return;
    }
    services_.push_back(service);
    QLowEnergyService* s = service.get();
    connect(s, &QLowEnergyService::stateChanged, this, [this, s](QLowEnergyService::ServiceState state) {
      // Characteristics are known only once the details are discovered, so earlier states are
      // passed over. A service that was already chosen is never replaced.
      if (state != QLowEnergyService::RemoteServiceDiscovered || done_ || service_) return;
      progress();
      for (const QLowEnergyCharacteristic& ch : s->characteristics()) {
        const auto props = ch.properties();
        if (props & (QLowEnergyCharacteristic::Write | QLowEnergyCharacteristic::WriteNoResponse)) {
          useService(s, ch);
          return;
        }
      }
      tryNextService();
    });
    connect(s, &QLowEnergyService::errorOccurred, this, [this, s](QLowEnergyService::ServiceError error) {
      if (done_) return;
      // Until useService() has run, service_ is null, so an error during probing only moves on to
      // the next candidate. An error of the chosen service ends the job.
      if (s != service_) {
        tryNextService();  // a service we only looked at
        return;
      }
      if (error == QLowEnergyService::CharacteristicWriteError) {
        fail(QStringLiteral("The Bluetooth printer %1 refused the print data.").arg(label_));
      } else {
        fail(QStringLiteral("The Bluetooth printer %1 failed while printing.").arg(label_));
      }
    });
    // Confirmed writes are driven from here: each confirmation restarts the watchdog and sends the
    // next piece, so only one piece is on its way at a time.
    connect(s, &QLowEnergyService::characteristicWritten, this, [this, s] {
      if (s == service_ && answered_) {
        progress();
        writeNext();
      }
    });
    s->discoverDetails();
  }

  void useService(QLowEnergyService* service, const QLowEnergyCharacteristic& characteristic) {
    service_ = service;
    characteristic_ = characteristic;
    // Prefer writes the printer answers: each one is confirmed before the next goes.
    answered_ = characteristic.properties().testFlag(QLowEnergyCharacteristic::Write);
    // Each write carries three bytes of protocol overhead: an MTU of 247 gives pieces of 244
    // bytes, and the minimum of 23 gives 20. An unknown MTU is reported as -1 and also ends up at
    // 20.
    chunk_ = std::max(20, controller_->mtu() - 3);
    writeNext();
  }

  // Sends one piece per call and is called again by the printer's confirmation or by the pacing
  // timer. With 500 bytes and pieces of 244, the calls send 244, 244 and 12 bytes; the fourth
  // finds nothing left and ends the job, or starts the final wait when writes are unanswered.
  void writeNext() {
    if (done_) return;
    if (offset_ >= bytes_.size()) {
      if (answered_ || draining_) {
        finish({});
      } else {
        // Unanswered writes may still be queued on the way out: give them time before the
        // connection closes.
        draining_ = true;
        // The default pacing of 20 ms would give 200 ms, so the minimum of 300 applies; a pacing
        // of 50 gives 500. When the timer fires, writeNext() runs once more, sees draining_ and
        // finishes.
        pace_.start(std::max(limits_.pacing * 10, std::chrono::milliseconds(300)));
      }
      return;
    }
    const QByteArray piece = bytes_.mid(offset_, chunk_);
    offset_ += piece.size();
    service_->writeCharacteristic(
        characteristic_, piece,
        answered_ ? QLowEnergyService::WriteWithResponse : QLowEnergyService::WriteWithoutResponse);
    if (!answered_) {
      progress();
      pace_.start(limits_.pacing);
    }
  }

  void fail(const QString& message) { finish(std::unexpected(message)); }

  // The first outcome wins, so late errors and timeouts cannot replace it. The result is stored
  // before the signal because send() reads it once the signal has woken it.
  void finish(SendResult result) {
    if (done_) return;
    done_ = true;
    watchdog_.stop();
    pace_.stop();
    result_ = std::move(result);
    emit finished();
  }

  QString label_;
  QByteArray bytes_;
  BlePrinterTransport::Limits limits_;
  std::unique_ptr<QLowEnergyController> controller_;
  QList<QBluetoothUuid> candidates_;
  // Probed services are kept until the job is destroyed: tryNextService() runs inside a service's
  // own signal, and releasing that service there would delete the sender while it is still
  // emitting.
  std::vector<std::shared_ptr<QLowEnergyService>> services_;
  // The chosen service, null while probing; services_ owns it.
  QLowEnergyService* service_ = nullptr;
  QLowEnergyCharacteristic characteristic_;
  bool answered_ = false;
  bool draining_ = false;
  int chunk_ = 20;
  // Counts bytes handed over for writing, not bytes the printer has confirmed.
  qsizetype offset_ = 0;
  QTimer watchdog_;
  QTimer pace_;
  bool done_ = false;
  SendResult result_;
};

}  // namespace

// The default adapter is the one that counts. Any host mode other than powered off is reported as
// On, whether or not the computer is connectable or discoverable.
BluetoothAdapterState bluetoothAdapterState() {
  if (QBluetoothLocalDevice::allDevices().isEmpty()) return BluetoothAdapterState::Missing;
  QBluetoothLocalDevice local;
  if (!local.isValid()) return BluetoothAdapterState::Missing;
  return local.hostMode() == QBluetoothLocalDevice::HostPoweredOff ? BluetoothAdapterState::Off
                                                                   : BluetoothAdapterState::On;
}

std::optional<QString> BlePrinterTransport::unavailableReason() {
  switch (bluetoothAdapterState()) {
    case BluetoothAdapterState::Missing:
      return QStringLiteral("Bluetooth is not available on this computer.");
    case BluetoothAdapterState::Off:
      return QStringLiteral("Bluetooth is switched off on this computer.");
    case BluetoothAdapterState::On:
      break;
  }
  return std::nullopt;
}

BlePrinterTransport::BlePrinterTransport(QObject* parent) : BlePrinterTransport(Limits{}, parent) {}

BlePrinterTransport::BlePrinterTransport(Limits limits, QObject* parent) : PrinterTransport(parent), limits_(limits) {}

BlePrinterTransport::~BlePrinterTransport() { stopDiscovery(); }

// An empty job for a valid address succeeds without connecting. The job object lives in the
// coroutine frame, so it outlasts the wait.
QCoro::Task<SendResult> BlePrinterTransport::send(PrinterDevice device, QByteArray bytes) {
  if (const auto reason = unavailableReason()) co_return std::unexpected(*reason);
  const QBluetoothAddress address(device.address.trimmed());
  if (address.isNull()) {
    co_return std::unexpected(
        QStringLiteral("The Bluetooth printer address \"%1\" is not valid.").arg(device.address.trimmed()));
  }
  if (bytes.isEmpty()) co_return SendResult{};
  BleJob job(address, device.name.isEmpty() ? device.address : device.name, std::move(bytes), limits_);
  job.start();
  // start() may already have ended the job, for example through an immediate error; waiting then
  // would miss a signal that has already been emitted.
  if (!job.isDone()) co_await qCoro(&job, &BleJob::finished);
  co_return job.result();
}

// Starting again drops the previous scan and its results. A failure that start() raises at once is
// returned to the caller, with the text copied before stopDiscovery() clears agent_.
std::expected<void, QString> BlePrinterTransport::startDiscovery() {
  if (const auto reason = unavailableReason()) return std::unexpected(*reason);
  stopDiscovery();
  found_.clear();
  agent_ = new QBluetoothDeviceDiscoveryAgent(this);
  agent_->setLowEnergyDiscoveryTimeout(0);  // until stopped
  connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &BlePrinterTransport::onDeviceSeen);
  connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
          [this](const QBluetoothDeviceInfo& info) { onDeviceSeen(info); });
  connect(agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, [this] {
    if (agent_) emit discoveryFailed(agent_->errorString());
  });
  agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
  if (agent_->error() != QBluetoothDeviceDiscoveryAgent::NoError) {
    const QString message = agent_->errorString();
    stopDiscovery();
    return std::unexpected(message);
  }
  return {};
}

// May be called when no scan is running. The agent is disconnected first, so that stopping it
// reports nothing here, and deleted later because the call may come from one of its own signals.
void BlePrinterTransport::stopDiscovery() {
  if (!agent_) return;
  agent_->disconnect(this);
  if (agent_->isActive()) agent_->stop();
  agent_->deleteLater();
  agent_ = nullptr;
}

void BlePrinterTransport::onDeviceSeen(const QBluetoothDeviceInfo& info) {
  // This is a mask test, so a device that supports both classic Bluetooth and Low Energy passes
  // too.
  if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) return;
  if (info.name().trimmed().isEmpty()) return;  // printers advertise a name
  const QString address = info.address().toString();
  PrinterDevice device{info.name().trimmed(), address, PrinterConnectionType::BLE};
  device.paired = QBluetoothLocalDevice().pairingStatus(info.address()) != QBluetoothLocalDevice::Unpaired;
  const auto it =
      std::find_if(found_.begin(), found_.end(), [&](const PrinterDevice& d) { return d.address == address; });
  if (it != found_.end()) {
    // Advertisements repeat, so an unchanged device emits nothing. One that is now paired or has a
    // new name replaces its entry, and the list keeps its length.
    if (*it == device) return;
    *it = device;
  } else {
    found_.append(device);
  }
  emit devicesFound(found_);
}

}  // namespace norvale

#include "ble_transport.moc"
