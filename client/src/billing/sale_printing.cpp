/*
 * Runs a stored sale's kitchen tickets and then its receipt in one coroutine that the caller does
 * not wait for. The job is copied into that coroutine and into the callback of each failure
 * notice, so printing again works from the same data. A printer that fails leaves a notice with a
 * retry, while a printer that is missing gives at most a snack message. When an update left less
 * paid than before, handBackAfterUpdate puts the new receipt into the job, so it has to run before
 * printInBackground takes that job. The count of running jobs and the stack of notices on the main
 * window are shared by all sales.
 */
#include "billing/sale_printing.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtDebug>
#include <cmath>

#include "core/money/money.h"
#include "core/storage/main_db.h"
#include "printing/kitchen_print_service.h"
#include "printing/print_configs.h"
#include "printing/printer_service.h"
#include "printing/receipt_controller.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/icons.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {
namespace {

// Raised before a job first waits and lowered when it ends, so running() already includes a job
// still printing when printInBackground returns. A plain int without a lock: jobs have to start
// and resume on one thread.
int g_runningJobs = 0;

void printKitchenAgain(SalePrintJob job, QString printer);

// Fills the ticket from the job's own lines, customer, notes and table; the stored order gives
// only the label. No value in onlyPrinter leaves the request open to every printer, while a retry
// names the one that failed. Failures are reported here and not returned, so runJob goes on to the
// receipt either way.
QCoro::Task<void> printKitchen(SalePrintJob job, std::optional<QString> onlyPrinter) {
  KitchenTicketRequest request;
  if (job.customer) request.customerName = job.customer->fullName;
  request.isUpdate = job.kitchenUpdate;
  request.lines = job.items;
  request.notes = job.notes;
  request.orderReference = job.order.orderLabel();
  request.orderType = job.orderType;
  request.table = job.table;
  request.onlyPrinter = onlyPrinter;
  const KitchenPrintResult result = co_await KitchenPrintService::printKitchenTickets(request, cachedKitchenCatalogue());
  // One notice per printer that failed; printing again sends that printer's ticket alone.
  for (const KitchenPrintFailure& failure : result.failedPrinters) {
    const QString label = job.order.orderLabel();
    // The callback owns a copy of the job, because this coroutine has usually ended long before
    // "Print again" is pressed.
    PrintNotices::instance().add(
        QStringLiteral("Kitchen print failed for order %1 at %2: %3").arg(label, failure.printer, failure.message),
        [job, printer = failure.printer] { printKitchenAgain(job, printer); });
  }
  // All missing printers share one message, and there is no retry for them.
  if (!result.missingPrinters.isEmpty()) {
    snack(QStringLiteral("Kitchen printers missing: ") + result.missingPrinters.join(QStringLiteral(", ")),
          {theme::warningDeep, Icon::Warning});
  }
}

void printKitchenAgain(SalePrintJob job, QString printer) {
  ++g_runningJobs;
  // The lambda takes both values as parameters and captures nothing: a coroutine keeps its
  // parameters in its own frame, while captures would be gone with the temporary lambda after the
  // first suspension.
  [](SalePrintJob job, QString printer) -> QCoro::Task<void> {
    co_await printKitchen(std::move(job), std::move(printer));
    --g_runningJobs;
  }(std::move(job), std::move(printer));
}

// Needs job.receipt to be set, which runJob checks before calling.
QCoro::Task<void> printReceiptOf(SalePrintJob job) {
  const SaleReceipt receipt = *job.receipt;
  const auto problem = co_await printSaleReceipt(receipt);
  if (!problem) co_return;
  if (problem->noPrinter) {
    // Having no printer leaves no "Print again" notice; without a message from the caller it
    // passes silently.
    if (job.noPrinterMessage) {
      snack(*job.noPrinterMessage, job.noPrinterIsWarning ? SnackOptions{theme::warningBright, Icon::Warning}
                                                          : SnackOptions{theme::danger, Icon::Error});
    }
    co_return;
  }
  const QString label = job.order.orderLabel();
  PrintNotices::instance().add(QStringLiteral("Receipt of order %1 not printed: %2").arg(label, problem->message),
                               [job]() mutable {
                                 SalePrintJob again = job;
                                 // The kitchen part of the job has already run, so leaving this on
                                 // would send its tickets a second time.
                                 again.kitchen = false;
                                 // Printed again: the drawer was opened (or not) with the sale.
                                 again.receipt->mayOpenDrawer = false;
                                 // Going through printInBackground counts the retry as a running
                                 // job, and a further failure adds a fresh notice.
                                 SalePrinting::printInBackground(again);
                               });
}

QCoro::Task<void> runJob(SalePrintJob job) {
  ++g_runningJobs;
  // The receipt waits until the kitchen tickets have finished or failed, so the two never print at
  // the same time within a job.
  if (job.kitchen) co_await printKitchen(job, std::nullopt);
  if (job.receipt) co_await printReceiptOf(job);
  --g_runningJobs;
}

}  // namespace

