// The navigator: routes over the main window, closed from code (closeTop), by the barrier, by
// Escape and by their own buttons; waiting for a route's result; the window's close handler.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "shell/controls/dialogs.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
#include "support/client_helpers.h"
#include "support/test_main.h"

using namespace norvale;

namespace {

// A page with one line edit, the focus of the page.
QWidget* pageWithField(QLineEdit** field) {
  // The caller gets the field through the out parameter, because the layout hands it to the page
  // as a child and the page is what the test passes on to the navigator.
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  *field = new QLineEdit;
  column->addWidget(*field);
  return page;
}

// The fixed size keeps a layout from stretching the content, so a test can tell which points of a
// route lie on it and which on the barrier. The name serves later lookups with findChild().
QWidget* fixedContent(QSize size, const QString& name = {}) {
  auto* content = new QWidget;
  content->setObjectName(name);
  content->setFixedSize(size);
  return content;
}

}  // namespace

// The tests share the one navigator and its window, so each has to start from an empty stack of
// routes: depth() is compared with plain numbers.
class TstNavigator : public QObject {
  Q_OBJECT

  Navigator& nav() { return Navigator::instance(); }

  RootWindow* shownWindow(QSize size = {1280, 800}) {
    RootWindow* window = nav().window();
    window->resize(size);
    window->show();
    return window;
  }

 private slots:
  // Qt Test calls this after each test function and each data row, failed ones included, so a
  // route left open by a failed check is not counted by the next test.
  void cleanup() { nav().reset(); }

  void closeTopClosesRoutesInReverseOrderWithTheirResults() {
    shownWindow();
    Route* first = nav().push(fixedContent({300, 200}, "first"));
    Route* second = nav().push(fixedContent({300, 200}, "second"));
    QCOMPARE(nav().depth(), 2);
    QCOMPARE(nav().top(), second);
    // The spies are connected before the first close, since a spy records only what is emitted
    // after it was made.
    QSignalSpy firstDone(first, &Route::finished);
    QSignalSpy secondDone(second, &Route::finished);

    // The value given to closeTop() arrives as the first argument of finished: 42 for the second
    // route, while the first has not finished and becomes the top.
    QVERIFY(nav().closeTop(42));
    QCOMPARE(secondDone.size(), 1);
    QCOMPARE(secondDone.first().first().toInt(), 42);
    QCOMPARE(firstDone.size(), 0);
    QCOMPARE(nav().top(), first);

    QVERIFY(nav().closeTop());
    QCOMPARE(firstDone.size(), 1);
    QVERIFY(!nav().closeTop());  // nothing left
    QCOMPARE(nav().depth(), 0);
    // Closed routes go away.
    QTRY_VERIFY(!nav().window()->findChild<QWidget*>("first"));
  }

  void waitForAnswersTheValueTheRouteClosedWith() {
    shownWindow();
    Route* route = nav().push(fixedContent({200, 100}));
    // The timer can fire only once events are processed, so the close comes about 20 ms into the
    // wait below and not before it.
    QTimer::singleShot(20, [] { Navigator::instance().closeTop(QStringLiteral("picked")); });
    QCOMPARE(test::run(Navigator::waitFor(route)).toString(), QStringLiteral("picked"));

    // A route closed already answers at once; a dismissed one answers an invalid value.
    Route* dismissed = nav().push(fixedContent({200, 100}));
    nav().closeTop();
    QVERIFY(!test::run(Navigator::waitFor(dismissed)).isValid());

    // The route is deleted before the waiter's next turn (deferred deletions flushed first, as
    // QTest::qWait does): the waiter still wakes with the value.
    Route* deleted = nav().push(fixedContent({200, 100}));
    std::optional<QVariant> answered;
    auto wait = [](Route* r, std::optional<QVariant>* out) -> QCoro::Task<void> {
      *out = co_await Navigator::waitFor(r);
    };
    // A QCoro task runs at once up to its first suspension, so the coroutine is already waiting
    // for the route when closeTop(7) is called.
    auto task = wait(deleted, &answered);
    // The guard turns null when the route is destroyed, which proves below that the route was gone
    // before the answer was read.
    QPointer<Route> guard(deleted);
    nav().closeTop(7);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
    QTRY_VERIFY(answered.has_value());
    QCOMPARE(answered->toInt(), 7);
  }

