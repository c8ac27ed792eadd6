/*
 * Builds the dialogs that change a cart line or the discount, and reports each result through a
 * callback. The small helpers at the top describe the card and its foot buttons, and the open
 * functions add a body and connect the action button. Amounts are typed into read-only fields
 * through an on-screen keypad and are read from the field's text when the action is pressed, so
 * nothing reaches the cart before that. Both quantity dialogs share one parser and one handler and
 * so accept the same input. Input that the quantity or price dialog refuses leaves it open.
 */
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
#include "shell/controls/dialogs.h"
#include "shell/controls/flow_layout.h"
#include "shell/controls/icons.h"
#include "shell/controls/numeric_keypad.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {
namespace {

// The cart's dialogs: a card of `width`, 22 in from its sides, named `name`; the barrier takes
// `label` when it is not the heading.
DialogSpec lineDialog(const QString& name, int width, const QString& heading, int headingSize, int top,
                      std::optional<DialogFoot> foot, int spacing = 12, const QString& label = {}) {
  // `top` is used for the bottom margin as well, so the card is even above and below.
  return {.title = heading,
          .titleStyle = {.size = headingSize},
          .foot = std::move(foot),
          .width = width,
          .margins = {22, top, 22, top},
          .spacing = spacing,
          .name = name,
          .label = label};
}

// A dialog's quiet foot button ("Cancel", "Remove Discount"): a pale fill with the label in a
// colour of its own, beside the dialog's action.
FootButton quietFoot(const QString& label, const QString& name, const QColor& fill, const QColor& color) {
  return {.label = label,
          .kind = ButtonKind::Tinted,
          .look = {.color = color, .size = ButtonSize::Regular, .name = name, .fill = fill}};
}

// A dialog's action at the foot: the kit's filled button at the dialog size.
FootButton actionFoot(const QString& label, const QString& name) {
  return {.label = label, .look = {.size = ButtonSize::Regular, .name = name}};
}

// Two buttons side by side, of equal width, at the foot of a dialog (the layout's own gap
// between them).
DialogFoot pairFoot(std::optional<FootButton> cancel, std::optional<FootButton> aside, FootButton action) {
  // The slot decides how a caller reaches its button: the action through footPrimary and the aside
  // through footAside. An empty optional leaves that button out, down to a foot with the action
  // alone.
  return {.cancel = std::move(cancel),
          .primary = std::move(action),
          .aside = std::move(aside),
          .layout = FootLayout::Even,
          .spacing = 6};
}

// Read-only stops typing from a keyboard but not setText, so the content comes from the dialog's
// code and the keypad.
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

}  // namespace