QCoro::Task<std::optional<SalePrintProblem>> printSaleReceipt(SaleReceipt receipt) {
  // Who took the payment (or opened the order when none was taken).
  const QString cashierName = receiptCashierName(receipt.order);
  // Lines and figures as the server stored them, so the receipt agrees with the order and the
  // VAT report.
  ReceiptInput input = receiptInputFromOrder(receipt.order, cashierName, receipt.customerName,
                                             receipt.deliveryPersonName, receipt.paymentMethod);
  // The drawer holds cash: it opens for a cash payment, not for a card, online or unpaid sale.
  input.openDrawer = receipt.openDrawerForChange ||
                     (receipt.mayOpenDrawer && receipt.paymentMethod == paymentMethodName(PaymentMethod::cash) &&
                      PrintDB::getOpenDrawerAfterPrint());
  // An order read back without its lines still prints what the till sold.
  if (input.items.isEmpty()) {
    input.items = receipt.items;
    // Tells the receipt code that these lines come from the till's cart and not from the stored
    // order.
    input.cartLines = true;
  }
  const PrintOutcome outcome = co_await printReceipt(input);
  // An outcome that tests true means the receipt printed, which callers see as an empty optional.
  if (outcome) co_return std::nullopt;
  co_return SalePrintProblem{outcome.error().kind == PrintProblem::Kind::NoPrinter, outcome.error().message};
}

void SalePrinting::printInBackground(SalePrintJob job) {
  if (!job.kitchen && !job.receipt) return;
  // The returned task is dropped on purpose: a QCoro task starts at once and runs on after its
  // handle is destroyed. The job is moved into the coroutine, so nothing of the caller's has to
  // outlive this call.
  runJob(std::move(job));
}

int SalePrinting::running() { return g_runningJobs; }

SaleReceipt SalePrinting::receiptOfOrder(const OrderModel& order) {
  SaleReceipt receipt;
  receipt.order = order;
  receipt.items = order.items;
  if (order.customerName && !order.customerName->isEmpty()) receipt.customerName = order.customerName;
  if (order.deliveryPerson && !order.deliveryPerson->name.isEmpty())
    receipt.deliveryPersonName = order.deliveryPerson->name;
  // An unpaid order gets no method, so the receipt does not claim a payment that was never taken.
  if (order.paidAmount > 0) receipt.paymentMethod = paymentMethodName(order.paymentMethod);
  receipt.mayOpenDrawer = false;
  return receipt;
}

// Amounts are rounded to whole minor units before they are compared: 5000 paid before and 4200
// counted now gives 800 to hand back. Only then is the job changed, and a receipt it already holds
// keeps its names while taking the stored order.
void SalePrinting::handBackAfterUpdate(double paidBefore, const OrderModel& stored, SalePrintJob& job) {
  // What the server now counts as paid, against what was paid when the order was opened.
  const double handedBack = static_cast<double>(std::llround(paidBefore) - std::llround(stored.paidAmount));
  if (handedBack <= 0 || stored.isVoided()) return;
  // Cash payments give their excess back as change (one given back whole is voided, so every
  // cash row counts); others go back the way they were paid.
  bool cash = false;
  // One cash payment is enough to treat the whole difference as cash, even when other methods were
  // used as well.
  for (const OrderPaymentInfo& payment : stored.payments) {
    if (payment.paymentMethod == PaymentMethod::cash) cash = true;
  }
  SaleReceipt receipt = job.receipt ? *job.receipt : receiptOfOrder(stored);
  receipt.order = stored;
  // The cash goes back out of the drawer: it opens whatever the store's switch says, since the
  // cashier cannot hand the change back otherwise.
  receipt.openDrawerForChange = cash;
  job.order = stored;
  job.receipt = receipt;
  // A message the caller already chose is kept; otherwise a missing printer is reported as a
  // warning.
  if (!job.noPrinterMessage) {
    job.noPrinterMessage = QString::fromLatin1(kNoPrinterConfigured);
    job.noPrinterIsWarning = true;
  }
  giveBackDialog(handedBack, stored.netTotal(), paidBefore, cash)->open(false);
}

