#include "billing/line_dialogs.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/money/money.h"
#include "core/storage/main_db.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/flow_layout.h"
#include "shell/controls/icons.h"
#include "shell/controls/numeric_keypad.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {
namespace {

QFrame* card(const QString& name, int width) {
  auto* frame = new QFrame;
  frame->setObjectName(name);
  frame->setStyleSheet(themed(QStringLiteral("QFrame#%1 { background: @surface; border-radius: 16px; }").arg(name)));
  frame->setFixedWidth(width);
  return frame;
}

// A dialog's quiet foot button ("Cancel", "Remove Discount"): a pale fill with the label in a
// colour of its own, of the kit's dialog-button size; the dialog's action beside it is the kit's
// filled button.
QPushButton* tintedButton(const QString& label, const QString& name, const QColor& background, const QColor& color) {
  auto* button = new QPushButton(label);
  button->setObjectName(name);
  button->setMinimumHeight(44);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(
      themed(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 10px; padding: 8px 18px;"
                            " font-size: 15px; font-weight: 700; }")
                 .arg(css(background), css(color))));
  return button;
}

// A dialog's action at the foot: the kit's filled button at the dialog size.
QPushButton* actionButton(const QString& label, const QString& name, const QColor& color = theme::brand) {
  return filledButton(label, {}, {.color = color, .size = ButtonSize::Regular, .name = name});
}

QLineEdit* bigField(const QString& name) {
  auto* field = new QLineEdit;
  field->setObjectName(name);
  field->setReadOnly(true);
  field->setAlignment(Qt::AlignCenter);
  field->setMinimumHeight(52);
  field->setStyleSheet(themed(QStringLiteral(
      "QLineEdit { font-size: 24px; font-weight: 700; border: 1px solid @line; border-radius: 10px; }")));
  return field;
}

// The dialog's heading with a close button at its right; the caller connects the button.
QToolButton* addClosableHeading(QVBoxLayout* col, const QString& heading, int size, const QString& closeName) {
  auto* head = new QHBoxLayout;
  head->addWidget(title(heading, {.size = size}), 1);
  QToolButton* close =
      iconButton(QStringLiteral("Close"), {}, {.icon = Icon::Close, .color = theme::text, .name = closeName}, 16);
  head->addWidget(close);
  col->addLayout(head);
  return close;
}

// Two buttons side by side, of equal width, at the foot of a dialog.
void addButtonPair(QVBoxLayout* col, QPushButton* left, QPushButton* right) {
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(left, 1);
  buttons->addWidget(right, 1);
  col->addLayout(buttons);
}

// A press on `button` closes the dialog of `frame` and does nothing else.
void closesDialog(QAbstractButton* button, QWidget* frame) {
  QObject::connect(button, &QAbstractButton::clicked, frame, [frame] { Navigator::instance().closeRouteOf(frame); });
}

Route* push(QWidget* content, const QString& label) {
  RouteOptions options;
  options.label = label;
  return Navigator::instance().push(content, options);
}

}  // namespace

std::expected<qint64, QString> readWholeQuantity(const QString& text) {
  static const QRegularExpression whole(QStringLiteral("^\\s*\\d+(\\.0*)?\\s*$"));
  static const QRegularExpression decimal(QStringLiteral("^\\s*\\d*\\.\\d+\\s*$"));
  const QString trimmed = text.trimmed();
  if (whole.match(trimmed).hasMatch()) {
    bool ok = false;
    const qint64 value = trimmed.section(QLatin1Char('.'), 0, 0).toLongLong(&ok);
    if (!ok) return std::unexpected(QStringLiteral("Quantity is too large"));
    if (value <= 0) return std::unexpected(QStringLiteral("Quantity must be above 0"));
    return value;
  }
  if (decimal.match(trimmed).hasMatch()) return std::unexpected(QString::fromLatin1(kWholeQuantityMessage));
  return std::unexpected(QStringLiteral("Enter a quantity"));
}

