// The purchase editor's add-item dialog: a catalogue product or a free-text item, quantity, price.
#include "backoffice/add_purchase_item_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include "backoffice/purchase_entry.h"
#include "backoffice/purchase_list_dialog.h"
#include "backoffice/purchase_stores.h"
#include "core/api/pos_catalogue.h"
#include "core/money/decimal_input_formatter.h"
#include "core/money/money.h"
#include "core/storage/main_db.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/forms.h"
#include "shell/controls/icons.h"
#include "shell/controls/progress.h"
#include "shell/controls/snack.h"
#include "shell/controls/surfaces.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

using namespace purchase_lists;

namespace {

// The switch beside the heading that turns the item into a custom one (named "customItem").
QWidget* customItemSwitch() {
  // The checkbox is reachable only through its object name, since just the surrounding box is
  // returned; the constructor looks it up by that name.
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(text(QStringLiteral("Custom Item"), {.color = theme::text, .size = 14}));
  auto* custom = new QCheckBox;
  custom->setObjectName(QStringLiteral("customItem"));
  row->addWidget(custom);
  return box;
}

}  // namespace

// The title switch is built in the base initialiser, before any member exists, so the body first
// fetches it back, then builds the product, variant, name and number fields, and connects the
// signals whose handlers touch them. Loading the catalogue comes last because it flips a page of
// the finished product box.
AddPurchaseItemDialog::AddPurchaseItemDialog(QWidget* parent)
    : DialogFrame(
          {.title = QStringLiteral("Add Item"),
           .titleAside = customItemSwitch(),
           .foot =
               DialogFoot{.cancel = cancelFoot(),
                          .primary = FootButton{.label = QStringLiteral("Add Item"),
                                                .look = {.icon = Icon::Add, .name = QStringLiteral("confirmAddItem")}}},
           .width = 500,
           .spacing = 14,
           .name = QStringLiteral("addItemDialog")},
          parent) {
  QVBoxLayout* column = this->column();
  // Works only while DialogFrame keeps the switch among its descendants and the name matches
  // customItemSwitch(); otherwise custom_ would be null and the next line would fail.
  custom_ = findChild<QCheckBox*>(QStringLiteral("customItem"));
  custom_->setCursor(Qt::PointingHandCursor);
  custom_->setStyleSheet(themed(QStringLiteral(
      "QCheckBox::indicator { width: 40px; height: 22px; border-radius: 11px; background: @fieldBorder; }"
      "QCheckBox::indicator:checked { background: @brand; }")));

  // The product box, with a progress bar in its place while the catalogue loads.
  productArea_ = new QWidget;
  auto* productColumn = new QVBoxLayout(productArea_);
  productColumn->setContentsMargins(0, 0, 0, 0);
  // Page order matters: the loading page is added first and so shows as index 0, the tappable box
  // second as index 1, which loadProducts() switches to. Until then the box can't be tapped, so no
  // picker opens on a list still loading.
  productBox_ = new QStackedWidget;
  auto* loading = new QWidget;
  auto* loadingRow = new QHBoxLayout(loading);
  loadingRow->addStretch();
  loadingRow->addWidget(new ActivityIndicator(12));
  loadingRow->addStretch();
  productBox_->addWidget(loading);
  auto* box = new TapFrame([this] { chooseProduct(); });
  box->setObjectName(QStringLiteral("productBox"));
  box->setStyleSheet(
      themed(QStringLiteral("QFrame#productBox { background: @fillLight; border: 1px solid @border;"
                            " border-radius: 12px; }"
                            "QFrame#productBox:hover { border-color: @brand; }")));
  auto* boxRow = new QHBoxLayout(box);
  boxRow->setContentsMargins(14, 12, 14, 12);
  boxRow->setSpacing(12);
  boxRow->addWidget(iconLabel(Icon::Inventory, theme::brand, 24));
  productName_ = text(QStringLiteral("Select Product"), {.color = theme::textMuted, .size = 15});
  productName_->setObjectName(QStringLiteral("productBoxName"));
  boxRow->addWidget(productName_, 1);
  productBox_->addWidget(box);
  // A fixed height keeps the fields below from jumping when the loading page gives way to the box.
  productBox_->setFixedHeight(56);
  productColumn->addWidget(productBox_);
  column->addWidget(productArea_);

  // Which variant the goods are for, when the product comes in several.
  variant_ = new QComboBox;
  variant_->setObjectName(QStringLiteral("purchaseVariant"));
  variant_->setMinimumHeight(44);
  variant_->setCursor(Qt::PointingHandCursor);
  variantArea_ = new FormField(QStringLiteral("Variant"), variant_);
  variantArea_->hide();
  column->addWidget(variantArea_);
  // QComboBox emits activated for a user's choice but not for setCurrentIndex(), so filling the
  // list in setProduct() doesn't run this handler. The index is looked up in a freshly computed
  // stockableVariants(), which must come in the same order as when the list was filled.
  connect(variant_, &QComboBox::activated, this, [this](int index) {
    if (!product_) return;
    const QList<POSProductVariant> variants = stockableVariants(*product_);
    if (index < 0 || index >= variants.size()) return;
    const auto cost = variants[index].costPrice;
    // A variant without a cost puts zero in the price field, which submit() refuses until a price
    // is typed.
    unitPrice_->setText(toDisplayPrice(cost ? roundHalfAway(*cost) : 0));
  });

  itemName_ = textInput(QStringLiteral("e.g., Raw Chicken, Flour, Oil"));
  itemName_->setObjectName(QStringLiteral("itemName"));
  nameArea_ = new FormField(QStringLiteral("Item Name *"), itemName_);
  nameArea_->hide();
  column->addWidget(nameArea_);
  // Each word starts with a capital letter, as typed.
  connect(itemName_, &QLineEdit::textEdited, this, [this](const QString& value) {
    QString out = value;
    for (int i = 0; i < out.size(); ++i) {
      // Only a letter at the start or right after a space is raised and the rest stays as typed:
      // "2nd cut" becomes "2nd Cut", the n being left alone because it follows a digit.
      if (out[i].isLetter() && (i == 0 || out[i - 1].isSpace())) out[i] = out[i].toUpper();
    }
    if (out != value) {
      // setText() moves the cursor to the end, so its place is saved and put back; otherwise
      // typing in the middle of a name would jump. The length doesn't change, so the old position
      // still fits.
      const int cursor = itemName_->cursorPosition();
      itemName_->setText(out);
      itemName_->setCursorPosition(cursor);
    }
  });

  auto* numbers = new QHBoxLayout;
  numbers->setSpacing(12);
  quantity_ = textInput();
  quantity_->setObjectName(QStringLiteral("quantity"));
  quantity_->setValidator(new DecimalInputFormatter(3, quantity_));
  quantity_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  quantity_->setText(QStringLiteral("1"));
  unitPrice_ = textInput();
  unitPrice_->setObjectName(QStringLiteral("unitPrice"));
  unitPrice_->setValidator(new DecimalInputFormatter(displayDecimals(MainDB::priceMultiplier()), unitPrice_));
  unitPrice_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  numbers->addWidget(new FormField(QStringLiteral("Quantity"), quantity_));
  numbers->addWidget(new FormField(QStringLiteral("Unit Price"), unitPrice_));
  column->addLayout(numbers);

  connect(footPrimary(), &QPushButton::clicked, this, [this] { submit(); });

  connect(custom_, &QCheckBox::toggled, this, [this](bool on) { setCustom(on); });
  loadProducts();
}