bool SalePrinting::asksForTheDifference(double paidBefore, double storedTotal, double newTotal) {
  const qint64 paid = std::llround(paidBefore);
  const qint64 total = std::llround(newTotal);
  // All three conditions must hold. With 5000 paid on a stored total of 5000, a new total of 6000
  // asks for more. With 5000 paid on 7000, a new total of 6000 does not, since the order became
  // cheaper.
  return paid > 0 && total > std::llround(storedTotal) && total > paid;
}

// Builds the dialog without opening it; the caller does that. The cash flag changes only the
// wording here, as the drawer is opened by the receipt.
DialogFrame* giveBackDialog(double handedBack, double newTotal, double paidBefore, bool cash) {
  auto* dialog =
      new DialogFrame({.title = QStringLiteral("Give back ") + moneyText(handedBack),
                       .titleStyle = {.color = theme::brand, .size = 26},
                       .titleIcon = Icon::PointOfSale,
                       .foot = DialogFoot{.primary = FootButton{.label = QStringLiteral("Done"),
                                                                .look = {.icon = Icon::Check,
                                                                         .size = ButtonSize::Regular,
                                                                         .name = QStringLiteral("giveBackDone")}},
                                          .layout = FootLayout::Even},
                       .width = 440,
                       .margins = {28, 24, 28, 24},
                       .footGap = 18,
                       .name = QStringLiteral("giveBackDialog"),
                       .label = QStringLiteral("Give back")});
  dialog->heading()->setObjectName(QStringLiteral("giveBackAmount"));
  QVBoxLayout* column = dialog->column();
  QLabel* why = text(QStringLiteral("The order now comes to %1 and %2 had been paid.")
                         .arg(moneyText(newTotal), moneyText(paidBefore)),
                     {.color = theme::text, .size = 15});
  why->setWordWrap(true);
  column->addWidget(why);
  QLabel* how = text(cash ? QStringLiteral("Hand the customer %1 from the drawer. The receipt of the changed order "
                                           "prints now.")
                                .arg(moneyText(handedBack))
                          : QStringLiteral("%1 goes back to the customer the way it was paid. The receipt of the "
                                           "changed order prints now.")
                                .arg(moneyText(handedBack)),
                     {.color = theme::textMuted, .size = 14});
  how->setObjectName(QStringLiteral("giveBackHow"));
  how->setWordWrap(true);
  column->addWidget(how);
  dialog->footPrimary()->setMinimumHeight(48);
  QObject::connect(dialog->footPrimary(), &QPushButton::clicked, dialog, [dialog] { dialog->close(); });
  return dialog;
}

void SalePrinting::printOrderAgain(const OrderModel& order) {
  SalePrintJob job;
  job.order = order;
  job.receipt = receiptOfOrder(order);
  // The kitchen flag keeps its default of false, so printing an order again sends nothing to the
  // kitchen.
  job.noPrinterMessage = QString::fromLatin1(kNoPrinterConfigured);
  printInBackground(std::move(job));
}

PrintNotices& PrintNotices::instance() {
  static QPointer<PrintNotices> notices;
  RootWindow* window = Navigator::instance().window();
  // The window owns the widget, so the QPointer turns null when the window is destroyed; a
  // different main window gets a new, empty stack.
  if (!notices || notices->parentWidget() != window) notices = new PrintNotices(window);
  return *notices;
}

PrintNotices::PrintNotices(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("printNotices"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
  // The stack is not part of the window's layout, so it has to watch the window's resizes to keep
  // its corner. The window must not be null here.
  window->installEventFilter(this);
  hide();
}

bool PrintNotices::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  // The resize is only observed, and the window still handles it itself.
  return QWidget::eventFilter(watched, event);
}

