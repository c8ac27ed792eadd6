// The pieces every delivery tab is built of: cards, scrolling, empty states, content swaps.
#include "orders/delivery_tab_parts.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/cache/table_db.h"
#include "shell/controls/progress.h"
#include "shell/controls/surfaces.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"

namespace norvale::delivery_tab_parts {

QFrame* card(const QString& name, int width) {
  // The namespace must be spelled out: a plain card(name, 16) would find this very function and
  // recurse without end.
  QFrame* frame = norvale::card(name, 16);
  frame->setFixedWidth(width);
  return frame;
}

QScrollArea* scrolling(QWidget* inner) {
  auto* scroll = new QScrollArea;
  // The inner widget follows the width of the viewport, which lets a wrapping layout reflow. With
  // the horizontal bar off, content that cannot shrink that far is cut at the edge.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(inner);
  return scroll;
}

QWidget* emptyState(Icon icon, const QString& message) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->addStretch();
  column->addWidget(iconLabel(icon, theme::textFaint, 64), 0, Qt::AlignHCenter);
  column->addWidget(text(message, {.color = theme::textMuted, .size = 16, .textAlign = Qt::AlignCenter}));
  column->addStretch();
  return box;
}

QWidget* loadingState(const QString& message) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("loadingState"));
  auto* column = new QVBoxLayout(box);
  column->addStretch();
  column->addWidget(new ActivityIndicator(16), 0, Qt::AlignHCenter);
  column->addWidget(text(message, {.color = theme::textMuted, .size = 15, .textAlign = Qt::AlignCenter}));
  column->addStretch();
  return box;
}

// Both parameters are taken by value so that they live in the coroutine across the wait. The first
// setLoading call is made without testing the tab, so the tab must be alive when this is called.
QCoro::Task<void> loadShadows(QPointer<QWidget> tab, std::function<void(bool)> setLoading) {
  setLoading(true);
  co_await TableOrderDB::refresh();
  if (tab) setLoading(false);
}

QDateTime localTime(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

void replaceContent(QVBoxLayout* column, QPointer<QWidget>& content, QWidget* next) {
  // Null on the first call, or when the old widget is already gone. Hiding takes the old content
  // out of the layout at once, while deleteLater leaves it alive until control returns to the
  // event loop, so a swap may be started from a signal of the old content itself.
  if (content) {
    content->hide();
    content->deleteLater();
  }
  // The pointer is the caller's own, passed by reference, so its next swap removes this widget.
  content = next;
  column->addWidget(next, 1);
}

}  // namespace norvale::delivery_tab_parts