  void barrierTapAndEscapeCloseOnlyDismissibleRoutes_data() {
    QTest::addColumn<bool>("dismissible");
    QTest::addColumn<bool>("useEscape");
    QTest::newRow("tap, dismissible") << true << false;
    QTest::newRow("tap, fixed") << false << false;
    QTest::newRow("escape, dismissible") << true << true;
    QTest::newRow("escape, fixed") << false << true;
  }
  void barrierTapAndEscapeCloseOnlyDismissibleRoutes() {
    QFETCH(bool, dismissible);
    QFETCH(bool, useEscape);
    RootWindow* window = shownWindow();
    RouteOptions options;
    options.dismissible = dismissible;
    Route* route = nav().push(fixedContent({300, 200}), options);
    // The route covers the whole window, so the positions clicked below, given in the route's
    // coordinates, are the window's too. The barrier is what the content leaves free.
    QCOMPARE(route->geometry(), window->rect());
    // A tap on the content never closes it.
    QTest::mouseClick(route, Qt::LeftButton, {}, route->content()->geometry().center());
    QCOMPARE(nav().depth(), 1);
    if (useEscape) {
      QTest::keyClick(route, Qt::Key_Escape);
    } else {
      // Content of 300 by 200 centred in 1280 by 800 starts at x 490 and y 300, so this point lies
      // on the barrier.
      QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    }
    QCOMPARE(nav().depth(), dismissible ? 0 : 1);
  }

  void theKeyboardStaysInTheTopRouteAndReturnsAfterwards() {
    QLineEdit* pageField = nullptr;
    nav().setRoot(pageWithField(&pageField));
    RootWindow* window = shownWindow();
    // A widget has the keyboard focus only while its window is active, so the window is activated
    // before the page's field asks for it.
    QApplication::setActiveWindow(window);
    pageField->setFocus();
    QTRY_VERIFY(pageField->hasFocus());

    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    auto* a = new QLineEdit;
    auto* b = new QLineEdit;
    column->addWidget(a);
    column->addWidget(b);
    nav().push(form);
    // There is no retry here: push() must have moved the focus into the route by the time it
    // returns.
    QVERIFY(a->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(b->hasFocus());
    // With two fields the second Tab has to wrap round to the first. If the page's field were in
    // the chain, it could take the focus here.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY2(a->hasFocus(), "Tab left the route");
    // The keys go to whatever holds the focus, so text in the page's field would show that typing
    // leaked under the route.
    QTest::keyClicks(QApplication::focusWidget(), "12");
    QCOMPARE(pageField->text(), QString());

    nav().closeTop();
    QVERIFY(pageField->hasFocus());
  }

  void routesFollowTheWindowSize() {
    RootWindow* window = shownWindow({1280, 800});
    Route* dialog = nav().push(fixedContent({400, 300}));
    // QRect::center() rounds down on both sides alike: content 400 wide spans x 440 to 839, centre
    // 639, and the window spans 0 to 1279, centre 639.
    QCOMPARE(dialog->content()->geometry().center(), window->rect().center());
    window->resize(1920, 1080);
    QTRY_COMPARE(dialog->geometry(), window->rect());
    QCOMPARE(dialog->content()->geometry().center(), window->rect().center());
  }

  void sidebarIsAShareOfTheWindowAtTheRightEdge_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("expected");
    QTest::newRow("45 % of 1280") << 1280 << 0 << 576;
    QTest::newRow("45 % of 1920") << 1920 << 0 << 864;
    // 500 is below the least width of 560 and is still taken as given: the minimum applies to the
    // share alone.
    QTest::newRow("given width") << 1280 << 500 << 500;
    // On a narrow till the share would squeeze a form: 560 at the least.
    QTest::newRow("at least 560 on 1024") << 1024 << 0 << 560;
    // 45 % of 500 is 225, the minimum would raise it to 560, and the window then limits it to 500.
    // The window's width therefore wins over the minimum.
    QTest::newRow("never wider than the window") << 500 << 0 << 500;
  }
  void sidebarIsAShareOfTheWindowAtTheRightEdge() {
    QFETCH(int, windowWidth);
    QFETCH(int, given);
    QFETCH(int, expected);
    RootWindow* window = shownWindow({windowWidth, 800});
    auto* content = new QLabel("panel body");
    // A given width of 0 in the data stands for none, which leaves the choice to showSidebar().
    Route* route = showSidebar(content, "Panel", given > 0 ? std::optional<int>(given) : std::nullopt);
    QCOMPARE(route->accessibleName(), QStringLiteral("Panel"));
    QWidget* panel = route->content();
    // The left edge follows from the width: at 1280 with 576 expected the panel starts at x 704
    // and ends at the window's right edge, over its full height.
    QTRY_COMPARE(panel->geometry(), QRect(windowWidth - expected, 0, expected, window->height()));
    // Its close button closes the topmost route.
    auto* close = panel->findChild<QAbstractButton*>("sidebarClose");
    QVERIFY(close);
    close->click();
    QCOMPARE(nav().depth(), 0);
  }

