/*
 * Draws the busy state of a filled button, refits an open dialog after its content changed, and
 * turns stored times into display text. The button keeps its label in a member, so that its face
 * can be emptied for the spinner and filled again. Refitting walks the parent chain up to the
 * enclosing route, settles the layouts on the way, then lays the route out. An invalid time gives
 * "-" in the short and long forms.
 */
#include "orders/orders_ui.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>

#include "shell/controls/progress.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

namespace {

QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

}  // namespace

BusyButton::BusyButton(const QString& label, const QColor& color, QWidget* parent)
    : QPushButton(label, parent), label_(label) {
  setCursor(Qt::PointingHandCursor);
  setFont(brandFont(14, 600));
  setMinimumHeight(40);
  setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                               " border-radius: 10px; padding: 9px 18px; }"
                               "QPushButton:hover { background: %2; }"
                               "QPushButton:disabled { background: %3; color: white; }")
                    .arg(color.name(), color.lighter(112).name(), color.lighter(150).name()));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  spinner_ = new ActivityIndicator(8, Qt::white);
  layout->addWidget(spinner_, 0, Qt::AlignCenter);
  spinner_->hide();
}

void BusyButton::setBusy(bool busy) {
  // Leaving the busy state enables the button whatever it was before, so a caller that wants it
  // disabled must do that afterwards.
  busy_ = busy;
  // The label stays as the button's text for its size; only the spinner is drawn over an
  // emptied face.
  setText(busy ? QString() : label_);
  // The 36 is the style's 18 px padding on both sides: a label 60 px wide holds the emptied button
  // at 96 px or more. Zero lifts that limit again.
  setMinimumWidth(busy ? fontMetrics().horizontalAdvance(label_) + 36 : 0);
  spinner_->setVisible(busy);
  setEnabled(!busy);
}

void refitRoute(QWidget* inside) {
  for (QWidget* w = inside; w; w = w->parentWidget()) {
    if (auto* route = qobject_cast<Route*>(w)) {
      // Inner layouts are activated before outer ones, since an outer size hint is built from the
      // inner ones. Without a route above `inside`, or with a null `inside`, nothing happens.
      for (QWidget* c = inside; c && c != route; c = c->parentWidget()) {
        if (c->layout()) c->layout()->activate();
      }
      route->relayout();
      return;
    }
  }
}

// Stored times come in UTC or with an offset: every one is shown in the device's local time.
QString shortDateTime(const QDateTime& t) {
  if (!t.isValid()) return QStringLiteral("-");
  return englishDate(t.toLocalTime(), QStringLiteral("dd MMM, hh:mm AP"));
}

QString longDateTime(const QDateTime& t) {
  if (!t.isValid()) return QStringLiteral("-");
  // Converted once for both parts: 05 Mar 20:30 UTC at +05:30 reads as 06 Mar, 02:00 AM, so the
  // day can change along with the hour.
  const QDateTime local = t.toLocalTime();
  return englishDate(local, QStringLiteral("dddd, dd MMM yyyy")) + QStringLiteral(" • ") +
         englishDate(local, QStringLiteral("hh:mm AP"));
}

QString clockTime(const QDateTime& t) { return storeTime(t); }

}  // namespace norvale
