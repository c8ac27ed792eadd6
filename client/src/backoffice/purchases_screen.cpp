/*
 * Draws the purchase management screen: figure cards on top, and under them two tabs, one listing
 * purchases page by page and the other for vendors. Choosing a filter chip, closing the editor
 * with a save and pressing Retry lead to a fresh first page, and scrolling near the end appends
 * further ones. After a fresh read or a purchase marked as received, the list signals the outer
 * screen, which asks the server for its sums again. The server calls are coroutines that may
 * finish late or out of order, so each load compares a counter before it touches the widgets and
 * stops if they are gone.
 */
#include "backoffice/purchases_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "backoffice/purchase_editor.h"
#include "backoffice/purchase_list.h"
#include "backoffice/purchase_stores.h"
#include "backoffice/vendors_tab.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/icons.h"
#include "shell/controls/snack.h"
#include "shell/controls/surfaces.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

// Pending leaves the switch by break and takes the colour after it, so a value outside the three
// cases also gets the warning colour instead of running off the end of the function.
QColor purchaseStatusColor(PurchaseStatus status) {
  switch (status) {
    case PurchaseStatus::received:
      return theme::success;
    case PurchaseStatus::cancelled:
      return theme::danger;
    case PurchaseStatus::pending:
      break;
  }
  return theme::warning;
}

namespace {

struct ChipSpec {
  QString label;
  // No status means no filtering, which is how the "All" chip is told from the others.
  std::optional<PurchaseStatus> status;
  QColor color;
};

// The order matters: setFilter pairs these entries with the chips by index, so both must come from
// this one list.
QList<ChipSpec> chipSpecs() {
  return {{QStringLiteral("All"), std::nullopt, theme::brand},
          {QStringLiteral("Pending"), PurchaseStatus::pending, theme::warning},
          {QStringLiteral("Received"), PurchaseStatus::received, theme::success},
          {QStringLiteral("Cancelled"), PurchaseStatus::cancelled, theme::danger}};
}

// A figure card: the glyph in a tinted square, the title and the value.
QFrame* summaryCard(const QString& titleText, QWidget* value, Icon icon, const QColor& color) {
  // The value widget is made by the caller but becomes a child of the card once it is in the
  // layout, and is deleted with it. The caller may keep its pointer to update the figure while the
  // card lives.
  auto* frame = card(QStringLiteral("summaryCard"));
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(12);
  auto* badge = iconLabel(icon, color, 24);
  badge->setFixedSize(44, 44);
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(themed(QStringLiteral("background: @tone/12; border-radius: 12px;"), {{u"tone", color}}));
  row->addWidget(badge);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  column->addWidget(text(titleText, {.color = theme::textMuted, .ellipsis = true, .size = 13}));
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
    // The status is copied into the callback, because spec refers to a temporary list that is gone
    // after the loop. The chip without a status starts selected, so the first look of the bar is
    // "All".
    auto* chip = filterChip(spec.label, !spec.status, spec.color, [this, status = spec.status] { setFilter(status); });
    chip->setObjectName(QStringLiteral("filter") + spec.label);
    chips_.append(chip);
    bar->addWidget(chip);
  }
  bar->addStretch();
  auto* add = filledButton(QStringLiteral("New Purchase"), [this] { openEditor(std::nullopt); }, {.icon = Icon::Add});
  add->setObjectName(QStringLiteral("newPurchase"));
  bar->addWidget(add);
  column->addLayout(bar);

  // showList picks these pages by number, so they must be added in this order: 0 the empty
  // message, 1 the list, 2 the failure.
  body_ = new QStackedWidget;
  auto* empty = new QWidget;
  auto* emptyColumn = new QVBoxLayout(empty);
  emptyColumn->addStretch();
  emptyColumn->addWidget(iconLabel(Icon::ReceiptLong, theme::inactive, 56), 0, Qt::AlignHCenter);
  auto* emptyText = text(QStringLiteral("No purchases found"), {.color = theme::textMuted, .size = 16});
  emptyText->setObjectName(QStringLiteral("purchasesEmpty"));
  emptyColumn->addWidget(emptyText, 0, Qt::AlignHCenter);
  emptyColumn->addStretch();
  body_->addWidget(empty);

  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  list_ = new PurchaseList;
  scroll_->setWidget(list_);
  body_->addWidget(scroll_);

