// The printer settings screen: the printer in use, finding and saving printers, test page, drawer.
#pragma once
// The "Print" tab of the settings hub: find printers (USB or Bluetooth LE), add network printers
// by name, host and port, save them on the device, choose the default (receipt) printer, the
// paper size and whether a receipt opens the cash drawer. Everything it stores goes through
// PrintDB and PrintConfigs; the screen keeps only the state of this visit.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <memory>

#include "platform/printers/network_transport.h"
#include "platform/printers/printer_device.h"
#include "printing/bluetooth_service.h"

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace norvale {

class PrinterLayer;
class PrinterService;

class PrintSettings : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    PrinterLayer* layer = nullptr;           // the process's printer layer when none
    BluetoothService::Probe bluetoothProbe;  // the computer's adapter when none
    // A scan ends by itself after this long, with what it found.
    std::chrono::milliseconds scanTimeout{15000};
    // A test page answers within a few seconds: a printer that does not connect or stops taking
    // the page within these limits has failed.
    NetworkPrinterTransport::Limits testPageLimits{std::chrono::milliseconds(4000), std::chrono::milliseconds(5000)};
  };

  explicit PrintSettings(QWidget* parent = nullptr);
  PrintSettings(Options options, QWidget* parent = nullptr);
  ~PrintSettings() override;

  // The state of this visit.
  bool isScanning() const { return scanning_; }
  QString printerType() const { return printerType_; }  // "thermal" or "inkjet"
  QString pageSize() const { return pageSize_; }        // the highlighted size
  PrinterConnectionType connectionType() const { return connectionType_; }
  const QList<PrinterDevice>& foundPrinters() const { return found_; }
  // The sizes offered for a printer type.
  static QStringList pageSizesOf(const QString& printerType);

  // What a press does (the buttons call these).
  void choosePrinterType(const QString& type);
  void pressPageSize(const QString& size);
  void chooseConnectionType(PrinterConnectionType kind);
  void pressScan();
  void setOpenDrawerAfterPrint(bool open);
  void setSavedPrinterAsDefault(const QString& name);
  void removeSavedPrinter(const QString& name);
  void pickFoundPrinter(const PrinterDevice& printer);

  // The network printer typed into the form: its name and its address ("host:port"), or the
  // message that says what is wrong with the entry.
  std::expected<PrinterDevice, QString> enteredNetworkPrinter() const;
  // Saves the typed network printer (it then shows among the saved printers and can be the
  // receipt printer or a category's kitchen printer); false, with the message, when the entry
  // is wrong.
  bool saveNetworkPrinter();
  // Sends a test page to the typed printer and says how it went, in the form and in a snack.
  QCoro::Task<void> printTestPage();
  bool isTestingPage() const { return testing_; }
  // The test page for a printer: its name, address and the time, on the stored paper.
  static QByteArray testPageBytes(const PrinterDevice& printer);

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void build();
  void stopScanning();
  void showFound(const QList<PrinterDevice>& devices);
  void scanFailed(const QString& error);
  void scanTimedOut();
  void showNetworkStatus(const QString& message, bool good);

  void refreshCurrentPrinter();
  void refreshDrawer();
  void refreshPrinterType();
  void refreshPageSizes();
  void refreshConnectionType();
  void refreshScanButton();
  void refreshPrinters();
  void refreshNetworkForm();
  void refreshAll();

  Options options_;
  std::unique_ptr<PrinterService> service_;
  bool scanning_ = false;
  QString printerType_ = QStringLiteral("thermal");
  QString pageSize_;
  PrinterConnectionType connectionType_ = PrinterConnectionType::USB;
  QList<PrinterDevice> found_;
  qsizetype foundThisScan_ = 0;  // printers the running (or last) scan delivered
  bool testing_ = false;
  QTimer* scanTimer_ = nullptr;

  QWidget* currentPrinter_ = nullptr;
  QAbstractButton* drawerSwitch_ = nullptr;
  QList<QPushButton*> typeButtons_;
  QBoxLayout* sizeRow_ = nullptr;
  QList<QPushButton*> connectionChips_;
  QPushButton* scanButton_ = nullptr;
  QWidget* printersBlock_ = nullptr;
  QWidget* networkForm_ = nullptr;
  QLineEdit* networkName_ = nullptr;
  QLineEdit* networkHost_ = nullptr;
  QLineEdit* networkPort_ = nullptr;
  QPushButton* testPageButton_ = nullptr;
  QLabel* networkStatus_ = nullptr;
};

// The screen the settings hub shows under its "Print" tab.
QWidget* makePrintSettings(QWidget* parent = nullptr);

}  // namespace norvale