QCoro::Task<void> AddPurchaseItemDialog::loadProducts() {
  // The dialog may be closed and destroyed while the catalogue loads; the guarded pointer lets the
  // coroutine stop before it touches a member.
  QPointer<AddPurchaseItemDialog> self(this);
  auto products = co_await PosProducts::getAllProducts();
  if (!self) co_return;
  products_ = products;
  loaded_ = true;
  productBox_->setCurrentIndex(1);
}

// Runs from the switch's toggled signal or from a direct call. A direct call that changes the
// state sets the checkbox, which re-enters here once with the same value; the check then fails and
// the recursion ends. Repeating the rest does no harm. Each direction drops what the other mode
// had entered, while quantity and unit price stay.
void AddPurchaseItemDialog::setCustom(bool custom) {
  if (custom_->isChecked() != custom) custom_->setChecked(custom);
  if (custom) {
    product_.reset();
    variant_->clear();
    variantArea_->hide();
    productName_->setText(QStringLiteral("Select Product"));
    styleLabel(productName_, {.color = theme::textMuted, .fontWeight = 400});
  } else {
    itemName_->clear();
  }
  productArea_->setVisible(!custom);
  nameArea_->setVisible(custom);
}

// Choosing a product overwrites the unit price with its default variant's cost and rebuilds the
// variant list, preselecting the default.
void AddPurchaseItemDialog::setProduct(const POSProduct& product) {
  product_ = product;
  productName_->setText(product.name);
  styleLabel(productName_, {.color = theme::text, .fontWeight = 600});
  unitPrice_->setText(toDisplayPrice(defaultVariantCost(product)));
  variant_->clear();
  const QList<POSProductVariant> variants = stockableVariants(product);
  const POSProductVariant* standard = product.defaultVariant();
  int chosen = 0;
  for (int i = 0; i < variants.size(); ++i) {
    // The variant's id is stored as the entry's data, which setVariant() searches; each stockable
    // variant must therefore have one.
    variant_->addItem(variants[i].name, *variants[i].id);
    if (standard && standard->id == variants[i].id) chosen = i;
  }
  // When the default is not among the stockable variants, the first is selected; with none,
  // nothing is. A single variant is still listed, but its field stays hidden.
  variant_->setCurrentIndex(variants.isEmpty() ? -1 : chosen);
  variantArea_->setVisible(variants.size() > 1);
}

