#include "backoffice/purchases_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "backoffice/backoffice_ui.h"
#include "backoffice/purchase_editor.h"
#include "backoffice/purchase_stores.h"
#include "backoffice/vendors_tab.h"
#include "shell/controls/currency.h"
#include "shell/controls/text.h"
#include "shell/navigator.h"

namespace norvale {

using namespace backoffice;

QColor purchaseStatusColor(PurchaseStatus status) {
  switch (status) {
    case PurchaseStatus::received:
      return tone::green;
    case PurchaseStatus::cancelled:
      return tone::red;
    case PurchaseStatus::pending:
      break;
  }
  return tone::orange;
}

namespace {

struct ChipSpec {
  QString label;
  std::optional<PurchaseStatus> status;
  QColor color;
};

QList<ChipSpec> chipSpecs() {
  return {{QStringLiteral("All"), std::nullopt, colors::brand},
          {QStringLiteral("Pending"), PurchaseStatus::pending, tone::orange},
          {QStringLiteral("Received"), PurchaseStatus::received, tone::green},
          {QStringLiteral("Cancelled"), PurchaseStatus::cancelled, tone::red}};
}

QWidget* iconText(Icon icon, const QString& value) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  row->addWidget(iconLabel(icon, colors::grey600, 15));
  row->addWidget(text(value, {.color = colors::grey600, .size = 13}));
  return box;
}

// A figure card: the glyph in a tinted square, the title and the value.
QFrame* summaryCard(const QString& titleText, QWidget* value, Icon icon, const QColor& color) {
  auto* frame = card(QStringLiteral("summaryCard"));
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(12);
  auto* badge = iconLabel(icon, color, 24);
  badge->setFixedSize(44, 44);
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, 0.12); border-radius: 12px;")
                           .arg(color.red())
                           .arg(color.green())
                           .arg(color.blue()));
  row->addWidget(badge);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  column->addWidget(text(titleText, {.color = colors::grey600, .ellipsis = true, .size = 13}));
  column->addWidget(value, 0, Qt::AlignLeft);
  row->addLayout(column, 1);
  return frame;
}

}  // namespace

// --- PurchasesTab ---

PurchasesTab::PurchasesTab(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("purchasesTab"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(14);

  auto* bar = new QHBoxLayout;
  bar->setSpacing(8);
  for (const ChipSpec& spec : chipSpecs()) {
    auto* chip = filterChip(spec.label, !spec.status, spec.color, [this, status = spec.status] { setFilter(status); });
    chip->setObjectName(QStringLiteral("filter") + spec.label);
    chips_.append(chip);
    bar->addWidget(chip);
  }
  bar->addStretch();
  auto* add = filledButton(
      QStringLiteral("New Purchase"), [this] { openEditor(std::nullopt); }, Icon::Add);
  add->setObjectName(QStringLiteral("newPurchase"));
  bar->addWidget(add);
  column->addLayout(bar);

  body_ = new QStackedWidget;
  auto* empty = new QWidget;
  auto* emptyColumn = new QVBoxLayout(empty);
  emptyColumn->addStretch();
  emptyColumn->addWidget(iconLabel(glyph::receiptLong, colors::grey400, 56), 0, Qt::AlignHCenter);
  auto* emptyText = text(QStringLiteral("No purchases found"), {.color = colors::grey600, .size = 16});
  emptyText->setObjectName(QStringLiteral("purchasesEmpty"));
  emptyColumn->addWidget(emptyText, 0, Qt::AlignHCenter);
  emptyColumn->addStretch();
  body_->addWidget(empty);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget;
  list_ = new QVBoxLayout(holder);
  list_->setContentsMargins(0, 0, 6, 6);
  list_->setSpacing(12);
  scroll->setWidget(holder);
  body_->addWidget(scroll);
  column->addWidget(body_, 1);
}

void PurchasesTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!loadedOnce_) {
    loadedOnce_ = true;
    loadPurchases();
  }
}

void PurchasesTab::setFilter(std::optional<PurchaseStatus> filter) {
  if (filter == filter_) return;  // the chip already chosen: nothing to load
  filter_ = filter;
  const QList<ChipSpec> specs = chipSpecs();
  for (int i = 0; i < chips_.size(); ++i) setChipSelected(chips_[i], specs[i].status == filter_, specs[i].color);
  loadPurchases();
}

