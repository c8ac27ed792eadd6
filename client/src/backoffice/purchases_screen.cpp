#include "backoffice/purchases_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "backoffice/backoffice_ui.h"
#include "core/util/display_words.h"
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

// The cards' looks, set once on the list's holder rather than on each card: a style sheet on a
// widget of its own makes Qt polish that widget and everything in it again, which is most of
// what a card cost to make. The parts of a card are told apart by their object names and by
// the `statusTone` property (a status name) where the colour follows the purchase's status.
QString cardSheet() {
  const auto rgba = [](const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
  };
  QString sheet =
      QStringLiteral(
          "QFrame#purchaseCard { background: white; border: 1px solid %1; border-radius: 14px; }"
          "QFrame#purchaseCard:hover { border-color: %2; }"
          "QLabel#purchaseNo { background: transparent; color: %3; }"
          "QLabel[cardText=\"sub\"] { background: transparent; color: %4; }"
          "QPushButton#markReceived { background: %5; color: white; border: none; border-radius: 10px;"
          " padding: 10px 18px; }"
          "QPushButton#markReceived:hover { background: %6; }"
          "QPushButton#markReceived:disabled { background: #DCE3E0; color: #8A968F; }")
          .arg(tone::border.name(), colors::brand.name(), colors::nearBlack.name(QColor::HexArgb),
               colors::grey600.name(QColor::HexArgb), tone::green.name(), tone::green.lighter(112).name());
  for (const PurchaseStatus status : {PurchaseStatus::pending, PurchaseStatus::received, PurchaseStatus::cancelled}) {
    const QColor color = purchaseStatusColor(status);
    const QString name = purchaseStatusName(status);
    sheet += QStringLiteral("QLabel#statusIcon[statusTone=\"%1\"] { background: %2; border-radius: 12px; }"
                            "QLabel#statusBadge[statusTone=\"%1\"] { background: %2; color: %3; border-radius: 9px;"
                            " padding: 3px 9px; }")
                 .arg(name, rgba(color, 0.12), color.darker(115).name());
  }
  return sheet;
}

// A line of a card's text in the default font at `size` pixels, wrapped when it is too long.
QLabel* cardText(const QString& value, int size, int weight = 0) {
  auto* label = new QLabel(value);
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  font.setPixelSize(size);
  if (weight) font.setWeight(static_cast<QFont::Weight>(weight));
  label->setFont(font);
  label->setWordWrap(true);
  return label;
}

// A grey glyph and a grey text.
QWidget* iconText(Icon icon, const QString& value) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  row->addWidget(iconLabel(icon, colors::grey600, 15));
  auto* label = cardText(value, 13);
  label->setProperty("cardText", QStringLiteral("sub"));
  row->addWidget(label);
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
  holder->setStyleSheet(cardSheet());
  list_ = new QVBoxLayout(holder);
  list_->setContentsMargins(0, 0, 6, 6);
  list_->setSpacing(12);
  scroll->setWidget(holder);
  body_->addWidget(scroll);
  column->addWidget(body_, 1);

  // Zero-interval timers: one batch each time the event loop comes round, between the paints
  // and the person's taps.
  filler_ = new QTimer(this);
  filler_->setInterval(0);
  connect(filler_, &QTimer::timeout, this, [this] { addCards(kCardsPerTurn); });
  dropper_ = new QTimer(this);
  dropper_->setInterval(0);
  connect(dropper_, &QTimer::timeout, this, &PurchasesTab::dropOldCards);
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
  emit purchasesRead();
  showList();
}

void PurchasesTab::showList() {
  // The cards of the last list go out of the layout and out of sight at once; deleting a long
  // list's worth of widgets is spread over the turns after, like making them.
  filler_->stop();
  while (QLayoutItem* item = list_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      oldPages_.append(w);
    }
    delete item;
  }
  dropOldCards();
  made_ = 0;
  page_ = nullptr;
  pages_ = 0;
  if (purchases_.isEmpty()) {
    body_->setCurrentIndex(0);
    emit loaded();
    return;
  }
  list_->addStretch();
  // The cards that fill the view come with the list; the rest follow a batch per turn.
  addCards(kFirstCards);
  body_->setCurrentIndex(1);
}

