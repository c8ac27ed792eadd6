// The full-page editor of one purchase order: vendor, lines, tax rate, notes and a running summary.
#include "backoffice/purchase_editor.h"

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

// A real with at least one digit after the point ("2.0", "2.5").
QString withOneDecimal(double value) {
  // The ".0" goes on only when the text has neither a point nor an exponent: "2" becomes "2.0" and
  // "2.5" stays, while "1e+20" is left alone because "1e+20.0" would no longer read as a number.
  QString t = shortestNumberText(value);
  if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e'))) t += QStringLiteral(".0");
  return t;
}

QLabel* sectionTitle(const QString& value) { return title(value, {.size = 18}); }

// The returned card already has a column layout with the title row in it, so callers add their
// content with layout()->addWidget() and it lands below the title. The optional trailing widget
// goes to the right end of the title row.
QFrame* section(const QString& name, QWidget* trailing = nullptr) {
  auto* frame = card(QStringLiteral("editorSection"), 16);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(20, 18, 20, 20);
  column->setSpacing(14);
  auto* head = new QHBoxLayout;
  head->addWidget(sectionTitle(name));
  head->addStretch();
  if (trailing) head->addWidget(trailing);
  column->addLayout(head);
  return frame;
}

}  // namespace

// --- AddEditPurchase ---

