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

#include "backoffice/backoffice_ui.h"
#include "backoffice/purchase_stores.h"
#include "core/api/pos_catalogue.h"
#include "core/money/decimal_input_formatter.h"
#include "core/money/money.h"
#include "core/storage/main_db.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/progress.h"
#include "shell/controls/text.h"
#include "shell/navigator.h"

namespace norvale {

using namespace backoffice;

namespace {

// A real with at least one digit after the point ("2.0", "2.5").
QString withOneDecimal(double value) {
  QString t = shortestNumberText(value);
  if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e'))) t += QStringLiteral(".0");
  return t;
}

QLabel* sectionTitle(const QString& value) { return title(value, {.size = 18}); }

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

// Text that reads as a real; none when it does not.
std::optional<double> readReal(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

TapFrame* listRow(QWidget* leading, const QString& main, const QString& sub) {
  auto* row = new TapFrame({});
  row->setObjectName(QStringLiteral("pickRow"));
  row->setProperty("rowTitle", main);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(10, 8, 10, 8);
  line->setSpacing(12);
  line->addWidget(leading);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  column->addWidget(text(main, {.color = colors::nearBlack, .fontWeight = 600, .ellipsis = true, .size = 15}));
  column->addWidget(text(sub, {.color = colors::grey600, .ellipsis = true, .size = 13}));
  line->addLayout(column, 1);
  return row;
}

// Makes the rows of a list dialog: those that fill it at once, the rest a batch per turn of the
// event loop, so that a list of a thousand vendors opens without holding the window. It lives on
// the list's holder, so no batch runs once the dialog is gone. A row closes the dialog's route
// with its index.
class RowFeeder : public QObject {
 public:
  static constexpr int kFirstRows = 20;
  static constexpr int kRowsPerTurn = 10;

  RowFeeder(QWidget* holder, QVBoxLayout* list, int count, std::function<QWidget*(int)> makeRow)
      : QObject(holder), list_(list), count_(count), makeRow_(std::move(makeRow)) {
    add(kFirstRows);
  }
  void setRoute(Route* route) {
    route_ = route;
    if (made_ < count_) QTimer::singleShot(0, this, &RowFeeder::nextBatch);
  }

 private:
  void add(int rows) {
    const int end = std::min(count_, made_ + rows);
    for (; made_ < end; ++made_) {
      QWidget* row = makeRow_(made_);
      if (auto* tap = qobject_cast<TapFrame*>(row)) {
        tap->setOnTap([this, i = made_] { Navigator::instance().close(route_, i); });
      }
      list_->insertWidget(made_, row);  // above the closing stretch
    }
  }
  void nextBatch() {
    add(kRowsPerTurn);
    if (made_ < count_) QTimer::singleShot(0, this, &RowFeeder::nextBatch);
  }

  QVBoxLayout* list_;
  const int count_;
  std::function<QWidget*(int)> makeRow_;
  QPointer<Route> route_;
  int made_ = 0;
};

// The body of a list dialog: a title and `count` rows made by `makeRow`, or `emptyText`.
QWidget* listDialogBody(const QString& heading, int count, std::function<QWidget*(int)> makeRow, int height,
                        const QString& emptyText, RowFeeder** feeder) {
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("pickDialog"));
  body->setProperty("heading", heading);
  body->setFixedWidth(500 - 2 * 25);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(title(heading, {.size = 21}));
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget;
  // One sheet for every row, rather than one each.
  holder->setStyleSheet(QStringLiteral("QFrame#pickRow { background: white; border-radius: 10px; }"
                                       "QFrame#pickRow:hover { background: %1; }")
                            .arg(colors::brandPale.name()));
  auto* list = new QVBoxLayout(holder);
  list->setContentsMargins(0, 0, 4, 0);
  list->setSpacing(6);
  if (count == 0) list->addWidget(text(emptyText, {.color = colors::grey600, .size = 14}));
  list->addStretch();
  *feeder = new RowFeeder(holder, list, count, std::move(makeRow));
  scroll->setWidget(holder);
  scroll->setFixedHeight(height);
  column->addWidget(scroll);
  return body;
}

// Opens the list dialog; answers the chosen row's index, -1 when it was dismissed.
QCoro::Task<int> pickFromList(QWidget* body, RowFeeder* feeder) {
  Route* route = showDialog(body);
  feeder->setRoute(route);
  const QVariant chosen = co_await Navigator::waitFor(route);
  co_return chosen.isValid() ? chosen.toInt() : -1;
}

QWidget* vendorListBody(const QList<Vendor>& vendors, RowFeeder** feeder) {
  return listDialogBody(
      QStringLiteral("Select Vendor"), static_cast<int>(vendors.size()),
      [vendors](int i) -> QWidget* {
        const Vendor& v = vendors[i];
        return listRow(letterBadge(v.name, 38, colors::brand), v.name, v.phone);
      },
      360, QStringLiteral("No vendors yet"), feeder);
}

QWidget* productListBody(const QList<POSProduct>& products, RowFeeder** feeder) {
  return listDialogBody(
      QStringLiteral("Select Product"), static_cast<int>(products.size()),
      [products](int i) -> QWidget* {
        const POSProduct& p = products[i];
        return listRow(iconLabel(glyph::inventory, colors::brand, 24), p.name,
                       QStringLiteral("Cost: ") + moneyText(defaultVariantCost(p)));
      },
      500 - 100, QStringLiteral("No products found"), feeder);
}

}  // namespace

qint64 defaultVariantCost(const POSProduct& product) {
  const POSProductVariant* variant = product.defaultVariant();
  if (!variant || !variant->costPrice) return 0;
  return roundHalfAway(*variant->costPrice);
}

QList<POSProductVariant> stockableVariants(const POSProduct& product) {
  QList<POSProductVariant> out;
  for (const POSProductVariant& v : product.productVariants) {
    if (v.isActive && v.id && !v.id->isEmpty()) out.append(v);
  }
  return out;
}

// --- AddEditPurchase ---

AddEditPurchase::AddEditPurchase(std::optional<Purchase> purchase, QWidget* parent)
    : QWidget(parent), purchase_(std::move(purchase)) {
  setObjectName(QStringLiteral("purchaseEditor"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, colors::background);
  setPalette(pal);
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
  back->setIcon(iconOf(Icon::Close, colors::nearBlack, 24));
  back->setIconSize(QSize(24, 24));
  back->setAutoRaise(true);
  back->setCursor(Qt::PointingHandCursor);
  connect(back, &QToolButton::clicked, this, [this] {
    if (!saving_) Navigator::instance().closeRouteOf(this);
  });
  head->addWidget(back);
  head->addWidget(title(purchase_ ? QStringLiteral("Edit Purchase") : QStringLiteral("New Purchase"), {.size = 24}));
  if (purchase_) {
    head->addSpacing(12);
    head->addWidget(pill(purchase_->purchaseNo, colors::brand));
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
  mainColumn_->addStretch();
  scroll->setWidget(main);
  body->addWidget(scroll, 1);

  summary_ = card(QStringLiteral("purchaseSummary"), 16);
  summary_->setFixedWidth(350);
  body->addWidget(summary_);
  page->addLayout(body, 1);
  QTimer::singleShot(0, this, &AddEditPurchase::buildLater);
}

void AddEditPurchase::addSection(QWidget* section) {
  // Above the column's closing stretch.
  mainColumn_->insertWidget(mainColumn_->count() - 1, section);
}

void AddEditPurchase::buildVendorSection() {
  auto* vendorSection = section(QStringLiteral("Vendor Information"));
  auto* vendorBox = new TapFrame([this] { chooseVendor(); });
  vendorBox->setObjectName(QStringLiteral("vendorBox"));
  vendorBox->setStyleSheet(QStringLiteral("QFrame#vendorBox { background: %1; border: 1px solid %2; border-radius: "
                                          "12px; } QFrame#vendorBox:hover { border-color: %3; }")
                               .arg(colors::grey50.name(), tone::border.name(), colors::brand.name()));
  auto* vendorRow = new QHBoxLayout(vendorBox);
  vendorRow->setContentsMargins(14, 12, 14, 12);
  vendorRow->setSpacing(12);
  vendorRow->addWidget(iconLabel(glyph::business, colors::brand, 26));
  auto* vendorText = new QVBoxLayout;
  vendorText->setSpacing(2);
  vendorName_ = text(QString(), {.size = 15});
  vendorName_->setObjectName(QStringLiteral("vendorBoxName"));
  vendorPhone_ = text(QString(), {.color = colors::grey600, .size = 13});
  vendorText->addWidget(vendorName_);
  vendorText->addWidget(vendorPhone_);
  vendorRow->addLayout(vendorText, 1);
  vendorRow->addWidget(iconLabel(static_cast<Icon>(0xe5cf), colors::grey600, 22));  // expand
  vendorSection->layout()->addWidget(vendorBox);
  addSection(vendorSection);
  showVendor();
}

void AddEditPurchase::buildItemsSection() {
  auto* addItemButton = outlinedButton(
      QStringLiteral("Add Item"), [this] { openAddItem(); }, Icon::Add);
  addItemButton->setObjectName(QStringLiteral("addItem"));
  auto* itemsSection = section(QStringLiteral("Purchase Items"), addItemButton);
  itemsBody_ = new QStackedWidget;
  auto* none = text(QStringLiteral("No items added"), {.color = colors::grey600, .size = 14});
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
  showItems();
}

void AddEditPurchase::buildMoreSection() {
  auto* moreSection = section(QStringLiteral("Additional Information"));
  taxField_ = lineField(QStringLiteral("0.0"));
  taxField_->setObjectName(QStringLiteral("taxRate"));
  taxField_->setValidator(new DecimalInputFormatter(2, taxField_));
  taxField_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  taxField_->setText(withOneDecimal(taxRate_));
  taxField_->setMaximumWidth(260);
  connect(taxField_, &QLineEdit::textChanged, this, [this](const QString& value) {
    taxRate_ = readReal(value).value_or(0);
    showSummary();
  });
  notes_ = multiLineField(3);
  notes_->setObjectName(QStringLiteral("notes"));
  if (purchase_) notes_->setPlainText(purchase_->notes);
  moreSection->layout()->addWidget(formField(QStringLiteral("Tax Rate (%)"), taxField_));
  moreSection->layout()->addWidget(formField(QStringLiteral("Notes"), notes_));
  addSection(moreSection);
}

void AddEditPurchase::buildSummary() {
  auto* summaryColumn = new QVBoxLayout(summary_);
  summaryColumn->setContentsMargins(20, 18, 20, 20);
  summaryColumn->setSpacing(12);
  summaryColumn->addWidget(sectionTitle(QStringLiteral("Purchase Summary")));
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
  total_ = new Currency(QJsonValue(0), {.color = colors::brand, .size = 20, .iconSize = 17, .fontWeight = 700});
  total_->setObjectName(QStringLiteral("summaryTotal"));
  taxTitle_ = text(QString(), {.color = colors::grey600, .size = 15});
  taxTitle_->setObjectName(QStringLiteral("summaryTaxTitle"));
  summaryRow(text(QStringLiteral("Subtotal"), {.color = colors::grey600, .size = 15}), subtotal_);
  summaryRow(taxTitle_, tax_);
  auto* divider = new QFrame;
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: #E0E6E3;"));
  summaryColumn->addWidget(divider);
  summaryRow(title(QStringLiteral("Total"), {.size = 19}), total_);
  summaryColumn->addSpacing(10);
  if (!purchase_) {
    auto* received = filledButton(
        QStringLiteral("Save && Mark Received"), [this] { savePurchase(true); }, Icon::CheckCircle, tone::green);
    received->setObjectName(QStringLiteral("saveReceived"));
    auto* pending = filledButton(
        QStringLiteral("Save as Pending"), [this] { savePurchase(false); }, glyph::pending);
    pending->setObjectName(QStringLiteral("savePending"));
    saveButtons_ << received << pending;
  } else {
    auto* update = filledButton(
        QStringLiteral("Update Purchase"), [this] { savePurchase(false); }, Icon::Check);
    update->setObjectName(QStringLiteral("updatePurchase"));
    saveButtons_ << update;
  }
  auto* cancel = outlinedButton(QStringLiteral("Cancel"), [this] { Navigator::instance().closeRouteOf(this); });
  cancel->setObjectName(QStringLiteral("cancelPurchase"));
  saveButtons_ << cancel;
  for (QPushButton* b : std::as_const(saveButtons_)) summaryColumn->addWidget(b);
  summaryColumn->addStretch();
  showSummary();
}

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

void AddEditPurchase::buildLater() {
  if (isBuilt()) return;
  buildNextSection();
  if (isBuilt()) {
    emit built();
  } else {
    QTimer::singleShot(0, this, &AddEditPurchase::buildLater);
  }
}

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
  if (!vendorsLoadedOnce_) {
    vendorsLoadedOnce_ = true;
    loadVendors();
  }
}

QCoro::Task<void> AddEditPurchase::loadVendors() {
  QPointer<AddEditPurchase> self(this);
  co_await VendorDB::refresh();
  if (!self) co_return;
  // A vendor deleted since keeps showing on its purchases.
  if (purchase_) setVendor(VendorDB{}.getVendor(purchase_->vendorId));
  emit vendorsLoaded();
}

void AddEditPurchase::setVendor(const std::optional<Vendor>& vendor) {
  vendor_ = vendor;
  showVendor();
}

void AddEditPurchase::showVendor() {
  if (!vendorName_) return;  // shown when its section is built
  if (!vendor_) {
    vendorName_->setText(QStringLiteral("Select Vendor"));
    styleLabel(vendorName_, {.color = colors::grey600, .fontWeight = 500});
    vendorPhone_->hide();
    return;
  }
  vendorName_->setText(vendor_->name);
  styleLabel(vendorName_, {.color = colors::nearBlack, .fontWeight = 700});
  vendorPhone_->setText(vendor_->phone);
  vendorPhone_->show();
}

QCoro::Task<void> AddEditPurchase::chooseVendor() {
  QPointer<AddEditPurchase> self(this);
  co_await VendorDB::refresh();
  if (!self) co_return;
  // Only the row's index crosses the wait: the vendor is taken from this frame's own list.
  const QList<Vendor> vendors = VendorDB{}.getVendorsSorted();
  RowFeeder* feeder = nullptr;
  QWidget* body = vendorListBody(vendors, &feeder);
  const int index = co_await pickFromList(body, feeder);
  if (!self || index < 0 || index >= vendors.size()) co_return;
  setVendor(vendors.at(index));
}

QCoro::Task<void> AddEditPurchase::openAddItem() {
  QPointer<AddEditPurchase> self(this);
  auto* dialog = new AddPurchaseItemDialog;
  QPointer<AddPurchaseItemDialog> dialogAlive(dialog);
  Route* route = showDialog(dialog);
  std::optional<AddedPurchaseItem> added;
  // The dialog is deleted soon after its route closes: take its line when it closes.
  connect(route, &Route::finished, this, [dialogAlive, &added](const QVariant& result) {
    if (result.toBool() && dialogAlive) added = dialogAlive->result();
  });
  co_await Navigator::waitFor(route);
  if (!self || !added) co_return;
  if (added->product) {
    addItem(added->product->id.value_or(QString()), added->product->name, added->quantity, added->unitPrice,
            added->variant);
  } else {
    addItem(QStringLiteral("custom-") + QString::number(QDateTime::currentMSecsSinceEpoch()), added->itemName,
            added->quantity, added->unitPrice);
  }
}

void AddEditPurchase::addItem(const QString& productId, const QString& productName, double quantity, qint64 unitPrice,
                              const std::optional<POSProductVariant>& variant) {
  PurchaseItem item = PurchaseItem::create(productId, productName, unitPrice, quantity);
  if (variant && variant->id) {
    item.variantId = *variant->id;
    item.variantName = variant->name;
  }
  items_.append(item);
  showItems();
  showSummary();
}

void AddEditPurchase::removeItem(int index) {
  if (index < 0 || index >= items_.size()) return;
  items_.removeAt(index);
  showItems();
  showSummary();
}

void AddEditPurchase::showItems() {
  if (!rows_) return;  // shown when its section is built
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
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
    row->setStyleSheet(
        header
            ? QStringLiteral("QFrame#itemsHeader { background: %1; border-radius: 8px; }").arg(colors::grey100.name())
            : QStringLiteral("QFrame#itemRow { border-bottom: 1px solid %1; }").arg(tone::border.name()));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, header ? 8 : 6, 8, header ? 8 : 6);
    line->setSpacing(8);
    const int stretch[] = {30, 15, 15, 15, 8};
    for (int i = 0; i < cells.size(); ++i) line->addWidget(cells[i], stretch[i]);
    return row;
  };
  const auto headerCell = [](const QString& t) {
    return text(t, {.color = colors::grey600, .fontWeight = 600, .ellipsis = true, .size = 13});
  };
  rows_->addWidget(
      tableRow({headerCell(QStringLiteral("Product")), headerCell(QStringLiteral("Quantity")),
                headerCell(QStringLiteral("Unit Price")), headerCell(QStringLiteral("Total")), headerCell(QString())},
               true));
  for (int i = 0; i < items_.size(); ++i) {
    const PurchaseItem& item = items_[i];
    auto* remove = new QToolButton;
    remove->setObjectName(QStringLiteral("removeItem"));
    remove->setIcon(iconOf(glyph::deleteIcon, tone::red, 20));
    remove->setIconSize(QSize(20, 20));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setToolTip(QStringLiteral("Remove"));
    connect(remove, &QToolButton::clicked, this, [this, i] { removeItem(i); });
    auto* holder = new QWidget;
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    holderRow->addStretch();
    holderRow->addWidget(remove);
    auto* row = tableRow({text(item.displayName(), {.color = colors::nearBlack, .fontWeight = 600, .ellipsis = true}),
                          text(formatNumberToFixedText(item.quantity)), text(moneyText(item.unitPrice)),
                          text(moneyText(item.total), {.fontWeight = 600}), holder},
                         false);
    row->setProperty("productId", item.productId);
    rows_->addWidget(row);
  }
  itemsBody_->setCurrentIndex(1);
}

