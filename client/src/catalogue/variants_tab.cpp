/*
 * Draws the variants tab of the product editor and the dialog that adds or edits one variant. The
 * tab keeps its own copy of the variant list, and render() builds the page from that copy, first
 * in the constructor and then when setProduct() brings a list that differs. The add and edit
 * buttons open a VariantDialog, the delete buttons start deleteVariant(). Neither path touches the
 * copy: each hands a request to a base class helper, and the list changes only through
 * setProduct().
 */
#include "catalogue/variants_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/controls/forms.h"
#include "shell/controls/panels.h"
#include "catalogue/product_fields.h"
#include "catalogue/product_permissions.h"
#include "core/money/money.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"

namespace norvale {

namespace pf = product_fields;

namespace {

// Compares by position and by JSON form: the same variants in another order count as different,
// and a field that toJson() leaves out is not noticed.
bool sameVariants(const QList<POSProductVariant>& a, const QList<POSProductVariant>& b) {
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); ++i) {
    if (a[i].toJson() != b[i].toJson()) return false;
  }
  return true;
}

QLabel* defaultBadge() {
  QLabel* badge = text(QStringLiteral("Default"), {.color = theme::brand, .fontWeight = 700, .size = 11});
  badge->setObjectName(QStringLiteral("defaultBadge"));
  badge->setStyleSheet(themed(QStringLiteral("background: @brandPale; color: @brand; border-radius: 8px; padding: 2px 8px;")));
  return badge;
}

}  // namespace

// --- VariantsTab ---

VariantsTab::VariantsTab(const POSProduct& product, ProductSaved onUpdated, QWidget* parent)
    : ProductPartTab(product, std::move(onUpdated), QStringLiteral("variantsTab"), parent),
      variants_(product.productVariants) {
  // Runs after the initializer list has filled variants_, which render() reads.
  render();
}

void VariantsTab::setProduct(const POSProduct& product) {
  // Set before the early return below, so that dialogs opened later use the new id even when the
  // list is not redrawn. A record without an id keeps the old one.
  productId_ = product.id.value_or(productId_);
  // An unchanged list leaves the present widgets alone instead of rebuilding them.
  if (sameVariants(variants_, product.productVariants)) return;
  variants_ = product.productVariants;
  render();
}

QString VariantsTab::totalText() const { return QString::number(variants_.size()); }

// The first variant marked default, in list order, gives the name. An empty list and a list
// without a default both give "None".
QString VariantsTab::defaultVariantText() const {
  for (const POSProductVariant& v : variants_) {
    if (v.isDefault) return v.name;
  }
  return QStringLiteral("None");
}