AddEditPurchase::AddEditPurchase(std::optional<Purchase> purchase, QWidget* parent)
    : QWidget(parent), purchase_(std::move(purchase)) {
  setObjectName(QStringLiteral("purchaseEditor"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, theme::page);
  setPalette(pal);
  // The lines and the tax rate are copied out, and all edits go to these copies. purchase_ itself
  // stays as it was opened, and savePurchase() builds the changed record from it. When the lookup
  // finds no vendor, the box asks for one and a save is refused until one is picked.
  if (purchase_) {
    vendor_ = VendorDB{}.getVendor(purchase_->vendorId);
    items_ = purchase_->items;
    taxRate_ = purchase_->taxRate;
  }

  // The page's frame comes up with the tap: the title, the scrolling column and the summary's
  // card. The sections inside them are built one per turn of the event loop from the next turn on
  // (or at once when code asks for them), so that no single turn builds, polishes and
  // lays out the whole page while the panel slides in.
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(24, 18, 24, 18);
  page->setSpacing(14);
  auto* head = new QHBoxLayout;
  auto* back = new QToolButton;
  back->setObjectName(QStringLiteral("editorBack"));
  back->setIcon(iconOf(Icon::Close, theme::text, 24));
  back->setIconSize(QSize(24, 24));
  back->setAutoRaise(true);
  back->setCursor(Qt::PointingHandCursor);
  // Ignored while a save is running, so the page stays open to show the outcome. The Cancel button
  // needs no such test, because setSaving() disables it with the save buttons.
  connect(back, &QToolButton::clicked, this, [this] {
    if (!saving_) Navigator::instance().closeRouteOf(this);
  });
  head->addWidget(back);
  head->addWidget(title(purchase_ ? QStringLiteral("Edit Purchase") : QStringLiteral("New Purchase"), {.size = 24}));
  if (purchase_) {
    head->addSpacing(12);
    head->addWidget(pill(purchase_->purchaseNo, theme::brand));
  }
  head->addStretch();
  page->addLayout(head);

  auto* body = new QHBoxLayout;
  body->setSpacing(18);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* main = new QWidget;
  mainColumn_ = new QVBoxLayout(main);
  mainColumn_->setContentsMargins(0, 0, 6, 0);
  mainColumn_->setSpacing(16);
  // The stretch is the column's first item and stays its last one: it takes up the spare height,
  // so the sections keep to the top. addSection() counts on it being there.
  mainColumn_->addStretch();
  scroll->setWidget(main);
  body->addWidget(scroll, 1);

  summary_ = card(QStringLiteral("purchaseSummary"), 16);
  summary_->setFixedWidth(350);
  body->addWidget(summary_);
  page->addLayout(body, 1);
  // With this page as the context object, the call is dropped if the page is destroyed before the
  // next turn.
  QTimer::singleShot(0, this, &AddEditPurchase::buildLater);
}

// With only the stretch in the column count() is 1 and the first section goes in at 0, the next at
// 1 and so on, so the sections stand in the order they are built.
void AddEditPurchase::addSection(QWidget* section) {
  // Above the column's closing stretch.
  mainColumn_->insertWidget(mainColumn_->count() - 1, section);
}

void AddEditPurchase::buildVendorSection() {
  auto* vendorSection = section(QStringLiteral("Vendor Information"));
  // The returned task is dropped here. The coroutine still runs to its end by itself, which is why
  // it guards its use of the page with a QPointer.
  auto* vendorBox = new TapFrame([this] { chooseVendor(); });
  vendorBox->setObjectName(QStringLiteral("vendorBox"));
  vendorBox->setStyleSheet(
      themed(QStringLiteral("QFrame#vendorBox { background: @fillLight; border: 1px solid @border;"
                            " border-radius: 12px; } QFrame#vendorBox:hover { border-color: @brand; }")));
  auto* vendorRow = new QHBoxLayout(vendorBox);
  vendorRow->setContentsMargins(14, 12, 14, 12);
  vendorRow->setSpacing(12);
  vendorRow->addWidget(iconLabel(Icon::Business, theme::brand, 26));
  auto* vendorText = new QVBoxLayout;
  vendorText->setSpacing(2);
  // Both labels start empty. A non-null vendorName_ is what tells showVendor() that the section
  // exists, and the phone label is made before showVendor() is next called.
  vendorName_ = text(QString(), {.size = 15});
  vendorName_->setObjectName(QStringLiteral("vendorBoxName"));
  vendorPhone_ = text(QString(), {.color = theme::textMuted, .size = 13});
  vendorText->addWidget(vendorName_);
  vendorText->addWidget(vendorPhone_);
  vendorRow->addLayout(vendorText, 1);
  vendorRow->addWidget(iconLabel(Icon::ExpandMore, theme::textMuted, 22));  // expand
  vendorSection->layout()->addWidget(vendorBox);
  addSection(vendorSection);
  // The vendor may have been set before this section existed. setVendor() then only stored it, so
  // it is put on screen here.
  showVendor();
}

void AddEditPurchase::buildItemsSection() {
  auto* addItemButton = outlinedButton(QStringLiteral("Add Item"), [this] { openAddItem(); }, {.icon = Icon::Add});
  addItemButton->setObjectName(QStringLiteral("addItem"));
  auto* itemsSection = section(QStringLiteral("Purchase Items"), addItemButton);
  // Page 0 is the "No items added" note and page 1 the table. showItems() switches between them by
  // these numbers, so the order of the two addWidget() calls matters.
  itemsBody_ = new QStackedWidget;
  auto* none = text(QStringLiteral("No items added"), {.color = theme::textMuted, .size = 14});
  none->setObjectName(QStringLiteral("noItems"));
  none->setAlignment(Qt::AlignCenter);
  none->setMinimumHeight(70);
  itemsBody_->addWidget(none);
  auto* table = new QWidget;
  rows_ = new QVBoxLayout(table);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  itemsBody_->addWidget(table);
  itemsSection->layout()->addWidget(itemsBody_);
  addSection(itemsSection);
  // Lines loaded from the purchase, or added before this section was built, get their rows here.
  showItems();
}

void AddEditPurchase::buildMoreSection() {
  auto* moreSection = section(QStringLiteral("Additional Information"));
  taxField_ = textInput(QStringLiteral("0.0"));
  taxField_->setObjectName(QStringLiteral("taxRate"));
  taxField_->setValidator(new DecimalInputFormatter(2, taxField_));
  taxField_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // Set before textChanged is connected, so filling in the field does not write the shown text
  // back over taxRate_.
  taxField_->setText(withOneDecimal(taxRate_));
  taxField_->setMaximumWidth(260);
  // Each edit updates the rate and the summary at once. Text that does not read as a number, such
  // as an emptied field, counts as a rate of 0, and "8.5" gives 8.5. This section is built before
  // the summary, so until that exists showSummary() returns without doing anything.
  connect(taxField_, &QLineEdit::textChanged, this, [this](const QString& value) {
    taxRate_ = readReal(value).value_or(0);
    showSummary();
  });
  notes_ = multiLineInput(3);
  notes_->setObjectName(QStringLiteral("notes"));
  // Notes have no member of their own: from here on the field holds the only edited copy, and a
  // save reads it from there.
  if (purchase_) notes_->setPlainText(purchase_->notes);
  moreSection->layout()->addWidget(new FormField(QStringLiteral("Tax Rate (%)"), taxField_));
  moreSection->layout()->addWidget(new FormField(QStringLiteral("Notes"), notes_));
  addSection(moreSection);
}

void AddEditPurchase::buildSummary() {
  auto* summaryColumn = new QVBoxLayout(summary_);
  summaryColumn->setContentsMargins(20, 18, 20, 20);
  summaryColumn->setSpacing(12);
  summaryColumn->addWidget(sectionTitle(QStringLiteral("Purchase Summary")));
  // Puts a label at the left and an amount at the right of one line. The column pointer is
  // captured by value, and the lambda is used only while this method runs.
  const auto summaryRow = [summaryColumn](QLabel* label, Currency* amount) {
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addStretch();
    row->addWidget(amount);
    summaryColumn->addLayout(row);
  };
  subtotal_ = new Currency(QJsonValue(0), {.size = 15});
  subtotal_->setObjectName(QStringLiteral("summarySubtotal"));
  tax_ = new Currency(QJsonValue(0), {.size = 15});
  tax_->setObjectName(QStringLiteral("summaryTax"));
  total_ = new Currency(QJsonValue(0), {.color = theme::brand, .size = 20, .iconSize = 17, .fontWeight = 700});
  total_->setObjectName(QStringLiteral("summaryTotal"));
  taxTitle_ = text(QString(), {.color = theme::textMuted, .size = 15});
  taxTitle_->setObjectName(QStringLiteral("summaryTaxTitle"));
  summaryRow(text(QStringLiteral("Subtotal"), {.color = theme::textMuted, .size = 15}), subtotal_);
  summaryRow(taxTitle_, tax_);
  auto* divider = new QFrame;
  divider->setFixedHeight(1);
  divider->setStyleSheet(themed(QStringLiteral("background: @border;")));
  summaryColumn->addWidget(divider);
  summaryRow(title(QStringLiteral("Total"), {.size = 19}), total_);
  summaryColumn->addSpacing(10);
  // Only a new purchase offers the choice between received and pending. For an existing one
  // savePurchase() does not look at its argument.
  if (!purchase_) {
    // The doubled ampersand shows as a single one; one alone would be taken as the mark of a
    // keyboard shortcut.
    auto* received = filledButton(QStringLiteral("Save && Mark Received"), [this] { savePurchase(true); }, {.icon = Icon::CheckCircle, .color = theme::success});
    received->setObjectName(QStringLiteral("saveReceived"));
    auto* pending = filledButton(QStringLiteral("Save as Pending"), [this] { savePurchase(false); }, {.icon = Icon::PendingActions});
    pending->setObjectName(QStringLiteral("savePending"));
    saveButtons_ << received << pending;
  } else {
    auto* update = filledButton(QStringLiteral("Update Purchase"), [this] { savePurchase(false); }, {.icon = Icon::Check});
    update->setObjectName(QStringLiteral("updatePurchase"));
    saveButtons_ << update;
  }
  auto* cancel = outlinedButton(QStringLiteral("Cancel"), [this] { Navigator::instance().closeRouteOf(this); });
  cancel->setObjectName(QStringLiteral("cancelPurchase"));
  // Cancel joins the list for two reasons: setSaving() then disables it during a save, and the
  // loop below places it in the column after the save buttons.
  saveButtons_ << cancel;
  for (QPushButton* b : std::as_const(saveButtons_)) summaryColumn->addWidget(b);
  summaryColumn->addStretch();
  // The amounts were made with 0. Now that total_ is set, showSummary() gets past its guard and
  // fills in the real figures and the tax title.
  showSummary();
}

// built_ is both the number of sections done and the index of the next one, so each call builds
// exactly one and a call after the last does nothing. The cases must match kSections: with a
// higher kSections and no new case, built_ would stop short of it and the loop in ensureBuilt()
// would never end.
void AddEditPurchase::buildNextSection() {
  // In the page's reading (and Tab) order.
  switch (built_) {
    case 0:
      buildVendorSection();
      break;
    case 1:
      buildItemsSection();
      break;
    case 2:
      buildMoreSection();
      break;
    case 3:
      buildSummary();
      break;
    default:
      return;
  }
  ++built_;
}

// Builds one section per turn and books the next turn until the page is complete. The first test
// covers a turn booked before ensureBuilt() finished the page: returning there keeps built() from
// being emitted a second time.
void AddEditPurchase::buildLater() {
  if (isBuilt()) return;
  buildNextSection();
  if (isBuilt()) {
    emit built();
  } else {
    QTimer::singleShot(0, this, &AddEditPurchase::buildLater);
  }
}

// Const so that the const accessors can call it; the cast is needed because building changes the
// members. When the page is already complete it returns before the emit, so built() comes either
// from here or from buildLater(), not from both.
void AddEditPurchase::ensureBuilt() const {
  auto* self = const_cast<AddEditPurchase*>(this);
  if (isBuilt()) return;
  while (!isBuilt()) self->buildNextSection();
  emit self->built();
}

Route* AddEditPurchase::open(std::optional<Purchase> purchase) {
  RouteOptions options;
  options.placement = RouteOptions::Placement::Right;
  options.widthShare = 1.0;
  options.dismissible = false;
  options.label = purchase ? QStringLiteral("Edit Purchase") : QStringLiteral("New Purchase");
  return Navigator::instance().push(new AddEditPurchase(std::move(purchase)), options);
}

void AddEditPurchase::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget can be shown more than once, for example after being hidden. The flag keeps the
  // vendor refresh to the first time.
  if (!vendorsLoadedOnce_) {
    vendorsLoadedOnce_ = true;
    loadVendors();
  }
}

