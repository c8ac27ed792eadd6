/*
 * Shows a product's add-ons as cards and lets the user add, edit and delete them. The tab keeps
 * its own copy of the list and rebuilds the whole page from it in render(), whenever setProduct()
 * brings a list that differs. The cards' buttons open an AddonDialog or start deleteAddon(). Both
 * wrap the server call in a PartRequest and leave sending it and reporting the outcome to the
 * shared base classes.
 */
#include "catalogue/addons_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/controls/forms.h"
#include "shell/controls/panels.h"
#include "core/money/money.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"

namespace norvale {

namespace {

// Compares the raw JSON records place by place. The same add-ons in another order therefore count
// as different, and so does a change in a field the cards do not show.
bool sameAddons(const QList<POSProductAddon>& a, const QList<POSProductAddon>& b) {
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); ++i) {
    if (a[i].data != b[i].data) return false;
  }
  return true;
}

// Tells a stored string from a missing, null or non-string name, so that callers can put their own
// words in its place.
bool hasName(const POSProductAddon& addon) {
  const QJsonValue name = addon.data.value(QStringLiteral("name"));
  return name.isString();
}

}  // namespace

// --- AddonsTab ---

AddonsTab::AddonsTab(const POSProduct& product, ProductSaved onUpdated, QWidget* parent)
    : ProductPartTab(product, std::move(onUpdated), QStringLiteral("addonsTab"), parent),
      addons_(product.productAddons) {
  render();
}

// The id is taken over before the comparison, so it is up to date even when the page is left
// alone; a product without an id keeps the former one. An unchanged list returns early and spares
// the existing widgets a rebuild.
void AddonsTab::setProduct(const POSProduct& product) {
  productId_ = product.id.value_or(productId_);
  if (sameAddons(addons_, product.productAddons)) return;
  addons_ = product.productAddons;
  render();
}

QStringList AddonsTab::priceTexts() const { return priceTexts_; }

// Builds the page anew between startPage() and finishPage(). The price texts are cleared first and
// each card appends exactly one, so entry i of priceTexts_ belongs to entry i of addons_.
void AddonsTab::render() {
  priceTexts_.clear();
  QVBoxLayout* column = startPage();

  add_ = outlinedButton(QStringLiteral("Add Modifier"), {}, {.icon = Icon::Add, .size = ButtonSize::Regular});
  add_->setObjectName(QStringLiteral("addModifier"));
  connect(add_, &QPushButton::clicked, this, [this] { showAddonDialog(); });
  column->addWidget(editorSurface(editorSectionTitle(
      QStringLiteral("Addons & Modifiers"),
      QStringLiteral("Offer optional extras like toppings, upgrades, and service add-ons with clear pricing."), add_)));

  QList<QWidget*> cards;
  for (const POSProductAddon& a : addons_) {
    auto* words = new QVBoxLayout;
    words->setSpacing(4);
    words->addWidget(text(hasName(a) ? a.name() : QStringLiteral("Unnamed Addon"),
                          {.fontWeight = 700, .ellipsis = true, .size = 15}));
    // Anything not above zero shows as "Free", so a price of 0 gets that word rather than a zero
    // amount.
    if (a.price() > 0) {
      auto* amount = new Currency(QJsonValue(a.price()), {.color = theme::textMuted, .size = 13});
      priceTexts_.append(amount->amountText());
      // The amount keeps its own width; the row around it lets the name column grow.
      auto* priceRow = new QHBoxLayout;
      priceRow->addWidget(amount);
      priceRow->addStretch();
      words->addLayout(priceRow);
    } else {
      priceTexts_.append(QStringLiteral("Free"));
      words->addWidget(text(QStringLiteral("Free"), {.color = theme::successBright, .fontWeight = 600, .size = 13}));
    }
    QPushButton* edit = cardIconButton(Icon::Edit, theme::brand, QStringLiteral("Edit addon"));
    // The add-on is captured by value. A reference into addons_ would dangle once setProduct()
    // replaces the list.
    connect(edit, &QPushButton::clicked, this, [this, a] { showAddonDialog(a); });
    QPushButton* remove = cardIconButton(Icon::Delete, theme::danger, QStringLiteral("Delete addon"));
    connect(remove, &QPushButton::clicked, this, [this, a] { deleteAddon(a); });
    cards.append(card(QStringLiteral("addonCard"), words, edit, remove));
  }
  // The empty state is passed as a function, so its button and texts are made only if addList()
  // calls it.
  addList(column, cards, [this] {
    auto* first = outlinedButton(QStringLiteral("Create First Modifier"), {}, {.icon = Icon::Add, .size = ButtonSize::Regular});
    connect(first, &QPushButton::clicked, this, [this] { showAddonDialog(); });
    return editorEmptyState(
        Icon::Extension, QStringLiteral("No modifiers yet"),
        QStringLiteral("Create optional extras customers can attach to the base product during billing."), first);
  });
  finishPage();
}

