#pragma once
// The dialogs that correct a recorded sale, opened over the order details: void the whole
// order, void one payment, refund returned lines or an amount. Each checks the shift, the
// signed-in member and its own input, sends one request and closes with the order as the
// server then holds it. A dialog keeps one idempotency key for its request, so that trying
// again after a time-out or an unreadable answer can never book the money twice.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/records/order_records.h"
#include "orders/order_corrections.h"
#include "shell/controls/buttons.h"
#include "shell/controls/dialogs.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace norvale {

class NumericKeypad;
class Route;

// What a dialog ends with, shared between the dialog and whoever opened it, so that a request
// still running when the dialog is closed is still waited for and its order still counted.
class DialogOutcome : public QObject {
  Q_OBJECT

 public:
  std::optional<OrderModel> order;  // the order a completed request returned (the latest)
  bool changed = false;             // a request changed the order on the server
  void begin() { ++inFlight_; }
  void end();
  bool inFlight() const { return inFlight_ > 0; }

 signals:
  void settled();

 private:
  int inFlight_ = 0;
};

// Announces every correction the server has booked (an order voided, a payment voided, a
// refund), the moment its answer arrives and whatever became of the dialog that sent it, so
// that what shows orders can read them again.
class CorrectionFeed : public QObject {
  Q_OBJECT

 public:
  static CorrectionFeed& instance();

 signals:
  void orderCorrected(const QString& orderId);

 private:
  explicit CorrectionFeed(QObject* parent) : QObject(parent) {}
};

// Waits until the route has closed and no request of the outcome is running any more.
QCoro::Task<void> waitUntilSettled(Route* route, std::shared_ptr<DialogOutcome> outcome);

// A label above a field.
QWidget* labelledField(const QString& label, QWidget* field);

// A row with a label on the left and an amount with the currency mark on the right.
class CurrencyDetailRow : public QWidget {
  Q_OBJECT

 public:
  CurrencyDetailRow(const QString& label, double amount, bool emphasised = false,
                    std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
  QString label() const;
  QString amountText() const;
  void setAmount(double amount);

 private:
  QLabel* label_;
  class Currency* amount_;
};

class VoidDialog : public DialogFrame {
  Q_OBJECT

 public:
  enum class Kind { Order, Payment };

  VoidDialog(Kind kind, OrderModel order, std::optional<OrderPaymentInfo> payment,
             std::shared_ptr<DialogOutcome> outcome, QWidget* parent = nullptr);

  QCoro::Task<void> submit();

  QLineEdit* reasonField() const { return reason_; }
  QPlainTextEdit* noteField() const { return note_; }
  SubmitButton* submitButton() const { return submit_; }
  QPushButton* cancelButton() const { return cancel_; }
  QString errorText() const;
  const QString& idempotencyKey() const { return key_; }

 private:
  void render();

  Kind kind_;
  OrderModel order_;
  std::optional<OrderPaymentInfo> payment_;
  std::shared_ptr<DialogOutcome> outcome_;
  QString key_;  // made once: every attempt of this void is the same request
  bool submitting_ = false;
  std::optional<QString> error_;

  QLineEdit* reason_ = nullptr;
  QPlainTextEdit* note_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  SubmitButton* submit_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// One order line on the refund dialog: its name, what may still be returned and the units
// chosen, with minus and plus.
class RefundItemSelector : public QWidget {
  Q_OBJECT

 public:
  RefundItemSelector(const OrderItemModel& item, qint64 remaining, QWidget* parent = nullptr);
  void setSelected(qint64 units);
  qint64 selected() const { return selected_; }
  QPushButton* minusButton() const { return minus_; }
  QPushButton* plusButton() const { return plus_; }
  QString remainingText() const;

 signals:
  void changed(qint64 units);

 private:
  void render();

  qint64 remaining_;
  qint64 selected_ = 0;
  QLabel* remainingLabel_ = nullptr;
  QLabel* count_ = nullptr;
  QPushButton* minus_ = nullptr;
  QPushButton* plus_ = nullptr;
};

class RefundOrderDialog : public DialogFrame {
  Q_OBJECT

 public:
  RefundOrderDialog(OrderModel order, std::shared_ptr<DialogOutcome> outcome, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  // Its height is its own (all of the body where the window has room), whatever the width: the
  // wrapping heading must not shrink the dialog.
  bool hasHeightForWidth() const override { return false; }

  QCoro::Task<void> submit();

  RefundMode mode() const;
  void setMode(RefundMode mode);
  // The amount the refund comes to on the tab shown, in minor units.
  double selectedRefundAmount() const;
  QList<PaymentAllocationPreview> allocations() const;

  QTabBar* tabs() const { return tabs_; }
  RefundItemSelector* selector(const QString& orderItemId) const;
  QLineEdit* amountField() const { return amount_; }
  // The on-screen keypad of the amount tab.
  NumericKeypad* keypad() const { return keypad_; }
  QLineEdit* reasonField() const { return reason_; }
  QPlainTextEdit* noteField() const { return note_; }
  SubmitButton* submitButton() const { return submit_; }
  QPushButton* cancelButton() const { return cancel_; }
  QString errorText() const;
  // The preview figure rows: "Refundable now", "Refund amount", "Resulting net total",
  // "Resulting paid amount".
  CurrencyDetailRow* previewRow(const QString& label) const;
  const QString& idempotencyKey() const { return keys_.current(); }

 private:
  void changed();
  void render();
  void renderPreview();
  QString intentSignature() const;

  OrderModel order_;
  std::shared_ptr<DialogOutcome> outcome_;
  QMap<QString, qint64> selected_;
  IntentKey keys_;
  bool submitting_ = false;
  std::optional<QString> error_;

  QScrollArea* body_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QMap<QString, RefundItemSelector*> selectors_;
  QLineEdit* amount_ = nullptr;
  QString amountText_;  // the last amount the input rule accepted
  NumericKeypad* keypad_ = nullptr;
  QLineEdit* reason_ = nullptr;
  QPlainTextEdit* note_ = nullptr;
  QList<CurrencyDetailRow*> previewRows_;
  QWidget* allocationBox_ = nullptr;
  QVBoxLayout* allocationRows_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  SubmitButton* submit_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// Open the dialogs over the window and complete, once they have closed and their request has
// ended, with the server's order after the change, or none.
QCoro::Task<std::optional<OrderModel>> showVoidOrderDialog(OrderModel order);
QCoro::Task<std::optional<OrderModel>> showVoidPaymentDialog(OrderModel order, OrderPaymentInfo payment);
QCoro::Task<std::optional<OrderModel>> showRefundDialog(OrderModel order);

}  // namespace norvale