  // A read that failed: what went wrong and Retry, never the empty list's words.
  auto* failed = new QWidget;
  auto* failedColumn = new QVBoxLayout(failed);
  failedColumn->addStretch();
  failedColumn->addWidget(iconLabel(Icon::ErrorOutline, theme::danger, 56), 0, Qt::AlignHCenter);
  auto* failedTitle =
      text(QStringLiteral("Failed to load purchases"), {.color = theme::text, .fontWeight = 600, .size = 16});
  failedTitle->setWordWrap(false);
  failedColumn->addWidget(failedTitle, 0, Qt::AlignHCenter);
  errorLabel_ = text(QString(), {.color = theme::textMuted, .size = 14});
  errorLabel_->setObjectName(QStringLiteral("purchasesError"));
  // The message can be long server text, so it wraps inside the maximum width set below instead of
  // widening the tab.
  errorLabel_->setWordWrap(true);
  errorLabel_->setAlignment(Qt::AlignCenter);
  errorLabel_->setMaximumWidth(560);
  failedColumn->addWidget(errorLabel_, 0, Qt::AlignHCenter);
  auto* retry = outlinedButton(QStringLiteral("Retry"), [this] { loadPurchases(); });
  retry->setObjectName(QStringLiteral("purchasesRetry"));
  failedColumn->addWidget(retry, 0, Qt::AlignHCenter);
  failedColumn->addStretch();
  body_->addWidget(failed);
  column->addWidget(body_, 1);

  connect(list_, &PurchaseList::openRequested, this, [this](const Purchase& purchase) { openEditor(purchase); });
  connect(list_, &PurchaseList::markReceivedRequested, this,
          [this](const Purchase& purchase) { markReceived(purchase); });
  connect(list_, &PurchaseList::currentMoved, this, &PurchasesTab::bringIntoView);
  // Scrolling changes the value, while added rows or a resized window change the range without any
  // scrolling. Both are watched, or a list that grows or a window that is enlarged could reach its
  // end with no further page asked for.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { loadMoreWhenNearEnd(); });
  connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { loadMoreWhenNearEnd(); });
}

const QList<Purchase>& PurchasesTab::shownPurchases() const { return list_->purchases(); }

void PurchasesTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first read waits until the tab is shown. Showing it again after a switch of tabs keeps the
  // list, its filter and its scroll position.
  if (!loadedOnce_) {
    loadedOnce_ = true;
    loadPurchases();
  }
}

void PurchasesTab::setFilter(std::optional<PurchaseStatus> filter) {
  if (filter == filter_) return;  // the chip already chosen: nothing to load
  // Set before loadPurchases runs, since that reads filter_ for its request.
  filter_ = filter;
  const QList<ChipSpec> specs = chipSpecs();
  // Comparing optionals covers "All" too: with no filter, the entry without a status is equal and
  // the three others are not.
  for (int i = 0; i < chips_.size(); ++i) setChipSelected(chips_[i], specs[i].status == filter_, specs[i].color);
  loadPurchases();
}

// Reads the first page under the current filter and replaces the list with it. Raising the
// generation makes an earlier loadPurchases or loadMore still waiting drop its answer, so a slow
// reply for "Pending" can't overwrite the list after "Received" was chosen.
QCoro::Task<void> PurchasesTab::loadPurchases() {
  QPointer<PurchasesTab> self(this);
  const int generation = ++generation_;
  ++loadsStarted_;
  // A loadMore overtaken by this load returns without clearing the flag, so it is cleared here;
  // otherwise no further page would load.
  loadingMore_ = false;
  const PageResult<Purchase> page = co_await PosPurchases::getPurchasePage(PageQuery{.limit = kPageSize}, filter_);
  if (!self || generation != generation_) co_return;  // a newer load sets the list
  if (!page) {
    error_ = page.error();
    // With no following page kept, scrolling asks for nothing until a load succeeds. The old rows
    // stay in the list widget, hidden behind the failure page.
    more_.reset();
  } else {
    error_.reset();
    // The error and the following page are set before the rows change, because a changed scroll
    // range calls loadMoreWhenNearEnd, which reads both.
    more_ = page->following();
    list_->setPurchases(page->rows);
    scroll_->verticalScrollBar()->setValue(0);
  }
  emit purchasesRead();
  showList();
  // Asked directly as well, since a page too short to need scrolling may leave the scroll range as
  // it was and send no signal.
  loadMoreWhenNearEnd();
}

void PurchasesTab::loadMoreWhenNearEnd() {
  if (loadingMore_ || !more_ || error_) return;
  const QScrollBar* bar = scroll_->verticalScrollBar();
  // Near the end means at most one viewport height left to scroll. With a maximum of 3000 and a
  // viewport of 700, a value of 2300 leaves 700 and loads, while 2299 leaves 701 and does not. A
  // list that fits entirely has a maximum of 0 and loads at once.
  if (bar->maximum() - bar->value() <= scroll_->viewport()->height()) loadMore();
}

