#pragma once
// The small pieces the order cards and the order details share: the chips and what colours
// them, the context line of an order, and the display controls of the order lists.

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QString>
#include <functional>
#include <optional>

#include "core/records/order_records.h"
#include "shell/controls/icons.h"

class QLabel;
class QPushButton;

namespace norvale {

// "Table " and the table label (whatever the shop type); for a delivery "Assigned to " and the
// driver, or "Delivery order"; else the customer, or "Walk-in customer".
QString orderContextLabel(const OrderModel& order);
// By the status in lower case: closed or completed success green; voided or cancelled danger
// red; anything else neutral blue grey.
QColor statusChipColor(const QString& status);
// By the payment status trimmed and in lower case, else the fallback label: paid success
// green; partial or partially_paid warning orange; anything else danger red.
QColor paymentStatusColor(const QString& paymentStatus, const QString& fallbackLabel);
// "Cash", "Card", "Online", "Unknown".
QString paymentMethodLabel(PaymentMethod method);
// Delivery rider, shopping bag or shop front.
Icon deliveryTypeIcon(DeliveryType type);
// "Paid", "Partial" or "Unpaid" of the paid amount against a total.
QString paymentLabelAgainst(double paidAmount, double total);

// One chip of an order: what it says (as words, before the chip puts it in upper case), its
// colour and icon.
struct OrderChipSpec {
  QString label;
  QColor color;
  std::optional<Icon> icon;
};

// The chips of an order, in order: its type; its status; its payment state (`paymentLabel`
// when the order has none), left out when it says what the status says; with `refundChips`, a
// refund chip for a partly or fully refunded order that was not voided (a void's own reversal
// is no refund); and its table. Stored keys are shown as words.
QList<OrderChipSpec> orderChipSpecs(const OrderModel& order, const QString& paymentLabel, bool refundChips,
                                    bool icons);

// The heading of a payment row: "Refund" or "Void" for a reversal ("Void" also for the
// reversals a void of the whole order wrote), else the payment method's name.
QString paymentRowHeading(const OrderModel& order, const OrderPaymentInfo& payment);

// A pill tinted with the colour, an optional icon and the label in upper case.
class OrderChip : public QFrame {
  Q_OBJECT

 public:
  OrderChip(const QString& label, const QColor& color, std::optional<Icon> icon = std::nullopt,
            QWidget* parent = nullptr);
  QString label() const { return label_; }  // as given
  QString shownText() const;                // in upper case
  QColor color() const { return color_; }

 private:
  QString label_;
  QColor color_;
  QLabel* text_;
};

// A small grey icon and a text.
class OrderMeta : public QWidget {
  Q_OBJECT

 public:
  OrderMeta(Icon icon, const QString& text, QWidget* parent = nullptr);
  QString text() const;

 private:
  QLabel* text_;
};

// A large grey icon, a title, a message and, when both are given, an outlined action button.
class OrdersMessageState : public QWidget {
  Q_OBJECT

 public:
  OrdersMessageState(Icon icon, const QString& title, const QString& message, const QString& actionLabel = {},
                     std::function<void()> action = {}, QWidget* parent = nullptr);
  QString title() const;
  QString message() const;
  QPushButton* actionButton() const { return action_; }

 private:
  QLabel* title_;
  QLabel* message_;
  QPushButton* action_ = nullptr;
};

// One row of the orders sidebar: icon and label; the selected row tinted and bold.
class OrdersSidebarItem : public QAbstractButton {
  Q_OBJECT

 public:
  OrdersSidebarItem(Icon icon, const QString& label, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon icon_;
  bool selected_ = false;
};

}  // namespace norvale
