/*
 * Draws a list of purchases as cards without making widgets for every row. One hidden card per
 * status, a stamp, is filled with a row's texts, laid out and rendered to an image, which is kept
 * and painted at the row's place. Rows start at a sample height for their status and are measured
 * when they are about to be painted, after which the rows are stacked again. Stamps and images are
 * keyed by row number, so a change to the rows must drop those it makes stale. Mouse and key input
 * is matched to rows by geometry and leaves as signals.
 */
#include "backoffice/purchase_list.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "backoffice/purchases_screen.h"
#include "core/util/display_words.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/icons.h"
#include "shell/controls/surfaces.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"

namespace norvale {

namespace {

// A status cast to int is used as an index into the stamps and the sample heights, which have
// three places, so the values of these statuses must be 0, 1 and 2.
constexpr std::array<PurchaseStatus, 3> kStatuses{PurchaseStatus::pending, PurchaseStatus::received,
                                                  PurchaseStatus::cancelled};

// A grey glyph and a grey text; the text's label through `label`.
QWidget* iconText(Icon icon, QLabel** label) {
  // The box owns the label through its layout; the caller gets a plain pointer to change the text
  // with later.
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  row->addWidget(iconLabel(icon, theme::textMuted, 15));
  *label = text(QString(), {.color = theme::textMuted, .size = 13});
  row->addWidget(*label);
  return box;
}

// The creation day as the person's calendar has it.
QString dayOf(const Purchase& purchase) {
  // Converted to local time before the date is taken: a purchase made at 23:30 UTC belongs to the
  // next day for someone two hours ahead. The English locale keeps the month names the same on
  // every system.
  return QLocale(QLocale::English).toString(purchase.createdAt.toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
}

// Counts lines, not quantities: a single line of twelve pieces is "1 item".
QString itemsOf(const Purchase& purchase) {
  return countOf(purchase.items.size(), QStringLiteral("item"), QStringLiteral("items"));
}

// Every part of a stamp measured again: in a card that is never shown, a box does not tell the
// layout it sits in that its text changed, and the layout would keep the old sizes.
void invalidateLayouts(QWidget* root) {
  // The searches go through all levels, because each nested row and column keeps sizes of its own.
  for (QWidget* part : root->findChildren<QWidget*>()) part->updateGeometry();
  for (QLayout* layout : root->findChildren<QLayout*>()) layout->invalidate();
  if (root->layout()) root->layout()->invalidate();
}

}  // namespace

PurchaseList::PurchaseList(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("purchaseList"));
  // Without tracking, move events come only while a button is held, and cards would not react to a
  // passing pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Makes a surrounding layout ask heightForWidth(), which is needed because a narrower list can
  // have taller cards.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

PurchaseList::~PurchaseList() = default;

PurchaseList::Stamp PurchaseList::makeStamp(PurchaseStatus status) {
  // A card as the screen's other cards are made: the list holds only three, so each takes its
  // own looks.
  Stamp s;
  s.frame = new QFrame(this);
  s.frame->setObjectName(QStringLiteral("purchaseCard"));
  s.frame->setStyleSheet(themed(QStringLiteral("QFrame#purchaseCard { background: @surface; border: 1px solid @border; border-radius: "
                                               "14px; } QFrame#purchaseCard:hover { border-color: @brand; }")));
  s.frame->hide();  // never shown: drawn in place of each card of its status
  const QColor color = purchaseStatusColor(status);
  auto* row = new QHBoxLayout(s.frame);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(14);
  auto* icon = iconLabel(Icon::ReceiptLong, color, 26);
  icon->setFixedSize(48, 48);
  icon->setAlignment(Qt::AlignCenter);
  icon->setStyleSheet(themed(QStringLiteral("background: @tone/12; border-radius: 12px;"), {{u"tone", color}}));
  row->addWidget(icon);

  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* first = new QHBoxLayout;
  first->setSpacing(10);
  s.number = text(QString(), {.color = theme::text, .fontWeight = 700, .size = 16});
  s.number->setObjectName(QStringLiteral("purchaseNo"));
  first->addWidget(s.number);
  // The badge's text and colour depend on the status alone, so they are set once here and fill()
  // leaves them as they are.
  s.badge = pill(purchaseStatusName(status).toUpper(), color);
  s.badge->setObjectName(QStringLiteral("statusBadge"));
  first->addWidget(s.badge);
  first->addStretch();
  column->addLayout(first);
  auto* second = new QHBoxLayout;
  second->setSpacing(16);
  QWidget* vendor = iconText(Icon::Business, &s.vendor);
  vendor->setObjectName(QStringLiteral("purchaseVendor"));
  second->addWidget(vendor);
  QWidget* date = iconText(Icon::CalendarToday, &s.date);
  date->setObjectName(QStringLiteral("purchaseDate"));
  second->addWidget(date);
  second->addStretch();
  column->addLayout(second);
  s.count = text(QString(), {.color = theme::textMuted, .size = 13});
  s.count->setObjectName(QStringLiteral("purchaseItemCount"));
  column->addWidget(s.count);
  row->addLayout(column, 1);

  auto* right = new QVBoxLayout;
  right->setSpacing(8);
  s.total = new Currency(QJsonValue(0), {.color = theme::brand, .size = 18, .iconSize = 16, .fontWeight = 700});
  s.total->setObjectName(QStringLiteral("purchaseTotal"));
  right->addWidget(s.total, 0, Qt::AlignRight);
  // Only the pending stamp has this button. Elsewhere the code tests either the status or s.mark
  // before using it.
  if (status == PurchaseStatus::pending) {
    // The button has no action of its own. It is only drawn, and the list's mouse handlers find
    // presses on it through markReceivedRect().
    s.mark = filledButton(QStringLiteral("Mark Received"), {}, {.icon = Icon::PendingActions, .color = theme::success});
    s.mark->setObjectName(QStringLiteral("markReceived"));
    right->addWidget(s.mark, 0, Qt::AlignRight);
  }
  row->addLayout(right);
  // Styles are normally applied when a widget is first shown, which never happens here. Without
  // this the first measurement could miss the style sheet and fonts.
  s.frame->ensurePolished();
  return s;
}

PurchaseList::Stamp& PurchaseList::fill(PurchaseStatus status, int row) {
  // The hidden cards are made when the first list comes, not with the screen, which has enough
  // to make in its first turn.
  if (!stamps_[0].frame) {
    for (const PurchaseStatus each : kStatuses) stamps_[static_cast<int>(each)] = makeStamp(each);
  }
  Stamp& s = stampOf(status);
  // The stamp is trusted by row number alone, so whoever changes a row's data must set s.row to -2
  // first. Sample texts, asked for with row -1, are filled in each time.
  if (s.row == row && row >= 0) return s;
  s.row = row;
  // The texts are about to change, so layOut() must not skip its work because the size is the same
  // as before.
  s.width = -1;
  if (row < 0) {
    // Short texts of one line each: the height every card of the status takes at a width.
    s.number->setText(QStringLiteral("PO"));
    s.vendor->setText(QStringLiteral("V"));
    s.date->setText(QStringLiteral("Jan 1, 2025"));
    s.count->setText(QStringLiteral("1 item"));
    s.total->setPrice(QJsonValue(0));
  } else {
    const Purchase& p = purchases_.at(row);
    s.number->setText(p.purchaseNo);
    s.vendor->setText(p.vendorName);
    s.date->setText(dayOf(p));
    s.count->setText(itemsOf(p));
    s.total->setPrice(QJsonValue(static_cast<double>(p.totalAmount)));
  }
  invalidateLayouts(s.frame);
  return s;
}

// Takes the height that wrapped texts need at this width when the layout supports that, and its
// plain size hint otherwise, but never less than the layout's minimum.
int PurchaseList::heightOf(Stamp& stamp, int width) const {
  QLayout* layout = stamp.frame->layout();
  const int h = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
  return std::max(h, layout->totalMinimumSize().height());
}

void PurchaseList::layOut(Stamp& stamp, int width, int height) {
  if (stamp.width == width && stamp.height == height) return;
  stamp.width = width;
  stamp.height = height;
  stamp.frame->setGeometry(0, 0, width, height);
  // A hidden frame does not get laid out by itself. Without this the parts would keep their old
  // places, and both the drawn card and the button's rectangle would be wrong.
  stamp.frame->layout()->activate();
}

// Measures one short sample card per status and keeps the three heights until another width is
// asked for. Filling in the samples pushes out the rows the stamps held, and stampFor() fills
// those in again when they are needed.
std::array<int, 3> PurchaseList::sampleHeights(int width) const {
  if (width != sampleWidth_) {
    auto* self = const_cast<PurchaseList*>(this);
    for (const PurchaseStatus status : kStatuses) {
      samples_[static_cast<int>(status)] = heightOf(self->fill(status, -1), width);
    }
    sampleWidth_ = width;
  }
  return samples_;
}

void PurchaseList::setPurchases(const QList<Purchase>& purchases) {
  // Everything tied to the old row numbers goes before hoverUnderPointer() at the end, which may
  // fill a stamp and must not find one that seems to hold the right row. Waiting marks are
  // forgotten too, so all pending cards get an enabled button.
  purchases_ = purchases;
  drawn_.clear();
  marking_.clear();
  for (Stamp& s : stamps_) s.row = -2;  // holds none of the new rows
  hovered_ = -1;
  hoverButton_ = false;
  pressed_ = -1;
  current_ = -1;
  placedWidth_ = -1;
  placeRows();
  updateGeometry();
  update();
  hoverUnderPointer();
}

void PurchaseList::appendPurchases(const QList<Purchase>& more) {
  if (more.isEmpty()) return;
  if (purchases_.isEmpty()) return setPurchases(more);
  // Rows added at the end leave the earlier row numbers as they were. Stamps, images, hover and
  // the current row therefore stay valid, and only the tops have to be worked out again.
  purchases_ += more;
  if (placedWidth_ < 0) {
    placeRows();
  } else {
    // The rows already placed keep their measured heights; the new ones start at their status's.
    const std::array<int, 3> sample = sampleHeights(placedWidth_);
    for (const Purchase& p : more) {
      heights_.push_back(sample[static_cast<int>(p.status)]);
      // Marks the new height as an estimate, to be replaced when the row is first painted.
      measured_.push_back(false);
    }
    stackRows();
  }
  updateGeometry();
  update();
}

// Gives -1 when no purchase has the id; callers use that to do nothing and report false.
int PurchaseList::rowOf(const QString& id) const {
  for (int row = 0; row < count(); ++row) {
    if (purchases_.at(row).id == id) return row;
  }
  return -1;
}

bool PurchaseList::replacePurchase(const Purchase& purchase) {
  const int row = rowOf(purchase.id);
  if (row < 0) return false;
  purchases_[row] = purchase;
  // Ends the waiting state set by setMarking(). If the purchase is still pending, its button is
  // enabled again.
  marking_.remove(purchase.id);
  for (Stamp& s : stamps_) {
    if (s.row == row) s.row = -2;  // holds the old texts
  }
  drawn_.remove(row);
  // Its status may differ, and with it its card's height.
  measured_[static_cast<size_t>(row)] = false;
  heights_[static_cast<size_t>(row)] = sampleHeights(placedWidth_ < 0 ? cardWidth() : placedWidth_)
      [static_cast<int>(purchase.status)];
  // Measures the new card now and not at the next paint, so the rows below are placed by its real
  // height. It has to follow the reset of the flag above, since rows already measured are skipped.
  measureRows(row, row);
  stackRows();
  drawn_.clear();
  updateGeometry();
  update();
  hoverUnderPointer();
  return true;
}

bool PurchaseList::removePurchase(const QString& id) {
  const int row = rowOf(id);
  if (row < 0) return false;
  purchases_.removeAt(row);
  heights_.erase(heights_.begin() + row);
  measured_.erase(measured_.begin() + row);
  marking_.remove(id);
  for (Stamp& s : stamps_) s.row = -2;  // the rows after it moved up
  drawn_.clear();
  // Keeps the current row inside the list: with five rows and the last one current, removal moves
  // it from 4 to 3. When the only row goes, it becomes -1, which means none.
  if (current_ >= count()) current_ = count() - 1;
  hovered_ = -1;
  pressed_ = -1;
  stackRows();
  updateGeometry();
  update();
  hoverUnderPointer();
  return true;
}

void PurchaseList::hoverUnderPointer() {
  // A card that comes to lie under a pointer at rest is hovered, as a widget shown there would be.
  const QPoint global = QCursor::pos();
  // Also covers a dialog or another window lying over the list: the pointer is then within its
  // bounds, but the card must not look hovered.
  if (QApplication::widgetAt(global) != this) return setHover(-1, false);
  const QPoint at = mapFromGlobal(global);
  const int row = rowAt(at);
  setHover(row, row >= 0 && markReceivedRect(row).contains(at));
}

void PurchaseList::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  hoverUnderPointer();  // scrolled under the pointer
}

// Gives every row the sample height of its status, so placing a long list costs three measurements
// and not one per purchase. All rows count as unmeasured afterwards, because heights from another
// width no longer hold.
void PurchaseList::placeRows() {
  if (purchases_.isEmpty()) {
    heights_.clear();
    measured_.clear();
    placedWidth_ = cardWidth();
    stackRows();
    return;
  }
  const int width = cardWidth();
  const std::array<int, 3> sample = sampleHeights(width);
  const auto n = static_cast<size_t>(purchases_.size());
  heights_.resize(n);
  measured_.assign(n, false);
  for (size_t i = 0; i < n; ++i) heights_[i] = sample[static_cast<int>(purchases_[static_cast<qsizetype>(i)].status)];
  placedWidth_ = width;
  drawn_.clear();
  stackRows();
}

// Has to run after any change to heights_. tops_ gets one entry more than there are rows, and that
// last one is the height of the whole stack without a closing gap. Heights of 90, 90 and 110 with
// a gap of 10 would give tops 0, 100 and 200 and a total of 310.
void PurchaseList::stackRows() {
  tops_.resize(heights_.size() + 1);
  int y = 0;
  for (size_t i = 0; i < heights_.size(); ++i) {
    tops_[i] = y;
    y += heights_[i] + kSpacing;
  }
  tops_[heights_.size()] = heights_.empty() ? 0 : y - kSpacing;
}

void PurchaseList::measureRows(int first, int last) {
  bool moved = false;
  for (int row = first; row <= last && row < count(); ++row) {
    // A row is measured once until its flag is reset. paintEvent() calls this method, and the
    // update() below asks for another paint, so without the flag the work would be repeated each
    // time.
    if (measured_[static_cast<size_t>(row)]) continue;
    measured_[static_cast<size_t>(row)] = true;
    const int h = heightOf(fill(purchases_.at(row).status, row), placedWidth_);
    if (h != heights_[static_cast<size_t>(row)]) {
      heights_[static_cast<size_t>(row)] = h;
      moved = true;
    }
  }
  if (moved) {
    drawn_.clear();
    stackRows();
    // The total height has changed, so the surrounding layout has to ask for it again.
    updateGeometry();
    update();
  }
}

int PurchaseList::heightForWidth(int width) const {
  if (purchases_.isEmpty()) return 0;
  const int cards = std::max(0, width - kRightMargin);
  // At the width in use the answer comes from the stacked rows, with their measured heights. Any
  // other width gets an estimate from the samples: three cards of 90 give 270 plus two gaps and
  // the bottom margin.
  if (cards == placedWidth_) return tops_.back() + kBottomMargin;
  const std::array<int, 3> sample = sampleHeights(cards);
  int total = 0;
  for (const Purchase& p : purchases_) total += sample[static_cast<int>(p.status)];
  return total + kSpacing * (static_cast<int>(purchases_.size()) - 1) + kBottomMargin;
}

QSize PurchaseList::sizeHint() const {
  const int width = 600;
  return {width, heightForWidth(width)};
}

// Lets a layout make the list smaller than its cards need.
QSize PurchaseList::minimumSizeHint() const { return {0, 0}; }

// A row outside the list gives an empty rectangle, which contains no point.
QRect PurchaseList::rowRect(int row) const {
  if (row < 0 || row >= count()) return {};
  return {0, tops_[static_cast<size_t>(row)], cardWidth(), heights_[static_cast<size_t>(row)]};
}

// A binary search, which works because the lower edges of the cards grow with the row number. A y
// in a gap gives the card after it: with cards at 0 to 89 and 100 to 189, y 95 gives row 1. Below
// the last card the result is count(), so callers must test for it.
int PurchaseList::firstRowBelow(int y) const {
  // The first row whose card ends below y.
  int lo = 0, hi = count();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (tops_[static_cast<size_t>(mid)] + heights_[static_cast<size_t>(mid)] <= y) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

int PurchaseList::rowAt(const QPoint& pos) const {
  if (pos.x() < 0 || pos.x() >= cardWidth()) return -1;
  const int row = firstRowBelow(pos.y());
  // The search gives the next card for a point in a gap, so the rectangle is checked as well and
  // the gap counts as no row.
  return row < count() && rowRect(row).contains(pos) ? row : -1;
}

// Fills the stamp of the row's status and lays it out at the row's size. The reference shows this
// row only until another row of the same status is asked for, so it should be used at once.
PurchaseList::Stamp& PurchaseList::stampFor(int row) {
  Stamp& s = fill(purchases_.at(row).status, row);
  layOut(s, cardWidth(), heights_[static_cast<size_t>(row)]);
  return s;
}

QRect PurchaseList::markReceivedRect(int row) {
  if (row < 0 || row >= count() || purchases_.at(row).status != PurchaseStatus::pending) return {};
  const Stamp& s = stampFor(row);
  // The stamp is laid out with its corner at 0, 0, so moving the button's rectangle down by the
  // row's top gives its place in the list.
  return s.mark->geometry().translated(0, tops_[static_cast<size_t>(row)]);
}

PurchaseList::ShownRow PurchaseList::shownRow(int row) {
  ShownRow shown;
  if (row < 0 || row >= count()) return shown;
  // The texts are read back from the filled stamp, so the result is what the card shows and not
  // merely what the purchase holds.
  const Stamp& s = stampFor(row);
  shown.id = purchases_.at(row).id;
  shown.number = s.number->text();
  shown.status = s.badge->text();
  shown.vendor = s.vendor->text();
  shown.date = s.date->text();
  shown.items = s.count->text();
  shown.total = s.total->amountText();
  shown.canMarkReceived = s.mark != nullptr;
  shown.markEnabled = s.mark && !marking_.contains(shown.id);
  return shown;
}

void PurchaseList::setMarking(const QString& id) {
  marking_.insert(id);
  for (int row = 0; row < count(); ++row) {
    // A repaint is enough: cardImage() sees that the kept image was drawn with an enabled button
    // and draws a new one.
    if (purchases_.at(row).id == id) update(rowRect(row));
  }
}

void PurchaseList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A change of height alone leaves the cards as they are; only a new width calls for new heights.
  if (cardWidth() != placedWidth_) {
    placeRows();
    updateGeometry();  // the cards' heights may differ at the new width
  }
  hoverUnderPointer();
}

void PurchaseList::paintEvent(QPaintEvent* event) {
  if (purchases_.isEmpty()) return;
  const QRect area = event->rect();
  int first = firstRowBelow(area.top());
  int last = first;
  while (last + 1 < count() && tops_[static_cast<size_t>(last + 1)] <= area.bottom()) ++last;
  // Done before anything is drawn, because real heights can move the rows below.
  measureRows(first, last);
  // (Measuring may have moved the rows after a wrapped one.)
  first = firstRowBelow(area.top());
  QPainter painter(this);
  // Goes by the tops again, not by the earlier last row. If cards turned out shorter, rows not yet
  // measured can move into the area; they are drawn at their sample height now and measured in the
  // paint that measureRows() asked for.
  for (int row = first; row < count() && tops_[static_cast<size_t>(row)] <= area.bottom(); ++row) {
    painter.drawPixmap(QPoint(0, tops_[static_cast<size_t>(row)]), cardImage(row));
  }
}

const QPixmap& PurchaseList::cardImage(int row) {
  // The current row looks like a hovered one while the list has the focus, which shows where the
  // keys will act.
  const bool hovered = row == hovered_ || (row == current_ && hasFocus());
  const bool onButton = row == hovered_ && hoverButton_;
  const bool enabled = !marking_.contains(purchases_.at(row).id);
  const QSize size(cardWidth(), heights_[static_cast<size_t>(row)]);
  // A kept image is used only if its size and its hover, button and enabled states all fit.
  // Changed texts are not noticed here, so methods that change purchases must remove the images
  // themselves.
  if (const Drawn* drawn = drawn_.object(row);
      drawn && drawn->hovered == hovered && drawn->onButton == onButton && drawn->enabled == enabled &&
      drawn->image.deviceIndependentSize().toSize() == size) {
    return drawn->image;
  }
  Stamp& s = stampFor(row);
  // The style looks at this attribute for its :hover rules. It is set by hand because the hidden
  // frame never has the pointer over it.
  s.frame->setAttribute(Qt::WA_UnderMouse, hovered);
  if (s.mark) {
    // A tracking button takes its hover from the pointer moves it is sent, and this one is sent
    // none: without tracking it is drawn hovered when it is marked under the pointer.
    s.mark->setMouseTracking(false);
    s.mark->setAttribute(Qt::WA_UnderMouse, onButton);
    s.mark->setEnabled(enabled);
  }
  // The image is made in device pixels and then told its ratio: a card of 400 by 100 on a screen
  // with ratio 2 gets 800 by 200 pixels and is still painted as 400 by 100.
  auto* drawn = new Drawn{QPixmap(size * devicePixelRatioF()), hovered, onButton, enabled};
  drawn->image.setDevicePixelRatio(devicePixelRatioF());
  // Keeps the corners outside the card's rounded border see-through. A new pixmap's contents are
  // undefined until it is filled.
  drawn->image.fill(Qt::transparent);
  s.frame->render(&drawn->image, QPoint(), QRegion(), QWidget::DrawChildren);
  // The cache takes ownership of the image and may delete it on a later insert or clear, so the
  // returned reference is for immediate use.
  drawn_.insert(row, drawn);
  return drawn->image;
}

void PurchaseList::setHover(int row, bool onButton) {
  // Moves within the same card or button end here, without repainting.
  if (row == hovered_ && onButton == hoverButton_) return;
  if (hovered_ >= 0) update(rowRect(hovered_));
  hovered_ = row;
  hoverButton_ = onButton;
  if (hovered_ >= 0) update(rowRect(hovered_));
  setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PurchaseList::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const int row = rowAt(at);
  setHover(row, row >= 0 && markReceivedRect(row).contains(at));
  QWidget::mouseMoveEvent(event);
}

void PurchaseList::leaveEvent(QEvent* event) {
  setHover(-1, false);
  QWidget::leaveEvent(event);
}

void PurchaseList::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  // Remembers where the press began; the release decides whether it was a tap.
  pressed_ = rowAt(at);
  pressButton_ = pressed_ >= 0 && markReceivedRect(pressed_).contains(at);
  event->accept();
}

