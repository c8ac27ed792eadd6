#pragma once
// Kitchen tickets on the device's own printers: the lines of an order are split by the kitchen
// printer of each product's category (the category's "printer", the name of a saved printer),
// and every printer gets one ticket with its lines. Printers that are not saved, switched off or
// have no address are not an error: their names come back to the caller.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <expected>
#include <memory>
#include <optional>

#include "core/records/catalogue_records.h"
#include "core/records/order_records.h"
#include "core/records/table_records.h"

namespace norvale {

class PrinterLayer;

// Where the routing finds products and their categories (the catalogue cache in the client).
class KitchenCatalogue {
 public:
  virtual ~KitchenCatalogue();
  virtual QCoro::Task<QList<POSCategory>> categories() = 0;
  virtual QCoro::Task<QList<POSProduct>> products() = 0;
};

// The catalogue cache of the client (fetched when stale).
std::shared_ptr<KitchenCatalogue> cachedKitchenCatalogue();

struct KitchenTicketRequest {
  std::optional<QString> customerName;
  bool isUpdate = false;  // "KITCHEN UPDATE" instead of "KITCHEN TICKET"
  QList<OrderItemModel> lines;
  std::optional<QString> notes;
  QString orderReference;  // the order's label
  OrderType orderType = OrderType::dineIn;
  std::optional<RestaurantTable> table;
  // When set, only the ticket of this printer (the category's printer text) is printed: a ticket
  // printed again after its printer failed.
  std::optional<QString> onlyPrinter;
};

// One line of a ticket with the name of its category.
struct KitchenTicketLine {
  OrderItemModel orderItem;
  QString categoryName;
};

// A printer that did not take its ticket, with the printer's message.
struct KitchenPrintFailure {
  QString printer;
  QString message;
};

struct KitchenPrintResult {
  // Printer names no ticket could go to, in the order they were first met.
  QStringList missingPrinters;
  // Printers that were tried and failed, in the order they were tried.
  QList<KitchenPrintFailure> failedPrinters;
};

class KitchenPrintService {
 public:
  // Prints one ticket per kitchen printer, one after another. Every printer is tried: one that
  // does not take its ticket is listed with its message and the next printer gets its own.
  static QCoro::Task<KitchenPrintResult> printKitchenTickets(
      const KitchenTicketRequest& request, std::shared_ptr<KitchenCatalogue> catalogue = cachedKitchenCatalogue(),
      PrinterLayer* layer = nullptr);

  // The ticket of one printer's lines, stamped with the current local date and time.
  static QByteArray _buildKitchenTicketBytes(const KitchenTicketRequest& request, const QList<KitchenTicketLine>& lines,
                                             const QString& printerName);
  // "Dine In", "Takeaway" or "Delivery".
  static QString _orderTypeLabel(OrderType type);
};

}  // namespace norvale