QCoro::Task<void> PurchasesTab::loadPurchases() {
  QPointer<PurchasesTab> self(this);
  const int generation = ++generation_;
  ++loadsStarted_;
  co_await PurchaseDB::refresh();
  if (!self || generation != generation_) co_return;  // a newer load sets the list
  purchases_ = filter_ ? PurchaseDB{}.getPurchasesByStatus(*filter_) : PurchaseDB{}.getAllPurchases();
  showList();
  emit loaded();
}

void PurchasesTab::showList() {
  while (QLayoutItem* item = list_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  if (purchases_.isEmpty()) {
    body_->setCurrentIndex(0);
    return;
  }
  for (const Purchase& purchase : std::as_const(purchases_)) list_->addWidget(purchaseCard(purchase));
  list_->addStretch();
  body_->setCurrentIndex(1);
}

QWidget* PurchasesTab::purchaseCard(const Purchase& purchase) {
  auto* frame = new TapFrame([this, purchase] { openEditor(purchase); });
  frame->setObjectName(QStringLiteral("purchaseCard"));
  frame->setProperty("purchaseId", purchase.id);
  frame->setStyleSheet(QStringLiteral("QFrame#purchaseCard { background: white; border: 1px solid %1; border-radius: "
                                      "14px; } QFrame#purchaseCard:hover { border-color: %2; }")
                           .arg(tone::border.name(), colors::brand.name()));
  const QColor color = purchaseStatusColor(purchase.status);
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(14);
  auto* icon = iconLabel(glyph::receiptLong, color, 26);
  icon->setFixedSize(48, 48);
  icon->setAlignment(Qt::AlignCenter);
  icon->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, 0.12); border-radius: 12px;")
                          .arg(color.red())
                          .arg(color.green())
                          .arg(color.blue()));
  row->addWidget(icon);

  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* first = new QHBoxLayout;
  first->setSpacing(10);
  auto* number = text(purchase.purchaseNo, {.color = colors::nearBlack, .fontWeight = 700, .size = 16});
  number->setObjectName(QStringLiteral("purchaseNo"));
  first->addWidget(number);
  auto* badge = pill(purchaseStatusName(purchase.status).toUpper(), color);
  badge->setObjectName(QStringLiteral("statusBadge"));
  first->addWidget(badge);
  first->addStretch();
  column->addLayout(first);
  auto* second = new QHBoxLayout;
  second->setSpacing(16);
  auto* vendor = iconText(glyph::business, purchase.vendorName);
  vendor->setObjectName(QStringLiteral("purchaseVendor"));
  second->addWidget(vendor);
  // The creation day as the person's calendar has it.
  auto* date = iconText(
      glyph::calendar,
      QLocale(QLocale::English).toString(purchase.createdAt.toLocalTime().date(), QStringLiteral("MMM d, yyyy")));
  date->setObjectName(QStringLiteral("purchaseDate"));
  second->addWidget(date);
  second->addStretch();
  column->addLayout(second);
  auto* count =
      text(QString::number(purchase.items.size()) + QStringLiteral(" items"), {.color = colors::grey600, .size = 13});
  count->setObjectName(QStringLiteral("purchaseItemCount"));
  column->addWidget(count);
  row->addLayout(column, 1);

  auto* right = new QVBoxLayout;
  right->setSpacing(8);
  auto* total = new Currency(QJsonValue(static_cast<double>(purchase.totalAmount)),
                             {.color = colors::brand, .size = 18, .iconSize = 16, .fontWeight = 700});
  total->setObjectName(QStringLiteral("purchaseTotal"));
  right->addWidget(total, 0, Qt::AlignRight);
  if (purchase.status == PurchaseStatus::pending) {
    QPushButton* mark = nullptr;
    mark = filledButton(QStringLiteral("Mark Received"), {}, glyph::pending, tone::green);
    mark->setObjectName(QStringLiteral("markReceived"));
    connect(mark, &QPushButton::clicked, this, [this, purchase, mark] {
      mark->setEnabled(false);  // one update at a time
      markReceived(purchase);
    });
    right->addWidget(mark, 0, Qt::AlignRight);
  }
  row->addLayout(right);
  return frame;
}

QCoro::Task<void> PurchasesTab::openEditor(std::optional<Purchase> purchase) {
  QPointer<PurchasesTab> self(this);
  const bool isNew = !purchase;
  Route* route = AddEditPurchase::open(purchase);
  const QVariant result = co_await Navigator::waitFor(route);
  if (!self || !result.toBool()) co_return;
  co_await loadPurchases();
  if (!self) co_return;
  showSuccess(isNew ? QStringLiteral("Purchase created successfully")
                    : QStringLiteral("Purchase updated successfully"));
}