void PrintNotices::place() {
  QWidget* window = parentWidget();
  if (!window) return;
  // At the bottom left, above the billing screen's action bar and clear of the cart panel's
  // buttons at the right; the notices stack upwards.
  const int width = std::min(440, window->width() - 32);
  // Adds up the cards' heights with spacing between them: two cards of 60 with a spacing of 8 need
  // 128.
  int height = 0;
  for (QWidget* notice : notices()) {
    // Style sheets and fonts must be applied before measuring, or the size hints would come from
    // the unstyled widgets.
    notice->ensurePolished();
    for (QWidget* child : notice->findChildren<QWidget*>()) child->ensurePolished();
    const int wanted = notice->hasHeightForWidth() ? notice->heightForWidth(width) : notice->sizeHint().height();
    height += std::max({wanted, notice->minimumSizeHint().height(), notice->sizeHint().height()}) +
              (height > 0 ? column_->spacing() : 0);
  }
  setFixedSize(width, height);
  // A window 800 high with a stack of 128 puts the top at 800 - 128 - 84 = 588. A stack too tall
  // for the window stops at 16 from the top.
  move(16, std::max(16, window->height() - height - 84));
  raise();
}

void PrintNotices::add(const QString& message, std::function<void()> retry) {
  qDebug().noquote() << QStringLiteral("Print failed: ") + message;
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("printNotice"));
  card->setStyleSheet(themed(
      QStringLiteral("QFrame#printNotice { background: @surface; border: 2px solid @danger; border-radius: 12px; }")));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(12, 10, 8, 10);
  row->setSpacing(10);
  row->addWidget(iconLabel(Icon::Error, theme::danger, 24), 0, Qt::AlignTop);
  auto* label = text(message, {.color = theme::text, .size = 14});
  label->setObjectName(QStringLiteral("printNoticeText"));
  label->setWordWrap(true);
  row->addWidget(label, 1);
  auto* again = filledButton(QStringLiteral("Print again"), {}, {.name = QStringLiteral("printAgain")});
  row->addWidget(again, 0, Qt::AlignVCenter);
  QToolButton* close =
      iconButton(QStringLiteral("Dismiss"), {},
                 {.icon = Icon::Close, .color = theme::text, .name = QStringLiteral("printNoticeClose")}, 16);
  row->addWidget(close, 0, Qt::AlignTop);
  column_->addWidget(card);
  QPointer<PrintNotices> self(this);
  // The card leaves the layout first, because notices() reads the layout and would otherwise still
  // count it. Deletion is deferred since this runs inside a click of a button on that very card.
  auto remove = [self, card] {
    if (self) self->column_->removeWidget(card);
    card->hide();
    card->deleteLater();
    if (!self) return;
    if (self->notices().isEmpty()) {
      self->hide();
    } else {
      self->place();
    }
  };
  connect(close, &QToolButton::clicked, this, remove);
  connect(again, &QPushButton::clicked, this, [remove, retry] {
    // The old card goes before the retry starts, so a new failure shows as one notice and not two.
    remove();
    if (retry) retry();
  });
  show();
  Navigator::instance().keepOnTop(this);
  // Placed last, once the new card is in the column, so that its height is counted.
  place();
}

QList<QWidget*> PrintNotices::notices() const {
  QList<QWidget*> out;
  for (int i = 0; i < column_->count(); ++i) {
    QWidget* w = column_->itemAt(i)->widget();
    if (w) out.append(w);
  }
  return out;
}

QStringList PrintNotices::messages() const {
  QStringList out;
  for (QWidget* notice : notices()) {
    // Finds the label by the object name given in add(), so the two names must stay the same.
    if (auto* label = notice->findChild<QLabel*>(QStringLiteral("printNoticeText"))) out.append(label->text());
  }
  return out;
}

void PrintNotices::clear() {
  for (QWidget* notice : notices()) {
    // Removed from the layout at once, since deleteLater leaves the widget alive until the event
    // loop runs and notices() would still list it.
    column_->removeWidget(notice);
    notice->deleteLater();
  }
  hide();
}

}  // namespace norvale