void PurchasesTab::addCards(int count) {
  const int end = std::min(static_cast<int>(purchases_.size()), made_ + count);
  for (; made_ < end; ++made_) {
    // The cards sit in pages of a few: a card added to the last page lays out that page again
    // rather than the whole list, so a turn costs the same at the thousandth card as at the tenth.
    if (!page_ || page_->count() == kCardsPerPage) {
      auto* page = new QWidget;
      page->setObjectName(QStringLiteral("purchasePage"));
      page_ = new QVBoxLayout(page);
      page_->setContentsMargins(0, 0, 0, 0);
      page_->setSpacing(list_->spacing());
      list_->insertWidget(pages_++, page);  // above the closing stretch
    }
    page_->addWidget(purchaseCard(purchases_.at(made_)));
  }
  if (made_ < purchases_.size()) {
    if (!filler_->isActive()) filler_->start();
    return;
  }
  filler_->stop();
  emit loaded();
}

void PurchasesTab::dropOldCards() {
  if (!oldPages_.isEmpty()) oldPages_.takeFirst()->deleteLater();
  if (oldPages_.isEmpty()) {
    dropper_->stop();
  } else if (!dropper_->isActive()) {
    dropper_->start();
  }
}

QWidget* PurchasesTab::purchaseCard(const Purchase& purchase) {
  auto* frame = new TapFrame([this, purchase] { openEditor(purchase); });
  frame->setObjectName(QStringLiteral("purchaseCard"));
  frame->setProperty("purchaseId", purchase.id);
  const QColor color = purchaseStatusColor(purchase.status);
  const QString statusName = purchaseStatusName(purchase.status);
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(14);
  auto* icon = iconLabel(glyph::receiptLong, color, 26);
  icon->setObjectName(QStringLiteral("statusIcon"));
  icon->setProperty("statusTone", statusName);
  icon->setFixedSize(48, 48);
  icon->setAlignment(Qt::AlignCenter);
  row->addWidget(icon);

  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* first = new QHBoxLayout;
  first->setSpacing(10);
  auto* number = cardText(purchase.purchaseNo, 16, 700);
  number->setObjectName(QStringLiteral("purchaseNo"));
  first->addWidget(number);
  auto* badge = new QLabel(statusName.toUpper());
  badge->setObjectName(QStringLiteral("statusBadge"));
  badge->setProperty("bo", QStringLiteral("pill"));
  badge->setProperty("statusTone", statusName);
  badge->setFont(brandFont(12, 600));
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
  auto* count = cardText(countOf(purchase.items.size(), QStringLiteral("item"), QStringLiteral("items")), 13);
  count->setObjectName(QStringLiteral("purchaseItemCount"));
  count->setProperty("cardText", QStringLiteral("sub"));
  column->addWidget(count);
  row->addLayout(column, 1);

  auto* right = new QVBoxLayout;
  right->setSpacing(8);
  auto* total = new Currency(QJsonValue(static_cast<double>(purchase.totalAmount)),
                             {.color = colors::brand, .size = 18, .iconSize = 16, .fontWeight = 700});
  total->setObjectName(QStringLiteral("purchaseTotal"));
  right->addWidget(total, 0, Qt::AlignRight);
  if (purchase.status == PurchaseStatus::pending) {
    auto* mark = new QPushButton(QStringLiteral("Mark Received"));
    mark->setObjectName(QStringLiteral("markReceived"));
    mark->setProperty("bo", QStringLiteral("filledButton"));
    mark->setCursor(Qt::PointingHandCursor);
    mark->setFont(brandFont(14, 600));
    mark->setIcon(iconOf(glyph::pending, Qt::white, 18));
    mark->setIconSize(QSize(18, 18));
    mark->setMinimumHeight(42);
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
  connect(purchases_, &PurchasesTab::purchasesRead, this, [this] { showStatistics(); });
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