QCoro::Task<void> AddEditPurchase::loadVendors() {
  // The page may be closed and deleted while the refresh is awaited. The coroutine's frame
  // outlives it, so self has to be tested before any member is touched again.
  QPointer<AddEditPurchase> self(this);
  co_await VendorDB::refresh();
  if (!self) co_return;
  // A vendor deleted since keeps showing on its purchases.
  if (purchase_) setVendor(VendorDB{}.getVendor(purchase_->vendorId));
  emit vendorsLoaded();
}

// May be called before the vendor section is built: the value is stored at once and shown when the
// labels exist. An empty value brings back the "Select Vendor" prompt.
void AddEditPurchase::setVendor(const std::optional<Vendor>& vendor) {
  vendor_ = vendor;
  showVendor();
}

void AddEditPurchase::showVendor() {
  if (!vendorName_) return;  // shown when its section is built
  if (!vendor_) {
    vendorName_->setText(QStringLiteral("Select Vendor"));
    styleLabel(vendorName_, {.color = theme::textMuted, .fontWeight = 500});
    vendorPhone_->hide();
    return;
  }
  vendorName_->setText(vendor_->name);
  styleLabel(vendorName_, {.color = theme::text, .fontWeight = 700});
  vendorPhone_->setText(vendor_->phone);
  // Undoes the hide() of the branch above, which an earlier call without a vendor may have run.
  vendorPhone_->show();
}

