// The shift sheet the banner opens: the open shift's figures and actions, or the offer to open one.
#include "shell/shift/shift_sheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/api/pos_shifts.h"
#include "core/session/auth_repository.h"
#include "core/storage/main_db.h"
#include "core/util/date_texts.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/flow_layout.h"
#include "shell/controls/snack.h"
#include "shell/controls/surfaces.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
#include "shell/shift/shift_banner.h"
#include "shell/shift/shift_parts.h"
#include "shell/shift/shift_service.h"

namespace norvale {

using namespace shift_parts;

namespace {

constexpr int kSheetWidth = 520 - 2 * 25;  // the card's padding included

// Whether the signed-in staff member holds a permission (without a staff member, the server
// decides).
bool staffMay(const QString& key) {
  const auto staff = AuthRepository::instance().currentStaff();
  return !staff || staff->hasPermission(key);
}

const QString kCloseShiftKey = QStringLiteral("shifts.close.any");
const QString kCashMovementKey = QStringLiteral("cash_movement.manage");

QToolButton* closeButton(const QString& name) {
  return iconButton(QStringLiteral("Close"), {}, {.icon = Icon::Close, .color = theme::text, .name = name}, 22);
}

QLabel* roundIcon(Icon icon, const QColor& color) {
  QLabel* badge = iconLabel(icon, color, 26);
  badge->setFixedSize(46, 46);
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(themed(QStringLiteral("background: @tone/12; border-radius: 23px;"), {{u"tone", color}}));
  return badge;
}

// The header of both sheets: icon, heading, the line below it and a close button.
QHBoxLayout* sheetHeader(Icon icon, const QColor& color, const QString& heading, const QString& subtitle,
                         ShiftSheet* sheet) {
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  row->addWidget(roundIcon(icon, color), 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  lines->addWidget(title(heading, {.size = 22}));
  QLabel* below = text(subtitle, {.color = theme::textMuted, .size = 14});
  below->setObjectName(QStringLiteral("sheetSubtitle"));
  below->setWordWrap(true);
  lines->addWidget(below);
  row->addLayout(lines, 1);
  QToolButton* close = closeButton(QStringLiteral("sheetClose"));
  QObject::connect(close, &QToolButton::clicked, sheet, &ShiftSheet::closeRequested);
  row->addWidget(close, 0, Qt::AlignTop);
  return row;
}

// A label and amount tile. A label that says how it is meant ("Total Received (net of
// refunds and voids)") keeps its words in brackets on a line of their own, wrapped to the
// tile's width; the amount sits at the foot, level with its neighbours' (the caller makes the
// tiles of a row equally high).
QWidget* statCard(const QString& label, double amount, const QColor& tint, const QString& name) {
  constexpr int kMargin = 14;
  constexpr int kWidth = (kSheetWidth - 2 * 12) / 3;
  auto* card = new QFrame;
  card->setObjectName(name);
  card->setFixedWidth(kWidth);
  card->setStyleSheet(
      themed(QStringLiteral("QFrame#%1 { background: @tint/9; border-radius: 12px; }"), {{u"tint", tint}}).arg(name));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(kMargin, 12, kMargin, 12);
  column->setSpacing(4);
  QString lines = label;
  lines.replace(QStringLiteral(" ("), QStringLiteral("\n("));
  QLabel* caption = text(lines, {.color = theme::textMuted, .fontWeight = 600, .size = 12});
  caption->setAccessibleName(label);
  // As high as its wrapped lines, in the font its style sheet gives it.
  caption->ensurePolished();
  caption->setFixedWidth(kWidth - 2 * kMargin);
  caption->setFixedHeight(caption->heightForWidth(kWidth - 2 * kMargin));
  column->addWidget(caption);
  column->addStretch();
  column->addWidget(new Currency(QJsonValue(amount), {.color = tint, .size = 18, .iconSize = 16, .fontWeight = 700}));
  return card;
}

// The tiles of a row as high as the highest of them.
void evenHeights(const QList<QWidget*>& tiles) {
  int height = 0;
  for (QWidget* tile : tiles) height = std::max(height, tile->sizeHint().height());
  for (QWidget* tile : tiles) tile->setFixedHeight(height);
}

QCoro::Task<> refreshSheet(QString* shiftId) {
  const QString id = *shiftId;
  delete shiftId;
  const auto refreshed = co_await ShiftService::refreshShiftById(id);
  // A failed refresh says nothing and leaves the shift as it was.
  if (refreshed) snack(QStringLiteral("Shift refreshed"));
}

// "Open Shift" of the no-open-shift sheet: the gate over the sheet.
QCoro::Task<> openFromSheet(ShiftSheet* target, QWidget* noOpenContent) {
  const QPointer<ShiftSheet> sheet(target);
  const QPointer<QWidget> content(noOpenContent);
  const auto staffId = MainDB::currentUserId();
  if (!staffId || staffId->isEmpty()) co_return;
  AppUser staff;
  staff.id = *staffId;
  staff.name = MainDB::currentUserName().value_or(QStringLiteral("Cashier"));
  staff.role = QStringLiteral("cashier");
  staff.status = QStringLiteral("active");
  const bool opened = co_await ShiftService::ensureShiftStartedForUser(noOpenContent, staff);
  // The sheet swaps its content when the holder gets an open shift (the resume dialog can still
  // be open then); when this sheet was replaced meanwhile, it stays as it is now.
  if (!sheet || !content || content->isHidden()) co_return;
  if (opened) {
    emit sheet->closeRequested();
  } else {
    showFailure(QStringLiteral("Shift was not opened"));
  }
}

// The column a sheet is laid out in, its rows spaced by their own gaps.
QVBoxLayout* sheetColumn(QWidget* sheet) {
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return column;
}

// Why a button of the sheet is disabled, under the buttons.
QLabel* reasonLine(const QString& reason, const QString& name) {
  QLabel* line = text(reason, {.color = theme::textMuted, .size = 13});
  line->setObjectName(name);
  line->setWordWrap(true);
  return line;
}

}  // namespace

// --- the sheet ---

ShiftSheet::ShiftSheet(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("shiftSheet"));
  setFixedWidth(kSheetWidth);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setAlignment(Qt::AlignTop);  // a taller scroll area leaves its room below the sheet
  connect(&ShiftService::currentShiftNotifier(), &ChangeNotifier::changed, this, &ShiftSheet::scheduleRebuild);
  rebuild();
}

void ShiftSheet::scheduleRebuild() {
  if (rebuildScheduled_) return;
  rebuildScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    rebuildScheduled_ = false;
    rebuild();
  });
}