// "Update" takes the field's quantity to `onChange` and closes the dialog. A fraction is refused
// with a message rather than rounded; an empty or zero text just waits.
static void onWholeQuantity(QPushButton* update, QWidget* frame, QLineEdit* field,
                            std::function<void(qint64)> onChange) {
  QObject::connect(update, &QPushButton::clicked, frame, [frame, field, onChange = std::move(onChange)] {
    const auto quantity = readWholeQuantity(field->text());
    if (!quantity) {
      if (quantity.error() == QLatin1String(kWholeQuantityMessage))
        snack(quantity.error(), {theme::warningBright, Icon::Warning});
      return;
    }
    onChange(*quantity);
    Navigator::instance().closeRouteOf(frame);
  });
}

namespace {

// The frame of the cart's keypad dialogs, its widgets named after `key`: the heading, the caption,
// the read-only field (after `prefix` when there is one), the keypad (with the point key when
// `withPoint`), and "Cancel", which closes it, beside "✓ Update", which the caller connects.
struct KeypadDialog {
  QFrame* frame = nullptr;
  QLineEdit* field = nullptr;
  QPushButton* update = nullptr;
};

KeypadDialog keypadDialog(const QString& key, const QString& heading, const QString& caption, const QString& prefix,
                          bool withPoint) {
  KeypadDialog dialog;
  dialog.frame = card(key + QStringLiteral("Dialog"), 380);
  auto* col = new QVBoxLayout(dialog.frame);
  col->setContentsMargins(22, 20, 22, 20);
  col->setSpacing(12);
  col->addWidget(title(heading, {.size = 20}));
  col->addWidget(text(caption, {.color = theme::textMuted, .size = 13}));
  dialog.field = bigField(key + QStringLiteral("Field"));
  if (prefix.isEmpty()) {
    col->addWidget(dialog.field);
  } else {
    auto* row = new QHBoxLayout;
    row->addWidget(text(prefix, {.color = theme::textMuted, .fontWeight = 700, .size = 18}));
    row->addWidget(dialog.field, 1);
    col->addLayout(row);
  }
  col->addWidget(new NumericKeypad(dialog.field, nullptr, withPoint, false));
  auto* cancel = tintedButton(QStringLiteral("Cancel"), key + QStringLiteral("Cancel"), theme::fill, theme::textStrong);
  dialog.update = actionButton(QStringLiteral("✓ Update"), key + QStringLiteral("Update"));
  addButtonPair(col, cancel, dialog.update);
  QFrame* frame = dialog.frame;
  closesDialog(cancel, frame);
  return dialog;
}

}  // namespace

Route* openQuantityKeypadDialog(qint64 current, std::function<void(qint64)> onChange) {
  // Whole quantities only: the keypad has no point key.
  const KeypadDialog dialog = keypadDialog(QStringLiteral("quantity"), QStringLiteral("Update Quantity"),
                                           QStringLiteral("Quantity"), {}, false);
  dialog.field->setText(QString::number(current));
  onWholeQuantity(dialog.update, dialog.frame, dialog.field, onChange);
  return push(dialog.frame, QStringLiteral("Update Quantity"));
}

Route* openPriceKeypadDialog(double currentMinor, std::function<void(double)> onChange) {
  const KeypadDialog dialog = keypadDialog(QStringLiteral("price"), QStringLiteral("Update Price"),
                                           QStringLiteral("New Price"), currencyMarkText(), true);
  dialog.field->setText(toDisplayPrice(currentMinor));
  QFrame* frame = dialog.frame;
  QObject::connect(dialog.update, &QPushButton::clicked, frame, [frame, field = dialog.field, onChange] {
    const auto amount = parseDisplayAmountChecked(field->text());
    if (!amount || *amount < 0) return;
    onChange(static_cast<double>(*amount));
    Navigator::instance().closeRouteOf(frame);
  });
  return push(frame, QStringLiteral("Update Price"));
}