// Refreshes the vendors, lets the person pick one from a list and sets it. The page can go away
// during either wait, so self is tested after both.
QCoro::Task<void> AddEditPurchase::chooseVendor() {
  QPointer<AddEditPurchase> self(this);
  co_await VendorDB::refresh();
  if (!self) co_return;
  // Only the row's index crosses the wait: the vendor is taken from this frame's own list.
  const QList<Vendor> vendors = VendorDB{}.getVendorsSorted();
  RowFeeder* feeder = nullptr;
  DialogFrame* body = vendorListBody(vendors, &feeder);
  const int index = co_await pickFromList(body, feeder);
  // A negative index leaves the present vendor in place. The upper bound is tested as well, since
  // at() requires an index inside the list.
  if (!self || index < 0 || index >= vendors.size()) co_return;
  setVendor(vendors.at(index));
}

QCoro::Task<void> AddEditPurchase::openAddItem() {
  QPointer<AddEditPurchase> self(this);
  auto* dialog = new AddPurchaseItemDialog;
  QPointer<AddPurchaseItemDialog> dialogAlive(dialog);
  Route* route = dialog->open();
  // The lambda below writes to this by reference. That works because a local of a coroutine lives
  // in its frame, which is kept over the wait. If it is still empty afterwards, the dialog gave no
  // line and nothing is added.
  std::optional<AddedPurchaseItem> added;
  // The dialog is deleted soon after its route closes: take its line when it closes.
  connect(route, &Route::finished, this, [dialogAlive, &added](const QVariant& result) {
    if (result.toBool() && dialogAlive) added = dialogAlive->result();
  });
  co_await Navigator::waitFor(route);
  if (!self || !added) co_return;
  // A catalogue product is added under its own id, with the chosen variant if there is one. A
  // free-text item has no such id and gets one made of "custom-" and the current time in
  // milliseconds.
  if (added->product) {
    addItem(added->product->id.value_or(QString()), added->product->name, added->quantity, added->unitPrice,
            added->variant);
  } else {
    addItem(QStringLiteral("custom-") + QString::number(QDateTime::currentMSecsSinceEpoch()), added->itemName,
            added->quantity, added->unitPrice);
  }
}

