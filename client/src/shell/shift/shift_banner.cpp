/*
 * Shows the state of the current shift as a clickable chip and opens the shift sheet from it. The
 * shift service holds the state: its change signal leads to refresh, which redraws the chip from
 * the service, so the chip keeps no shift of its own. A click or key press goes through activate,
 * which turns away repeats, to tap, which first has the service read the shift again and then
 * shows the sheet.
 */
#include "shell/shift/shift_banner.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QVBoxLayout>

#include "core/storage/main_db.h"
#include "shell/controls/icons.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
#include "shell/shift/shift_service.h"
#include "shell/shift/shift_sheet.h"
#include "core/util/date_texts.h"

namespace norvale {
namespace {}  // namespace

// Prefers the name stored on the shift, then the signed-in user's, then "Cashier". A stored name
// of spaces only counts as missing.
QString shiftStaffName(const ShiftModel& shift) {
  if (shift.staffName && !shift.staffName->trimmed().isEmpty()) return *shift.staffName;
  if (const auto name = MainDB::currentUserName(); name && !name->isEmpty()) return *name;
  return QStringLiteral("Cashier");
}

QString compactSummary(const ShiftModel& shift) {
  const QString name = shiftStaffName(shift);
  if (!shift.openedAt) return name;
  return name + QStringLiteral(" • ") + clockTime(*shift.openedAt);
}

ShiftStatusBanner::ShiftStatusBanner(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("shiftBanner"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  // Without this attribute Qt does not paint a style sheet background for a plain QWidget
  // subclass.
  setAttribute(Qt::WA_StyledBackground, true);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 6, 14, 6);
  row->setSpacing(10);
  icon_ = new QLabel;
  icon_->setObjectName(QStringLiteral("shiftBannerIcon"));
  icon_->setFixedSize(34, 34);
  icon_->setAlignment(Qt::AlignCenter);
  row->addWidget(icon_);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(0);
  headline_ = text(QString(), {.fontWeight = 700, .oneLine = true, .size = 14});
  // One line each: the chip grows with the member's name and the time rather than
  // breaking them over a second line it has no room for.
  summary_ = text(QString(), {.color = theme::textMuted, .oneLine = true, .size = 12});
  lines->addWidget(headline_);
  lines->addWidget(summary_);
  row->addLayout(lines);
  row->addWidget(iconLabel(Icon::ExpandMore, theme::textMuted, 20));

  connect(&ShiftService::currentShiftNotifier(), &ChangeNotifier::changed, this, &ShiftStatusBanner::refresh);
  // The signal reports later changes only, so the first state is drawn here.
  refresh();
}

QString ShiftStatusBanner::headline() const { return headline_->text(); }
QString ShiftStatusBanner::summary() const { return summary_->text(); }

void ShiftStatusBanner::refresh() {
  const auto shift = ShiftService::currentShift();
  const bool open = ShiftService::hasOpenShift();
  const QColor color = open ? theme::success : theme::danger;
  headline_->setText(open ? QStringLiteral("Shift Open") : QStringLiteral("No Open Shift"));
  styleLabel(headline_, {.color = color, .fontWeight = 700, .oneLine = true, .size = 14});
  // The shift is dereferenced on the strength of hasOpenShift alone, so that call must be true
  // only while currentShift holds a value.
  summary_->setText(open ? compactSummary(*shift) : QStringLiteral("Tap to open shift"));
  icon_->setPixmap(iconPixmap(open ? Icon::Badge : Icon::Lock, color, 20));
  // The state colour at alpha 28 of 255, about 11 percent, makes a pale tile behind the icon; the
  // border below uses alpha 90.
  icon_->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;")
                           .arg(QColor(color.red(), color.green(), color.blue(), 28).name(QColor::HexArgb)));
  setStyleSheet(
      themed(QStringLiteral("QWidget#shiftBanner { background: @surface; border: 1px solid %1; border-radius: 23px; }"
                            "QWidget#shiftBanner:hover { background: @fillLight; }"))
          .arg(QColor(color.red(), color.green(), color.blue(), 90).name(QColor::HexArgb)));
}

void ShiftStatusBanner::activate() {
  // refreshing_ covers the wait for the server and sheet_ the time the sheet is open, so a second
  // tap in either phase does nothing.
  if (refreshing_ || (sheet_ && !sheet_->isClosed())) return;
  tap();
}

QCoro::Task<> ShiftStatusBanner::tap() {
  // The banner can be destroyed during the wait; the pointer then reads null, and no member may be
  // touched after that.
  const QPointer<ShiftStatusBanner> self(this);
  refreshing_ = true;
  co_await ShiftService::refreshActiveShiftForCurrentUser();
  if (!self) co_return;
  refreshing_ = false;
  // If the banner was hidden meanwhile, no sheet opens over whatever took its place. There is no
  // suspension between clearing refreshing_ and setting sheet_, so no tap slips in between.
  if (isVisible()) {
    sheet_ = showShiftSheet();
    co_await Navigator::waitFor(sheet_);
  }
}

void ShiftStatusBanner::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the chip before release does not count.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
  QWidget::mouseReleaseEvent(event);
}

void ShiftStatusBanner::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    activate();
    // Returning here keeps the key from the base class, which would ignore it and so pass it on to
    // the parent widget.
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace norvale