PurchaseTotals AddEditPurchase::totals() const { return computePurchaseTotals(items_, taxRate_); }

void AddEditPurchase::showSummary() {
  if (!total_) return;  // shown when the summary is built
  const PurchaseTotals t = totals();
  subtotal_->setPrice(QJsonValue(static_cast<double>(t.subtotal)));
  taxTitle_->setText(QStringLiteral("Tax (") + QString::number(taxRate_, 'f', 1) + QStringLiteral("%)"));
  tax_->setPrice(QJsonValue(static_cast<double>(t.taxAmount)));
  total_->setPrice(QJsonValue(static_cast<double>(t.totalAmount)));
}

QStringList AddEditPurchase::shownSummary() const {
  ensureBuilt();
  return {subtotal_->amountText(), taxTitle_->text(), tax_->amountText(), total_->amountText()};
}

void AddEditPurchase::setSaving(bool saving) {
  saving_ = saving;
  for (QPushButton* b : std::as_const(saveButtons_)) b->setEnabled(!saving);
}

QCoro::Task<void> AddEditPurchase::savePurchase(bool markAsReceived) {
  if (saving_) co_return;
  ensureBuilt();  // the notes are read from their field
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
  SaveResult<Purchase> saved = std::unexpected(QString());
  if (!purchase_) {
    co_await PurchaseDB::refresh();  // the number counts the server's list as it is now
    if (!self) co_return;
    Purchase purchase = Purchase::create(items_, notes_->toPlainText(), PurchaseDB{}.generatePurchaseNo(), vendor_->id,
                                         vendor_->name, taxRate_);
    if (markAsReceived) {
      purchase = purchase.copyWith({.status = PurchaseStatus::received, .receivedAt = QDateTime::currentDateTime()});
    }
    saved = co_await PurchaseDB{}.addPurchase(purchase);
  } else {
    const Purchase purchase = purchase_
                                  ->copyWith({.vendorId = vendor_->id,
                                              .vendorName = vendor_->name,
                                              .items = items_,
                                              .taxRate = taxRate_,
                                              .notes = notes_->toPlainText()})
                                  .recalculate();
    saved = co_await PurchaseDB{}.updatePurchase(purchase);
  }
  if (!self) co_return;
  setSaving(false);
  if (!saved) {
    showFailure(saved.error());
    co_return;
  }
  Navigator::instance().closeRouteOf(this, true);
}