Route* openAddonPickerDialog(const OrderItemModel& line, const POSProduct& product, AddonApply onApply) {
  auto* frame = card(QStringLiteral("addonPicker"), 450);
  auto* col = new QVBoxLayout(frame);
  col->setContentsMargins(22, 18, 22, 18);
  col->setSpacing(10);
  QToolButton* close =
      addClosableHeading(col, QStringLiteral("Addons: ") + product.name, 19, QStringLiteral("addonClose"));

  struct Working {
    records::OrderedMap<double> options;
    records::OrderedMap<QString> names;
    bool split = false;
  };
  auto working = std::make_shared<Working>();
  working->options = line.kotOptions;
  working->names = line.kotOptionNames;
  working->split = line.quantity > 1;
  if (line.quantity > 1) {
    auto* splitBox = new QCheckBox(QStringLiteral("Apply to only 1 item (Split from %1)").arg(line.quantity));
    splitBox->setObjectName(QStringLiteral("addonSplit"));
    splitBox->setChecked(true);
    QObject::connect(splitBox, &QCheckBox::toggled, frame, [working](bool on) { working->split = on; });
    col->addWidget(splitBox);
  }
  col->addWidget(text(QStringLiteral("SELECT ADDONS"), {.color = theme::textMuted, .fontWeight = 700, .size = 13}));
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setMaximumHeight(360);
  auto* host = new QWidget;
  auto* flow = new FlowLayout(host, 12, 12);
  for (int i = 0; i < product.productAddons.size(); ++i) {
    const POSProductAddon& addon = product.productAddons[i];
    const QString name = addon.data.value(QStringLiteral("name")).toVariant().toString();
    const double price = addon.data.value(QStringLiteral("price")).toDouble(0);
    const QJsonValue idValue = addon.data.value(QStringLiteral("id"));
    const QString key = idValue.isUndefined() || idValue.isNull() ? name : idValue.toVariant().toString();
    auto* tile = new QPushButton;
    tile->setObjectName(QStringLiteral("addon_%1").arg(i));
    tile->setCheckable(true);
    tile->setChecked(working->options.contains(key));
    tile->setFixedWidth(135);
    tile->setMinimumHeight(56);
    tile->setText(
        name + QStringLiteral("\n") +
        (price > 0 ? moneyText(price) : QStringLiteral("FREE")));
    tile->setStyleSheet(themed(QStringLiteral(
        "QPushButton { background: @fillLight; border: 1px solid @line; border-radius: 10px; font-size: 13px; }"
        "QPushButton:checked { background: @brandPale; border: 2px solid @brand; color: @brand; font-weight: 700; }")));
    QObject::connect(tile, &QPushButton::toggled, frame, [working, key, name, price](bool on) {
      if (!on) {
        records::OrderedMap<double> options;
        records::OrderedMap<QString> names;
        for (const auto& [k, v] : working->options) {
          if (k != key) options.insert(k, v);
        }
        for (const auto& [k, v] : working->names) {
          if (k != key) names.insert(k, v);
        }
        working->options = options;
        working->names = names;
      } else {
        working->options.insert(key, price);
        working->names.insert(key, name);
      }
    });
    flow->addWidget(tile);
  }
  scroll->setWidget(host);
  col->addWidget(scroll);
  auto* cancel = tintedButton(QStringLiteral("Cancel"), QStringLiteral("addonCancel"), theme::fill, theme::textStrong);
  auto* apply = actionButton(QStringLiteral("Apply Addons"), QStringLiteral("addonApply"));
  addButtonPair(col, cancel, apply);
  closesDialog(close, frame);
  closesDialog(cancel, frame);
  QObject::connect(apply, &QPushButton::clicked, frame, [frame, working, onApply] {
    const Working chosen = *working;
    Navigator::instance().closeRouteOf(frame);
    onApply(chosen.options, chosen.names, chosen.split);
  });
  return push(frame, QStringLiteral("Addons"));
}