// Without an add-on the dialog creates a new one; with one it edits that. The dialog receives the
// product id held at this moment.
void AddonsTab::showAddonDialog(const std::optional<POSProductAddon>& addon) {
  (new AddonDialog(productId_, addon, refreshAfterSave()))->open();
}

// Takes the add-on by value because the coroutine is suspended during the confirmation and the
// request, and by then the card whose click started it may be gone.
QCoro::Task<void> AddonsTab::deleteAddon(POSProductAddon addon) {
  const QString named = hasName(addon) ? addon.name() : QStringLiteral("this addon");
  const QString id = addon.id();
  const QString heading = QStringLiteral("Delete Addon");
  const QString question = QStringLiteral("Remove \"") + named + QStringLiteral("\" from the product?");
  // The request is only described here; confirmAndDelete() receives it as a function along with
  // the question. It captures the id alone, by value.
  const PartRequest request = [id] { return PosProducts::deleteAddon(id); };
  const QString refused = QStringLiteral("Unable to delete addon.");
  const QString done = QStringLiteral("Addon Deleted");
  co_await confirmAndDelete(heading, question, request, refused, done);
}

// --- AddonDialog ---

AddonDialog::AddonDialog(QString productId, std::optional<POSProductAddon> addon, std::function<void()> afterSave,
                         QWidget* parent)
    : ProductPartDialog(std::move(productId), std::move(afterSave), QStringLiteral("addonDialog"),
                        addon ? QStringLiteral("Edit Addon") : QStringLiteral("Add Addon"),
                        QStringLiteral("Extra cheese"), QStringLiteral("Addon Name *"), parent),
      addon_(std::move(addon)) {
  // Only an edit fills the fields. The price is converted from the raw JSON value into the text
  // form the field shows.
  if (addon_) {
    name_->setText(addon_->name());
    price_->setText(toDisplayPrice(addon_->data.value(QStringLiteral("price"))));
  }
  column()->addWidget(nameRow_);
  column()->addWidget(priceRow_);
}

// checkNameAndPrice() gives the price, or nothing when a check failed. The body holds just the
// name and the price, for an edit too, so the record's other fields are not sent.
std::optional<QJsonObject> AddonDialog::validateAndBuild() {
  const auto price = checkNameAndPrice();
  if (!price) return std::nullopt;
  return QJsonObject{{QStringLiteral("name"), name_->text().trimmed()}, {QStringLiteral("price"), *price}};
}

// Serves both adding and editing; addon_ decides which request and which messages are used.
// Nothing is sent while an earlier save is running or when the fields do not pass.
QCoro::Task<void> AddonDialog::save() {
  if (saving_) co_return;
  const auto body = validateAndBuild();
  if (!body) co_return;
  const QJsonObject sent = *body;
  const bool editing = addon_.has_value();
  // The id means two things: the add-on's own id for an update, the product's id for an addition.
  // The request below must branch on the same flag, or it would send one kind of id to the other
  // call.
  const QString id = editing ? addon_->id() : productId_;
  const PartRequest request = [editing, id, sent] {
    return editing ? PosProducts::updateAddon(id, sent) : PosProducts::addAddon(id, sent);
  };
  const QString refused = editing ? QStringLiteral("Unable to update addon.") : QStringLiteral("Unable to add addon.");
  const QString done = editing ? QStringLiteral("Addon Updated") : QStringLiteral("Addon Added");
  co_await submit(request, refused, done);
}

}  // namespace norvale