// --- AddPurchaseItemDialog ---

AddPurchaseItemDialog::AddPurchaseItemDialog(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("addItemDialog"));
  setFixedWidth(500 - 2 * 25);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  auto* head = new QHBoxLayout;
  head->addWidget(title(QStringLiteral("Add Item"), {.size = 22}));
  head->addStretch();
  head->addWidget(text(QStringLiteral("Custom Item"), {.color = colors::nearBlack, .size = 14}));
  custom_ = new QCheckBox;
  custom_->setObjectName(QStringLiteral("customItem"));
  custom_->setCursor(Qt::PointingHandCursor);
  custom_->setStyleSheet(
      QStringLiteral("QCheckBox::indicator { width: 40px; height: 22px; border-radius: 11px; background: #C9D3CE; }"
                     "QCheckBox::indicator:checked { background: #0D6646; }"));
  head->addWidget(custom_);
  column->addLayout(head);

  // The product box, with a progress bar in its place while the catalogue loads.
  productArea_ = new QWidget;
  auto* productColumn = new QVBoxLayout(productArea_);
  productColumn->setContentsMargins(0, 0, 0, 0);
  productBox_ = new QStackedWidget;
  auto* loading = new QWidget;
  auto* loadingRow = new QHBoxLayout(loading);
  loadingRow->addStretch();
  loadingRow->addWidget(new ActivityIndicator(12));
  loadingRow->addStretch();
  productBox_->addWidget(loading);
  auto* box = new TapFrame([this] { chooseProduct(); });
  box->setObjectName(QStringLiteral("productBox"));
  box->setStyleSheet(QStringLiteral("QFrame#productBox { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                    "QFrame#productBox:hover { border-color: %3; }")
                         .arg(colors::grey50.name(), tone::border.name(), colors::brand.name()));
  auto* boxRow = new QHBoxLayout(box);
  boxRow->setContentsMargins(14, 12, 14, 12);
  boxRow->setSpacing(12);
  boxRow->addWidget(iconLabel(glyph::inventory, colors::brand, 24));
  productName_ = text(QStringLiteral("Select Product"), {.color = colors::grey600, .size = 15});
  productName_->setObjectName(QStringLiteral("productBoxName"));
  boxRow->addWidget(productName_, 1);
  productBox_->addWidget(box);
  productBox_->setFixedHeight(56);
  productColumn->addWidget(productBox_);
  column->addWidget(productArea_);

  // Which variant the goods are for, when the product comes in several.
  variant_ = new QComboBox;
  variant_->setObjectName(QStringLiteral("purchaseVariant"));
  variant_->setMinimumHeight(44);
  variant_->setCursor(Qt::PointingHandCursor);
  variantArea_ = formField(QStringLiteral("Variant"), variant_);
  variantArea_->hide();
  column->addWidget(variantArea_);
  connect(variant_, &QComboBox::activated, this, [this](int index) {
    if (!product_) return;
    const QList<POSProductVariant> variants = stockableVariants(*product_);
    if (index < 0 || index >= variants.size()) return;
    const auto cost = variants[index].costPrice;
    unitPrice_->setText(toDisplayPrice(cost ? roundHalfAway(*cost) : 0));
  });

  itemName_ = lineField(QStringLiteral("e.g., Raw Chicken, Flour, Oil"));
  itemName_->setObjectName(QStringLiteral("itemName"));
  nameArea_ = formField(QStringLiteral("Item Name *"), itemName_);
  nameArea_->hide();
  column->addWidget(nameArea_);
  // Each word starts with a capital letter, as typed.
  connect(itemName_, &QLineEdit::textEdited, this, [this](const QString& value) {
    QString out = value;
    for (int i = 0; i < out.size(); ++i) {
      if (out[i].isLetter() && (i == 0 || out[i - 1].isSpace())) out[i] = out[i].toUpper();
    }
    if (out != value) {
      const int cursor = itemName_->cursorPosition();
      itemName_->setText(out);
      itemName_->setCursorPosition(cursor);
    }
  });

  auto* numbers = new QHBoxLayout;
  numbers->setSpacing(12);
  quantity_ = lineField();
  quantity_->setObjectName(QStringLiteral("quantity"));
  quantity_->setValidator(new DecimalInputFormatter(3, quantity_));
  quantity_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  quantity_->setText(QStringLiteral("1"));
  unitPrice_ = lineField();
  unitPrice_->setObjectName(QStringLiteral("unitPrice"));
  unitPrice_->setValidator(new DecimalInputFormatter(displayDecimals(MainDB::priceMultiplier()), unitPrice_));
  unitPrice_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  numbers->addWidget(formField(QStringLiteral("Quantity"), quantity_));
  numbers->addWidget(formField(QStringLiteral("Unit Price"), unitPrice_));
  column->addLayout(numbers);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = textButton(QStringLiteral("Cancel"), [this] { Navigator::instance().closeRouteOf(this); });
  cancel->setProperty("cancelButton", true);
  buttons->addWidget(cancel);
  auto* add = filledButton(
      QStringLiteral("Add Item"), [this] { submit(); }, Icon::Add);
  add->setObjectName(QStringLiteral("confirmAddItem"));
  buttons->addWidget(add);
  column->addLayout(buttons);

  connect(custom_, &QCheckBox::toggled, this, [this](bool on) { setCustom(on); });
  loadProducts();
}

