/*
 * Builds the side sheet that edits one product and carries its saves and deletion to the server.
 * The basic tab fills its fields from the record once, at construction; a save checks the fields,
 * merges them into a copy of the newest record and sends the result. The record that comes out of
 * a successful save goes through the update callback to the surrounding editor, which passes it to
 * the three tabs and then to the opener. Deletion takes another path: it asks first, closes the
 * sheet and then calls the opener's delete callback directly. Save and delete share one busy flag.
 */
#include "catalogue/product_editor.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "catalogue/addons_tab.h"
#include "shell/controls/forms.h"
#include "shell/controls/panels.h"
#include "catalogue/product_fields.h"
#include "catalogue/product_permissions.h"
#include "catalogue/variants_tab.h"
#include "core/api/pos_catalogue.h"
#include "core/money/money.h"
#include "shell/controls/buttons.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

namespace pf = product_fields;

void editProduct(const QList<POSCategory>& categories, ProductSaved onUpdate, ProductDeleted onDelete,
                 const POSProduct& product) {
  // The sheet takes half of the window's width as it is at the moment of opening.
  RootWindow* window = Navigator::instance().window();
  showSidebar(new EditProduct(categories, std::move(onUpdate), std::move(onDelete), product),
              QStringLiteral("Edit Product"), window->width() / 2);
}

// --- BasicInfoTab ---