// Reads a quantity from text as a whole number of at least 1, or returns the reason it cannot.
// "3", "3." and "3.00" all give 3; "2.5" and ".5" give the whole-quantity message; "0" is refused
// as not above 0; an empty text, or one with a minus sign, ends at "Enter a quantity".
std::expected<qint64, QString> readWholeQuantity(const QString& text) {
  static const QRegularExpression whole(QStringLiteral("^\\s*\\d+(\\.0*)?\\s*$"));
  static const QRegularExpression decimal(QStringLiteral("^\\s*\\d*\\.\\d+\\s*$"));
  const QString trimmed = text.trimmed();
  // This test must come before the decimal one, because "3.0" matches both patterns and counts as
  // whole.
  if (whole.match(trimmed).hasMatch()) {
    bool ok = false;
    // Cutting at the point drops the zeros that the pattern allowed after it. What is left is
    // digits alone, so the conversion fails just when the number does not fit in 64 bits.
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
static void onWholeQuantity(QPushButton* update, DialogFrame* frame, QLineEdit* field,
                            std::function<void(qint64)> onChange) {
  // The frame is the context object, so the connection ends with the dialog.
  QObject::connect(update, &QPushButton::clicked, frame, [frame, field, onChange = std::move(onChange)] {
    const auto quantity = readWholeQuantity(field->text());
    if (!quantity) {
      // The error text itself is the test, so readWholeQuantity has to return this same constant
      // for a fraction. Its other errors, a number that is too large included, leave the dialog
      // open without a message.
      if (quantity.error() == QLatin1String(kWholeQuantityMessage))
        snack(quantity.error(), {theme::warningBright, Icon::Warning});
      return;
    }
    // The callback runs while the dialog is still open, and the close follows.
    onChange(*quantity);
    frame->close();
  });
}

namespace {

// The frame of the cart's keypad dialogs, its widgets named after `key`: the heading, the caption,
// the read-only field (after `prefix` when there is one), the keypad (with the point key when
// `withPoint`), and "Cancel", which closes it, beside "✓ Update", which the caller connects.
struct KeypadDialog {
  // Plain pointers handed back so that the caller can fill the field and connect the button; the
  // struct owns none of them.
  DialogFrame* frame = nullptr;
  QLineEdit* field = nullptr;
  QPushButton* update = nullptr;
};

KeypadDialog keypadDialog(const QString& key, const QString& heading, const QString& caption, const QString& prefix,
                          bool withPoint) {
  KeypadDialog dialog;
  // The names are put together from `key`: "price" gives priceDialog, priceCancel, priceUpdate and
  // priceField. Changing a key therefore renames all four widgets.
  dialog.frame = new DialogFrame(lineDialog(
      key + QStringLiteral("Dialog"), 380, heading, 20, 20,
      pairFoot(quietFoot(QStringLiteral("Cancel"), key + QStringLiteral("Cancel"), theme::fill, theme::textStrong),
               std::nullopt, actionFoot(QStringLiteral("✓ Update"), key + QStringLiteral("Update")))));
  QVBoxLayout* col = dialog.frame->column();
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
  // Handed back unconnected: until the caller connects it, pressing "✓ Update" has no effect on
  // the cart.
  dialog.update = dialog.frame->footPrimary();
  return dialog;
}

}  // namespace

// Starts from the line's present quantity, so pressing "✓ Update" at once reports `current` again,
// provided it is at least 1.
Route* openQuantityKeypadDialog(qint64 current, std::function<void(qint64)> onChange) {
  // Whole quantities only: the keypad has no point key.
  const KeypadDialog dialog = keypadDialog(QStringLiteral("quantity"), QStringLiteral("Update Quantity"),
                                           QStringLiteral("Quantity"), {}, false);
  dialog.field->setText(QString::number(current));
  onWholeQuantity(dialog.update, dialog.frame, dialog.field, onChange);
  return dialog.frame->open();
}

// Takes and reports the price in minor units, while the field shows it in display form. The text
// is converted on the way in and back again on "✓ Update".
Route* openPriceKeypadDialog(double currentMinor, std::function<void(double)> onChange) {
  const KeypadDialog dialog = keypadDialog(QStringLiteral("price"), QStringLiteral("Update Price"),
                                           QStringLiteral("New Price"), currencyMarkText(), true);
  dialog.field->setText(toDisplayPrice(currentMinor));
  DialogFrame* frame = dialog.frame;
  QObject::connect(dialog.update, &QPushButton::clicked, frame, [frame, field = dialog.field, onChange] {
    const auto amount = parseDisplayAmountChecked(field->text());
    // Text that cannot be read and negative amounts leave the dialog open without a message. Zero
    // passes, so a line can be given a price of 0.
    if (!amount || *amount < 0) return;
    onChange(static_cast<double>(*amount));
    frame->close();
  });
  return frame->open();
}

// Edits a copy of the line's addons, so cancelling leaves the line as it was. The result goes to
// `onApply` as the full new set, not as a list of changes, together with the split choice. An
// addon on the line that matches no tile stays in the copy and is handed back too.
Route* openAddonPickerDialog(const OrderItemModel& line, const POSProduct& product, AddonApply onApply) {
  DialogSpec spec = lineDialog(
      QStringLiteral("addonPicker"), 450, QStringLiteral("Addons: ") + product.name, 19, 18,
      pairFoot(quietFoot(QStringLiteral("Cancel"), QStringLiteral("addonCancel"), theme::fill, theme::textStrong),
               std::nullopt, actionFoot(QStringLiteral("Apply Addons"), QStringLiteral("addonApply"))),
      10, QStringLiteral("Addons"));
  spec.closeButton = true;
  spec.closeName = QStringLiteral("addonClose");
  auto* frame = new DialogFrame(spec);
  QVBoxLayout* col = frame->column();

  // The state of the open dialog. `options` holds prices and `names` holds labels, both under the
  // same addon key, so the two maps have to change together.
  struct Working {
    records::OrderedMap<double> options;
    records::OrderedMap<QString> names;
    bool split = false;
  };
  // Shared by the handlers of the check box, the tiles and the apply button, which run after this
  // function has returned.
  auto working = std::make_shared<Working>();
  working->options = line.kotOptions;
  working->names = line.kotOptionNames;
  // With more than one item the default is to split, matching the box ticked below. With a
  // quantity of 1 there is no box and `split` stays false.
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
  // One tile per addon of the product, in the product's order; the index goes into the widget's
  // name and not into the key.
  for (int i = 0; i < product.productAddons.size(); ++i) {
    const POSProductAddon& addon = product.productAddons[i];
    const QString name = addon.data.value(QStringLiteral("name")).toVariant().toString();
    // A missing price, or one that is not a JSON number, becomes 0 and the tile shows "FREE".
    const double price = addon.data.value(QStringLiteral("price")).toDouble(0);
    const QJsonValue idValue = addon.data.value(QStringLiteral("id"));
    // The key is the addon's id as text, or its name when the id is missing or null. It has to
    // agree with the keys in the line's kotOptions, or an addon already on the line would not show
    // as ticked.
    const QString key = idValue.isUndefined() || idValue.isNull() ? name : idValue.toVariant().toString();
    auto* tile = new QPushButton;
    tile->setObjectName(QStringLiteral("addon_%1").arg(i));
    tile->setCheckable(true);
    // Set before the toggled handler is connected, so ticking the line's existing addons does not
    // run it. The price stored on the line is thus kept until the tile is switched off and on
    // again, which puts in the product's price.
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
      // Switching off copies both maps without this key, which keeps the other addons in their
      // order.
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
  // Here the dialog is closed first and the result reported afterwards, the reverse of the
  // quantity and price dialogs.
  QObject::connect(frame->footPrimary(), &QPushButton::clicked, frame, [frame, working, onApply] {
    const Working chosen = *working;
    frame->close();
    onApply(chosen.options, chosen.names, chosen.split);
  });
  return frame->open();
}

// Reports the discount as an amount in minor units in both modes; a percentage is turned into an
// amount of `base` when applied. The dialog opens in fixed mode with the current amount, so a
// discount entered earlier as a percentage comes back as an amount.
Route* showDiscountDialog(std::function<void(double)> onChange, double currentDiscount, double base) {
  DialogSpec spec = lineDialog(QStringLiteral("classicDiscountDialog"), 450, QStringLiteral("Add Discount"), 20, 18,
                               pairFoot(std::nullopt,
                                        quietFoot(QStringLiteral("Remove Discount"), QStringLiteral("discountRemove"),
                                                  theme::dangerPale, theme::danger),
                                        actionFoot(QStringLiteral("Apply"), QStringLiteral("discountApply"))));
  spec.closeButton = true;
  spec.closeName = QStringLiteral("discountClose");
  auto* frame = new DialogFrame(spec);
  QVBoxLayout* col = frame->column();
  // Shared, because `paint` and the handlers each hold a copy of the pointer and must all see the
  // same mode.
  auto percent = std::make_shared<bool>(false);
  auto* modes = new QHBoxLayout;
  auto* fixed = tintedButton(QStringLiteral("Fixed Amount"), {}, {.name = QStringLiteral("modeFixed")});
  auto* pct = tintedButton(QStringLiteral("Percentage (%)"), {}, {.name = QStringLiteral("modePercent")});
  modes->addWidget(fixed, 1);
  modes->addWidget(pct, 1);
  col->addLayout(modes);
  auto* row = new QHBoxLayout;
  auto* field = bigField(QStringLiteral("discountAmount"));
  field->setPlaceholderText(QStringLiteral("0"));
  // Without a discount the field stays empty and shows the placeholder, so the first digit does
  // not land behind a 0.
  if (currentDiscount > 0) field->setText(toDisplayPrice(currentDiscount));
  row->addWidget(field, 1);
  auto* unit = text(QString(), {.color = theme::textMuted, .fontWeight = 700, .size = 18});
  row->addWidget(unit);
  col->addLayout(row);
  // The chosen mode is filled in the brand green, the other stays grey.
  auto paint = [fixed, pct, unit, percent] {
    const ButtonLook on{.color = theme::onColor, .size = ButtonSize::Regular, .fill = theme::brand};
    const ButtonLook off{.color = theme::text, .size = ButtonSize::Regular, .fill = theme::divider};
    restyleButton(fixed, ButtonKind::Tinted, *percent ? off : on);
    restyleButton(pct, ButtonKind::Tinted, *percent ? on : off);
    // The store's own currency mark (not a fixed one).
    unit->setText(*percent ? QStringLiteral("%") : currencyMarkText());
  };
  // Needed once before any click: the mode buttons have no chosen look yet and the unit label is
  // empty.
  paint();
  // Changing the mode leaves the typed text alone and gives it a new meaning: 10 in the currency
  // becomes 10 percent, and back.
  QObject::connect(fixed, &QPushButton::clicked, frame, [percent, paint] {
    *percent = false;
    paint();
  });
  QObject::connect(pct, &QPushButton::clicked, frame, [percent, paint] {
    *percent = true;
    paint();
  });
  col->addWidget(new NumericKeypad(field, nullptr, true, false));
  // Removing is reported as a discount of 0, whatever the field holds.
  QObject::connect(frame->footAside(), &QPushButton::clicked, frame, [frame, onChange] {
    onChange(0);
    frame->close();
  });
  QObject::connect(frame->footPrimary(), &QPushButton::clicked, frame, [frame, field, percent, base, onChange] {
    double discount = 0;
    if (*percent) {
      bool ok = false;
      double n = field->text().trimmed().toDouble(&ok);
      // An empty or unreadable percentage counts as 0, so applying it clears the discount instead
      // of waiting for input.
      if (!ok) n = 0;
      // With a base of 2000 and "15" typed, this is 2000 * 0.15 = 300. The result is not rounded:
      // 12.5 percent of 999 is reported as 124.875.
      discount = base * (n / 100.0);
    } else {
      discount = static_cast<double>(parseDisplayAmountToMinorUnits(field->text()));
    }
    onChange(discount);
    frame->close();
  });
  return frame->open();
}

// The plus and minus buttons and the keypad all write to the same field, and `onChange` hears of
// it when "Update" is pressed, not at each step. `unitName` is shown beside the number and plays
// no part in the value.
Route* showUpdateQuantityDialog(std::function<void(qint64)> onChange, const QString& unitName, qint64 current) {
  auto* frame = new DialogFrame(lineDialog(
      QStringLiteral("classicQuantityDialog"), 420, QStringLiteral("Update Quantity"), 20, 18,
      pairFoot(std::nullopt, std::nullopt, actionFoot(QStringLiteral("Update"), QStringLiteral("quantityUpdate")))));
  QVBoxLayout* col = frame->column();
  auto* row = new QHBoxLayout;
  auto* minus =
      filledButton(QStringLiteral("−"), {},
                   {.color = theme::dangerDeep, .size = ButtonSize::Regular, .name = QStringLiteral("quantityMinus")});
  auto* plus =
      filledButton(QStringLiteral("+"), {},
                   {.color = theme::successDeep, .size = ButtonSize::Regular, .name = QStringLiteral("quantityPlus")});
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
  // Gives the steps a number to start from when the field cannot be read: after the field is
  // emptied, plus shows 2 and minus leaves it empty.
  auto readOr1 = [field]() -> qint64 {
    const auto n = readWholeQuantity(field->text());
    return n ? *n : 1;
  };
  QObject::connect(plus, &QPushButton::clicked, frame,
                   [field, readOr1] { field->setText(QString::number(readOr1() + 1)); });
  QObject::connect(minus, &QPushButton::clicked, frame, [field, readOr1] {
    const qint64 n = readOr1();
    // Stops at 1, the lowest quantity that "Update" accepts.
    if (n > 1) field->setText(QString::number(n - 1));
  });
  col->addWidget(new NumericKeypad(field, nullptr, false, false));
  // The same handler as in the keypad dialog, so an emptied field keeps this dialog open too; the
  // fallback to 1 applies to the step buttons alone.
  onWholeQuantity(frame->footPrimary(), frame, field, onChange);
  return frame->open();
}

}  // namespace norvale
