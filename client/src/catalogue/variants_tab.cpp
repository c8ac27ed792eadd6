#include "catalogue/variants_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "catalogue/catalogue_ui.h"
#include "catalogue/product_fields.h"
#include "catalogue/product_permissions.h"
#include "core/api/pos_catalogue.h"
#include "core/money/money.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

namespace pf = product_fields;

namespace {

bool sameVariants(const QList<POSProductVariant>& a, const QList<POSProductVariant>& b) {
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); ++i) {
    if (a[i].toJson() != b[i].toJson()) return false;
  }
  return true;
}

QPushButton* iconButton(Icon icon, const QColor& color, const QString& tip) {
  auto* button = new QPushButton;
  button->setObjectName(QStringLiteral("cardIconButton"));
  button->setIcon(iconOf(icon, color, 20));
  button->setIconSize(QSize(20, 20));
  button->setFixedSize(38, 38);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolTip(tip);
  button->setStyleSheet(
      QStringLiteral("QPushButton#cardIconButton { background: transparent; border: 1px solid #E3E8E5;"
                     " border-radius: 10px; }"
                     "QPushButton#cardIconButton:hover { background: #F1F5F3; }"
                     "QPushButton#cardIconButton:disabled { border-color: #F0F0F0; }"));
  return button;
}

QLabel* defaultBadge() {
  QLabel* badge = text(QStringLiteral("Default"), {.color = colors::brand, .fontWeight = 700, .size = 11});
  badge->setObjectName(QStringLiteral("defaultBadge"));
  badge->setStyleSheet(QStringLiteral("background: #E7F3EE; color: #0D6646; border-radius: 8px; padding: 2px 8px;"));
  return badge;
}

}  // namespace

// --- VariantsTab ---

