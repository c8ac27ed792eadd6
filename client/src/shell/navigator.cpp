#include "shell/navigator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "shell/controls/theme.h"

namespace norvale {

namespace {

constexpr int kDialogMargin = 24;  // a centred route keeps this much of the window around it
constexpr int kSheetTopRoom = 56;  // a bottom sheet leaves at least this much of the window above it

bool isInside(const QWidget* widget, const QWidget* ancestor) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (w == ancestor) return true;
  }
  return false;
}

bool isTabStop(const QWidget* w, const QWidget* root) {
  return (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(root) && w->isEnabled();
}

// The widgets of `root` that take the focus by Tab, in focus-chain order.
QList<QWidget*> tabStops(QWidget* root) {
  // The chain runs through every widget of the window, thousands under a long list: the walk
  // ends once it has met each of the route's own stops.
  qsizetype wanted = 0;
  for (const QWidget* w : root->findChildren<QWidget*>()) {
    if (isTabStop(w, root)) ++wanted;
  }
  wanted = std::min<qsizetype>(wanted, 1000);
  QList<QWidget*> stops;
  if (wanted == 0) return stops;
  QWidget* w = root;
  do {
    w = w->nextInFocusChain();
    if (w != root && isInside(w, root) && isTabStop(w, root)) stops.append(w);
  } while (w && w != root && stops.size() < wanted);
  return stops;
}

}  // namespace

// --- RootWindow ---

RootWindow::RootWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("rootWindow"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

void RootWindow::setRoot(QWidget* root) {
  if (root_ == root) return;
  if (root_) {
    // Hidden at once: until it is deleted it would still be painted under the new root.
    root_->hide();
    layout()->removeWidget(root_);
    root_->deleteLater();
  }
  root_ = root;
  if (root) {
    layout()->addWidget(root);
    root->show();
    root->lower();  // routes and overlays stay above it
  }
}

void RootWindow::closeNow() {
  closingNow_ = true;
  // Asked from inside the close handler (its work needed no waiting, as when the server was
  // not this client's to stop): the close under way is let through instead. A close() of its
  // own would be dropped here, since the window is closing already.
  if (!inCloseHandler_) close();
}

void RootWindow::closeEvent(QCloseEvent* event) {
  if (closeHandler_ && !closingNow_) {
    // A copy: the handler may take itself away while it runs.
    const std::function<void()> handler = closeHandler_;
    inCloseHandler_ = true;
    handler();
    inCloseHandler_ = false;
    if (!closingNow_) {
      event->ignore();
      return;
    }
  }
  QWidget::closeEvent(event);
}

void RootWindow::keyPressEvent(QKeyEvent* event) {
  // A key that reaches the window itself had no widget with the focus to go to: Escape still
  // closes the topmost route that allows it.
  Route* route = Navigator::instance().top();
  if (event->key() == Qt::Key_Escape && route && !route->isClosed() && route->options().dismissible) {
    Navigator::instance().close(route);
    return;
  }
  QWidget::keyPressEvent(event);
}

void RootWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emit resized();
}

// --- Route ---

Route::Route(QWidget* content, RouteOptions options, QWidget* window)
    : QWidget(window), content_(content), options_(std::move(options)) {
  setObjectName(QStringLiteral("route"));
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::ClickFocus);
  setAccessibleName(options_.label);
  content_->setParent(this);
  content_->installEventFilter(this);
  window->installEventFilter(this);
  if (options_.placement != RouteOptions::Placement::Center && options_.transition.count() > 0) {
    slideValue_ = 0.0;
    slide_ = new QVariantAnimation(this);
    slide_->setStartValue(0.0);
    slide_->setEndValue(1.0);
    slide_->setDuration(static_cast<int>(options_.transition.count()));
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      slideValue_ = value.toDouble();
      content_->setGeometry(contentRect(slideValue_));
      update();
    });
  }
  relayout();
  content_->show();
  if (slide_) slide_->start();
}

Route::~Route() {
  if (!closed_) {
    closed_ = true;
    emit finished(result_);
  }
}