// Always appends a new line: adding the same product twice gives two lines, with no merging of
// quantities. It may be called before the page is built, since both show methods return early
// until their widgets exist.
void AddEditPurchase::addItem(const QString& productId, const QString& productName, double quantity, qint64 unitPrice,
                              const std::optional<POSProductVariant>& variant) {
  PurchaseItem item = PurchaseItem::create(productId, productName, unitPrice, quantity);
  // A variant without an id cannot be referred to, so the line then stands for the product alone.
  if (variant && variant->id) {
    item.variantId = *variant->id;
    item.variantName = variant->name;
  }
  items_.append(item);
  showItems();
  showSummary();
}

// An index outside the list is ignored. The whole table is built again afterwards, because the
// remaining remove buttons still hold the old indices.
void AddEditPurchase::removeItem(int index) {
  if (index < 0 || index >= items_.size()) return;
  items_.removeAt(index);
  showItems();
  showSummary();
}

void AddEditPurchase::showItems() {
  if (!rows_) return;  // shown when its section is built
  // takeAt() hands the layout item over to the caller, so it is deleted here. The widget inside
  // belongs to its parent and has to be disposed of separately.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      // The call may come from the clicked signal of a remove button inside one of these rows, and
      // deleting the row at once would destroy the sender during its own signal. Until the event
      // loop deletes the row, the hide() keeps it out of sight.
      w->deleteLater();
    }
    delete item;
  }
  if (items_.isEmpty()) {
    itemsBody_->setCurrentIndex(0);
    return;
  }
  const auto tableRow = [](const QList<QWidget*>& cells, bool header) {
    auto* row = new QFrame;
    row->setObjectName(header ? QStringLiteral("itemsHeader") : QStringLiteral("itemRow"));
    row->setStyleSheet(themed(header ? QStringLiteral("QFrame#itemsHeader { background: @fill; border-radius: 8px; }")
                                     : QStringLiteral("QFrame#itemRow { border-bottom: 1px solid @border; }")));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, header ? 8 : 6, 8, header ? 8 : 6);
    line->setSpacing(8);
    // One share per column, the same for the header and the lines so that they stand under each
    // other. The product gets 30 of 83 parts, about 36%. A row may have at most five cells, or the
    // loop would read past the array.
    const int stretch[] = {30, 15, 15, 15, 8};
    for (int i = 0; i < cells.size(); ++i) line->addWidget(cells[i], stretch[i]);
    return row;
  };
  const auto headerCell = [](const QString& t) {
    return text(t, {.color = theme::textMuted, .fontWeight = 600, .ellipsis = true, .size = 13});
  };
  rows_->addWidget(
      tableRow({headerCell(QStringLiteral("Product")), headerCell(QStringLiteral("Quantity")),
                headerCell(QStringLiteral("Unit Price")), headerCell(QStringLiteral("Total")), headerCell(QString())},
               true));
  for (int i = 0; i < items_.size(); ++i) {
    const PurchaseItem& item = items_[i];
    auto* remove = new QToolButton;
    remove->setObjectName(QStringLiteral("removeItem"));
    remove->setIcon(iconOf(Icon::Delete, theme::danger, 20));
    remove->setIconSize(QSize(20, 20));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setToolTip(QStringLiteral("Remove"));
    connect(remove, &QToolButton::clicked, this, [this, i] { removeItem(i); });
    // The holder fills the last column while its stretch pushes the button to the right edge.
    auto* holder = new QWidget;
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    holderRow->addStretch();
    holderRow->addWidget(remove);
    auto* row = tableRow({text(item.displayName(), {.color = theme::text, .fontWeight = 600, .ellipsis = true}),
                          text(formatNumberToFixedText(item.quantity)), text(moneyText(item.unitPrice)),
                          text(moneyText(item.total), {.fontWeight = 600}), holder},
                         false);
    row->setProperty("productId", item.productId);
    rows_->addWidget(row);
  }
  itemsBody_->setCurrentIndex(1);
}