VariantsTab::VariantsTab(const POSProduct& product, ProductSaved onUpdated, QWidget* parent)
    : QWidget(parent),
      productId_(product.id.value_or(QString())),
      onUpdated_(std::move(onUpdated)),
      variants_(product.productVariants) {
  setObjectName(QStringLiteral("variantsTab"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  render();
}

void VariantsTab::setProduct(const POSProduct& product) {
  productId_ = product.id.value_or(productId_);
  if (sameVariants(variants_, product.productVariants)) return;
  variants_ = product.productVariants;
  render();
}

QString VariantsTab::totalText() const { return QString::number(variants_.size()); }

QString VariantsTab::defaultVariantText() const {
  for (const POSProductVariant& v : variants_) {
    if (v.isDefault) return v.name;
  }
  return QStringLiteral("None");
}

void VariantsTab::render() {
  if (content_) {
    layout_->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }
  editButtons_.clear();
  deleteButtons_.clear();
  const bool mayCreate = ProductPermissions::canCreateVariant();
  const bool mayUpdate = ProductPermissions::canUpdateVariant();
  const bool mayDelete = ProductPermissions::canDeleteVariant();

  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(4, 4, 8, 12);
  column->setSpacing(16);

  auto* head = new QWidget;
  auto* headColumn = new QVBoxLayout(head);
  headColumn->setContentsMargins(0, 0, 0, 0);
  headColumn->setSpacing(16);
  add_ = outlinedButton(QStringLiteral("Add Variant"), colors::brand, Icon::Add);
  add_->setObjectName(QStringLiteral("addVariant"));
  add_->setEnabled(mayCreate);
  connect(add_, &QPushButton::clicked, this, [this] { showVariantDialog(); });
  headColumn->addWidget(editorSectionTitle(
      QStringLiteral("Variants"),
      QStringLiteral("Use variants when the same product has different prices, sizes, or units."), add_));
  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(12);
  tiles->addWidget(
      editorStatTile(QStringLiteral("Total Variants"), totalText(), catalogue_icons::Layers, colors::brand));
  tiles->addWidget(editorStatTile(QStringLiteral("Default Variant"), defaultVariantText(), catalogue_icons::Star,
                                  QColor(0xF5, 0x7C, 0x00)));
  headColumn->addLayout(tiles);
  column->addWidget(editorSurface(head));

  auto* list = new QWidget;
  auto* listColumn = new QVBoxLayout(list);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(0);
  if (variants_.isEmpty()) {
    auto* first = outlinedButton(QStringLiteral("Create First Variant"), colors::brand, Icon::Add);
    first->setEnabled(mayCreate);
    connect(first, &QPushButton::clicked, this, [this] { showVariantDialog(); });
    listColumn->addWidget(editorEmptyState(
        catalogue_icons::Layers, QStringLiteral("No variants yet"),
        QStringLiteral("Create variants when this product needs multiple sizes, units, or price points."), first));
  } else {
    for (int i = 0; i < variants_.size(); ++i) {
      const POSProductVariant& v = variants_[i];
      if (i > 0) listColumn->addWidget(divider());
      auto* card = new QWidget;
      card->setObjectName(QStringLiteral("variantCard"));
      auto* row = new QHBoxLayout(card);
      row->setContentsMargins(4, 12, 4, 12);
      row->setSpacing(10);
      auto* words = new QVBoxLayout;
      words->setSpacing(4);
      auto* nameRow = new QHBoxLayout;
      nameRow->setSpacing(8);
      nameRow->addWidget(text(v.name, {.fontWeight = 700, .ellipsis = true, .size = 15}), 1);
      if (v.isDefault) nameRow->addWidget(defaultBadge());
      words->addLayout(nameRow);
      words->addWidget(new Currency(QJsonValue(v.sellingPrice.value_or(0.0)), {.color = colors::grey600, .size = 13}));
      row->addLayout(words, 1);
      QPushButton* edit = iconButton(catalogue_icons::Edit, colors::brand, QStringLiteral("Edit variant"));
      edit->setEnabled(mayUpdate);
      connect(edit, &QPushButton::clicked, this, [this, v] { showVariantDialog(v); });
      row->addWidget(edit);
      editButtons_.append(edit);
      QPushButton* remove = nullptr;
      if (!v.isDefault && mayDelete) {
        remove = iconButton(catalogue_icons::Delete, colors::red700, QStringLiteral("Delete variant"));
        connect(remove, &QPushButton::clicked, this, [this, v] { deleteVariant(v); });
        row->addWidget(remove);
      }
      deleteButtons_.append(remove);
      listColumn->addWidget(card);
    }
  }
  listColumn->addStretch();
  column->addWidget(editorSurface(list), 1);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(content_);
  content_ = scroll;
  layout_->addWidget(scroll);
}

QCoro::Task<void> VariantsTab::handleRefresh() {
  QPointer<VariantsTab> self(this);
  const QString id = productId_;
  const auto product = co_await PosProducts::getProduct(id);
  if (!self || !product) co_return;
  if (onUpdated_) onUpdated_(*product);
}

void VariantsTab::showVariantDialog(const std::optional<POSProductVariant>& variant) {
  QPointer<VariantsTab> self(this);
  showDialog(new VariantDialog(productId_, variant, [self] {
    if (self) self->handleRefresh();
  }));
}

QCoro::Task<void> VariantsTab::deleteVariant(POSProductVariant variant) {
  QPointer<VariantsTab> self(this);
  Route* confirm = showConfirm(QStringLiteral("Delete Variant"),
                               QStringLiteral("Remove \"") + variant.name + QStringLiteral("\" from this product?"));
  const QVariant choice = co_await Navigator::waitFor(confirm);
  if (!self || !isConfirmed(choice)) co_return;
  const QString id = variant.id.value_or(QString());
  const PosAnswer answer = co_await PosProducts::deleteVariant(id);
  if (!self) co_return;
  if (!ProductPermissions::isSuccessResponse(answer)) {
    failureSnack(ProductPermissions::extractErrorMessage(answer, QStringLiteral("Unable to delete variant.")));
    co_return;
  }
  co_await handleRefresh();
  if (!self) co_return;
  snack(QStringLiteral("Variant Deleted"));
}

// --- VariantDialog ---

VariantDialog::VariantDialog(QString productId, std::optional<POSProductVariant> variant,
                             std::function<void()> afterSave, QWidget* parent)
    : QWidget(parent),
      productId_(std::move(productId)),
      variant_(std::move(variant)),
      afterSave_(std::move(afterSave)) {
  setObjectName(QStringLiteral("variantDialog"));
  setFixedWidth(400 - 2 * 25);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  column->addWidget(title(variant_ ? QStringLiteral("Edit Variant") : QStringLiteral("Add Variant"), {.size = 22}));

  name_ = textInput(QStringLiteral("Large"));
  price_ = amountInput(QStringLiteral("0.00"));
  cost_ = amountInput(QStringLiteral("0.00"));
  unit_ = choiceInput(QStringLiteral("Select Unit"));
  pf::fillMeasureUnits(unit_);
  default_ = new QCheckBox(QStringLiteral("Default Variant"));
  default_->setObjectName(QStringLiteral("defaultVariant"));
  default_->setFont(brandFont(15, 600));
  default_->setCursor(Qt::PointingHandCursor);
  if (variant_) {
    name_->setText(variant_->name);
    price_->setText(toDisplayPrice(variant_->sellingPrice.value_or(0.0)));
    cost_->setText(toDisplayPrice(variant_->costPrice.value_or(0.0)));
    pf::choose(unit_, variant_->unit.value_or(QStringLiteral("pc")));
    default_->setChecked(variant_->isDefault);
  } else {
    pf::choose(unit_, QStringLiteral("pc"));
  }

  nameRow_ = new FormField(QStringLiteral("Variant Name *"), name_);
  column->addWidget(nameRow_);
  auto* prices = new QHBoxLayout;
  prices->setSpacing(12);
  priceRow_ = new FormField(QStringLiteral("Price *"), price_);
  costRow_ = new FormField(QStringLiteral("Cost Price"), cost_);
  prices->addWidget(priceRow_, 1, Qt::AlignTop);
  prices->addWidget(costRow_, 1, Qt::AlignTop);
  column->addLayout(prices);
  column->addWidget(new FormField(QStringLiteral("Measure Unit *"), unit_));
  auto* flag = new QVBoxLayout;
  flag->setSpacing(2);
  flag->addWidget(default_);
  flag->addWidget(
      text(QStringLiteral("Use this as the primary option in billing"), {.color = colors::grey600, .size = 12}));
  column->addLayout(flag);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* cancel = textButton(QStringLiteral("Cancel"));
  connect(cancel, &QPushButton::clicked, this, [this] { Navigator::instance().closeRouteOf(this); });
  buttons->addWidget(cancel);
  save_ = new SubmitButton({.label = QStringLiteral("Save"), .disabled = !allowed()}, [this] { save(); });
  save_->setFixedWidth(130);
  buttons->addWidget(save_);
  column->addLayout(buttons);
}

bool VariantDialog::allowed() const {
  return variant_ ? ProductPermissions::canUpdateVariant() : ProductPermissions::canCreateVariant();
}

QString VariantDialog::nameError() const { return nameRow_->error(); }

QString VariantDialog::priceError() const { return priceRow_->error(); }

std::optional<QJsonObject> VariantDialog::validateAndBuild() {
  nameRow_->setError(QString());
  priceRow_->setError(QString());
  costRow_->setError(QString());
  bool ok = true;
  if (name_->text().isEmpty()) {
    nameRow_->setError(QStringLiteral("Required"));
    ok = false;
  }
  const auto price = pf::readAmount(price_->text());
  if (price_->text().isEmpty()) {
    priceRow_->setError(QStringLiteral("Required"));
    ok = false;
  } else if (!price) {
    priceRow_->setError(price.error());
    ok = false;
  }
  const auto cost = pf::readAmount(cost_->text());
  if (!cost) {
    costRow_->setError(cost.error());
    ok = false;
  }
  if (!ok) return std::nullopt;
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

QCoro::Task<void> VariantDialog::save() {
  if (saving_ || !allowed()) co_return;
  const auto body = validateAndBuild();
  if (!body) co_return;
  QPointer<VariantDialog> self(this);
  saving_ = true;
  save_->setLoading(true);
  const bool editing = variant_.has_value();
  const QJsonObject sent = *body;
  PosAnswer answer;
  if (editing) {
    const QString id = variant_->id.value_or(QString());
    answer = co_await PosProducts::updateVariant(id, sent);
  } else {
    const QString productId = productId_;
    answer = co_await PosProducts::addVariant(productId, sent);
  }
  if (!self) co_return;
  saving_ = false;
  save_->setLoading(false);
  if (!ProductPermissions::isSuccessResponse(answer)) {
    failureSnack(ProductPermissions::extractErrorMessage(
        answer, editing ? QStringLiteral("Unable to update variant. Please check your permissions.")
                        : QStringLiteral("Unable to add variant. Please check your permissions.")));
    co_return;
  }
  const std::function<void()> afterSave = afterSave_;
  Navigator::instance().closeRouteOf(this);
  if (afterSave) afterSave();
  snack(editing ? QStringLiteral("Variant Updated") : QStringLiteral("Variant Added"));
}

}  // namespace norvale