void ShiftSheet::rebuild() {
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  const auto shift = ShiftService::currentShift();
  showsActive_ = ShiftService::hasOpenShift();
  content_ = showsActive_ ? activeSheet(*shift) : noOpenShiftSheet();
  layout_->addWidget(content_);
  askForNewHeight();
}

void ShiftSheet::askForNewHeight() {
  // The scroll area around the sheet asks for the sheet's height: it asks again now.
  updateGeometry();
  for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(up)) {
      area->updateGeometry();
      break;
    }
  }
}

QWidget* ShiftSheet::activeSheet(const ShiftModel& shift) {
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("activeShiftSheet"));
  QVBoxLayout* column = sheetColumn(sheet);
  const QString opened = shift.openedAt ? shortDateTime(*shift.openedAt) : QStringLiteral("--");
  column->addLayout(sheetHeader(Icon::Badge, theme::success, QStringLiteral("Active Shift"),
                                shiftStaffName(shift) + QStringLiteral(" • Opened ") + opened, this));
  column->addWidget(br(14));

  auto* tiles = new QWidget;
  auto* flow = new FlowLayout(tiles, 12, 12);
  flow->setContentsMargins(0, 0, 0, 0);
  const QList<QWidget*> cards = {
      statCard(QStringLiteral("Opening"), shift.openingCash, theme::text, QStringLiteral("statOpening")),
      statCard(shift_words::totalReceived, shift.totalSales, theme::brand, QStringLiteral("statReceived")),
      statCard(shift_words::expectedCash, shift.expectedCash, theme::success, QStringLiteral("statExpected"))};
  evenHeights(cards);
  for (QWidget* card : cards) flow->addWidget(card);
  column->addWidget(tiles);
  column->addWidget(br(10));

  // The drawer, as a sum a manager can check by hand: every cash figure is a term of the
  // expected cash. Card money never enters the drawer and is shown apart.
  column->addWidget(drawerFiguresBox(shift));
  column->addWidget(br(8));
  column->addWidget(cardFiguresBox(shift));

  if (!shift.openingNotes.trimmed().isEmpty()) {
    column->addWidget(br(8));
    QFrame* notes = infoBox(QStringLiteral("openingNotesBox"));
    auto* notesLayout = new QVBoxLayout(notes);
    notesLayout->setContentsMargins(16, 12, 16, 12);
    QLabel* notesText = text(shift.openingNotes, {.size = 14});
    notesText->setWordWrap(true);
    notesLayout->addWidget(notesText);
    column->addWidget(notes);
  }
  column->addWidget(br(14));

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  QPushButton* cashIn =
      filledButton(QStringLiteral("Cash In"), {},
                   {.icon = Icon::Add, .size = ButtonSize::Regular, .name = QStringLiteral("cashInButton")});
  QPushButton* cashOut =
      filledButton(QStringLiteral("Cash Out"), {},
                   {.icon = Icon::Remove, .size = ButtonSize::Regular, .name = QStringLiteral("cashOutButton")});
  QPushButton* refresh =
      textButton(QStringLiteral("Refresh"), {}, {.size = ButtonSize::Regular, .name = QStringLiteral("refreshButton")});
  QPushButton* close =
      filledButton(QStringLiteral("Close Shift"), {},
                   {.color = theme::danger, .size = ButtonSize::Regular, .name = QStringLiteral("closeShiftButton")});
  buttons->addWidget(cashIn);
  buttons->addWidget(cashOut);
  buttons->addStretch();
  buttons->addWidget(refresh);
  buttons->addWidget(close);
  column->addLayout(buttons);

  // Offered only as the staff member's permissions allow; what is held back says why.
  const bool mayMoveCash = staffMay(kCashMovementKey);
  const bool mayClose = staffMay(kCloseShiftKey);
  cashIn->setEnabled(mayMoveCash);
  cashOut->setEnabled(mayMoveCash);
  close->setEnabled(mayClose);
  if (!mayMoveCash) {
    const QString reason = QStringLiteral("A manager records cash in and cash out");
    cashIn->setToolTip(reason);
    cashOut->setToolTip(reason);
    column->addWidget(br(8));
    column->addWidget(reasonLine(reason, QStringLiteral("cashMovementReason")));
  }
  if (!mayClose) {
    close->setToolTip(QStringLiteral("A manager closes the shift"));
    column->addWidget(br(8));
    column->addWidget(reasonLine(QStringLiteral("A manager closes the shift"), QStringLiteral("closeShiftReason")));
  }
  if (mayClose) column->addWidget(otherShiftsPanel(shift.id));

  connect(cashIn, &QPushButton::clicked, this, [] { showCashMovementDialog(CashMovementType::cashIn); });
  connect(cashOut, &QPushButton::clicked, this, [] { showCashMovementDialog(CashMovementType::cashOut); });
  const QString shiftId = shift.id;
  connect(refresh, &QPushButton::clicked, this, [shiftId] { refreshSheet(new QString(shiftId)); });
  // Closing one's own shift ends the work with it: leaving its summary leaves the sheet too, so
  // that the shell (and its sign-out) takes the next tap rather than the sheet's barrier.
  connect(close, &QPushButton::clicked, this, [this, shiftId] {
    const QPointer<ShiftSheet> sheet(this);
    openCloseShiftDialog(shiftId, {}, [sheet] {
      if (sheet) Navigator::instance().closeRouteOf(sheet);
    });
  });
  return sheet;
}

