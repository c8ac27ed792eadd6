#pragma once
// The look shared by the orders, tables and delivery screens: their buttons and the date texts.

#include <QColor>
#include <QDateTime>
#include <QPushButton>
#include <QString>
#include <QToolButton>

#include "core/util/display_words.h"
#include "shell/controls/buttons.h"
#include "shell/controls/icons.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"

class QLabel;
class QFrame;

namespace norvale {

class ActivityIndicator;

// A filled button that shows a small spinner instead of its label while busy; busy or not
// enabled, it takes no press.
class BusyButton : public QPushButton {
  Q_OBJECT

 public:
  BusyButton(const QString& label, const QColor& color, QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool isBusy() const { return busy_; }

 private:
  QString label_;
  bool busy_ = false;
  ActivityIndicator* spinner_;
};

// Fits the dialog route holding `inside` to its content again (after a message appeared or went
// away), so nothing is pushed off the card.
void refitRoute(QWidget* inside);

// Date texts in English whatever the system's language.
// "05 Mar, 09:30 AM"
QString shortDateTime(const QDateTime& t);
// "Wednesday, 05 Mar 2025 • 09:30 AM"
QString longDateTime(const QDateTime& t);
// "09:30 AM"
QString clockTime(const QDateTime& t);

}  // namespace norvale
