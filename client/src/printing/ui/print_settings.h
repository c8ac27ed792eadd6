#pragma once
// The "Print" tab of the settings hub: find printers (USB or Bluetooth LE), save them on the
// device, choose the default (receipt) printer, the paper size and whether a receipt opens the
// cash drawer. Everything it stores goes through PrintDB and PrintConfigs; the screen keeps only
// the state of this visit.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "platform/printers/printer_device.h"
#include "printing/bluetooth_service.h"

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QPushButton;

namespace norvale {

class PrinterLayer;
class PrinterService;

class PrintSettings : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    PrinterLayer* layer = nullptr;           // the process's printer layer when none
    BluetoothService::Probe bluetoothProbe;  // the computer's adapter when none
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

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void build();
  void stopScanning();
  void showFound(const QList<PrinterDevice>& devices);
  void scanFailed(const QString& error);

  void refreshCurrentPrinter();
  void refreshDrawer();
  void refreshPrinterType();
  void refreshPageSizes();
  void refreshConnectionType();
  void refreshScanButton();
  void refreshPrinters();
  void refreshAll();

  Options options_;
  std::unique_ptr<PrinterService> service_;
  bool scanning_ = false;
  QString printerType_ = QStringLiteral("thermal");
  QString pageSize_;
  PrinterConnectionType connectionType_ = PrinterConnectionType::USB;
  QList<PrinterDevice> found_;

  QWidget* currentPrinter_ = nullptr;
  QAbstractButton* drawerSwitch_ = nullptr;
  QList<QPushButton*> typeButtons_;
  QBoxLayout* sizeRow_ = nullptr;
  QList<QPushButton*> connectionChips_;
  QPushButton* scanButton_ = nullptr;
  QWidget* printersBlock_ = nullptr;
};

// The screen the settings hub shows under its "Print" tab.
QWidget* createPrintSettings(QWidget* parent = nullptr);

}  // namespace norvale
