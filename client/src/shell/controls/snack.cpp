#include "shell/controls/snack.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "core/net/refusal_words.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

namespace {

constexpr int kTopGap = 18;     // below the window's top edge
constexpr int kMaxWidth = 520;  // the card's widest
constexpr int kSideRoom = 16;   // kept free on both sides
constexpr int kBottomGap = 16;  // the bottom bar above the window's bottom edge
constexpr int kIconSize = 24;
constexpr int kHeadingGap = 8;
constexpr std::chrono::milliseconds kFollowInterval{100};  // between a heading and a card moved below it

// One slot: the card on screen and the timer that removes it.
struct Slot {
  QPointer<QFrame> card;
  QPointer<QTimer> timer;

  void clear() {
    if (timer) {
      timer->stop();
      timer->deleteLater();
    }
    if (card) {
      card->hide();
      card->deleteLater();
    }
    timer = nullptr;
    card = nullptr;
  }
};

Slot& overlaySlot() {
  static Slot slot;
  return slot;
}
Slot& bottomBarSlot() {
  static Slot slot;
  return slot;
}

// The layer above every route that holds the card; the pointer passes through it.
QWidget* overlayLayer(RootWindow* window) {
  auto* layer = window->findChild<QWidget*>(QStringLiteral("snackLayer"), Qt::FindDirectChildrenOnly);
  if (!layer) {
    layer = new QWidget(window);
    layer->setObjectName(QStringLiteral("snackLayer"));
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    layer->setAttribute(Qt::WA_NoSystemBackground);
    layer->setGeometry(window->rect());
    QObject::connect(window, &RootWindow::resized, layer, [layer, window] {
      layer->setGeometry(window->rect());
      for (auto* card : layer->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly)) {
        card->move((layer->width() - card->width()) / 2, card->y());
      }
    });
    layer->show();
    Navigator::instance().keepOnTop(layer);
  }
  layer->raise();
  return layer;
}

QFrame* buildCard(const QString& message, const SnackOptions& options, int roomWidth) {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("snack"));
  card->setAttribute(Qt::WA_TransparentForMouseEvents);
  card->setStyleSheet(
      themed(QStringLiteral("QFrame#snack { background: @tone; border-radius: 15px; }"), {{u"tone", options.color}}));
  auto* shadow = new QGraphicsDropShadowEffect(card);
  shadow->setColor(withAlpha(theme::shadow, 40 / 255.0));
  shadow->setOffset(0, 4);
  shadow->setBlurRadius(8);
  card->setGraphicsEffect(shadow);

  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(30, 15, 30, 15);
  row->setSpacing(10);
  row->addWidget(iconLabel(options.icon, theme::onColor, kIconSize), 0, Qt::AlignVCenter);
  // Server texts come in lower case ("shift is not open"): a message reads as sentences, worded
  // as every screen words them.
  auto* label = new QLabel(refusalSentence(message));
  label->setObjectName(QStringLiteral("snackText"));
  label->setFont(brandFont(15, 500));
  label->setStyleSheet(themed(QStringLiteral("color: @onColor; background: transparent;")));
  label->setWordWrap(true);
  // As narrow as the message, wrapping only when the card would pass its widest.
  const int inner = std::max(80, std::min(kMaxWidth, roomWidth - 2 * kSideRoom) - 60 - kIconSize - 10);
  const int natural = label->fontMetrics().horizontalAdvance(label->text()) + 2;
  const int width = std::min(natural, inner);
  label->setFixedWidth(width);
  label->setFixedHeight(label->heightForWidth(width));
  row->addWidget(label, 0, Qt::AlignVCenter);
  card->adjustSize();
  return card;
}

