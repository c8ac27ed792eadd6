/*
 * Routes the window between splash, start-up error, sign-in screen and main shell. AppLoader holds
 * no start-up logic: rebuild() reads the session controller's phase and login state afresh and
 * hands one View to showPage(). It runs on every change signal of the controller, when the splash
 * time ends, and on a retry. The splash and error widgets live as long as the router, while the
 * sign-in screen or shell is created on demand and dropped when another view takes over.
 */
#include "shell/app_loader.h"

#include <QFrame>
#include <QLabel>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "platform/fonts.h"
#include "shell/controls/controls.h"
#include "shell/controls/theme.h"
#include "shell/index_page.h"
#include "shell/login_page.h"
#include "shell/session_controller.h"

namespace norvale {

namespace {
constexpr int kLogoWidth = 320;
}

// --- SplashLoader ---

SplashLoader::SplashLoader(QWidget* parent) : QWidget(parent), grow_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("splash"));
  auto* column = new QVBoxLayout(this);
  // The spare height is split 3 parts above and 4 below, so the group sits a little above the
  // middle.
  column->addStretch(3);
  logo_ = new QLabel;
  logo_->setAlignment(Qt::AlignCenter);
  // The fixed height keeps the bar and the status text still while the logo grows.
  logo_->setFixedHeight(140);
  column->addWidget(logo_, 0, Qt::AlignHCenter);
  column->addWidget(br(28));
  auto* bar = new IndeterminateBar(theme::brand);
  bar->setFixedWidth(260);
  column->addWidget(bar, 0, Qt::AlignHCenter);
  column->addWidget(br(18));
  status_ = text(QString(), {.color = theme::textMuted,
                             .fontWeight = 600,
                             .letterSpacing = 1.2,
                             .oneLine = true,
                             .size = 13,
                             .textAlign = Qt::AlignCenter});
  status_->setObjectName(QStringLiteral("splashStatus"));
  column->addWidget(status_, 0, Qt::AlignHCenter);
  column->addStretch(4);

  const QPixmap source(QString::fromLatin1(kTopLogo));
  grow_->setStartValue(0.9);
  grow_->setEndValue(1.0);
  grow_->setDuration(1000);
  grow_->setEasingCurve(QEasingCurve::OutCubic);
  // Each step scales the full-size source captured here, not the pixmap on the label, so blur does
  // not build up. The width runs from 288 (320 × 0.9) to 320 pixels. A logo that failed to load
  // leaves the label empty.
  connect(grow_, &QVariantAnimation::valueChanged, this, [this, source](const QVariant& value) {
    if (source.isNull()) return;
    const int width = qRound(kLogoWidth * value.toDouble());
    logo_->setPixmap(source.scaledToWidth(width, Qt::SmoothTransformation));
  });
  if (!source.isNull()) logo_->setPixmap(source.scaledToWidth(qRound(kLogoWidth * 0.9), Qt::SmoothTransformation));
  grow_->start();
}

void SplashLoader::setStatus(const QString& status) {
  // The property keeps the text as given, because the label shows it in capitals and the original
  // could not be read back from there.
  status_->setProperty("status", status);
  status_->setText(status.toUpper());
}

QString SplashLoader::status() const { return status_->property("status").toString(); }

void SplashLoader::restartAnimation() {
  // start() does nothing on an animation that is still running, so it is stopped first.
  grow_->stop();
  grow_->start();
}

// --- BootstrapError ---

BootstrapError::BootstrapError(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("bootstrapError"));
  auto* outer = new QVBoxLayout(this);
  outer->addStretch();
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("errorCard"));
  // The selector names this frame, so the background and the round corners do not spread to the
  // widgets inside it.
  card->setStyleSheet(themed(QStringLiteral("QFrame#errorCard { background: @surface; border-radius: 20px; }")));
  card->setFixedWidth(460);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(32, 32, 32, 28);
  column->setSpacing(0);
  column->addWidget(iconLabel(Icon::CloudOff, theme::danger, 56), 0, Qt::AlignHCenter);
  column->addWidget(br(16));
  column->addWidget(title(QStringLiteral("Startup Failed"), {.size = 24, .textAlign = Qt::AlignCenter}));
  column->addWidget(br(10));
  message_ = text(QString(), {.color = theme::textMuted, .size = 15, .textAlign = Qt::AlignCenter});
  message_->setObjectName(QStringLiteral("bootstrapErrorMessage"));
  column->addWidget(message_);
  column->addWidget(br(24));
  auto* retry = new SubmitButton({.label = QStringLiteral("Retry Connection"), .fullWidth = true},
                                 [this] { emit retryRequested(); });
  retry->setObjectName(QStringLiteral("submitButton"));
  column->addWidget(retry);
  outer->addWidget(card, 0, Qt::AlignHCenter);
  outer->addStretch();
}