void PurchaseList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const QPoint at = event->position().toPoint();
  const int row = pressed_;
  const bool onButton = pressButton_;
  // The press is forgotten before any signal goes out, so the state is already clean if a receiver
  // changes the list.
  pressed_ = -1;
  pressButton_ = false;
  event->accept();
  if (row < 0 || rowAt(at) != row) return;  // let go elsewhere: no tap
  // A copy, because a receiver of the signal may replace or remove the row while it is still being
  // used.
  const Purchase purchase = purchases_.at(row);
  if (onButton) {
    // A press that began on the button taps it only when let go on it; a greyed one waits for
    // its update.
    if (markReceivedRect(row).contains(at)) markReceived(row);
    return;
  }
  // A press that began on the card but ended on its button does nothing: it neither opens the
  // purchase nor marks it.
  if (!markReceivedRect(row).contains(at)) emit openRequested(purchase);
}

void PurchaseList::markReceived(int row) {
  if (row < 0 || row >= count()) return;
  const Purchase purchase = purchases_.at(row);
  // An id already waiting is not asked for twice. It is released when its purchase is replaced or
  // removed, or when a new list is set.
  if (purchase.status != PurchaseStatus::pending || marking_.contains(purchase.id)) return;
  // Marked before the signal, so that a receiver which replaces the purchase at once also clears
  // the mark. In the other order the button would stay grey.
  setMarking(purchase.id);
  emit markReceivedRequested(purchase);
}