// Where the top card goes: 18 below the window's top edge, or, when a heading or title row of
// what is in front (the topmost route, else the page) lies there, just below it, so that no
// title is ever hidden. When headings fill the upper part of the window the card goes to the
// bottom instead.
int topOfCard(QWidget* host, const QRect& card) {
  Navigator& navigator = Navigator::instance();
  QWidget* front = navigator.window()->root();
  const QList<Route*> routes = navigator.routes();
  for (auto at = routes.crbegin(); at != routes.crend(); ++at) {
    if (!(*at)->isClosed() && (*at)->isVisible()) {
      front = *at;
      break;
    }
  }
  QList<QRect> headings;
  if (front) {
    for (QWidget* widget : front->findChildren<QWidget*>()) {
      if (!widget->property(kHeadingProperty).toBool() || !widget->isVisibleTo(front) || !front->isVisible()) continue;
      // Where it lies on the card's layer, and only as much of it as shows: a heading scrolled
      // out of its area is hidden anyway.
      const auto onLayer = [host](QWidget* w) {
        return QRect(host->mapFrom(host->window(), w->mapTo(w->window(), QPoint(0, 0))), w->size());
      };
      QRect shown = onLayer(widget);
      for (QWidget* up = widget->parentWidget(); up && up != front->parentWidget(); up = up->parentWidget()) {
        shown &= onLayer(up);
      }
      if (!shown.isEmpty()) headings.append(shown);
    }
  }
  QRect placed = card;
  placed.moveTop(kTopGap);
  const int lowest = host->height() / 3;
  for (bool moved = true; moved;) {
    moved = false;
    for (const QRect& heading : headings) {
      if (heading.intersects(placed)) {
        placed.moveTop(heading.bottom() + 1 + kHeadingGap);
        moved = true;
      }
    }
    if (placed.top() > lowest) return host->height() - card.height() - kBottomGap;
  }
  return placed.top();
}

Slot& showIn(Slot& slot, QWidget* host, QFrame* card, bool atBottom, std::chrono::milliseconds shownFor) {
  slot.clear();
  card->setParent(host);
  const int x = std::max(0, (host->width() - card->width()) / 2);
  const int y = atBottom ? host->height() - card->height() - kBottomGap
                         : topOfCard(host, QRect(QPoint(x, 0), card->size()));
  card->move(x, std::max(0, y));
  card->show();
  card->raise();
  auto* timer = new QTimer(host);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, [&slot, timer] {
    if (slot.timer == timer) slot.clear();
  });
  timer->start(shownFor);
  if (!atBottom) {
    // The screen under the card may change while it shows (a sale completes and the next
    // screen opens): it moves out of the way of that screen's titles too.
    auto* follow = new QTimer(card);
    follow->setInterval(kFollowInterval);
    QObject::connect(follow, &QTimer::timeout, card, [host, card] {
      const int x = std::max(0, (host->width() - card->width()) / 2);
      const int y = std::max(0, topOfCard(host, QRect(QPoint(x, 0), card->size())));
      if (card->pos() != QPoint(x, y)) card->move(x, y);
    });
    follow->start();
  }
  slot.card = card;
  slot.timer = timer;
  return slot;
}

bool overlayReady() {
  Navigator& navigator = Navigator::instance();
  return navigator.hasWindow() && navigator.window()->isVisible();
}

void insertOverlaySnack(const QString& message, const SnackOptions& options) {
  RootWindow* window = Navigator::instance().window();
  QWidget* layer = overlayLayer(window);
  bottomBarSlot().clear();
  showIn(overlaySlot(), layer, buildCard(message, options, layer->width()), false, snackTimings().shown);
}

void showFallbackSnackBar(const QString& message, const SnackOptions& options) {
  Navigator& navigator = Navigator::instance();
  if (!navigator.hasWindow()) return;  // nothing to show it in
  RootWindow* window = navigator.window();
  QFrame* card = buildCard(message, options, std::max(window->width(), 600));
  showIn(bottomBarSlot(), window, card, true, snackTimings().fallbackShown);
  navigator.keepOnTop(card);
}

}  // namespace

SnackTimings& snackTimings() {
  static SnackTimings timings;
  return timings;
}

void snack(const QString& message, SnackOptions options) {
  if (overlayReady()) {
    insertOverlaySnack(message, options);
    return;
  }
  // Before the window is on screen: look again after this turn of the event loop.
  QTimer::singleShot(0, [message, options] {
    if (overlayReady()) {
      insertOverlaySnack(message, options);
    } else {
      showFallbackSnackBar(message, options);
    }
  });
}

QWidget* currentSnack() {
  if (overlaySlot().card) return overlaySlot().card;
  return bottomBarSlot().card;
}

QString currentSnackText() {
  QWidget* card = currentSnack();
  if (!card) return {};
  auto* label = card->findChild<QLabel*>(QStringLiteral("snackText"));
  return label ? label->text() : QString();
}

bool currentSnackIsBottomBar() { return !overlaySlot().card && bottomBarSlot().card; }

void showSuccess(const QString& message) { snack(message); }

void showFailure(const QString& message) { snack(message, {.color = theme::danger, .icon = Icon::Error}); }

void showLocked(const QString& message) { snack(message, {.color = theme::warningBright, .icon = Icon::Lock}); }

}  // namespace norvale