QRect Route::contentRect(double slide) const {
  const QRect area = rect();
  if (options_.placement == RouteOptions::Placement::Right) {
    int width = options_.width > 0 ? options_.width : qRound(area.width() * options_.widthShare);
    width = std::max(width, options_.minimumWidth);
    width = std::clamp(width, std::min(area.width(), 200), area.width());
    const int x = area.right() + 1 - qRound(width * slide);
    return QRect(x, 0, width, area.height());
  }
  if (options_.placement == RouteOptions::Placement::Bottom) {
    // As wide as the content asks (the window at most) and as high, leaving the top of the
    // window free so that the sheet reads as one over the page.
    QSize size = content_->sizeHint().expandedTo(content_->minimumSize()).boundedTo(content_->maximumSize());
    size.setWidth(std::min(size.width(), area.width()));
    if (content_->hasHeightForWidth()) size.setHeight(content_->heightForWidth(size.width()));
    size.setHeight(std::clamp(size.height(), std::min(content_->minimumHeight(), area.height()),
                              std::max(area.height() - kSheetTopRoom, 0)));
    const int x = (area.width() - size.width()) / 2;
    const int y = area.bottom() + 1 - qRound(size.height() * slide);
    return QRect(x, y, size.width(), size.height());
  }
  const QSize room = area.size() - QSize(2 * kDialogMargin, 2 * kDialogMargin);
  QSize size = content_->sizeHint().expandedTo(content_->minimumSizeHint());
  size = size.expandedTo(content_->minimumSize()).boundedTo(content_->maximumSize());
  size.setWidth(std::min(size.width(), std::max(room.width(), 0)));
  // A height that follows the width still keeps the content's own bounds: a card of fixed
  // height with wrapping labels inside must not be centred as a shorter one.
  if (content_->hasHeightForWidth())
    size.setHeight(std::clamp(content_->heightForWidth(size.width()), content_->minimumHeight(),
                              std::max(content_->minimumHeight(), content_->maximumHeight())));
  size.setHeight(std::min(size.height(), std::max(room.height(), 0)));
  QRect placed(QPoint(0, 0), size);
  placed.moveCenter(area.center());
  return placed;
}

void Route::relayout() {
  if (parentWidget()) setGeometry(parentWidget()->rect());
  content_->setGeometry(contentRect(slideValue_));
}

void Route::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The dimmed barrier behind a dialog: black at 138 of 255.
  QColor barrier = withAlpha(theme::shadow, 138 / 255.0);
  barrier.setAlphaF(barrier.alphaF() * slideValue_);
  painter.fillRect(rect(), barrier);
}

void Route::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (options_.dismissible && !content_->geometry().contains(event->position().toPoint())) {
    Navigator::instance().close(this);
  }
}

void Route::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && options_.dismissible) {
    Navigator::instance().close(this);
    return;
  }
  event->accept();  // keys never reach the page under the route
}

bool Route::focusNextPrevChild(bool next) {
  // Tab cycles within the route: the page under it is out of reach.
  const QList<QWidget*> stops = tabStops(this);
  if (stops.isEmpty()) return true;
  const auto at = stops.indexOf(QApplication::focusWidget());
  const auto count = stops.size();
  const auto to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
  stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

bool Route::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    relayout();
  } else if (watched == content_ && event->type() == QEvent::LayoutRequest) {
    content_->setGeometry(contentRect(slideValue_));
  }
  return QWidget::eventFilter(watched, event);
}

void Route::finish(const QVariant& result) {
  if (closed_) return;
  closed_ = true;
  result_ = result;
  if (slide_) slide_->stop();
  hide();
  emit finished(result);
  deleteLater();
}

// --- Navigator ---

Navigator::Navigator(QObject* parent) : QObject(parent) {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepFocusInTop(now); });
  }
}

void Navigator::keepFocusInTop(QWidget* now) {
  // The keyboard stays with the topmost route. When the focused widget of a route goes (a
  // dialog that rebuilds its content hides the button that had the focus), Qt hands the focus
  // on along the window's chain, often to the page under the route; Escape and Tab would then
  // act there. It goes back into the route instead.
  Route* route = top();
  if (!route || route->isClosed() || !window_) return;
  if (!now) {
    // Nothing has the focus (the focused widget left the window, as a dialog's old content does
    // when it is rebuilt): once this change is over, the route takes it.
    if (!window_->isActiveWindow()) return;
    QTimer::singleShot(0, route, [this, guard = QPointer<Route>(route)] {
      if (guard && guard == top() && !QApplication::focusWidget()) keepFocusInTop(guard);
    });
    return;
  }
  if (now->window() != window_.data() || isInside(now, route)) return;
  for (const auto& layer : std::as_const(topLayers_)) {
    if (layer && isInside(now, layer)) return;
  }
  const QList<QWidget*> stops = tabStops(route);
  if (!stops.isEmpty()) {
    stops.first()->setFocus(Qt::OtherFocusReason);
  } else {
    route->setFocus(Qt::OtherFocusReason);
  }
}