QCoro::Task<void> AddPurchaseItemDialog::loadProducts() {
  QPointer<AddPurchaseItemDialog> self(this);
  auto products = co_await PosProducts::getAllProducts();
  if (!self) co_return;
  products_ = products;
  loaded_ = true;
  productBox_->setCurrentIndex(1);
  emit productsReady();
}

void AddPurchaseItemDialog::setCustom(bool custom) {
  if (custom_->isChecked() != custom) custom_->setChecked(custom);
  if (custom) {
    product_.reset();
    variant_->clear();
    variantArea_->hide();
    productName_->setText(QStringLiteral("Select Product"));
    styleLabel(productName_, {.color = colors::grey600, .fontWeight = 400});
  } else {
    itemName_->clear();
  }
  productArea_->setVisible(!custom);
  nameArea_->setVisible(custom);
}

void AddPurchaseItemDialog::setProduct(const POSProduct& product) {
  product_ = product;
  productName_->setText(product.name);
  styleLabel(productName_, {.color = colors::nearBlack, .fontWeight = 600});
  unitPrice_->setText(toDisplayPrice(defaultVariantCost(product)));
  variant_->clear();
  const QList<POSProductVariant> variants = stockableVariants(product);
  const POSProductVariant* standard = product.defaultVariant();
  int chosen = 0;
  for (int i = 0; i < variants.size(); ++i) {
    variant_->addItem(variants[i].name, *variants[i].id);
    if (standard && standard->id == variants[i].id) chosen = i;
  }
  variant_->setCurrentIndex(variants.isEmpty() ? -1 : chosen);
  variantArea_->setVisible(variants.size() > 1);
}

bool AddPurchaseItemDialog::setVariant(const QString& variantId) {
  const int index = variant_->findData(variantId);
  if (index < 0) return false;
  variant_->setCurrentIndex(index);
  emit variant_->activated(index);
  return true;
}

QCoro::Task<void> AddPurchaseItemDialog::chooseProduct() {
  QPointer<AddPurchaseItemDialog> self(this);
  const QList<POSProduct> products = products_;
  RowFeeder* feeder = nullptr;
  QWidget* body = productListBody(products, &feeder);
  const int index = co_await pickFromList(body, feeder);
  if (!self || index < 0 || index >= products.size()) co_return;
  setProduct(products.at(index));
}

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
  item.itemName = itemName_->text().trimmed();
  item.quantity = quantity;
  item.unitPrice = *unitPrice;
  result_ = item;
  Navigator::instance().closeRouteOf(this, true);
}

}  // namespace norvale