QWidget* ShiftSheet::noOpenShiftSheet() {
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("noOpenShiftSheet"));
  QVBoxLayout* column = sheetColumn(sheet);
  column->addLayout(sheetHeader(Icon::Lock, theme::danger, QStringLiteral("No Open Shift"),
                                QStringLiteral("Open a shift before creating or updating orders."), this));
  column->addWidget(br(18));
  QFrame* box = infoBox(QStringLiteral("shiftInfoBox"));
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(16, 14, 16, 14);
  QLabel* explanation = text(QStringLiteral("Once opened, the shift will be used automatically for order creation, "
                                            "payment collection, and cash movement tracking."),
                             {.size = 14});
  explanation->setWordWrap(true);
  boxLayout->addWidget(explanation);
  column->addWidget(box);
  column->addWidget(br(20));

  auto* buttons = new QHBoxLayout;
  QPushButton* later =
      textButton(QStringLiteral("Later"), {}, {.size = ButtonSize::Regular, .name = QStringLiteral("laterButton")});
  QPushButton* open = filledButton(QStringLiteral("Open Shift"), {},
                                   {.icon = Icon::LockOpen, .size = ButtonSize::Regular,
                                    .name = QStringLiteral("openShiftButton")});
  buttons->addStretch();
  buttons->addWidget(later);
  buttons->addWidget(open);
  column->addLayout(buttons);
  connect(later, &QPushButton::clicked, this, &ShiftSheet::closeRequested);
  connect(open, &QPushButton::clicked, this, [this, sheet] { openFromSheet(this, sheet); });
  if (staffMay(kCloseShiftKey)) column->addWidget(otherShiftsPanel(QString()));
  return sheet;
}

