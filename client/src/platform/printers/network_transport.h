#pragma once
// Network printers: the raw print port (TCP 9100) of the printer's address. A job counts as sent
// only when the printer has acknowledged every byte.

#include <QString>
#include <chrono>

#include "platform/printers/printer_transport.h"

namespace norvale {

class NetworkPrinterTransport final : public PrinterTransport {
  Q_OBJECT
 public:
  static constexpr quint16 kDefaultPort = 9100;

  struct Limits {
    // Time to open the connection.
    std::chrono::milliseconds connect{5000};
    // Longest wait for the printer to take more of the job; a printer that stops reading
    // (paper out, cover open, switched off) fails the job after this long.
    std::chrono::milliseconds write{15000};
  };

  struct Endpoint {
    QString host;
    quint16 port = kDefaultPort;
  };

  explicit NetworkPrinterTransport(QObject* parent = nullptr);
  NetworkPrinterTransport(Limits limits, QObject* parent = nullptr);

  PrinterConnectionType kind() const override { return PrinterConnectionType::NETWORK; }
  QCoro::Task<SendResult> send(PrinterDevice device, QByteArray bytes) override;
  // Network printers are entered by address; discovery finds none.
  std::expected<void, QString> startDiscovery() override;
  void stopDiscovery() override;

  // "host", "host:port", "[v6 address]", "[v6 address]:port" or a bare IPv6 address.
  static std::expected<Endpoint, QString> parseAddress(const QString& address);

 private:
  Limits limits_;
};

}  // namespace norvale
