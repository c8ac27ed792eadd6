// The shift sheet the banner opens: the open shift's figures and actions, or the offer to open one.
#pragma once
// The sheet follows the current-shift holder:
// while the shift is open it shows the running figures with cash in, cash out, refresh and
// closing; otherwise it offers to open a shift. Closing or opening from inside turns it into the
// other sheet in place. Staff are offered only what their permissions allow: cash in and out and
// closing are disabled with the reason for those who may not, and whoever may close shifts also
// sees the other open shifts of the store, each with its own "Close".

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "core/records/shift_records.h"

#include "shell/shift/cash_movement_dialog.h"
#include "shell/shift/close_shift_dialog.h"

class QVBoxLayout;

namespace norvale {

class Route;

// The sheet's content: rebuilt (one turn of the event loop after the holder changes) as the
// active-shift or the no-open-shift sheet.
class ShiftSheet : public QWidget {
  Q_OBJECT

 public:
  explicit ShiftSheet(QWidget* parent = nullptr);

  // Whether it shows the active-shift sheet now.
  bool showsActiveShift() const { return showsActive_; }
  // Rebuilds at once (tests; the holder's changes rebuild on the next turn).
  void rebuild();
  // The open shifts of other staff the sheet offers to close (for those who may close shifts).
  const QList<ShiftModel>& otherShifts() const { return otherShifts_; }
  // Whether the list of other shifts is still being read.
  bool listingOtherShifts() const { return listingOtherShifts_; }

 signals:
  // Asks whoever shows the sheet to close it.
  void closeRequested();

 private:
  QWidget* activeSheet(const ShiftModel& shift);
  QWidget* noOpenShiftSheet();
  QWidget* otherShiftsPanel(const QString& ownShiftId);
  QCoro::Task<> loadOtherShifts(QWidget* panel, QString ownShiftId);
  // Reads the other open shifts again into the panel the sheet shows now (after one was
  // closed; the sheet may have been rebuilt meanwhile).
  void reloadOtherShifts();
  void scheduleRebuild();
  void askForNewHeight();
  QList<ShiftModel> otherShifts_;
  QPointer<QWidget> otherPanel_;
  QString otherPanelOwn_;
  int otherListing_ = 0;  // the latest listing asked for; an older answer is dropped

  QVBoxLayout* layout_;
  QPointer<QWidget> content_;
  bool showsActive_ = false;
  bool rebuildScheduled_ = false;
  bool listingOtherShifts_ = false;
};

// Opens the sheet as a dialog (at most 520 wide) that a tap outside closes.
Route* showShiftSheet();

}  // namespace norvale