void PurchaseList::setCurrent(int row) {
  if (count() == 0) return;
  // Callers may pass a row beyond either end; it is brought back to the nearest one, so the arrow
  // and page keys need no checks of their own.
  row = std::clamp(row, 0, count() - 1);
  if (current_ >= 0 && current_ < count()) update(rowRect(current_));
  current_ = row;
  update(rowRect(current_));
  emit currentMoved(current_);
}

void PurchaseList::keyPressEvent(QKeyEvent* event) {
  if (count() == 0) return QWidget::keyPressEvent(event);
  // A page is as many cards as the part of the list in sight holds.
  const int inSight = std::max(1, visibleRegion().boundingRect().height() / std::max(1, rowRect(0).height() + kSpacing));
  const int at = current_;
  switch (event->key()) {
    // With no current row, both arrow keys start at the first card.
    case Qt::Key_Down: setCurrent(at < 0 ? 0 : at + 1); break;
    case Qt::Key_Up: setCurrent(at < 0 ? 0 : at - 1); break;
    // With row 2 current and five cards in sight this goes to row 7, or to the last row of a
    // shorter list.
    case Qt::Key_PageDown: setCurrent(std::max(at, 0) + inSight); break;
    case Qt::Key_PageUp: setCurrent(std::max(at, 0) - inSight); break;
    case Qt::Key_Home: setCurrent(0); break;
    case Qt::Key_End: setCurrent(count() - 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (at >= 0 && at < count()) emit openRequested(purchases_.at(at));
      break;
    // With no current row this passes -1, which markReceived() ignores.
    case Qt::Key_Space: markReceived(at); break;
    default: return QWidget::keyPressEvent(event);
  }
  event->accept();
}

void PurchaseList::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The current card is highlighted only while the list has the focus, so gaining it, like losing
  // it below, needs a repaint of that card.
  if (current_ >= 0 && current_ < count()) update(rowRect(current_));
}

void PurchaseList::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (current_ >= 0 && current_ < count()) update(rowRect(current_));
}

}  // namespace norvale
