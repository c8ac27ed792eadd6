// Closing a shift: the close-shift dialog with the orders left unpaid, and what the shift came to.
#include "shell/shift/close_shift_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

#include "core/api/pos_orders.h"
#include "core/api/pos_shifts.h"
#include "core/money/money.h"
#include "core/util/display_words.h"
#include "shell/controls/buttons.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/forms.h"
#include "shell/controls/snack.h"
#include "shell/controls/surfaces.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
#include "shell/shift/shift_parts.h"
#include "shell/shift/shift_service.h"

namespace norvale {

using namespace shift_parts;

namespace {

struct CloseRequest {
  QString shiftId;
  QString typedCount;
  QString notes;
  QPointer<DialogFrame> dialog;
  std::function<void()> onClosed;
  std::function<void()> onDone;
  QString owner;  // whose shift, for the result
};

// Closes the shift; the dialog stays open with what was typed until the server has closed it,
// and then gives way to what the shift came to. A count that is no plain number is refused
// before anything is sent.
QCoro::Task<std::optional<QString>> submitClose(CloseRequest request) {
  const auto counted = bookedAmount(request.typedCount, QStringLiteral("Please enter a valid counted cash amount."));
  if (!counted) co_return counted.error();
  const QPointer<Route> route(request.dialog ? request.dialog->route() : nullptr);
  const auto closed = co_await ShiftService::closeCurrentShift(*counted, request.notes.trimmed(), request.shiftId);
  if (!closed) co_return refusalFor(route, closed.error().message);
  if (request.dialog) request.dialog->close(true);
  snack(QStringLiteral("Shift closed successfully."));
  Route* summary = showShiftClosedDialog(*closed, request.owner);
  if (request.onDone) QObject::connect(summary, &Route::finished, summary, request.onDone);
  if (request.onClosed) request.onClosed();
  co_return std::nullopt;
}

// Fills `box` with the open orders that still wait for money and belong to the shift being
// closed: those taken in it, and those of shifts no longer open (nobody else will take their
// money). Left hidden when there are none or the server cannot say.
QCoro::Task<> listUnpaidOrders(QFrame* target, QString shiftId) {
  const QPointer<QFrame> box(target);
  const QList<OrderModel> active = co_await PosOrders::getActiveOrders();
  const QList<ShiftModel> shifts = co_await PosShifts::listShifts();
  if (!box) co_return;
  QSet<QString> othersOpen;
  for (const ShiftModel& other : shifts) {
    if (other.status == ShiftStatus::open && other.id != shiftId) othersOpen.insert(other.id);
  }
  QList<OrderModel> unpaid;
  for (const OrderModel& order : active) {
    if (order.isVoided() || !(order.balanceDue() > 0)) continue;
    if (order.shiftId && othersOpen.contains(*order.shiftId)) continue;
    unpaid.append(order);
  }
  if (unpaid.isEmpty()) co_return;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(14, 10, 14, 10);
  column->setSpacing(3);
  const QString heading = unpaid.size() == 1 ? QStringLiteral("1 open order is not paid")
                                             : QString::number(unpaid.size()) + QStringLiteral(" open orders are not paid");
  QLabel* title = text(heading, {.color = theme::warningDeep, .fontWeight = 700, .size = 14});
  title->setObjectName(QStringLiteral("unpaidOrdersHeading"));
  column->addWidget(title);
  constexpr int kListed = 5;
  for (int i = 0; i < unpaid.size() && i < kListed; ++i) {
    const OrderModel& order = unpaid.at(i);
    QString line = QStringLiteral("Order #") + order.orderLabel() + QStringLiteral(" • ") +
                   deliveryTypeToString(order.deliveryType);
    if (const auto table = order.tableLabel(); table && !table->trimmed().isEmpty()) line += QStringLiteral(" ") + *table;
    line += QStringLiteral(" • ") + toDisplayPrice(order.balanceDue()) + QStringLiteral(" due");
    QLabel* entry = text(line, {.size = 13});
    entry->setObjectName(QStringLiteral("unpaidOrder"));
    column->addWidget(entry);
  }
  if (unpaid.size() > kListed) {
    column->addWidget(text(QStringLiteral("and ") + QString::number(unpaid.size() - kListed) + QStringLiteral(" more"),
                           {.color = theme::textMuted, .size = 13}));
  }
  QLabel* advice = text(QStringLiteral("Take their payment or void them, or close the shift and settle them later."),
                        {.color = theme::textMuted, .size = 12});
  advice->setWordWrap(true);
  column->addWidget(advice);
  box->show();
}

}  // namespace

Route* showShiftClosedDialog(const ShiftModel& closed, const QString& owner) {
  auto* dialog =
      new DialogFrame({.title = QStringLiteral("Shift Closed"),
                       .titleStyle = {.size = 24},
                       .foot = DialogFoot{.primary = FootButton{.label = QStringLiteral("Done"),
                                                                .look = {.size = ButtonSize::Regular,
                                                                         .name = QStringLiteral("closedDoneButton")}}},
                       .width = 380 + 2 * 25,
                       .spacing = 0,
                       .titleGap = owner.isEmpty() ? 14 : 4,
                       .footGap = 18,
                       .name = QStringLiteral("shiftClosedDialog")});
  QVBoxLayout* column = dialog->column();
  if (!owner.isEmpty()) {
    column->addWidget(text(owner + QStringLiteral("'s shift"), {.color = theme::textMuted, .size = 14}));
    column->addWidget(br(14));
  }
  QFrame* box = infoBox(QStringLiteral("shiftInfoBox"));
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(16, 4, 16, 4);
  rows->setSpacing(0);
  rows->addWidget(infoRow(shift_words::expectedCash, closed.expectedCash, false, QStringLiteral("closedExpected")));
  rows->addWidget(infoRow(QStringLiteral("Counted Cash"), closed.closingCash, false, QStringLiteral("closedCounted")));
  rows->addWidget(infoRow(QStringLiteral("Difference"), closed.difference, true, QStringLiteral("closedDifference")));
  column->addWidget(box);
  column->addWidget(br(10));
  QString verdict;
  QColor tint = theme::success;
  if (closed.difference < 0) {
    verdict = toDisplayPrice(-closed.difference) + QStringLiteral(" short: the drawer holds less than expected.");
    tint = theme::danger;
  } else if (closed.difference > 0) {
    verdict = toDisplayPrice(closed.difference) + QStringLiteral(" over: the drawer holds more than expected.");
    tint = theme::warningDeep;
  } else {
    verdict = QStringLiteral("The drawer holds what was expected.");
  }
  QLabel* line = text(verdict, {.color = tint, .fontWeight = 600, .size = 14});
  line->setObjectName(QStringLiteral("closedVerdict"));
  line->setWordWrap(true);
  column->addWidget(line);
  QPushButton* done = dialog->footPrimary();
  QObject::connect(done, &QPushButton::clicked, dialog, [dialog] { dialog->close(true); });
  return dialog->open();
}

// --- the close-shift dialog ---

Route* showCloseShiftDialog(const ShiftModel& shift, std::function<void()> onClosed, std::function<void()> onDone) {
  // Someone else's shift says whose it is, under the heading.
  const auto current = ShiftService::currentShift();
  const bool othersShift = !current || current->id != shift.id;
  // The count's problems and the server's show on the frame's line above the foot.
  auto* dialog =
      new DialogFrame({.title = QStringLiteral("Close Shift"),
                       .titleStyle = {.size = 24},
                       .foot = DialogFoot{.cancel = cancelFoot(ButtonSize::Regular),
                                          .primary = FootButton{.label = QStringLiteral("Close Shift"),
                                                                .look = {.color = theme::danger,
                                                                         .size = ButtonSize::Regular,
                                                                         .name = QStringLiteral("confirmCloseButton")}},
                                          .spacing = 0},
                       .width = 760 + 2 * 25,
                       .spacing = 0,
                       .titleGap = othersShift ? 4 : 14,
                       .footGap = 16,
                       .name = QStringLiteral("closeShiftDialog")});
  dialog->problemLine()->setObjectName(QStringLiteral("closeShiftError"));
  QVBoxLayout* column = dialog->column();
  if (othersShift) {
    QLabel* owner = text(ownerOf(shift) + QStringLiteral("'s shift"), {.color = theme::textMuted, .size = 14});
    owner->setObjectName(QStringLiteral("closeShiftOwner"));
    column->addWidget(owner);
    column->addWidget(br(14));
  }

  // The shift's figures at the left, as its own sheet shows them; the count at the right.
  auto* sides = new QHBoxLayout;
  sides->setSpacing(20);
  auto* figures = new QVBoxLayout;
  figures->setSpacing(0);
  figures->addWidget(drawerFiguresBox(shift));
  figures->addWidget(br(8));
  figures->addWidget(cardFiguresBox(shift));
  figures->addWidget(br(8));
  QFrame* received = infoBox(QStringLiteral("shiftInfoBox"));
  auto* receivedRows = new QVBoxLayout(received);
  receivedRows->setContentsMargins(16, 0, 16, 0);
  receivedRows->addWidget(infoRow(shift_words::totalReceived, shift.totalSales, true, QStringLiteral("closeReceived")));
  figures->addWidget(received);
  figures->addStretch();
  sides->addLayout(figures, 1);
  auto* count = new QVBoxLayout;
  count->setSpacing(0);
  sides->addLayout(count, 1);
  column->addLayout(sides);

  QLineEdit* counted = cashInput(QStringLiteral("countedCashField"), toDisplayPrice(shift.expectedCash));
  count->addWidget(new FormField(QStringLiteral("Counted Cash"), counted));
  count->addWidget(br(14));
  QPlainTextEdit* notes = multiLineInput(3);
  notes->setObjectName(QStringLiteral("closingNotesField"));
  // The notes keep to their own height: the figures beside them are taller, and the room left
  // over goes below the fields rather than between the notes' label and their box.
  count->addWidget(new FormField(QStringLiteral("Closing Notes"), notes), 0, Qt::AlignTop);
  // The orders still waiting for their money, once the server has listed them.
  auto* openOrders = new QFrame;
  openOrders->setObjectName(QStringLiteral("unpaidOrdersWarning"));
  openOrders->setStyleSheet(themed(QStringLiteral("QFrame#unpaidOrdersWarning { background: @warningPale; border: 1px solid "
                                                  "@warningTint; border-radius: 10px; }")));
  openOrders->hide();
  count->addWidget(br(10));
  count->addWidget(openOrders);
  count->addStretch();
  dialog->problemLine()->setContentsMargins(0, 12, 0, 0);

  Route* route = dialog->open();
  listUnpaidOrders(openOrders, shift.id);
  QObject::connect(counted, &QLineEdit::textEdited, dialog, [dialog] { dialog->showProblem({}); });
  const QPointer<DialogFrame> frame(dialog);
  dialog->runOnPrimary([counted, notes, frame, shiftId = shift.id, owner = ownerOf(shift), onClosed, onDone] {
    return submitClose({shiftId, counted->text(), notes->toPlainText(), frame, onClosed, onDone, owner});
  });
  counted->setFocus();
  counted->selectAll();
  return route;
}

QCoro::Task<> openCloseShiftDialog(QString shiftId, std::function<void()> onClosed, std::function<void()> onDone) {
  // One read at a time for a shift: a second tap while the first is read opens nothing more.
  static QSet<QString> reading;
  if (reading.contains(shiftId)) co_return;
  reading.insert(shiftId);
  const auto current = ShiftService::currentShift();
  // The till's own shift is read through the current-shift service, so that the sheet beneath
  // shows the same figures as the dialog.
  ShiftResult<ShiftModel> fresh = std::unexpected(PosShiftsException{});
  if (current && current->id == shiftId) {
    fresh = co_await ShiftService::refreshShiftById(shiftId);
  } else {
    fresh = co_await PosShifts::getShift(shiftId);
  }
  reading.remove(shiftId);
  if (!fresh) {
    showFailure(fresh.error().message);
    co_return;
  }
  if (fresh->status != ShiftStatus::open) {
    showFailure(QStringLiteral("This shift is already closed."));
    if (onClosed) onClosed();
    co_return;
  }
  showCloseShiftDialog(*fresh, std::move(onClosed), std::move(onDone));
}

}  // namespace norvale