  // The one confirmation dialog: its words, the action in the tone's colour, and an answer that
  // is true only for the action; every other way out answers false.
  void confirmAnswersTrueOnlyForItsAction_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("answer");
    QTest::newRow("action") << "action" << true;
    QTest::newRow("cancel") << "cancel" << false;
    QTest::newRow("escape") << "escape" << false;
    QTest::newRow("tap outside") << "outside" << false;
  }
  void confirmAnswersTrueOnlyForItsAction() {
    QFETCH(QString, way);
    QFETCH(bool, answer);
    shownWindow();
    // The optional keeps "not answered yet" apart from the answer false, which three of the four
    // ways give.
    std::optional<bool> answered;
    auto ask = [](std::optional<bool>* out) -> QCoro::Task<void> {
      *out = co_await confirm("Delete Vendor", "Fresh Farms goes for good.", "Delete", Tone::Danger);
    };
    // The call returns once confirm() waits for the user, with the dialog already pushed, so top()
    // below is its route.
    auto task = ask(&answered);
    QCOMPARE(nav().depth(), 1);
    Route* route = nav().top();
    QWidget* card = route->content();
    QCOMPARE(card->findChild<QLabel*>("confirmHeading")->text(), QStringLiteral("Delete Vendor"));
    QCOMPARE(card->findChild<QLabel*>("confirmMessage")->text(), QStringLiteral("Fresh Farms goes for good."));
    auto* action = card->findChild<QPushButton*>("confirmButton");
    auto* cancel = card->findChild<QPushButton*>("cancelButton");
    QVERIFY(action && cancel);
    QCOMPARE(action->text(), QStringLiteral("Delete"));
    // Hex digits of a colour may be written in either case, hence the comparison without regard to
    // it.
    QVERIFY2(action->styleSheet().contains(theme::danger.name(), Qt::CaseInsensitive), qPrintable(action->styleSheet()));
    QVERIFY(!answered);

    if (way == "action") action->click();
    if (way == "cancel") cancel->click();
    if (way == "escape") QTest::keyClick(route, Qt::Key_Escape);
    if (way == "outside") QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    // The waiting coroutine may resume only in a later turn of the event loop, so the answer is
    // polled for.
    QTRY_VERIFY(answered.has_value());
    QCOMPARE(*answered, answer);
    QTRY_COMPARE(nav().depth(), 0);
  }

  void closeHandlerTakesOverTheCloseButton() {
    RootWindow* window = shownWindow();
    int asked = 0;
    window->setCloseHandler([&asked] { ++asked; });
    // close() returns false when the close was refused. The second call shows that the handler
    // stays set after its first use.
    QVERIFY(!window->close());
    QVERIFY(!window->close());
    QCOMPARE(asked, 2);
    QVERIFY(window->isVisible());
    // The handler is still set here, so closeNow() has to get past it to hide the window.
    window->closeNow();
    QVERIFY(!window->isVisible());
  }
};

NORVALE_TEST(TstNavigator)
#include "tst_navigator.moc"
