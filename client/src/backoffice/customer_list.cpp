/*
 * Keeps a list of customers for Qt's item views and paints each one as a small chip or as a larger
 * card with the balance due. The model announces its changes to the attached view, which lays the
 * customers out in a grid. The delegate takes the customer behind an index straight from the model
 * and not through data(). The size constants feed both the delegate's size hint and the grid's
 * cells, so the two stay in step.
 */
#include "backoffice/customer_list.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "core/money/money.h"
#include "core/storage/main_db.h"
#include "shell/controls/theme.h"

namespace norvale {

QVariant CustomerListModel::data(const QModelIndex& index, int role) const {
  const POSCustomer* customer = at(index.row());
  if (!index.isValid() || !customer) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return customer->fullName;
  if (role == Qt::UserRole) return customer->id.value_or(QString());
  return {};
}

// The pointer leads into customers_ itself, so use it at once: a reset, append or prepend can
// leave it dangling.
const POSCustomer* CustomerListModel::at(int row) const {
  return row >= 0 && row < customers_.size() ? &customers_[row] : nullptr;
}

int CustomerListModel::rowOf(const QString& id) const {
  for (int i = 0; i < customers_.size(); ++i) {
    if (customers_[i].id.value_or(QString()) == id) return i;
  }
  return -1;
}

void CustomerListModel::reset(QList<POSCustomer> customers) {
  beginResetModel();
  customers_ = std::move(customers);
  endResetModel();
}

void CustomerListModel::append(const QList<POSCustomer>& customers) {
  if (customers.isEmpty()) return;
  const int first = static_cast<int>(customers_.size());
  // The last row given to beginInsertRows is inclusive: 500 held rows and 20 new ones announce
  // rows 500 to 519. An empty list would announce an end before its start, hence the return above.
  beginInsertRows({}, first, first + static_cast<int>(customers.size()) - 1);
  customers_.append(customers);
  endInsertRows();
}

void CustomerListModel::prepend(const POSCustomer& customer) {
  beginInsertRows({}, 0, 0);
  customers_.prepend(customer);
  endInsertRows();
}

bool CustomerListModel::replace(const POSCustomer& customer) {
  const int row = rowOf(customer.id.value_or(QString()));
  if (row < 0) return false;
  customers_[row] = customer;
  // The row keeps its place, so this signal is enough to have it repainted.
  emit dataChanged(index(row), index(row));
  return true;
}

// --- CustomerCardDelegate ---

namespace {

constexpr int kChipWidth = 200;
constexpr int kChipHeight = 60;
constexpr int kCreditWidth = 220;
constexpr int kCreditHeight = 126;

QString phoneText(const POSCustomer& c) { return c.phone.isEmpty() ? QStringLiteral("N/A") : c.phone; }

// The balance with the store's currency code: the painted text has no currency glyphs.
QString balanceText(double minorUnits) {
  return MainDB::currency() + QLatin1Char(' ') + toDisplayPrice(minorUnits);
}

}  // namespace

CustomerCardDelegate::CustomerCardDelegate(Look look, QObject* parent) : QStyledItemDelegate(parent), look_(look) {}

QSize CustomerCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return look_ == Look::Chip ? QSize(kChipWidth, kChipHeight) : QSize(kCreditWidth, kCreditHeight);
}

void CustomerCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  // The cast needs the view's model to be a CustomerListModel itself; with a proxy model in
  // between it gives null and nothing is painted.
  const auto* model = qobject_cast<const CustomerListModel*>(index.model());
  const POSCustomer* customer = model ? model->at(index.row()) : nullptr;
  if (!customer) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const bool hover = option.state & QStyle::State_MouseOver;
  // Half a pixel in on each side puts the 1 pixel outline of the Credit look on whole pixels,
  // which keeps it sharp under antialiasing.
  const QRectF box = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
  if (look_ == Look::Chip) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(hover ? theme::brandTint : theme::brandPale);
    painter->drawRoundedRect(box, 14, 14);
    // The letter badge.
    const QRect badge(option.rect.left() + 10, option.rect.top() + 10, 40, 40);
    painter->setBrush(theme::brand);
    painter->drawEllipse(badge);
    painter->setPen(theme::onColor);
    painter->setFont(brandFont(17, 700));
    const QString letter = customer->fullName.trimmed().left(1).toUpper();
    painter->drawText(badge, Qt::AlignCenter, letter.isEmpty() ? QStringLiteral("?") : letter);
    // QRect::right() is left + width - 1, so the badge ends at offset 49 and the text starts at
    // 60. In a chip 200 wide that leaves 199 - 10 - 60 = 129 pixels, to which both lines are
    // elided.
    const int left = badge.right() + 11;
    const int width = option.rect.right() - 10 - left;
    QFont name = brandFont(14, 600);
    painter->setFont(name);
    painter->setPen(theme::text);
    painter->drawText(QRect(left, option.rect.top() + 11, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(name).elidedText(customer->fullName, Qt::ElideRight, width));
    QFont phone = brandFont(13);
    painter->setFont(phone);
    painter->setPen(theme::textMuted);
    painter->drawText(QRect(left, option.rect.top() + 31, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(phone).elidedText(phoneText(*customer), Qt::ElideRight, width));
  } else {
    painter->setPen(QPen(hover ? theme::brand : theme::border, 1));
    painter->setBrush(theme::surface);
    painter->drawRoundedRect(box, 14, 14);
    const int left = option.rect.left() + 14;
    const int width = option.rect.width() - 28;
    QFont name = brandFont(15, 700);
    painter->setFont(name);
    painter->setPen(theme::text);
    painter->drawText(QRect(left, option.rect.top() + 12, width, 22), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(name).elidedText(customer->fullName, Qt::ElideRight, width));
    QFont small = brandFont(13);
    painter->setFont(small);
    painter->setPen(theme::textMuted);
    painter->drawText(QRect(left, option.rect.top() + 34, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(small).elidedText(phoneText(*customer), Qt::ElideRight, width));
    painter->setFont(brandFont(12));
    // The caption and the amount are placed from the bottom edge. At a height of 126, bottom() is
    // at offset 125, so the caption starts at 73 and the amount at 89, right below its 16 pixels.
    painter->drawText(QRect(left, option.rect.bottom() - 52, width, 16), Qt::AlignLeft | Qt::AlignVCenter,
                      QStringLiteral("Balance Due"));
    QFont balance = brandFont(18, 700);
    painter->setFont(balance);
    painter->setPen(theme::danger);
    painter->drawText(QRect(left, option.rect.bottom() - 36, width, 26), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(balance).elidedText(balanceText(customer->creditBalance), Qt::ElideRight, width));
  }
  painter->restore();
}

namespace {

// Spreads the columns over the whole width: as many cards as fit, each in an equal share of it,
// rather than a strip of empty space at the right.
class CustomerGridView : public QListView {
 public:
  CustomerGridView(QSize card, QWidget* parent) : QListView(parent), card_(card) {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    const int width = std::max(1, viewport()->width() - 1);
    const int gap = 14;
    // n cards need n widths but only n - 1 gaps, so one gap is added before dividing. A viewport
    // 1001 wide gives a width of 1000 and, for chips, 1014 / 214 = 4 columns of 250 each. The
    // lower bound of 1 keeps a very narrow view from dividing by zero.
    const int columns = std::max(1, (width + gap) / (card_.width() + gap));
    setGridSize(QSize(width / columns, card_.height() + gap));
    QListView::resizeEvent(event);
  }

 private:
  QSize card_;
};

}  // namespace

QListView* customerGrid(CustomerListModel* model, CustomerCardDelegate::Look look, QWidget* parent) {
  const QSize card =
      look == CustomerCardDelegate::Look::Chip ? QSize(kChipWidth, kChipHeight) : QSize(kCreditWidth, kCreditHeight);
  auto* view = new CustomerGridView(card, parent);
  view->setModel(model);
  // setItemDelegate does not take ownership, so the view is made the delegate's parent.
  view->setItemDelegate(new CustomerCardDelegate(look, view));
  view->setViewMode(QListView::IconMode);
  view->setFlow(QListView::LeftToRight);
  view->setWrapping(true);
  view->setResizeMode(QListView::Adjust);
  view->setMovement(QListView::Static);
  // Holds because sizeHint() ignores the index; the view need not measure every item.
  view->setUniformItemSizes(true);
  view->setSelectionMode(QAbstractItemView::NoSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setFrameShape(QFrame::NoFrame);
  view->setMouseTracking(true);
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->verticalScrollBar()->setSingleStep(24);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->viewport()->setAttribute(Qt::WA_Hover);
  view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  return view;
}

}  // namespace norvale