// Worked out anew from the current lines and rate on every call; nothing is stored that could go
// stale.
PurchaseTotals AddEditPurchase::totals() const { return computePurchaseTotals(items_, taxRate_); }

void AddEditPurchase::showSummary() {
  if (!total_) return;  // shown when the summary is built
  const PurchaseTotals t = totals();
  subtotal_->setPrice(QJsonValue(static_cast<double>(t.subtotal)));
  // The title rounds the rate to one decimal, but the tax is worked out from the full rate: 8.26
  // shows as "Tax (8.3%)" and is still charged as 8.26.
  taxTitle_->setText(QStringLiteral("Tax (") + QString::number(taxRate_, 'f', 1) + QStringLiteral("%)"));
  tax_->setPrice(QJsonValue(static_cast<double>(t.taxAmount)));
  total_->setPrice(QJsonValue(static_cast<double>(t.totalAmount)));
}

// Builds the page first if need be, because the labels read here are null until the summary
// exists.
QStringList AddEditPurchase::shownSummary() const {
  ensureBuilt();
  return {subtotal_->amountText(), taxTitle_->text(), tax_->amountText(), total_->amountText()};
}

// The flag stops a second save and the close button at the top; the loop greys out the summary's
// buttons. Each setSaving(true) needs a setSaving(false) if the page is to be usable again.
void AddEditPurchase::setSaving(bool saving) {
  saving_ = saving;
  for (QPushButton* b : std::as_const(saveButtons_)) b->setEnabled(!saving);
}

// Checks the input, sends the purchase to be added or updated, and closes the page with true on
// success. On failure the page stays open with its contents, so the person can correct them and
// try again.
QCoro::Task<void> AddEditPurchase::savePurchase(bool markAsReceived) {
  if (saving_) co_return;
  ensureBuilt();  // the notes are read from their field
  // Both checks come before setSaving(true), so a refused input leaves the buttons enabled.
  if (!vendor_) {
    showFailure(QStringLiteral("Please select a vendor"));
    co_return;
  }
  if (items_.isEmpty()) {
    showFailure(QStringLiteral("Please add at least one item"));
    co_return;
  }
  QPointer<AddEditPurchase> self(this);
  setSaving(true);
  // SaveResult needs a starting value. Either branch below replaces it before it is read.
  SaveResult<Purchase> saved = std::unexpected(QString());
  if (!purchase_) {
    // The number is given as the purchase is stored, from the server's whole list.
    Purchase purchase =
        Purchase::create(items_, notes_->toPlainText(), QString(), vendor_->id, vendor_->name, taxRate_);
    // The status and the time of receipt are set together, before the purchase is sent, so one
    // request stores it as received.
    if (markAsReceived) {
      purchase = purchase.copyWith({.status = PurchaseStatus::received, .receivedAt = QDateTime::currentDateTime()});
    }
    saved = co_await PurchaseDB::addNewPurchase(purchase);
  } else {
    // Starts from the purchase as it was opened and replaces the fields this page edits.
    // recalculate() follows because the lines and the tax rate behind the totals may have changed.
    const Purchase purchase = purchase_
                                  ->copyWith({.vendorId = vendor_->id,
                                              .vendorName = vendor_->name,
                                              .items = items_,
                                              .taxRate = taxRate_,
                                              .notes = notes_->toPlainText()})
                                  .recalculate();
    saved = co_await PurchaseDB{}.updatePurchase(purchase);
  }
  // The request has finished by now, but without the page there is nothing left to update or
  // close.
  if (!self) co_return;
  // Comes before the result is looked at, so that the buttons work again after a failed save.
  setSaving(false);
  if (!saved) {
    showFailure(saved.error());
    co_return;
  }
  Navigator::instance().closeRouteOf(this, true);
}

}  // namespace norvale
