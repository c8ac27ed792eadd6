#pragma once
// The shift banner of the main shell's header: a pill saying whether the signed-in staff member
// has an open cash shift. A tap refreshes the shift from the server and opens the shift sheet.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include "core/records/shift_records.h"

class QLabel;

namespace norvale {

class Route;

class ShiftStatusBanner : public QWidget {
  Q_OBJECT

 public:
  explicit ShiftStatusBanner(QWidget* parent = nullptr);

  // The two lines shown now.
  QString headline() const;
  QString summary() const;

  // What a tap does: refresh, then the sheet until it closes (a tap meanwhile is ignored).
  void activate();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void refresh();
  QCoro::Task<> tap();

  QLabel* icon_;
  QLabel* headline_;
  QLabel* summary_;
  bool refreshing_ = false;
  QPointer<Route> sheet_;  // the sheet this banner opened
};

// The main shell's name for it.
using ShiftBanner = ShiftStatusBanner;

// The staff member's name for a shift: the shift's staff name, else the signed-in staff member's
// name from the staff list, else "Cashier".
QString shiftStaffName(const ShiftModel& shift);
// The banner's second line for an open shift: the name, then " • " and the opening time
// ("hh:mm AM") when known.
QString compactSummary(const ShiftModel& shift);

}  // namespace norvale