Route* showDiscountDialog(std::function<void(double)> onChange, double currentDiscount, double base) {
  auto* frame = card(QStringLiteral("classicDiscountDialog"), 450);
  auto* col = new QVBoxLayout(frame);
  col->setContentsMargins(22, 18, 22, 18);
  col->setSpacing(12);
  QToolButton* close = addClosableHeading(col, QStringLiteral("Add Discount"), 20, QStringLiteral("discountClose"));
  auto percent = std::make_shared<bool>(false);
  auto* modes = new QHBoxLayout;
  auto* fixed = tintedButton(QStringLiteral("Fixed Amount"), QStringLiteral("modeFixed"), theme::divider, theme::text);
  auto* pct =
      tintedButton(QStringLiteral("Percentage (%)"), QStringLiteral("modePercent"), theme::divider, theme::text);
  modes->addWidget(fixed, 1);
  modes->addWidget(pct, 1);
  col->addLayout(modes);
  auto* row = new QHBoxLayout;
  auto* field = bigField(QStringLiteral("discountAmount"));
  field->setPlaceholderText(QStringLiteral("0"));
  if (currentDiscount > 0) field->setText(toDisplayPrice(currentDiscount));
  row->addWidget(field, 1);
  auto* unit = text(QString(), {.color = theme::textMuted, .fontWeight = 700, .size = 18});
  row->addWidget(unit);
  col->addLayout(row);
  auto paint = [fixed, pct, unit, percent] {
    const QString on = QStringLiteral(
        "QPushButton { background: @brand; color: @onColor; border-radius: 10px; font-weight: 700; padding: 8px; }");
    const QString off = QStringLiteral(
        "QPushButton { background: @divider; color: @text; border-radius: 10px; font-weight: 700; padding: 8px; }");
    fixed->setStyleSheet(themed(*percent ? off : on));
    pct->setStyleSheet(themed(*percent ? on : off));
    // The store's own currency mark (not a fixed one).
    unit->setText(*percent ? QStringLiteral("%") : currencyMarkText());
  };
  paint();
  QObject::connect(fixed, &QPushButton::clicked, frame, [percent, paint] {
    *percent = false;
    paint();
  });
  QObject::connect(pct, &QPushButton::clicked, frame, [percent, paint] {
    *percent = true;
    paint();
  });
  col->addWidget(new NumericKeypad(field, nullptr, true, false));
  auto* remove = tintedButton(QStringLiteral("Remove Discount"), QStringLiteral("discountRemove"), theme::dangerPale,
                              theme::danger);
  auto* apply = actionButton(QStringLiteral("Apply"), QStringLiteral("discountApply"));
  addButtonPair(col, remove, apply);
  closesDialog(close, frame);
  QObject::connect(remove, &QPushButton::clicked, frame, [frame, onChange] {
    onChange(0);
    Navigator::instance().closeRouteOf(frame);
  });
  QObject::connect(apply, &QPushButton::clicked, frame, [frame, field, percent, base, onChange] {
    double discount = 0;
    if (*percent) {
      bool ok = false;
      double n = field->text().trimmed().toDouble(&ok);
      if (!ok) n = 0;
      discount = base * (n / 100.0);
    } else {
      discount = static_cast<double>(parseDisplayAmountToMinorUnits(field->text()));
    }
    onChange(discount);
    Navigator::instance().closeRouteOf(frame);
  });
  return push(frame, QStringLiteral("Add Discount"));
}

Route* showUpdateQuantityDialog(std::function<void(qint64)> onChange, const QString& unitName, qint64 current) {
  auto* frame = card(QStringLiteral("classicQuantityDialog"), 420);
  auto* col = new QVBoxLayout(frame);
  col->setContentsMargins(22, 18, 22, 18);
  col->setSpacing(12);
  col->addWidget(title(QStringLiteral("Update Quantity"), {.size = 20}));
  auto* row = new QHBoxLayout;
  auto* minus = actionButton(QStringLiteral("−"), QStringLiteral("quantityMinus"), theme::dangerDeep);
  auto* plus = actionButton(QStringLiteral("+"), QStringLiteral("quantityPlus"), theme::successDeep);
  minus->setFixedHeight(50);
  plus->setFixedHeight(50);
  auto* field = bigField(QStringLiteral("quantityField"));
  field->setFixedWidth(150);
  field->setText(QString::number(current));
  row->addWidget(minus);
  row->addWidget(field);
  row->addWidget(text(unitName, {.color = theme::textMuted, .size = 14}));
  row->addWidget(plus);
  col->addLayout(row);
  auto readOr1 = [field]() -> qint64 {
    const auto n = readWholeQuantity(field->text());
    return n ? *n : 1;
  };
  QObject::connect(plus, &QPushButton::clicked, frame,
                   [field, readOr1] { field->setText(QString::number(readOr1() + 1)); });
  QObject::connect(minus, &QPushButton::clicked, frame, [field, readOr1] {
    const qint64 n = readOr1();
    if (n > 1) field->setText(QString::number(n - 1));
  });
  col->addWidget(new NumericKeypad(field, nullptr, false, false));
  auto* update = actionButton(QStringLiteral("Update"), QStringLiteral("quantityUpdate"));
  col->addWidget(update);
  onWholeQuantity(update, frame, field, onChange);
  return push(frame, QStringLiteral("Update Quantity"));
}

}  // namespace norvale
