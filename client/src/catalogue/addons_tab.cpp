#include "catalogue/addons_tab.h"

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

bool sameAddons(const QList<POSProductAddon>& a, const QList<POSProductAddon>& b) {
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); ++i) {
    if (a[i].data != b[i].data) return false;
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
                     "QPushButton#cardIconButton:hover { background: #F1F5F3; }"));
  return button;
}

bool hasName(const POSProductAddon& addon) {
  const QJsonValue name = addon.data.value(QStringLiteral("name"));
  return name.isString();
}

}  // namespace

// --- AddonsTab ---

AddonsTab::AddonsTab(const POSProduct& product, ProductSaved onUpdated, QWidget* parent)
    : QWidget(parent),
      productId_(product.id.value_or(QString())),
      onUpdated_(std::move(onUpdated)),
      addons_(product.productAddons) {
  setObjectName(QStringLiteral("addonsTab"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  render();
}

void AddonsTab::setProduct(const POSProduct& product) {
  productId_ = product.id.value_or(productId_);
  if (sameAddons(addons_, product.productAddons)) return;
  addons_ = product.productAddons;
  render();
}

QStringList AddonsTab::priceTexts() const { return priceTexts_; }

void AddonsTab::render() {
  if (content_) {
    layout_->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }
  editButtons_.clear();
  deleteButtons_.clear();
  priceTexts_.clear();

  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(4, 4, 8, 12);
  column->setSpacing(16);

  add_ = outlinedButton(QStringLiteral("Add Modifier"), colors::brand, Icon::Add);
  add_->setObjectName(QStringLiteral("addModifier"));
  connect(add_, &QPushButton::clicked, this, [this] { showAddonDialog(); });
  column->addWidget(editorSurface(editorSectionTitle(
      QStringLiteral("Addons & Modifiers"),
      QStringLiteral("Offer optional extras like toppings, upgrades, and service add-ons with clear pricing."), add_)));

  auto* list = new QWidget;
  auto* listColumn = new QVBoxLayout(list);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(0);
  if (addons_.isEmpty()) {
    auto* first = outlinedButton(QStringLiteral("Create First Modifier"), colors::brand, Icon::Add);
    connect(first, &QPushButton::clicked, this, [this] { showAddonDialog(); });
    listColumn->addWidget(editorEmptyState(
        catalogue_icons::Extension, QStringLiteral("No modifiers yet"),
        QStringLiteral("Create optional extras customers can attach to the base product during billing."), first));
  } else {
    for (int i = 0; i < addons_.size(); ++i) {
      const POSProductAddon& a = addons_[i];
      if (i > 0) listColumn->addWidget(divider());
      auto* card = new QWidget;
      card->setObjectName(QStringLiteral("addonCard"));
      auto* row = new QHBoxLayout(card);
      row->setContentsMargins(4, 12, 4, 12);
      row->setSpacing(10);
      auto* words = new QVBoxLayout;
      words->setSpacing(4);
      words->addWidget(text(hasName(a) ? a.name() : QStringLiteral("Unnamed Addon"),
                            {.fontWeight = 700, .ellipsis = true, .size = 15}));
      if (a.price() > 0) {
        auto* amount = new Currency(QJsonValue(a.price()), {.color = colors::grey600, .size = 13});
        priceTexts_.append(amount->amountText());
        // The amount keeps its own width; the row around it lets the name column grow.
        auto* priceRow = new QHBoxLayout;
        priceRow->addWidget(amount);
        priceRow->addStretch();
        words->addLayout(priceRow);
      } else {
        priceTexts_.append(QStringLiteral("Free"));
        words->addWidget(text(QStringLiteral("Free"), {.color = colors::green600, .fontWeight = 600, .size = 13}));
      }
      row->addLayout(words, 1);
      QPushButton* edit = iconButton(catalogue_icons::Edit, colors::brand, QStringLiteral("Edit addon"));
      connect(edit, &QPushButton::clicked, this, [this, a] { showAddonDialog(a); });
      row->addWidget(edit);
      editButtons_.append(edit);
      QPushButton* remove = iconButton(catalogue_icons::Delete, colors::red700, QStringLiteral("Delete addon"));
      connect(remove, &QPushButton::clicked, this, [this, a] { deleteAddon(a); });
      row->addWidget(remove);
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
  scroll->setWidget(inner);
  content_ = scroll;
  layout_->addWidget(scroll);
}

QCoro::Task<void> AddonsTab::handleRefresh() {
  QPointer<AddonsTab> self(this);
  const QString id = productId_;
  const auto product = co_await PosProducts::getProduct(id);
  if (!self || !product) co_return;
  if (onUpdated_) onUpdated_(*product);
}

void AddonsTab::showAddonDialog(const std::optional<POSProductAddon>& addon) {
  QPointer<AddonsTab> self(this);
  showDialog(new AddonDialog(productId_, addon, [self] {
    if (self) self->handleRefresh();
  }));
}

QCoro::Task<void> AddonsTab::deleteAddon(POSProductAddon addon) {
  QPointer<AddonsTab> self(this);
  const QString named = hasName(addon) ? addon.name() : QStringLiteral("this addon");
  Route* confirm = showConfirm(QStringLiteral("Delete Addon"),
                               QStringLiteral("Remove \"") + named + QStringLiteral("\" from the product?"));
  const QVariant choice = co_await Navigator::waitFor(confirm);
  if (!self || !isConfirmed(choice)) co_return;
  const QString id = addon.id();
  const PosAnswer answer = co_await PosProducts::deleteAddon(id);
  if (!self) co_return;
  if (!ProductPermissions::isSuccessResponse(answer)) {
    failureSnack(ProductPermissions::extractErrorMessage(answer, QStringLiteral("Unable to delete addon.")));
    co_return;
  }
  co_await handleRefresh();
  if (!self) co_return;
  snack(QStringLiteral("Addon Deleted"));
}

// --- AddonDialog ---

AddonDialog::AddonDialog(QString productId, std::optional<POSProductAddon> addon, std::function<void()> afterSave,
                         QWidget* parent)
    : QWidget(parent), productId_(std::move(productId)), addon_(std::move(addon)), afterSave_(std::move(afterSave)) {
  setObjectName(QStringLiteral("addonDialog"));
  setFixedWidth(400 - 2 * 25);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  column->addWidget(title(addon_ ? QStringLiteral("Edit Addon") : QStringLiteral("Add Addon"), {.size = 22}));
  name_ = textInput(QStringLiteral("Extra cheese"));
  price_ = amountInput(QStringLiteral("0.00"));
  if (addon_) {
    name_->setText(addon_->name());
    price_->setText(toDisplayPrice(addon_->data.value(QStringLiteral("price"))));
  }
  nameRow_ = new FormField(QStringLiteral("Addon Name *"), name_);
  priceRow_ = new FormField(QStringLiteral("Price *"), price_);
  column->addWidget(nameRow_);
  column->addWidget(priceRow_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* cancel = textButton(QStringLiteral("Cancel"));
  connect(cancel, &QPushButton::clicked, this, [this] { Navigator::instance().closeRouteOf(this); });
  buttons->addWidget(cancel);
  save_ = new SubmitButton({.label = QStringLiteral("Save")}, [this] { save(); });
  save_->setFixedWidth(130);
  buttons->addWidget(save_);
  column->addLayout(buttons);
}

QString AddonDialog::nameError() const { return nameRow_->error(); }

QString AddonDialog::priceError() const { return priceRow_->error(); }

std::optional<QJsonObject> AddonDialog::validateAndBuild() {
  nameRow_->setError(QString());
  priceRow_->setError(QString());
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
  if (!ok) return std::nullopt;
  return QJsonObject{{QStringLiteral("name"), name_->text().trimmed()}, {QStringLiteral("price"), *price}};
}

QCoro::Task<void> AddonDialog::save() {
  if (saving_) co_return;
  const auto body = validateAndBuild();
  if (!body) co_return;
  QPointer<AddonDialog> self(this);
  saving_ = true;
  save_->setLoading(true);
  const bool editing = addon_.has_value();
  const QJsonObject sent = *body;
  PosAnswer answer;
  if (editing) {
    const QString id = addon_->id();
    answer = co_await PosProducts::updateAddon(id, sent);
  } else {
    const QString productId = productId_;
    answer = co_await PosProducts::addAddon(productId, sent);
  }
  if (!self) co_return;
  saving_ = false;
  save_->setLoading(false);
  if (!ProductPermissions::isSuccessResponse(answer)) {
    failureSnack(ProductPermissions::extractErrorMessage(
        answer, editing ? QStringLiteral("Unable to update addon.") : QStringLiteral("Unable to add addon.")));
    co_return;
  }
  const std::function<void()> afterSave = afterSave_;
  Navigator::instance().closeRouteOf(this);
  if (afterSave) afterSave();
  snack(editing ? QStringLiteral("Addon Updated") : QStringLiteral("Addon Added"));
}

}  // namespace norvale
