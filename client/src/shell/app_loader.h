#pragma once
// The start-up router, the first page of the window: the splash while the session controller's
// start-up sequence runs (and for at least 2 s after the router appears or a retry), then the
// start-up error with "Retry Connection", the sign-in screen or the main shell.

#include <QPointer>
#include <QWidget>
#include <chrono>

class QLabel;
class QStackedLayout;
class QVariantAnimation;

namespace norvale {

class SessionController;

// The splash: the logo growing to full size within 1 s, a moving bar in the brand colour and
// the status text in capitals.
class SplashLoader : public QWidget {
  Q_OBJECT

 public:
  explicit SplashLoader(QWidget* parent = nullptr);
  void setStatus(const QString& status);
  QString status() const;
  // Starts the logo's growth over.
  void restartAnimation();

 private:
  QLabel* logo_;
  QLabel* status_;
  QVariantAnimation* grow_;
};

// The start-up error: a card with the message and a full-width "Retry Connection".
class BootstrapError : public QWidget {
  Q_OBJECT

 public:
  explicit BootstrapError(QWidget* parent = nullptr);
  void setMessage(const QString& message);
  QString message() const;

 signals:
  void retryRequested();

 private:
  QLabel* message_;
};

class AppLoader : public QWidget {
  Q_OBJECT

 public:
  enum class View { Splash, Error, SignIn, Shell };

  explicit AppLoader(SessionController& controller, std::chrono::milliseconds splashMinimum = std::chrono::seconds(2),
                     QWidget* parent = nullptr);

  View view() const { return view_; }
  // The page shown for View::SignIn or View::Shell, else null.
  QWidget* page() const { return page_; }
  SplashLoader* splash() const { return splash_; }
  BootstrapError* errorView() const { return error_; }

  // "Retry Connection": the splash again for its minimum time, and the start-up sequence again.
  void retry();

 private:
  void rebuild();
  void armSplashTimer();
  void showPage(View view);

  SessionController& controller_;
  std::chrono::milliseconds splashMinimum_;
  bool splashOver_ = false;
  int splashGeneration_ = 0;
  View view_ = View::Splash;
  QStackedLayout* stack_;
  SplashLoader* splash_;
  BootstrapError* error_;
  QPointer<QWidget> page_;
};

}  // namespace norvale
