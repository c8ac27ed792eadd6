#pragma once
// The order details: one order as the server holds it now (overview, pricing, lines, payments,
// refunds) and the only place where an order is voided, a payment voided or an order refunded.
// It reads the order again when it opens and before every action, so each action is allowed or
// refused on fresh data, and after an action it also reads the current shift again.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/records/order_records.h"
#include "orders/order_corrections.h"
#include "shell/controls/dialogs.h"

class QFrame;
class QLabel;
class QVBoxLayout;

namespace norvale {

class DialogOutcome;

// Its heading is rebuilt with every read of the order (the refresh ring beside it), so it stands
// in the body of the frame rather than in the frame's heading; it has no foot.
class OrderDetailsDialog : public DialogFrame {
  Q_OBJECT

 public:
  OrderDetailsDialog(OrderModel order, std::shared_ptr<DialogOutcome> outcome, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  // Its height is its own (all of the summary column when the window has room), whatever the
  // width: the wrapping texts inside must not shrink the dialog.
  bool hasHeightForWidth() const override { return false; }

  // Reads the order again; skipped while a read is in flight. An answer without an order keeps
  // the order shown.
  QCoro::Task<void> refreshOrder(bool showSpinner = false);
  QCoro::Task<void> handleVoidOrder();
  QCoro::Task<void> handleRefund();
  QCoro::Task<void> handleVoidPayment(QString paymentId);

  const OrderModel& order() const { return order_; }
  bool isLoading() const { return loading_; }
  bool isRefreshing() const { return refreshing_; }
  bool isChanged() const;
  const std::optional<QString>& errorText() const { return error_; }
  CorrectionContext context() const;

  // The current controls (rebuilt on every change; null when not shown).
  QPushButton* refundButton() const { return refund_; }
  QPushButton* voidOrderButton() const { return voidOrder_; }
  QToolButton* refreshButton() const { return refresh_; }
  QToolButton* closeButton() const { return close_; }
  // The "Void Payment" button of a payment row, or null when the row has none.
  QPushButton* voidPaymentButton(const QString& paymentId) const;
  // The texts of the notices shown above the actions.
  QStringList notices() const;
  // The dialog's own message bar: the last message, shown until it is dismissed or replaced.
  QString message() const;
  bool messageIsError() const { return messageIsError_; }
  QToolButton* dismissMessageButton() const { return dismissMessage_; }
  QPushButton* printAgainButton() const { return printAgain_; }
  // Prints the customer receipt of the order as shown on the default printer.
  QCoro::Task<void> printAgain();
  void showMessage(const QString& message, bool isError = false);

 signals:
  void rendered();

 private:
  QPointer<QScrollArea> leftColumn_;
  void render();
  QWidget* buildContent();
  QWidget* buildLeftColumn();
  QWidget* buildRightColumn();
  // The message in the dialog's bar while it is open, else in the window's message bar.
  static void tell(QPointer<OrderDetailsDialog> dialog, const QString& message, bool isError = false);
  static QCoro::Task<void> refreshShift();
  // After a correction dialog returned the order the server changed: the outcome takes it, the
  // shift and (while the dialog is open) the order are read again, and the message is shown.
  static QCoro::Task<void> finishCorrection(QPointer<OrderDetailsDialog> dialog, std::shared_ptr<DialogOutcome> outcome,
                                            OrderModel changed, QString successMessage);

  OrderModel order_;
  std::shared_ptr<DialogOutcome> outcome_;
  bool loading_ = true;
  bool refreshing_ = false;
  std::optional<QString> error_;

  QVBoxLayout* column_ = nullptr;
  QPointer<QWidget> content_;
  QFrame* messageBar_ = nullptr;
  QLabel* messageText_ = nullptr;
  QToolButton* dismissMessage_ = nullptr;
  bool messageIsError_ = false;
  bool printing_ = false;
  QPointer<QPushButton> printAgain_;
  QPointer<QPushButton> refund_;
  QPointer<QPushButton> voidOrder_;
  QPointer<QToolButton> refresh_;
  QPointer<QToolButton> close_;
  QList<QPair<QString, QPointer<QPushButton>>> voidPayments_;
  QStringList notices_;
};

// Opens the details of an order over the window and completes, once they have closed and no
// correction is still under way, with the order as the server holds it after a void, payment
// void or refund, or with nothing when nothing was changed. However the dialog was closed, a
// change is reported, so that the list behind it can show the new state.
QCoro::Task<std::optional<OrderModel>> showOrderDetailsDialog(OrderModel order);

}  // namespace norvale