QCoro::Task<void> PurchasesTab::markReceived(Purchase purchase) {
  QPointer<PurchasesTab> self(this);
  const QString id = purchase.id;
  const auto saved = co_await PurchaseDB{}.markAsReceived(id);
  if (!self) co_return;
  if (!saved) {
    showFailure(saved.error());
    co_await loadPurchases();
    co_return;
  }
  co_await loadPurchases();
  if (!self) co_return;
  showSuccess(QStringLiteral("Purchase marked as received"));
}

// --- PurchaseIndex ---

PurchaseIndex::PurchaseIndex(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("purchaseIndex"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(22, 20, 22, 16);
  column->setSpacing(6);
  column->addWidget(title(QStringLiteral("Purchase Management"), {.size = 24}));
  column->addWidget(text(QStringLiteral("Manage vendors and purchase orders"), {.color = colors::grey600, .size = 14}));
  column->addSpacing(12);

  auto* figures = new QHBoxLayout;
  figures->setSpacing(14);
  totalCount_ = text(QStringLiteral("0"), {.color = colors::nearBlack, .fontWeight = 700, .size = 20});
  pendingCount_ = text(QStringLiteral("0"), {.color = colors::nearBlack, .fontWeight = 700, .size = 20});
  totalAmount_ = new Currency(QJsonValue(0), {.size = 20, .iconSize = 17, .fontWeight = 700});
  pendingAmount_ = new Currency(QJsonValue(0), {.size = 20, .iconSize = 17, .fontWeight = 700});
  totalCount_->setObjectName(QStringLiteral("figureTotalPurchases"));
  pendingCount_->setObjectName(QStringLiteral("figurePendingOrders"));
  totalAmount_->setObjectName(QStringLiteral("figureTotalSpent"));
  pendingAmount_->setObjectName(QStringLiteral("figurePendingAmount"));
  figures->addWidget(summaryCard(QStringLiteral("Total Purchases"), totalCount_, glyph::shoppingCart, colors::brand),
                     1);
  figures->addWidget(summaryCard(QStringLiteral("Pending Orders"), pendingCount_, glyph::pending, tone::orange), 1);
  figures->addWidget(summaryCard(QStringLiteral("Total Spent"), totalAmount_, glyph::payments, tone::blue), 1);
  figures->addWidget(summaryCard(QStringLiteral("Pending Amount"), pendingAmount_, glyph::wallet, tone::red), 1);
  column->addLayout(figures);
  column->addSpacing(10);

  tabs_ = new QTabBar;
  tabs_->setObjectName(QStringLiteral("purchaseTabs"));
  tabs_->addTab(QStringLiteral("Purchases"));
  tabs_->addTab(QStringLiteral("Vendors"));
  tabs_->setDrawBase(false);
  tabs_->setExpanding(false);
  tabs_->setFont(brandFont(15, 600));
  tabs_->setStyleSheet(
      QStringLiteral("QTabBar::tab { background: transparent; color: #616161; padding: 10px 22px; border: none;"
                     " border-bottom: 3px solid transparent; }"
                     "QTabBar::tab:selected { color: #0D6646; border-bottom: 3px solid #0D6646; }"
                     "QTabBar::tab:hover { color: #0D6646; }"));
  column->addWidget(tabs_);
  auto* divider = new QFrame;
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: #E0E6E3;"));
  column->addWidget(divider);

  pages_ = new QStackedWidget;
  purchases_ = new PurchasesTab;
  vendors_ = new VendorsTab;
  pages_->addWidget(purchases_);
  pages_->addWidget(vendors_);
  column->addWidget(pages_, 1);
  connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);

  // The figures follow every read of the purchase list made while the screen is shown, so they
  // match the server's list after each change.
  connect(purchases_, &PurchasesTab::loaded, this, [this] { showStatistics(); });
}

void PurchaseIndex::showStatistics() {
  const PurchaseStatistics s = PurchaseDB{}.getStatistics();
  totalCount_->setText(QString::number(s.totalPurchases));
  pendingCount_->setText(QString::number(s.pendingCount));
  totalAmount_->setPrice(QJsonValue(static_cast<double>(s.totalAmount)));
  pendingAmount_->setPrice(QJsonValue(static_cast<double>(s.pendingAmount)));
}

QStringList PurchaseIndex::shownFigures() const {
  return {totalCount_->text(), pendingCount_->text(), totalAmount_->amountText(), pendingAmount_->amountText()};
}

}  // namespace norvale