QCoro::Task<void> PurchasesTab::loadMore() {
  if (loadingMore_ || !more_) co_return;
  QPointer<PurchasesTab> self(this);
  // Remembers the generation without raising it: a further page belongs to the load that began the
  // list and must not cancel it.
  const int generation = generation_;
  loadingMore_ = true;
  const PageResult<Purchase> page = co_await PosPurchases::getPurchasePage(*more_, filter_);
  // The flag is left alone here, because the newer load has already cleared it and may have a
  // loadMore of its own running, which clearing it again would let a second one join.
  if (!self || generation != generation_) co_return;
  // Cleared before the rows are added, so the range change they cause can ask for the next page if
  // the end is still near. On failure more_ keeps the same page, which is what a later try asks
  // for.
  loadingMore_ = false;
  if (!page) {
    // What is shown stays; the next scroll near the end tries again.
    showFailure(QStringLiteral("Failed to load more purchases: ") + page.error());
    co_return;
  }
  more_ = page->following();
  // Rows are matched by id against those already listed, so a purchase that turns up on two pages
  // gets one card.
  list_->appendPurchases(unshownRows(page->rows, list_->purchases(), [](const Purchase& p) { return p.id; }));
  emit loaded();
}

void PurchasesTab::showList() {
  // An error wins over the row count, since rows from an earlier read may still be in the list.
  if (error_) {
    errorLabel_->setText(*error_);
    body_->setCurrentIndex(2);
  } else {
    body_->setCurrentIndex(list_->count() == 0 ? 0 : 1);
  }
  emit loaded();
}

void PurchasesTab::bringIntoView(int row) {
  const QRect card = list_->rowRect(row);
  // A null rectangle means there is no card to scroll to for that row.
  if (card.isNull()) return;
  // Half the height as margin around the centre takes in the whole card: one at 1000 with height
  // 120 has its centre at 1059, and 60 either way covers 999 to 1119. The horizontal margin is 0.
  scroll_->ensureVisible(card.center().x(), card.center().y(), 0, card.height() / 2);
}

// Opens the editor, empty when no purchase is given, and waits for it to close. The purchase is
// taken by value because the coroutine outlives the signal argument it came from.
QCoro::Task<void> PurchasesTab::openEditor(std::optional<Purchase> purchase) {
  QPointer<PurchasesTab> self(this);
  const bool isNew = !purchase;
  Route* route = AddEditPurchase::open(purchase);
  const QVariant result = co_await Navigator::waitFor(route);
  // An editor closed without a true result, an empty one included, leaves the list unread and
  // shows no message.
  if (!self || !result.toBool()) co_return;
  co_await loadPurchases();
  if (!self) co_return;
  showSuccess(isNew ? QStringLiteral("Purchase created successfully")
                    : QStringLiteral("Purchase updated successfully"));
}

// Takes a copy for the same reason as openEditor: the list's row may be replaced while the save is
// waiting.
QCoro::Task<void> PurchasesTab::markReceived(Purchase purchase) {
  QPointer<PurchasesTab> self(this);
  const auto saved = co_await PurchaseDB::markAsReceived(purchase);
  if (!self) co_return;
  if (!saved) {
    showFailure(saved.error());
    // After a refusal the list is read again, so the cards follow what the server holds.
    co_await loadPurchases();
    co_return;
  }
  // The card changes where it is, so a purchase far down the list is marked without the list
  // being read again from its first page; under a filter it no longer matches, it leaves.
  if (filter_ && saved->status != *filter_) {
    list_->removePurchase(saved->id);
  } else if (!list_->replacePurchase(*saved)) {
    co_await loadPurchases();
    if (!self) co_return;
  }
  // A change in place reads no page, so the signal is sent here to have the figures read again.
  emit purchasesRead();
  showList();
  showSuccess(QStringLiteral("Purchase marked as received"));
}

// --- PurchaseIndex ---