void BootstrapError::setMessage(const QString& message) { message_->setText(message); }

QString BootstrapError::message() const { return message_->text(); }

// --- AppLoader ---

AppLoader::AppLoader(SessionController& controller, std::chrono::milliseconds splashMinimum, QWidget* parent)
    : QWidget(parent), controller_(controller), splashMinimum_(splashMinimum) {
  setObjectName(QStringLiteral("appLoader"));
  stack_ = new QStackedLayout(this);
  splash_ = new SplashLoader;
  error_ = new BootstrapError;
  stack_->addWidget(splash_);
  stack_->addWidget(error_);
  // The error card only emits a signal; the router decides what a retry does.
  connect(error_, &BootstrapError::retryRequested, this, &AppLoader::retry);
  connect(&controller_, &SessionController::changed, this, &AppLoader::rebuild);
  // The timer is armed before the first rebuild(), which therefore shows the splash even if the
  // controller is already past loading.
  armSplashTimer();
  rebuild();
}

void AppLoader::armSplashTimer() {
  splashOver_ = false;
  // A single-shot timer is not cancelled here, so each carries its number. With a minimum of 2 s
  // and a retry after 1.5 s, the first timer fires at 2 s, finds 1 instead of 2 and does nothing;
  // the second ends the splash at 3.5 s.
  const int generation = ++splashGeneration_;
  QTimer::singleShot(splashMinimum_, this, [this, generation] {
    if (generation != splashGeneration_) return;  // a retry started the time over
    splashOver_ = true;
    rebuild();
  });
}

void AppLoader::retry() {
  armSplashTimer();
  splash_->restartAnimation();
  // The phase may still be error here, but splashOver_ is false again, so this brings back the
  // splash at once.
  rebuild();
  controller_.bootstrap(true);  // not awaited
}

void AppLoader::rebuild() {
  const BootstrapPhase phase = controller_.phase();
  // Both conditions must pass: the minimum time is over and the start-up sequence has left idle
  // and loading. An error that comes early also waits behind the splash.
  if (!splashOver_ || phase == BootstrapPhase::idle || phase == BootstrapPhase::loading) {
    splash_->setStatus(controller_.statusText());
    showPage(View::Splash);
    return;
  }
  if (phase == BootstrapPhase::error) {
    error_->setMessage(controller_.errorText().value_or(QStringLiteral("App startup failed")));
    showPage(View::Error);
    return;
  }
  showPage(controller_.isLoggedIn() ? View::Shell : View::SignIn);
}

void AppLoader::showPage(View view) {
  // Taken before view_ is overwritten. Repeated change signals for the same view then keep the
  // page and whatever the user has entered or opened in it.
  const bool keepPage = page_ && view == view_;
  view_ = view;
  if (view == View::Splash || view == View::Error) {
    // The sign-in screen or the shell is made anew the next time it shows.
    if (page_) page_->deleteLater();
    // deleteLater() leaves the object alive until the event loop runs, so the pointer is cleared
    // by hand; otherwise page() would still return the old page.
    page_ = nullptr;
    stack_->setCurrentWidget(view == View::Splash ? static_cast<QWidget*>(splash_) : error_);
    return;
  }
  if (keepPage) return;
  if (page_) page_->deleteLater();
  if (view == View::Shell) {
    page_ = new IndexPage(controller_);
  } else {
    page_ = new LoginPage(controller_);
  }
  stack_->addWidget(page_);
  stack_->setCurrentWidget(page_);
}

}  // namespace norvale
