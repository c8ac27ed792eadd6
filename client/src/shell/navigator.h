#pragma once
// The one navigator of the client: it owns the main window, shows the root page in it (the
// start-up router) and opens routes over it: dialogs in the middle, panels at the right edge,
// each above a dimmed barrier. Routes stack; the topmost gets the keyboard; `closeTop()` closes
// it from any code, with or without a screen at hand, and from tests.
//
// Routes live inside the main window rather than as windows of their own, so they follow the
// window's size and place and look the same on every platform.

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <chrono>
#include <functional>

class QVariantAnimation;

namespace norvale {

class Route;

// The main window: one root page filling it, routes and overlays above it. Its close button is
// taken over while a close handler is set.
class RootWindow : public QWidget {
  Q_OBJECT

 public:
  explicit RootWindow(QWidget* parent = nullptr);

  // Shows `root` as the page under every route; the previous root page is deleted.
  void setRoot(QWidget* root);
  QWidget* root() const { return root_; }

  // While set, a close request (the close button, close()) does not close the window: the
  // handler runs instead, and the window closes when it calls closeNow().
  void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }
  // Closes the window without asking the close handler.
  void closeNow();

 signals:
  void resized();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<QWidget> root_;
  std::function<void()> closeHandler_;
  bool closingNow_ = false;
  bool inCloseHandler_ = false;
};

struct RouteOptions {
  enum class Placement {
    Center,  // the content at its preferred size in the middle of the window
    Right,   // a panel of the window's full height at the right edge, sliding in
    Bottom,  // a sheet at its preferred height on the bottom edge, sliding up
  };
  Placement placement = Placement::Center;
  // A tap on the barrier, or Escape, closes the route.
  bool dismissible = true;
  // The barrier's accessibility name.
  QString label;
  // Right panels: this width, or when 0 this share of the window width.
  int width = 0;
  double widthShare = 0.45;
  // Right panels: never narrower than this (the window's width at most).
  int minimumWidth = 0;
  // How long a right panel or a bottom sheet takes to slide in.
  std::chrono::milliseconds transition{200};
};

// One route over the window: the dimmed barrier and the content on it. Closed through the
// navigator; it is deleted soon after it closed.
class Route : public QWidget {
  Q_OBJECT

 public:
  Route(QWidget* content, RouteOptions options, QWidget* window);
  ~Route() override;

  QWidget* content() const { return content_; }
  const RouteOptions& options() const { return options_; }
  bool isClosed() const { return closed_; }
  // The value it was closed with.
  const QVariant& result() const { return result_; }

  // Places the barrier over the whole window and the content on it.
  void relayout();

 signals:
  // Once, when the route closes (also when it is deleted without being closed).
  void finished(const QVariant& result);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class Navigator;
  void finish(const QVariant& result);
  QRect contentRect(double slide) const;

  QWidget* content_;
  RouteOptions options_;
  QVariantAnimation* slide_ = nullptr;
  double slideValue_ = 1.0;  // 0 off the window, 1 in place
  bool closed_ = false;
  QVariant result_;
};

class Navigator : public QObject {
  Q_OBJECT

 public:
  static Navigator& instance();

  // The main window, made on first use (not shown).
  RootWindow* window();
  bool hasWindow() const { return !window_.isNull(); }
  // Shows `root` in the main window as the page under every route.
  void setRoot(QWidget* root);

  // Opens `content` as the topmost route; the navigator takes it.
  Route* push(QWidget* content, RouteOptions options = {});
  // Closes the topmost route with `result`; false when none is open.
  bool closeTop(const QVariant& result = {});
  // Closes `route` (and nothing above it); false when it is not open.
  bool close(Route* route, const QVariant& result = {});
  // Closes the route that holds `widget`; false when none does.
  bool closeRouteOf(QWidget* widget, const QVariant& result = {});
  void closeAll();

  Route* top() const { return routes_.isEmpty() ? nullptr : routes_.last(); }
  int depth() const { return static_cast<int>(routes_.size()); }
  QList<Route*> routes() const { return routes_; }

  // Waits until `route` closes; answers the value it was closed with (an invalid value when it
  // was dismissed).
  static QCoro::Task<QVariant> waitFor(Route* route);

  // Keeps `layer` (a child of the window: the message overlay) above every route.
  void keepOnTop(QWidget* layer);

  // Closes every route and deletes the window: at the end of the program (while the
  // application object still exists) and in tests.
  void reset();

 signals:
  void routesChanged();

 private:
  explicit Navigator(QObject* parent);
  ~Navigator() override;
  void raiseLayers();
  void keepFocusInTop(QWidget* now);

  QPointer<RootWindow> window_;
  QList<Route*> routes_;
  QList<QPointer<QWidget>> topLayers_;
  QList<QPointer<QWidget>> focusBefore_;  // the focus before each route opened
};

}  // namespace norvale
