#pragma once
// The checkout dialog: the sale's figures, the amount received with the change, the payment
// method and status, the order discount, and the save (with or without the receipt) through the
// sale's one road (SaleCompletion). It stays open with everything entered when a save fails;
// once the server has stored the order it never creates it again.

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <functional>
#include <optional>

#include "billing/order_submission.h"
#include "core/cart/sale_figures.h"
#include "shell/controls/dialogs.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QAbstractButton;
class QVBoxLayout;

namespace norvale {

class Route;
class FigureRowButton;

struct CheckoutInput {
  QList<OrderItemModel> items;
  std::function<void()> onComplete;
  std::optional<RestaurantTable> selectedTable;
  std::optional<QString> orderId;     // the local shadow the sale came from
  std::optional<QString> apiOrderId;  // the stored order being edited
  std::optional<QString> deliveryPersonId;
  std::optional<QString> notes;
  std::optional<POSCustomer> customer;
  OrderType orderType = OrderType::dineIn;
  double discount = 0;
  QString idempotencyKey;
  // What the stored order being edited has been paid already: the checkout asks for the rest.
  double alreadyPaid = 0;
};

// Its own card: tests and callers reach it as the route's content.
class CheckoutWidget : public DialogFrame {
  Q_OBJECT
 public:
  enum class Status { Paid, Unpaid, Partial };

  explicit CheckoutWidget(CheckoutInput input, QWidget* parent = nullptr);
  // The card keeps the size it was given on the window.
  QSize sizeHint() const override { return minimumSize().isEmpty() ? QWidget::sizeHint() : minimumSize(); }
  QSize minimumSizeHint() const override {
    return minimumSize().isEmpty() ? QWidget::minimumSizeHint() : minimumSize();
  }

  // The figures, minor units.
  double subtotal() const { return subtotal_; }
  double tax() const { return tax_; }
  // The tax line: the VAT the invoice will carry, the lines' tax less the share the discount
  // takes off it, worked out by the server's own rule.
  double invoicedTax() const;
  // The figures as the summary shows them.
  SaleFigures figures() const;
  double discountFigure() const { return discountFigure_; }
  double netTotal() const;
  double alreadyPaid() const { return input_.alreadyPaid; }
  // What is still to pay: the net total less what was paid before, in whole minor units.
  double balanceDue() const;
  double change() const { return change_; }
  // The refusal shown on the card (empty when none).
  QString errorText() const;

  QLineEdit* amountReceivedField() const { return amountField_; }
  QLineEdit* paidAmountField() const { return paidAmountField_; }
  QAbstractButton* keypadKey(const QString& name) const;
  void setDiscountText(const QString& text);
  QString discountText() const { return discountText_; }
  void setPaymentMethod(PaymentMethod method);
  void setStatus(Status status);
  bool isBusy() const { return busy_; }
  // The stored order once a save went through.
  const std::optional<OrderModel>& storedOrder() const { return storedOrder_; }

  // The buttons' work: "Save" and "Mark Complete & Print".
  QCoro::Task<void> save();
  QCoro::Task<void> printAndComplete();

 private:
  QWidget* buildSummary();
  QWidget* buildPaymentColumn();
  void refreshFigures();
  void onAmountChanged();
  void pressKey(const QString& name);
  void setBusy(bool busy);
  void showError(const QString& message);
  void setAmountText(const QString& text);
  void openDiscountDialog();
  QCoro::Task<void> complete(bool print);

  CheckoutInput input_;
  double subtotal_ = 0;
  double tax_ = 0;
  double discountFigure_ = 0;
  double change_ = 0;
  QString discountText_;
  PaymentMethod method_ = PaymentMethod::cash;
  Status status_ = Status::Paid;
  bool busy_ = false;
  // The amount received as prefilled (the balance); another text is what the cashier entered.
  QString prefilledAmount_;
  bool receivedEdited() const;
  std::optional<OrderModel> storedOrder_;
  QLabel* errorLabel_ = nullptr;
  QWidget* paidRows_ = nullptr;
  QLabel* orderTotalValue_ = nullptr;
  QLabel* alreadyPaidValue_ = nullptr;

  QWidget* itemsTotalRow_ = nullptr;
  QLabel* itemsTotalValue_ = nullptr;
  QLabel* taxValue_ = nullptr;
  QLabel* subtotalValue_ = nullptr;
  QWidget* changeRow_ = nullptr;
  QLabel* changeValue_ = nullptr;
  QPushButton* addDiscountChip_ = nullptr;
  FigureRowButton* discountRow_ = nullptr;
  QLabel* totalValue_ = nullptr;
  QLineEdit* amountField_ = nullptr;
  QWidget* keypad_ = nullptr;
  QList<QAbstractButton*> keys_;
  QList<QPushButton*> methodTiles_;
  QList<QPushButton*> statusTiles_;
  QWidget* paidAmountBox_ = nullptr;
  QLineEdit* paidAmountField_ = nullptr;
  QPushButton* printButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

// Opens the dialog over the whole window and returns at once.
Route* checkout(CheckoutInput input);

}  // namespace norvale