// Builds the page between startPage() and finishPage(). The permissions are read once here, so the
// buttons keep that state until the next render; VariantDialog asks for them again before it
// saves.
void VariantsTab::render() {
  QVBoxLayout* column = startPage();
  const bool mayCreate = ProductPermissions::canCreateVariant();
  const bool mayUpdate = ProductPermissions::canUpdateVariant();
  const bool mayDelete = ProductPermissions::canDeleteVariant();

  auto* head = new QWidget;
  auto* headColumn = new QVBoxLayout(head);
  headColumn->setContentsMargins(0, 0, 0, 0);
  headColumn->setSpacing(16);
  add_ = outlinedButton(QStringLiteral("Add Variant"), {}, {.icon = Icon::Add, .size = ButtonSize::Regular});
  add_->setObjectName(QStringLiteral("addVariant"));
  add_->setEnabled(mayCreate);
  connect(add_, &QPushButton::clicked, this, [this] { showVariantDialog(); });
  headColumn->addWidget(editorSectionTitle(
      QStringLiteral("Variants"),
      QStringLiteral("Use variants when the same product has different prices, sizes, or units."), add_));
  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(12);
  tiles->addWidget(
      editorStatTile(QStringLiteral("Total Variants"), totalText(), Icon::Layers, theme::brand));
  tiles->addWidget(editorStatTile(QStringLiteral("Default Variant"), defaultVariantText(), Icon::Star,
                                  theme::warning));
  headColumn->addLayout(tiles);
  column->addWidget(editorSurface(head));

  QList<QWidget*> cards;
  for (const POSProductVariant& v : variants_) {
    auto* words = new QVBoxLayout;
    words->setSpacing(4);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addWidget(text(v.name, {.fontWeight = 700, .ellipsis = true, .size = 15}), 1);
    if (v.isDefault) nameRow->addWidget(defaultBadge());
    words->addLayout(nameRow);
    // A variant without a selling price is shown as 0.
    words->addWidget(new Currency(QJsonValue(v.sellingPrice.value_or(0.0)), {.color = theme::textMuted, .size = 13}));
    QPushButton* edit = cardIconButton(Icon::Edit, theme::brand, QStringLiteral("Edit variant"));
    edit->setEnabled(mayUpdate);
    // The lambda holds its own copy of the variant. A reference would dangle once setProduct()
    // replaces variants_ while the button still exists.
    connect(edit, &QPushButton::clicked, this, [this, v] { showVariantDialog(v); });
    // Stays null for the default variant and for staff who may not delete, and card() is given
    // that null. The edit button, by contrast, is there for everyone and only disabled without the
    // permission.
    QPushButton* remove = nullptr;
    if (!v.isDefault && mayDelete) {
      remove = cardIconButton(Icon::Delete, theme::danger, QStringLiteral("Delete variant"));
      connect(remove, &QPushButton::clicked, this, [this, v] { deleteVariant(v); });
    }
    cards.append(card(QStringLiteral("variantCard"), words, edit, remove));
  }
  // The empty state is passed as a function, so its widgets are not created by this call's
  // arguments. It captures mayCreate by value because the local ends with render().
  addList(column, cards, [this, mayCreate] {
    auto* first = outlinedButton(QStringLiteral("Create First Variant"), {}, {.icon = Icon::Add, .size = ButtonSize::Regular});
    first->setEnabled(mayCreate);
    connect(first, &QPushButton::clicked, this, [this] { showVariantDialog(); });
    return editorEmptyState(
        Icon::Layers, QStringLiteral("No variants yet"),
        QStringLiteral("Create variants when this product needs multiple sizes, units, or price points."), first);
  });
  finishPage();
}

// Without a variant the dialog adds one to productId_; with one it edits that variant. The
// callback from refreshAfterSave() goes along as the dialog's afterSave.
void VariantsTab::showVariantDialog(const std::optional<POSProductVariant>& variant) {
  (new VariantDialog(productId_, variant, refreshAfterSave()))->open();
}

// Takes the variant by value, so the coroutine keeps its own copy while it is suspended and the
// list may be redrawn.
QCoro::Task<void> VariantsTab::deleteVariant(POSProductVariant variant) {
  const QString id = variant.id.value_or(QString());
  const QString heading = QStringLiteral("Delete Variant");
  const QString question = QStringLiteral("Remove \"") + variant.name + QStringLiteral("\" from this product?");
  // Nothing is sent here: the closure only describes the request, and confirmAndDelete() receives
  // it together with the question. It owns a copy of the id.
  const PartRequest request = [id] { return PosProducts::deleteVariant(id); };
  const QString refused = QStringLiteral("Unable to delete variant.");
  const QString done = QStringLiteral("Variant Deleted");
  co_await confirmAndDelete(heading, question, request, refused, done);
}

// --- VariantDialog ---