QWidget* ShiftSheet::otherShiftsPanel(const QString& ownShiftId) {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("otherShiftsPanel"));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  panel->hide();  // shown once the server lists other open shifts
  otherPanel_ = panel;
  otherPanelOwn_ = ownShiftId;
  loadOtherShifts(panel, ownShiftId);
  return panel;
}

void ShiftSheet::reloadOtherShifts() {
  if (otherPanel_) loadOtherShifts(otherPanel_, otherPanelOwn_);
}

QCoro::Task<> ShiftSheet::loadOtherShifts(QWidget* target, QString ownShiftId) {
  const QPointer<QWidget> panel(target);
  const QPointer<ShiftSheet> self(this);
  const int listing = ++otherListing_;
  listingOtherShifts_ = true;
  const QList<ShiftModel> open = co_await PosShifts::listShifts();
  if (!self) co_return;
  if (listing != otherListing_) co_return;
  listingOtherShifts_ = false;
  if (!panel) co_return;
  auto* column = static_cast<QVBoxLayout*>(panel->layout());
  while (QLayoutItem* item = column->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  otherShifts_.clear();
  for (const ShiftModel& shift : open) {
    if (shift.status == ShiftStatus::open && shift.id != ownShiftId) otherShifts_.append(shift);
  }
  panel->setVisible(!otherShifts_.isEmpty());
  const auto resized = qScopeGuard([self] {
    if (self) self->askForNewHeight();
  });
  if (otherShifts_.isEmpty()) co_return;
  column->addWidget(br(12));
  column->addWidget(text(QStringLiteral("Other open shifts"), {.fontWeight = 700, .size = 15}));
  column->addWidget(br(8));
  QFrame* box = infoBox(QStringLiteral("otherShiftsBox"));
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(16, 6, 10, 6);
  rows->setSpacing(0);
  for (const ShiftModel& shift : std::as_const(otherShifts_)) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("otherShift"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    const QString opened = shift.openedAt ? shortDateTime(*shift.openedAt) : QStringLiteral("--");
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    names->addWidget(text(ownerOf(shift), {.fontWeight = 600, .size = 14}));
    names->addWidget(text(QStringLiteral("Opened ") + opened, {.color = theme::textMuted, .size = 13}));
    line->addLayout(names, 1);
    QPushButton* close =
        filledButton(QStringLiteral("Close"), {},
                     {.color = theme::danger, .size = ButtonSize::Regular, .name = QStringLiteral("closeOtherShiftButton")});
    close->setAccessibleName(QStringLiteral("Close the shift of ") + ownerOf(shift));
    close->setProperty("shiftId", shift.id);
    connect(close, &QPushButton::clicked, this, [this, id = shift.id] {
      const QPointer<ShiftSheet> sheet(this);
      openCloseShiftDialog(id, [sheet] {
        if (sheet) sheet->reloadOtherShifts();
      });
    });
    line->addWidget(close, 0, Qt::AlignVCenter);
    rows->addWidget(row);
  }
  // Two shifts show at once; more scroll, so that the sheet stays within a small till's screen.
  constexpr int kShown = 2;
  if (otherShifts_.size() <= kShown) {
    column->addWidget(box);
    co_return;
  }
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("otherShiftsScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(box);
  const int rowHeight = box->findChild<QWidget*>(QStringLiteral("otherShift"))->sizeHint().height();
  scroll->setFixedHeight(kShown * rowHeight + rows->contentsMargins().top() + rows->contentsMargins().bottom() + rowHeight / 2);
  column->addWidget(scroll);
}

namespace {

// The sheet inside a scroll area that asks for the sheet's whole height: on a screen too low for
// the sheet (many other open shifts, long notes) it scrolls instead of squeezing its rows.
class SheetScroll final : public QScrollArea {
 public:
  explicit SheetScroll(QWidget* sheet) {
    setObjectName(QStringLiteral("shiftSheetScroll"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollBar:vertical { width: 6px; }"));
    setWidget(sheet);
    widget()->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFixedWidth(sheet->width() + 6);
  }
  QSize sizeHint() const override {
    QWidget* sheet = widget();
    if (!sheet) return QScrollArea::sizeHint();
    // At the sheet's own width: its wrapped lines need less height there than their hint says.
    int height = sheet->hasHeightForWidth() ? sheet->heightForWidth(sheet->width()) : -1;
    if (height <= 0) height = sheet->sizeHint().height();
    return {sheet->width() + 6, height};
  }
};

}  // namespace

Route* showShiftSheet() {
  auto* sheet = new ShiftSheet;
  Route* route = showDialog(new SheetScroll(sheet));
  QObject::connect(sheet, &ShiftSheet::closeRequested, route, [route] { Navigator::instance().close(route); });
  return route;
}

}  // namespace norvale