BasicInfoTab::BasicInfoTab(const QList<POSCategory>& categories, const POSProduct& product, ProductSaved onUpdated,
                           ProductDeleted onDelete, QWidget* parent)
    : QWidget(parent), product_(product), onUpdated_(std::move(onUpdated)), onDelete_(std::move(onDelete)) {
  setObjectName(QStringLiteral("basicInfoTab"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(4, 4, 8, 12);
  column->setSpacing(16);
  scroll->setWidget(page);

  auto* form = new QWidget;
  auto* fields = new QVBoxLayout(form);
  fields->setContentsMargins(0, 0, 0, 0);
  fields->setSpacing(14);
  fields->addWidget(editorSectionTitle(
      QStringLiteral("Basic Information"),
      QStringLiteral("Keep the product identity, tax behavior, and inventory metadata clean and consistent.")));

  name_ = textInput(QStringLiteral("Fresh Orange Juice"));
  name_->setText(product.name);
  nameRow_ = new FormField(QStringLiteral("Product Name *"), name_);
  fields->addWidget(nameRow_);

  inventoryMode_ = choiceInput(QString());
  pf::fillInventoryModes(inventoryMode_);
  pf::choose(inventoryMode_, product.inventoryMode);
  stock_ = amountInput(QStringLiteral("0"));
  // The starting text is kept beside the field because a save compares against it to tell a typed
  // count from an untouched one.
  stockAtStart_ = QString::number(pf::onHandStock(product));
  stock_->setText(stockAtStart_);
  stockRow_ = new FormField(QStringLiteral("Stock Quantity"), stock_);
  modeRow_ = new FormField(QStringLiteral("Inventory Mode"), inventoryMode_);
  barcode_ = textInput(QStringLiteral("Scan or enter barcode"));
  barcode_->setText(product.resolvedBarcode());
  auto* row3 = new QHBoxLayout;
  row3->setSpacing(14);
  row3->addWidget(modeRow_, 1, Qt::AlignTop);
  row3->addWidget(stockRow_, 1, Qt::AlignTop);
  row3->addWidget(new FormField(QStringLiteral("Barcode"), barcode_), 1, Qt::AlignTop);
  fields->addLayout(row3);
  // Comes after the stored mode is chosen and both rows exist, since it works on the two fields
  // and their rows together.
  pf::followStockTracking(inventoryMode_, modeRow_, stock_, stockRow_);

  category_ = choiceInput(QStringLiteral("Select category"));
  pf::fillCategories(category_, categories);
  if (product.categoryId) pf::choose(category_, *product.categoryId);
  taxType_ = choiceInput(QString());
  pf::fillTaxTypes(taxType_);
  // A missing tax type, or one that is not a string, shows as "default".
  const QJsonValue storedTax = product.metadata.value(QStringLiteral("tax_type"));
  pf::choose(taxType_, storedTax.isString() ? storedTax.toString() : QStringLiteral("default"));
  auto* row2 = new QHBoxLayout;
  row2->setSpacing(14);
  row2->addWidget(new FormField(QStringLiteral("Category"), category_), 1, Qt::AlignTop);
  row2->addWidget(new FormField(QStringLiteral("Tax Type"), taxType_), 1, Qt::AlignTop);
  fields->addLayout(row2);

  taxRate_ = amountInput(QStringLiteral("5"));
  const QJsonValue storedRate = product.metadata.value(QStringLiteral("tax_rate"));
  // The stored rate may be a JSON number or a string, so both forms are read; with neither, the
  // field gets no text.
  if (storedRate.isDouble()) taxRate_->setText(shortestNumberText(storedRate.toDouble()));
  if (storedRate.isString()) taxRate_->setText(storedRate.toString());
  taxRateRow_ = new FormField(QStringLiteral("Custom Tax Rate"), taxRate_);
  fields->addWidget(taxRateRow_);
  const auto followTax = [this] { taxRateRow_->setVisible(pf::chosen(taxType_) == QStringLiteral("custom")); };
  connect(taxType_, &QComboBox::currentIndexChanged, this, followTax);
  // Called once by hand: the stored type was chosen before the connection was made, so no signal
  // has set the row's first visibility.
  followTax();

  imageUrl_ = textInput(QStringLiteral("https://"));
  imageUrl_->setText(product.resolvedImageUrl());
  fields->addWidget(new FormField(QStringLiteral("Image URL"), imageUrl_));
  column->addWidget(editorSurface(form));

  auto* actions = new QWidget;
  auto* actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(0, 0, 0, 0);
  delete_ = outlinedButton(QStringLiteral("Delete Product"), {}, {.icon = Icon::Delete, .color = theme::danger, .size = ButtonSize::Regular});
  // The returned task is dropped here and for the save button. A QCoro coroutine starts at once
  // and runs on without its task object, so the handlers themselves must cope with the tab going
  // away while they wait.
  connect(delete_, &QPushButton::clicked, this, [this] { handleDelete(); });
  actionRow->addWidget(delete_);
  actionRow->addStretch();
  save_ = new SubmitButton({.label = QStringLiteral("Save Changes")}, [this] { handleSave(); });
  save_->setFixedWidth(170);
  actionRow->addWidget(save_);
  column->addWidget(editorSurface(actions, 14));
  column->addStretch();
}

// The messages are kept only in the form rows, so these accessors return what the row holds at
// that moment.
QString BasicInfoTab::nameError() const { return nameRow_->error(); }

QString BasicInfoTab::stockError() const { return stockRow_->error(); }

QString BasicInfoTab::stockNote() const { return stockRow_->note(); }

QString BasicInfoTab::trackingNote() const { return modeRow_->note(); }

// While busy_ is set, both handlers return at once, so a save cannot start during a delete
// request, nor a delete during a save. The button states only show this; the flag is what enforces
// it.
void BasicInfoTab::setBusy(bool busy) {
  busy_ = busy;
  save_->setLoading(busy);
  delete_->setEnabled(!busy);
}

// Clears the messages of the previous attempt, then runs both checks before giving up, so an empty
// name and a bad stock text are reported together. Changes nothing in product_; the edited record
// exists only in the returned value until the server has accepted it.
std::optional<BasicInfoTab::Built> BasicInfoTab::validateAndBuild() {
  nameRow_->setError(QString());
  stockRow_->setError(QString());
  bool ok = true;
  if (name_->text().trimmed().isEmpty()) {
    nameRow_->setError(QStringLiteral("Please enter a product name"));
    ok = false;
  }
  // The stock text is checked in every inventory mode, even one where the count is not sent.
  const auto stock = pf::readStock(stock_->text());
  if (!stock) {
    stockRow_->setError(stock.error());
    ok = false;
  }
  if (!ok) return std::nullopt;

  const auto taxType = pf::chosen(taxType_);
  // Starts from the stored metadata rather than an empty object, so keys this tab has no field for
  // survive the save.
  QJsonObject metadata = product_.metadata;
  // On-hand stock lives in the server's stock record; a copy here would go stale with every sale.
  metadata.remove(QStringLiteral("stock"));
  metadata.remove(QStringLiteral("minStockAlert"));
  const QString picture = imageUrl_->text().trimmed();
  metadata.insert(QStringLiteral("barcode"), barcode_->text().trimmed());
  // The picture is written under both spellings of the key, always with the same text, so the two
  // cannot disagree after a save.
  metadata.insert(QStringLiteral("image_url"), picture);
  metadata.insert(QStringLiteral("imageUrl"), picture);
  if (taxType) {
    metadata.insert(QStringLiteral("tax_type"), *taxType);
  } else {
    // A stored tax type outside the three stays as it was.
    if (!product_.metadata.contains(QStringLiteral("tax_type"))) metadata.remove(QStringLiteral("tax_type"));
  }
  // An empty optional never equals a string, so with no type chosen the rate is removed, just as
  // for any type other than "custom".
  if (taxType == QStringLiteral("custom")) {
    metadata.insert(QStringLiteral("tax_rate"), pf::readTaxRate(taxRate_->text()));
  } else {
    metadata.remove(QStringLiteral("tax_rate"));
  }

  Built built;
  built.product =
      product_.copyWith(pf::chosen(category_), picture.isEmpty() ? std::nullopt : std::optional<QString>(picture),
                        pf::chosen(inventoryMode_).value_or(product_.inventoryMode), metadata, name_->text().trimmed());
  // The body is the whole record, less the stock keys taken out below. The count is compared as
  // text: if the field started at "12" and still reads "12", no stock is sent, and sales made
  // while the editor was open are not overwritten; "15" is sent as a new count.
  built.body = built.product.toJson();
  // The save leaves on-hand stock alone unless the manager typed a new count,
  built.body.remove(QStringLiteral("stock"));
  built.body.remove(QStringLiteral("minStockAlert"));
  // and only while the product's stock is counted.
  if (pf::tracksStock(built.product.inventoryMode) && stock_->text().trimmed() != stockAtStart_)
    built.body.insert(QStringLiteral("stock"), *stock);
  return built;
}

// Sends the edited record and publishes the result. The tab can be destroyed while the request
// runs, so the QPointer is tested right after the wait, before any member is touched. On failure
// the typed fields and product_ stay as they are, and the manager can save again.
QCoro::Task<void> BasicInfoTab::handleSave() {
  if (busy_) co_return;
  auto built = validateAndBuild();
  if (!built) co_return;
  QPointer<BasicInfoTab> self(this);
  setBusy(true);
  const QString id = product_.id.value_or(QString());
  const QJsonObject body = built->body;
  const PosAnswer answer = co_await PosProducts::updateProductAnswer(id, body);
  if (!self) co_return;
  setBusy(false);
  if (!ProductPermissions::isSuccessResponse(answer)) {
    showFailure(ProductPermissions::extractErrorMessage(answer, QStringLiteral("Unable to update product.")));
    co_return;
  }
  // Moves the baseline only when a count was sent. After "12" was changed to "15" and saved, a
  // later save that only renames the product finds "15" on both sides and sends no stock.
  if (body.contains(QStringLiteral("stock"))) stockAtStart_ = stock_->text().trimmed();
  // The stored product, as the server answered it, else the edited record.
  POSProduct stored = built->product;
  const QJsonValue data = answer->toObject().value(QStringLiteral("data"));
  if (data.isObject()) {
    if (auto read = POSProduct::fromJson(data.toObject())) stored = *read;
  }
  // product_ is not assigned here: the callback leads to EditProduct::refreshProduct, which sets
  // it through setProduct, along with the other tabs.
  if (onUpdated_) onUpdated_(stored);
  snack(QStringLiteral("Product Info Updated"));
}

// The busy flag is set only after the manager confirms, so cancelling leaves nothing to undo. Both
// waits are followed by a check that the tab still exists.
QCoro::Task<void> BasicInfoTab::handleDelete() {
  if (busy_) co_return;
  QPointer<BasicInfoTab> self(this);
  const bool confirmed = co_await confirm(QStringLiteral("Delete Product"),
                                          QStringLiteral("This will permanently remove the product from your catalog."),
                                          QStringLiteral("Delete"), Tone::Danger);
  if (!self || !confirmed) co_return;
  setBusy(true);
  const QString id = product_.id.value_or(QString());
  const PosAnswer answer = co_await PosProducts::deleteProduct(id);
  if (!self) co_return;
  setBusy(false);
  if (!ProductPermissions::isSuccessResponse(answer)) {
    showFailure(ProductPermissions::extractErrorMessage(answer, QStringLiteral("Unable to delete product.")));
    co_return;
  }
  // Closing the route can destroy this tab, so the callback is copied out first; from there on
  // only the locals onDelete and id are used.
  const ProductDeleted onDelete = onDelete_;
  Navigator::instance().closeRouteOf(this);
  if (onDelete) onDelete(id);
  snack(QStringLiteral("Product Deleted"));
}

// --- EditProduct ---

EditProduct::EditProduct(const QList<POSCategory>& categories, ProductSaved onUpdate, ProductDeleted onDelete,
                         const POSProduct& product, QWidget* parent)
    : QWidget(parent), product_(product), onUpdate_(std::move(onUpdate)) {
  setObjectName(QStringLiteral("editProduct"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);

  auto* bar = new QFrame;
  bar->setObjectName(QStringLiteral("editorTabs"));
  bar->setStyleSheet(themed(QStringLiteral("QFrame#editorTabs { background: @page; border-radius: 14px; }")));
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(5, 5, 5, 5);
  barRow->setSpacing(4);
  tabs_ = new QButtonGroup(this);
  tabs_->setExclusive(true);
  const QStringList names{QStringLiteral("Basic Info"), QStringLiteral("Variants"), QStringLiteral("Addons")};
  // The loop index becomes the button's id and is also used as the page index, so the names must
  // stay in the order in which the pages are added below.
  for (int i = 0; i < names.size(); ++i) {
    auto* tab = new QPushButton(names[i]);
    tab->setObjectName(QStringLiteral("editorTab"));
    tab->setCheckable(true);
    tab->setCursor(Qt::PointingHandCursor);
    tab->setMinimumHeight(40);
    tab->setFont(brandFont(15, 600));
    tab->setStyleSheet(
        themed(QStringLiteral("QPushButton#editorTab { background: transparent; color: @textMuted; border: none;"
                              " border-radius: 10px; padding: 0 14px; }"
                              "QPushButton#editorTab:checked { background: @brand; color: @onColor; font-weight: 700; }"
                              "QPushButton#editorTab:hover:!checked { background: @border; }")));
    tabs_->addButton(tab, i);
    barRow->addWidget(tab, 1);
  }
  tabs_->button(0)->setChecked(true);
  column->addWidget(bar);

  // Shared by the three tabs, so a change in one reaches the others. Capturing this is sound
  // because the tabs sit in the editor's own widget tree and do not outlive it.
  const ProductSaved refresh = [this](const POSProduct& p) { refreshProduct(p); };
  pages_ = new QStackedWidget;
  basic_ = new BasicInfoTab(categories, product, refresh, std::move(onDelete));
  variants_ = new VariantsTab(product, refresh);
  addons_ = new AddonsTab(product, refresh);
  pages_->addWidget(basic_);
  pages_->addWidget(variants_);
  pages_->addWidget(addons_);
  column->addWidget(pages_, 1);
  // idClicked comes from clicks only, not from setChecked, which is why selectTab switches the
  // page itself.
  connect(tabs_, &QButtonGroup::idClicked, pages_, &QStackedWidget::setCurrentIndex);
}

int EditProduct::selectedTab() const { return pages_->currentIndex(); }

// An index without a tab changes nothing: there is no button to check, and the stack ignores an
// index out of range.
void EditProduct::selectTab(int index) {
  if (QAbstractButton* tab = tabs_->button(index)) tab->setChecked(true);
  pages_->setCurrentIndex(index);
}

// Without this hand-over, a basic info save would build its body from an older record and send
// back metadata from before a change made in another tab. The opener is told last, when the tabs
// already hold the new record.
void EditProduct::refreshProduct(const POSProduct& product) {
  product_ = product;
  basic_->setProduct(product);
  variants_->setProduct(product);
  addons_->setProduct(product);
  if (onUpdate_) onUpdate_(product);
}

}  // namespace norvale