VariantDialog::VariantDialog(QString productId, std::optional<POSProductVariant> variant,
                             std::function<void()> afterSave, QWidget* parent)
    : ProductPartDialog(std::move(productId), std::move(afterSave), QStringLiteral("variantDialog"),
                        variant ? QStringLiteral("Edit Variant") : QStringLiteral("Add Variant"),
                        QStringLiteral("Large"), QStringLiteral("Variant Name *"), parent),
      variant_(std::move(variant)) {
  cost_ = amountInput(QStringLiteral("0.00"));
  unit_ = choiceInput(QStringLiteral("Select Unit"));
  // The units have to be in the box before pf::choose() below can select one of them.
  pf::fillMeasureUnits(unit_);
  default_ = new QCheckBox(QStringLiteral("Default Variant"));
  default_->setObjectName(QStringLiteral("defaultVariant"));
  default_->setFont(brandFont(15, 600));
  default_->setCursor(Qt::PointingHandCursor);
  // Reads the member, not the parameter: the parameter was moved from in the initializer list, and
  // a moved-from optional still reports that it holds a value.
  if (variant_) {
    name_->setText(variant_->name);
    price_->setText(toDisplayPrice(variant_->sellingPrice.value_or(0.0)));
    cost_->setText(toDisplayPrice(variant_->costPrice.value_or(0.0)));
    // A stored variant without a unit starts on "pc", the same choice a new variant gets.
    pf::choose(unit_, variant_->unit.value_or(QStringLiteral("pc")));
    default_->setChecked(variant_->isDefault);
  } else {
    pf::choose(unit_, QStringLiteral("pc"));
  }

  column()->addWidget(nameRow_);
  auto* prices = new QHBoxLayout;
  prices->setSpacing(12);
  costRow_ = new FormField(QStringLiteral("Cost Price"), cost_);
  prices->addWidget(priceRow_, 1, Qt::AlignTop);
  prices->addWidget(costRow_, 1, Qt::AlignTop);
  column()->addLayout(prices);
  column()->addWidget(new FormField(QStringLiteral("Measure Unit *"), unit_));
  auto* flag = new QVBoxLayout;
  flag->setSpacing(2);
  flag->addWidget(default_);
  flag->addWidget(
      text(QStringLiteral("Use this as the primary option in billing"), {.color = theme::textMuted, .size = 12}));
  column()->addLayout(flag);
  // variant_ decides which permission counts, so this works only after the initializer list has
  // set it.
  allowSave(allowed());
}

// Editing needs the update permission and adding needs the create permission; holding one does not
// stand in for the other.
bool VariantDialog::allowed() const {
  return variant_ ? ProductPermissions::canUpdateVariant() : ProductPermissions::canCreateVariant();
}

std::optional<QJsonObject> VariantDialog::validateAndBuild() {
  // Clears the cost message of the previous attempt, which would otherwise stay after the amount
  // was corrected.
  costRow_->setError(QString());
  // Both checks run before the return below, so a problem with the name or price does not hide one
  // with the cost. The cost message is set here, next to the field this class adds.
  const auto price = checkNameAndPrice();
  const auto cost = pf::readAmount(cost_->text());
  if (!cost) costRow_->setError(cost.error());
  if (!price || !cost) return std::nullopt;
  // A stored unit outside the list shows no choice and is sent unchanged.
  const QString unit = pf::chosen(unit_).value_or(variant_ ? variant_->unit.value_or(QString()) : QString());
  return QJsonObject{
      {QStringLiteral("name"), name_->text().trimmed()},
      {QStringLiteral("sellingPrice"), *price},
      {QStringLiteral("costPrice"), *cost},
      {QStringLiteral("unit"), unit},
      {QStringLiteral("isDefault"), default_->isChecked()},
  };
}

// Does nothing while a save is running, without the permission, or when validation fails; in the
// last case validateAndBuild() has already marked a bad cost.
QCoro::Task<void> VariantDialog::save() {
  if (saving_ || !allowed()) co_return;
  const auto body = validateAndBuild();
  if (!body) co_return;
  const QJsonObject sent = *body;
  const bool editing = variant_.has_value();
  // The id means two things: the variant's own id for an update, the product's id for an addition,
  // matching the two calls in the request below.
  const QString id = editing ? variant_->id.value_or(QString()) : productId_;
  // The closure captures copies and not `this`, so the request does not depend on the dialog's
  // fields once it is built.
  const PartRequest request = [editing, id, sent] {
    return editing ? PosProducts::updateVariant(id, sent) : PosProducts::addVariant(id, sent);
  };
  const QString refused = editing ? QStringLiteral("Unable to update variant. Please check your permissions.")
                                  : QStringLiteral("Unable to add variant. Please check your permissions.");
  const QString done = editing ? QStringLiteral("Variant Updated") : QStringLiteral("Variant Added");
  co_await submit(request, refused, done);
}

}  // namespace norvale
