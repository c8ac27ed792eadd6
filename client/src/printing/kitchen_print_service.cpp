/*
 * Splits an order into kitchen tickets and prints them one after another. Each line is traced from
 * product to category to printer name, the lines are collected per printer, and each group becomes
 * one ticket that is sent before the next is built. Lines that lead to no printer are left out,
 * while printers that cannot be used or that fail are reported in the result. The work runs in a
 * coroutine on its own copy of the request, so the caller's request need not outlive the call.
 */
#include "printing/kitchen_print_service.h"

#include <QHash>
#include <QLocale>
#include <algorithm>

#include "core/money/money.h"
#include "printing/print_clock.h"
#include "printing/print_configs.h"
#include "printing/printer_service.h"
#include "printing/receipt_configs.h"

namespace norvale {
namespace {

struct Group {
  QString printer;
  QList<KitchenTicketLine> lines;
};

struct Job {
  KitchenTicketRequest request;
  std::shared_ptr<KitchenCatalogue> catalogue;
};

// Makes a missing text and one of blanks look the same, so callers need only test for empty.
QString trimmedOrEmpty(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

// The job is held by value and so lives as long as the coroutine. The layer is a bare pointer that
// is not owned here; when one is given, it must stay valid until the task has finished.
QCoro::Task<KitchenPrintResult> runKitchenPrint(std::shared_ptr<Job> job, PrinterLayer* layer) {
  KitchenPrintResult result;
  if (!job->catalogue) co_return result;

  const QList<POSCategory> categoryList = co_await job->catalogue->categories();
  const QList<POSProduct> productList = co_await job->catalogue->products();
  // Entries without an id cannot be looked up and are left out; if an id occurs twice, the later
  // entry replaces the earlier one.
  QHash<QString, POSCategory> categories;
  for (const POSCategory& category : categoryList) {
    if (category.id) categories.insert(*category.id, category);
  }
  QHash<QString, POSProduct> products;
  for (const POSProduct& product : productList) {
    if (product.id) products.insert(*product.id, product);
  }

  // Lines grouped by printer, in the order each printer was first met.
  QList<Group> groups;
  // A line skipped in this loop appears in neither list of the result: those lists name only
  // printers that a line was actually routed to.
  for (const OrderItemModel& line : job->request.lines) {
    if (line.quantity <= 0) continue;
    const auto product = products.constFind(line.productId);
    if (product == products.constEnd() || !product->categoryId) continue;
    const auto category = categories.constFind(*product->categoryId);
    if (category == categories.constEnd()) continue;
    const QString printer = trimmedOrEmpty(category->printer);
    if (printer.isEmpty()) continue;
    // The comparison is exact and the category's text is already trimmed, so `onlyPrinter` has to
    // be trimmed too. Names taken from an earlier result are.
    if (job->request.onlyPrinter && printer != *job->request.onlyPrinter) continue;
    const QString categoryName = category->name.isEmpty() ? QStringLiteral("Uncategorized") : category->name;
    // Lines for Bar, Grill and Bar again give two groups: Bar with two lines, then Grill with one.
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.printer == printer; });
    if (group == groups.end()) {
      groups.append({printer, {}});
      // Appending may move the list's storage, so the iterator has to be fetched again.
      group = groups.end() - 1;
    }
    group->lines.append({line, categoryName});
  }

  PrinterService service(layer);
  for (const Group& group : groups) {
    const auto saved = PrintConfigs::getPrinterDetails(group.printer);
    // Only a stored false switches a printer off; an entry without this setting counts as enabled.
    const bool disabled = saved && saved->value(QStringLiteral("isEnabled")) == QJsonValue(false);
    const auto device = saved && !disabled ? PrintConfigs::printerDeviceFromMap(*saved) : std::nullopt;
    if (!device) {
      if (!result.missingPrinters.contains(group.printer)) result.missingPrinters.append(group.printer);
      continue;
    }
    const QByteArray bytes = KitchenPrintService::_buildKitchenTicketBytes(job->request, group.lines, group.printer);
    const PrinterDevice printer = *device;
    // Waiting here keeps the tickets strictly one after another. A failure is only noted, so the
    // loop goes on to the next printer.
    const SendResult sent = co_await service.printUSB(bytes, printer);
    if (!sent) result.failedPrinters.append({group.printer, sent.error()});
  }
  co_return result;
}

}  // namespace