Navigator::~Navigator() {
  // This runs while the application object is torn down, when widgets can no longer be
  // deleted; the program deletes the window with reset() before that.
  for (Route* route : std::as_const(routes_)) route->closed_ = true;
}

Navigator& Navigator::instance() {
  static Navigator* navigator = new Navigator(QCoreApplication::instance());
  return *navigator;
}

RootWindow* Navigator::window() {
  if (!window_) {
    window_ = new RootWindow;
    window_->setWindowTitle(QStringLiteral("Norvale"));
  }
  return window_;
}

void Navigator::setRoot(QWidget* root) {
  window()->setRoot(root);
  raiseLayers();
}

Route* Navigator::push(QWidget* content, RouteOptions options) {
  RootWindow* host = window();
  focusBefore_.append(QApplication::focusWidget());
  auto* route = new Route(content, std::move(options), host);
  routes_.append(route);
  route->show();
  route->raise();
  raiseLayers();
  // The keyboard goes to the route: its first stop, else the route itself.
  const QList<QWidget*> stops = tabStops(route);
  if (!stops.isEmpty()) {
    stops.first()->setFocus(Qt::OtherFocusReason);
  } else {
    route->setFocus(Qt::OtherFocusReason);
  }
  connect(route, &QObject::destroyed, this, [this, route] {
    const auto at = routes_.indexOf(route);
    if (at < 0) return;
    routes_.removeAt(at);
    if (at < focusBefore_.size()) focusBefore_.removeAt(at);
    emit routesChanged();
  });
  emit routesChanged();
  return route;
}

bool Navigator::closeTop(const QVariant& result) { return close(top(), result); }

bool Navigator::close(Route* route, const QVariant& result) {
  const auto at = route ? routes_.indexOf(route) : -1;
  if (at < 0) return false;
  routes_.removeAt(at);
  QPointer<QWidget> focus = at < focusBefore_.size() ? focusBefore_.takeAt(at) : nullptr;
  route->finish(result);
  if (Route* below = top()) {
    const QList<QWidget*> stops = tabStops(below);
    if (focus && isInside(focus, below)) {
      focus->setFocus(Qt::OtherFocusReason);
    } else if (!stops.isEmpty()) {
      stops.first()->setFocus(Qt::OtherFocusReason);
    } else {
      below->setFocus(Qt::OtherFocusReason);
    }
  } else if (focus) {
    focus->setFocus(Qt::OtherFocusReason);
  }
  emit routesChanged();
  return true;
}

bool Navigator::closeRouteOf(QWidget* widget, const QVariant& result) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* route = qobject_cast<Route*>(w)) return close(route, result);
  }
  return false;
}

void Navigator::closeAll() {
  while (closeTop()) {
  }
}

QCoro::Task<QVariant> Navigator::waitFor(Route* route) {
  QPointer<Route> guard(route);
  if (!guard) co_return QVariant();
  if (guard->isClosed()) co_return guard->result();
  // The wake-up must not be queued to the route: it deletes itself right after it closes, and a
  // pass that deletes such objects before the other waiting events (QTest::qWait makes one)
  // would drop the wake-up with it, leaving this wait for ever. A timer of the wait's own is
  // woken instead.
  QVariant result;
  QTimer woken;
  woken.setSingleShot(true);
  connect(guard.data(), &Route::finished, &woken, [&woken, &result](const QVariant& value) {
    result = value;
    woken.start(0);
  });
  co_await qCoro(&woken, &QTimer::timeout);
  co_return result;
}

void Navigator::keepOnTop(QWidget* layer) {
  topLayers_.removeAll(nullptr);
  if (!topLayers_.contains(layer)) topLayers_.append(layer);
  layer->raise();
}

void Navigator::raiseLayers() {
  for (const auto& layer : std::as_const(topLayers_)) {
    if (layer) layer->raise();
  }
}

void Navigator::reset() {
  closeAll();
  topLayers_.clear();
  focusBefore_.clear();
  delete window_.data();
  window_ = nullptr;
}

}  // namespace norvale