// An id that isn't in the list returns false and changes nothing.
bool AddPurchaseItemDialog::setVariant(const QString& variantId) {
  const int index = variant_->findData(variantId);
  if (index < 0) return false;
  variant_->setCurrentIndex(index);
  // Emitted by hand because setCurrentIndex() doesn't, so that the unit price follows the variant
  // as it would after a user's choice.
  emit variant_->activated(index);
  return true;
}

QCoro::Task<void> AddPurchaseItemDialog::chooseProduct() {
  QPointer<AddPurchaseItemDialog> self(this);
  // The picker answers with an index, so it is resolved against this copy, the very list that was
  // shown, whatever happens to products_ meanwhile.
  const QList<POSProduct> products = products_;
  RowFeeder* feeder = nullptr;
  DialogFrame* body = productListBody(products, &feeder);
  const int index = co_await pickFromList(body, feeder);
  if (!self || index < 0 || index >= products.size()) co_return;
  setProduct(products.at(index));
}

// Checks run in order, and the first failure shows its message and leaves the dialog open with its
// entries intact.
void AddPurchaseItemDialog::submit() {
  const bool custom = custom_->isChecked();
  if (!custom && !product_) {
    showFailure(QStringLiteral("Please select a product"));
    return;
  }
  if (custom && itemName_->text().trimmed().isEmpty()) {
    showFailure(QStringLiteral("Please enter item name"));
    return;
  }
  // Unreadable text counts as 0, so an empty quantity is refused by the same test as a zero or
  // negative one.
  const double quantity = readReal(quantity_->text()).value_or(0);
  const auto unitPrice = parseDisplayAmountChecked(unitPrice_->text());
  if (quantity <= 0 || !unitPrice || *unitPrice <= 0) {
    showFailure(QStringLiteral("Invalid quantity or price"));
    return;
  }
  AddedPurchaseItem item;
  if (!custom) {
    item.product = product_;
    const QList<POSProductVariant> variants = stockableVariants(*product_);
    // Only a product sold in several variants names one; the others stock their only variant.
    if (variants.size() > 1 && variant_->currentIndex() >= 0 && variant_->currentIndex() < variants.size())
      item.variant = variants[variant_->currentIndex()];
  }
  // Empty for a catalogue product, since setCustom() clears the field on leaving custom mode; a
  // custom item has a name here and no product.
  item.itemName = itemName_->text().trimmed();
  item.quantity = quantity;
  item.unitPrice = *unitPrice;
  // The result is stored before the route closes, so it is already in place when the dialog ends.
  result_ = item;
  Navigator::instance().closeRouteOf(this, true);
}

}  // namespace norvale