PurchaseIndex::PurchaseIndex(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("purchaseIndex"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(22, 20, 22, 16);
  column->setSpacing(6);
  column->addWidget(title(QStringLiteral("Purchase Management"), {.size = 24}));
  column->addWidget(text(QStringLiteral("Manage vendors and purchase orders"), {.color = theme::textMuted, .size = 14}));
  column->addSpacing(12);

  auto* figures = new QHBoxLayout;
  figures->setSpacing(14);
  totalCount_ = text(QStringLiteral("0"), {.color = theme::text, .fontWeight = 700, .size = 20});
  pendingCount_ = text(QStringLiteral("0"), {.color = theme::text, .fontWeight = 700, .size = 20});
  totalAmount_ = new Currency(QJsonValue(0), {.size = 20, .iconSize = 17, .fontWeight = 700});
  pendingAmount_ = new Currency(QJsonValue(0), {.size = 20, .iconSize = 17, .fontWeight = 700});
  // After a failed read there is no amount to show: a dash in place of the amount.
  const auto amountOrDash = [](Currency* amount, QLabel** dash) {
    // Amount and dash share one box, so the card holds a single value widget while showFigures
    // swaps which of the two is seen. The dash is handed back through the pointer argument.
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(amount);
    *dash = text(QStringLiteral("—"), {.color = theme::text, .fontWeight = 700, .size = 20});
    (*dash)->hide();
    row->addWidget(*dash);
    return box;
  };
  QWidget* totalAmountBox = amountOrDash(totalAmount_, &totalAmountDash_);
  QWidget* pendingAmountBox = amountOrDash(pendingAmount_, &pendingAmountDash_);
  totalCount_->setObjectName(QStringLiteral("figureTotalPurchases"));
  pendingCount_->setObjectName(QStringLiteral("figurePendingOrders"));
  totalAmount_->setObjectName(QStringLiteral("figureTotalSpent"));
  pendingAmount_->setObjectName(QStringLiteral("figurePendingAmount"));
  figures->addWidget(summaryCard(QStringLiteral("Total Purchases"), totalCount_, Icon::ShoppingCart, theme::brand),
                     1);
  figures->addWidget(summaryCard(QStringLiteral("Pending Orders"), pendingCount_, Icon::PendingActions, theme::warning), 1);
  figures->addWidget(summaryCard(QStringLiteral("Total Spent"), totalAmountBox, Icon::Payments, theme::info), 1);
  figures->addWidget(summaryCard(QStringLiteral("Pending Amount"), pendingAmountBox, Icon::Wallet, theme::danger), 1);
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
      themed(QStringLiteral("QTabBar::tab { background: transparent; color: @textSecondary; padding: 10px 22px;"
                            " border: none; border-bottom: 3px solid transparent; }"
                            "QTabBar::tab:selected { color: @brand; border-bottom: 3px solid @brand; }"
                            "QTabBar::tab:hover { color: @brand; }")));
  column->addWidget(tabs_);
  auto* divider = new QFrame;
  divider->setFixedHeight(1);
  divider->setStyleSheet(themed(QStringLiteral("background: @border;")));
  column->addWidget(divider);

  pages_ = new QStackedWidget;
  // Its first read starts when it is shown, after this constructor has connected purchasesRead, so
  // the first signal also loads the figures.
  purchases_ = new PurchasesTab;
  vendors_ = new VendorsTab;
  pages_->addWidget(purchases_);
  pages_->addWidget(vendors_);
  column->addWidget(pages_, 1);
  // The tab index is used directly as the page index, so tabs and pages must be added in the same
  // order.
  connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);

  // The figures are the server's sums over every purchase, read again with every read of the
  // list made while the screen is shown, so they match the server after each change.
  connect(purchases_, &PurchasesTab::purchasesRead, this, [this] { loadFigures(); });
}

// Several reads can overlap, for example after quick filter changes; the counter lets the last one
// started set the figures. A failed read passes no figures on, which shows dashes rather than
// outdated sums.
QCoro::Task<void> PurchaseIndex::loadFigures() {
  QPointer<PurchaseIndex> self(this);
  const int generation = ++figuresGeneration_;
  const auto figures = co_await PosPurchases::getSummary();
  if (!self || generation != figuresGeneration_) co_return;  // a newer read sets them
  showFigures(figures ? std::optional<PurchaseStatistics>(*figures) : std::nullopt);
  emit figuresRead();
}

void PurchaseIndex::showFigures(const std::optional<PurchaseStatistics>& s) {
  const QString dash = QStringLiteral("\u2014");
  totalCount_->setText(s ? QString::number(s->totalPurchases) : dash);
  pendingCount_->setText(s ? QString::number(s->pendingCount) : dash);
  totalAmount_->setVisible(s.has_value());
  pendingAmount_->setVisible(s.has_value());
  totalAmountDash_->setVisible(!s);
  pendingAmountDash_->setVisible(!s);
  // The amounts keep their previous values while hidden, and the next successful read sets them
  // and shows them again.
  if (!s) return;
  // The JSON number is a double, which holds whole minor units exactly up to 2^53, about 9
  // quadrillion.
  totalAmount_->setPrice(QJsonValue(static_cast<double>(s->totalAmount)));
  pendingAmount_->setPrice(QJsonValue(static_cast<double>(s->pendingAmount)));
}

QStringList PurchaseIndex::shownFigures() const {
  // isHidden tells whether the dash itself was hidden, even when the screen is not on display;
  // isVisible would be false for both widgets then.
  const auto amount = [](const Currency* c, const QLabel* dash) { return dash->isHidden() ? c->amountText() : dash->text(); };
  return {totalCount_->text(), pendingCount_->text(), amount(totalAmount_, totalAmountDash_),
          amount(pendingAmount_, pendingAmountDash_)};
}

}  // namespace norvale