KitchenCatalogue::~KitchenCatalogue() = default;

QString KitchenPrintService::_orderTypeLabel(OrderType type) {
  switch (type) {
    case OrderType::takeaway:
      return QStringLiteral("Takeaway");
    case OrderType::delivery:
      return QStringLiteral("Delivery");
    case OrderType::dineIn:
      break;
  }
  return QStringLiteral("Dine In");
}

QCoro::Task<KitchenPrintResult> KitchenPrintService::printKitchenTickets(
    const KitchenTicketRequest& request, std::shared_ptr<KitchenCatalogue> catalogue, PrinterLayer* layer) {
  // The coroutine keeps its own copy of everything it reads.
  auto job = std::make_shared<Job>(Job{request, std::move(catalogue)});
  return runKitchenPrint(job, layer);
}

// One generator makes the whole ticket, and the pieces must be joined in the order they are made,
// because it leaves out style commands that are already in effect.
QByteArray KitchenPrintService::_buildKitchenTicketBytes(const KitchenTicketRequest& request,
                                                         const QList<KitchenTicketLine>& lines,
                                                         const QString& printerName) {
  const QDateTime now = printNow();
  // A fixed locale keeps the time in the same form whatever the device's language: 14:05 prints as
  // "02:05 PM".
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  constexpr PosStyles kBold{.bold = true};

  EscPosBuilder generator = ReceiptConfigs::getGenerator();
  QByteArray out;
  out += centerText(generator, request.isUpdate ? QStringLiteral("KITCHEN UPDATE") : QStringLiteral("KITCHEN TICKET"),
                    {.bold = true, .height = 2, .width = 2});
  out += centerText(generator, printerName, {.bold = true});
  out += generator.emptyLines(1);
  out += generator.text(QStringLiteral("Order: ") + request.orderReference, kBold);
  out += generator.text(QStringLiteral("Type: ") + _orderTypeLabel(request.orderType));
  if (request.table && !request.table->tableNumber.isEmpty()) {
    out += generator.text(QStringLiteral("Table: ") + request.table->tableNumber);
  }
  if (const QString customer = trimmedOrEmpty(request.customerName); !customer.isEmpty()) {
    out += generator.text(QStringLiteral("Customer: ") + customer);
  }
  out += generator.text(QStringLiteral("Time: ") + english.toString(now, QStringLiteral("dd-MM-yyyy hh:mm AP")));

  QStringList categoryNames;
  for (const KitchenTicketLine& line : lines) {
    if (!categoryNames.contains(line.categoryName)) categoryNames.append(line.categoryName);
  }
  // Sorting affects only this summary line; the items below keep the order they have in the
  // request.
  std::sort(categoryNames.begin(), categoryNames.end());
  out += generator.text(QStringLiteral("Categories: ") + categoryNames.join(QStringLiteral(", ")));
  if (const QString notes = trimmedOrEmpty(request.notes); !notes.isEmpty()) {
    out += generator.text(QStringLiteral("Notes: ") + notes, kBold);
  }
  // The rule is printed in the default style, which also ends the bold of the notes.
  out += generator.hr();

  const bool headings = categoryNames.size() >= 2;
  std::optional<QString> previousCategory;
  for (const KitchenTicketLine& line : lines) {
    // A heading appears whenever the category differs from that of the line before, so Pizza,
    // Drinks, Pizza prints three headings. The first line always gets one, as there is no previous
    // category yet. A ticket with a single category has none.
    if (headings && previousCategory != line.categoryName) {
      out += generator.text(line.categoryName, {.bold = true, .underline = true});
    }
    previousCategory = line.categoryName;
    const OrderItemModel& item = line.orderItem;
    out += generator.text(
        formatNumberToFixedText(static_cast<double>(item.quantity)) + QStringLiteral(" x ") + item.name, kBold);
    if (const QString variant = trimmedOrEmpty(item.variantName); !variant.isEmpty()) {
      // The two leading blanks survive even when the name has to be drawn as a picture, where they
      // become an indent.
      out += generator.text(QStringLiteral("  Variant: ") + variant);
    }
    for (const auto& [id, name] : item.kotOptionNames) out += generator.text(QStringLiteral("  + ") + name);
    out += generator.emptyLines(1);
  }
  // Three lines are fed here, and cut() adds five line feeds of its own before the cut.
  out += generator.feed();
  out += generator.cut();
  return out;
}

}  // namespace norvale
