// The shared controls: the message slot of snack, the keypad's keys, the currency mark and
// amount, the buttons' press rules and the cached remote picture.

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QGlyphRun>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

#include "core/box_fixture.h"
#include "platform/fonts.h"
#include "shell/controls/controls.h"
#include "support/fake_http_server.h"
#include "support/test_main.h"
#include "support/waits.h"

using namespace norvale;
using namespace std::chrono_literals;

namespace {

// Encodes a small solid red picture at run time, so the fake server has a real PNG to send without
// a picture file beside the test. The buffer writes into `bytes` by pointer, so `bytes` has to be
// declared first and outlive it.
QByteArray pngBytes() {
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in `_data`
// supplies the rows for the slot of the same name. The tests share the Navigator instance, the
// snack timings, the box values and the picture server, so what one changes has to be reset in
// `init()` or set again by the test that depends on it.
class TstControls : public QObject {
  Q_OBJECT

  test::BoxFixture boxes_;
  // A fresh folder for the run, deleted with the object: a picture stored by an earlier run cannot
  // stand in for a fetch.
  QTemporaryDir imageCache_;
  test::FakeHttpServer images_;

  // Gives the window a fixed size before showing it, so positions measured by the tests don't
  // depend on the screen. Tests about other till sizes resize it again afterwards.
  RootWindow* shownWindow() {
    RootWindow* window = Navigator::instance().window();
    window->resize(1280, 800);
    window->show();
    return window;
  }

 private slots:
  // Runs once before the tests. The cache folder is set before a picture is made, and the server
  // has to be listening before a test asks for its port.
  void initTestCase() {
    CachedRemoteImage::setCacheFolder(imageCache_.path());
    QVERIFY(images_.listen());
    // Three kinds of answer: a PNG that decodes, a 200 that claims to be a PNG but carries plain
    // text, and a 404 for other paths. The second can be told from a good picture by its body
    // alone, since status and content type both look right.
    images_.setHandler([](const test::SeenRequest& request) {
      if (request.path() == "/logo.png") return test::FakeReply{200, pngBytes(), "image/png"};
      if (request.path() == "/text.png") return test::FakeReply{200, "not a picture", "image/png"};
      return test::FakeReply{404, "missing", "text/plain"};
    });
  }

  // Runs before each data row as well as each plain test. Assigning `{}` puts the snack times back
  // to their defaults, so a time shortened by one test does not carry over into the next.
  void init() {
    snackTimings() = {};
    Navigator::instance().reset();
  }

  // Qt Test calls this even when a failed check made the test return early, so the reset does not
  // depend on a test body reaching its end.
  void cleanup() { Navigator::instance().reset(); }

  // --- snack ---

  void aNewSnackReplacesTheShownOneAndRestartsTheTime() {
    snackTimings().shown = 600ms;
    shownWindow();
    snack("Saved");
    // A QPointer turns null when its widget is deleted, which lets the checks below ask about the
    // first card after it has been replaced.
    QPointer<QWidget> first = currentSnack();
    QVERIFY(first);
    QCOMPARE(currentSnackText(), QStringLiteral("Saved"));

    // With 600 ms: the second snack comes at about 400 ms and the text is checked about 300 ms
    // later, at 700. That is past 600, where a timer left over from the first would have closed
    // the card, and before 1000, where the second one's own time ends.
    const int shown = static_cast<int>(snackTimings().shown.count());
    QTest::qWait(shown * 2 / 3);  // the timer under test: two thirds of the first one's time
    snack("Shift refreshed", {.color = theme::danger, .icon = Icon::Error});
    QVERIFY(currentSnack() != first.data());
    // The replaced card may be deleted already or merely hidden until its deletion; both count as
    // gone.
    QVERIFY(!first || !first->isVisible());  // gone at once
    QCOMPARE(currentSnackText(), QStringLiteral("Shift refreshed"));
    // `QColor::name()` writes lower-case hex while a sheet may hold upper case, hence the
    // comparison without case.
    QVERIFY(currentSnack()->styleSheet().contains(theme::danger.name(), Qt::CaseInsensitive));

    // The second stays its own full time: past the first one's end, before its own.
    QTest::qWait(shown / 2);
    QCOMPARE(currentSnackText(), QStringLiteral("Shift refreshed"));
    QTRY_VERIFY_WITH_TIMEOUT(!currentSnack(), 1000);
  }

  void theSnackCardLetsTapsThroughAndSitsAboveRoutes() {
    RootWindow* window = shownWindow();
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* under = new QPushButton("Under");
    // With no margins and 200 of height, the button fills the top of the page, so the card, 18
    // from the top, comes to lie over it.
    under->setMinimumHeight(200);
    column->addWidget(under);
    column->addStretch();
    Navigator::instance().setRoot(page);
    QVERIFY(test::settleLayouts());

    snack("A message over a button");
    QWidget* card = currentSnack();
    QVERIFY(card);
    const QPoint middle = card->mapTo(window, card->rect().center());
    QCOMPARE(card->mapTo(window, QPoint(0, 0)).y(), 18);
    QVERIFY(card->width() <= 520);
    // `childAt` passes over widgets that are transparent for mouse events. It returns the button
    // only if the card on top of it gives up the hit.
    QCOMPARE(window->childAt(middle), under);  // the tap reaches the button

    Navigator::instance().push(new QLabel("dialog"));
    snack("Over the dialog");
    QVERIFY(currentSnack()->isVisible());
    QWidget* layer = currentSnack()->parentWidget();
    // Qt keeps sibling widgets in stacking order in the children list, so the last child is the
    // topmost. The snack is shown after the push, when the dialog's route is already in the
    // window.
    QCOMPARE(window->children().last(), layer);  // drawn last, above the route
  }

  // The card never covers a title: not the right-hand panel's title row, not a dialog's
  // heading near the top, at any till size; with nothing in the way it stays 18 from the top.
  void theSnackKeepsClearOfTitles_data() {
    QTest::addColumn<QString>("front");  // what is open over the page
    QTest::addColumn<QSize>("window");
    // Three sizes by four fronts make twelve rows; the size is part of the row name so that each
    // can be told apart and run alone.
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
      const QString at = QStringLiteral(" %1x%2").arg(size.width()).arg(size.height());
      QTest::newRow(qPrintable("side panel" + at)) << QStringLiteral("sidebar") << size;
      QTest::newRow(qPrintable("tall dialog" + at)) << QStringLiteral("dialog") << size;
      QTest::newRow(qPrintable("page header" + at)) << QStringLiteral("header") << size;
      QTest::newRow(qPrintable("nothing" + at)) << QStringLiteral("none") << size;
    }
  }
  void theSnackKeepsClearOfTitles() {
    QFETCH(QString, front);
    QFETCH(QSize, window);
    RootWindow* root = shownWindow();
    root->resize(window);
    auto* page = new QWidget;
    Navigator::instance().setRoot(page);
    if (front == QLatin1String("header")) {
      // The shell's header row across the top of the page, a screen's title below it.
      auto* column = new QVBoxLayout(page);
      column->setContentsMargins(0, 0, 0, 0);
      auto* header = new QFrame;
      header->setFixedHeight(64);
      // The plain frame has no title text of its own; the mark is what makes the loop below treat
      // it as something the card must keep clear of.
      markAsHeading(header);
      column->addWidget(header);
      column->addWidget(title(QStringLiteral("Orders"), {.size = 22}));
      column->addStretch();
    } else if (front == QLatin1String("sidebar")) {
      showSidebar(new QLabel("Cart"), QStringLiteral("Edit Product"));
    } else if (front == QLatin1String("dialog")) {
      auto* body = new QWidget;
      auto* column = new QVBoxLayout(body);
      column->addWidget(title(QStringLiteral("Refund Order"), {.size = 22}));
      auto* filler = new QWidget;
      filler->setMinimumSize(700, 2000);  // taller than the window: the card starts near the top
      column->addWidget(filler);
      showDialog(body);
    }
    QVERIFY(test::settleScreen());  // the panel slides in

    snack("Product saved successfully");
    QWidget* card = currentSnack();
    QVERIFY(card);
    // Card and headings have different parents, so both are mapped into the window's coordinates
    // before they are compared.
    const QRect cardRect(card->mapTo(root, QPoint(0, 0)), card->size());
    QVERIFY(root->rect().contains(cardRect));
    bool headings = false;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
      // Headings are found by their property, not by type or name, and hidden ones are skipped
      // because there is nothing on screen to cover.
      if (!widget->property(kHeadingProperty).toBool() || !widget->isVisible()) continue;
      headings = true;
      const QRect heading(widget->mapTo(root, QPoint(0, 0)), widget->size());
      QVERIFY2(!heading.intersects(cardRect),
               qPrintable(QStringLiteral("card at y %1..%2 over a title at y %3..%4")
                              .arg(cardRect.top()).arg(cardRect.bottom()).arg(heading.top()).arg(heading.bottom())));
    }
    // Keeps the loop from passing without having checked anything: the three fronts with a title
    // must yield a visible heading, and the bare page must yield none, which is what makes 18 the
    // expected top there.
    QCOMPARE(headings, front != QLatin1String("none"));
    if (front == QLatin1String("none")) QCOMPARE(cardRect.top(), 18);
  }

  // A panel that opens while the message shows gets its title clear of it too.
  void theSnackMovesClearOfAPanelOpenedUnderIt() {
    RootWindow* root = shownWindow();
    root->resize(1024, 768);
    Navigator::instance().setRoot(new QWidget);
    // Long enough for the same card to stay up while the panel slides in; the checks below go on
    // reading that card.
    snackTimings().shown = std::chrono::seconds(5);
    snack("Checkout completed successfully");
    QWidget* card = currentSnack();
    QVERIFY(card);
    QCOMPARE(card->y(), 18);
    showSidebar(new QLabel("Cart"), QStringLiteral("Edit Product"));
    QWidget* header = Navigator::instance().top()->findChild<QWidget*>(QStringLiteral("sidebarHeader"));
    QVERIFY(header);
    // Measured anew on every poll, since the header is still moving while the panel slides in.
    const auto headerRect = [&] { return QRect(header->mapTo(root, QPoint(0, 0)), header->size()); };
    QTRY_VERIFY(!headerRect().intersects(QRect(card->mapTo(root, QPoint(0, 0)), card->size())));
    // The same widget must have moved; closing it and opening another at a free place would not
    // pass.
    QCOMPARE(currentSnack(), card);
  }

  void aSnackBeforeTheWindowIsShown_data() {
    QTest::addColumn<bool>("hasWindow");
    QTest::addColumn<bool>("shownAfterOneTurn");
    QTest::addColumn<QString>("expected");  // "overlay", "bar" or "none"
    QTest::newRow("window shown after the frame") << true << true << "overlay";
    QTest::newRow("window still hidden") << true << false << "bar";
    QTest::newRow("no window") << false << false << "none";
  }
  // A snack asked for before the window is visible decides where to appear one event loop turn
  // later. What the window's state is at that moment, not at the call, picks the overlay, the
  // bottom bar or nothing.
  void aSnackBeforeTheWindowIsShown() {
    QFETCH(bool, hasWindow);
    QFETCH(bool, shownAfterOneTurn);
    QFETCH(QString, expected);
    snackTimings().fallbackShown = 300ms;
    // The row without a window leaves `window()` alone, because it ends by checking that the
    // Navigator still has none; the snack itself must not bring one about either.
    if (hasWindow) Navigator::instance().window()->resize(1280, 800);
    snack("Early");
    QVERIFY(!currentSnack());  // nothing yet: it waits one turn
    if (shownAfterOneTurn) Navigator::instance().window()->show();
    // Runs the turn the snack was waiting for. The window has to be shown before this line for the
    // overlay row, as afterwards the choice has been made.
    QCoreApplication::processEvents();
    if (expected == "none") {
      QVERIFY(!currentSnack());
      QVERIFY(!Navigator::instance().hasWindow());
      return;
    }
    QVERIFY(currentSnack());
    QCOMPARE(currentSnackText(), QStringLiteral("Early"));
    QCOMPARE(currentSnackIsBottomBar(), expected == "bar");
    if (expected == "bar") {
      QTRY_VERIFY_WITH_TIMEOUT(!currentSnack(), 1000);  // 1.5 s by default, 0.3 s here
    }
  }

  // --- NumericKeypad ---

  void keypadKeys_data() {
    QTest::addColumn<bool>("allowDecimal");
    QTest::addColumn<bool>("showSubmit");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("submits");
    const QStringList none;
    // The field is treated as plain text: a leading zero stays, so "0" and the keys 1, 0, 9 give
    // "0109". Likewise ".5" further down gets no zero in front.
    QTest::newRow("digits append") << false << false << "0" << QStringList{"1", "0", "9"} << "0109" << 0;
    QTest::newRow("submit wins over decimal") << true << true << "12" << QStringList{"submit"} << "12" << 1;
    QTest::newRow("point once") << true << false << "" << QStringList{".", "5", "."} << ".5" << 0;
    QTest::newRow("point on a text with one") << true << false << "1.2" << QStringList{"."} << "1.2" << 0;
    QTest::newRow("backspace") << true << false << "45" << QStringList{"backspace"} << "4" << 0;
    QTest::newRow("backspace on empty") << false << true << "" << QStringList{"backspace"} << "" << 0;
    QTest::newRow("clear without either flag") << false << false << "987" << QStringList{"clear"} << "" << 0;
    // Twelve digits and one more give thirteen; the keypad itself cuts nothing off.
    QTest::newRow("no length limit") << false << true << "123456789012" << QStringList{"3"} << "1234567890123" << 0;
  }
  void keypadKeys() {
    QFETCH(bool, allowDecimal);
    QFETCH(bool, showSubmit);
    QFETCH(QString, start);
    QFETCH(QStringList, presses);
    QFETCH(QString, expected);
    QFETCH(int, submits);
    QLineEdit field(start);
    int submitted = 0;
    // The keypad works on the field through a pointer, so the field is declared first and
    // destroyed last.
    NumericKeypad keypad(
        &field, [&submitted] { ++submitted; }, allowDecimal, showSubmit);
    keypad.resize(keypad.sizeHint());
    for (const QString& name : presses) {
      // `key()` gives null for a key this keypad doesn't have, which the row's presses must not
      // run into and the checks at the end make use of.
      QAbstractButton* key = keypad.key(name);
      QVERIFY2(key, qPrintable("no key " + name));
      key->click();
    }
    QCOMPARE(field.text(), expected);
    QCOMPARE(submitted, submits);
    // Exactly one special key, by precedence.
    const bool hasTick = keypad.key("submit");
    const bool hasPoint = keypad.key(".");
    const bool hasClear = keypad.key("clear");
    // Together with the two checks below this fixes the third case: with neither flag the tick and
    // the point are both absent, so the sum of 1 can come only from the clear key.
    QCOMPARE(int(hasTick) + int(hasPoint) + int(hasClear), 1);
    QCOMPARE(hasTick, showSubmit);
    QCOMPARE(hasPoint, !showSubmit && allowDecimal);
  }

  void keypadLayoutAndLock() {
    QLineEdit field;
    NumericKeypad keypad(&field, nullptr, false, true);
    keypad.resize(600, keypad.heightForWidth(600));
    keypad.show();
    // The panel is at most 370 wide, centred; keys are 1.5 times as wide as high.
    QAbstractButton* one = keypad.key("1");
    QAbstractButton* three = keypad.key("3");
    // In 600 of width the 370 wide panel starts at (600 - 370) / 2 = 115, and its padding of 10
    // puts the first key at 125.
    QCOMPARE(one->x() - 10, (600 - 370) / 2);
    // `QRect::right()` is the last pixel inside, one less than left plus width, hence the extra 1.
    // The key ends at 474, and 474 + 10 + 1 = 485 = 115 + 370.
    QCOMPARE(three->geometry().right() + 10 + 1, (600 - 370) / 2 + 370);
    // Key sizes are whole pixels, and one pixel of height is worth 1.5 of width, so that much
    // difference is allowed.
    QVERIFY(qAbs(one->width() - one->height() * 1.5) <= 1.5);
    keypad.key("submit")->click();  // no callback given: nothing happens
    keypad.setLocked(true);
    keypad.key("7")->click();
    QCOMPARE(field.text(), QString());
  }

  // --- Currency ---

  void currencyMarks_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("markText");
    QTest::addColumn<int>("spaceAfter");
    QTest::addColumn<bool>("glyphFont");
    QTest::newRow("AED") << "AED" << QString(QChar(0xE002)) << 3 << true;
    QTest::newRow("OMR") << "OMR" << QString(QChar(0xE003)) << 15 << true;
    QTest::newRow("SAR") << "SAR" << QString(QChar(0xE001)) << 0 << true;
    // The code is matched with its case: "aed" gets no glyph and is written out as it stands, in
    // an ordinary font with no extra space.
    QTest::newRow("lower-case aed is text") << "aed"
                                            << "aed" << 0 << false;
    QTest::newRow("other code") << "USD"
                                << "USD" << 0 << false;
  }
  void currencyMarks() {
    QFETCH(QString, code);
    QFETCH(QString, markText);
    QFETCH(int, spaceAfter);
    QFETCH(bool, glyphFont);
    test::BoxFixture::set({{"branch_currency", code}, {"currency_multiplier", "100"}});
    // The price is in minor units: 12345 with a multiplier of 100 shows as 123.45.
    Currency amount(QJsonValue(12345), {.size = 18, .iconSize = 16});
    QCOMPARE(amount.code(), code);
    auto* mark = amount.findChild<QLabel*>("currencyMarkText");
    QVERIFY(mark);
    QCOMPARE(mark->text(), markText);
    QCOMPARE(mark->font().family() == QStringLiteral("Currency"), glyphFont);
    QCOMPARE(amount.findChild<QWidget*>("currencyMark")->property("spaceAfter").toInt(), spaceAfter);
    QCOMPARE(amount.amountText(), QStringLiteral("123.45"));
  }

  void currencyAmounts_data() {
    QTest::addColumn<QJsonValue>("price");
    QTest::addColumn<QString>("shown");
    // Empty and missing prices give an empty amount, while text that is no number gives "0".
    // Readable ones are divided by 100 and lose their trailing zeros: 1050 becomes 10.5 and
    // "250000" becomes 2500.
    QTest::newRow("empty text") << QJsonValue("") << "";
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "";
    QTest::newRow("number") << QJsonValue(1050) << "10.5";
    QTest::newRow("text") << QJsonValue("250000") << "2500";
    QTest::newRow("unreadable text") << QJsonValue("abc") << "0";
  }
  void currencyAmounts() {
    QFETCH(QJsonValue, price);
    QFETCH(QString, shown);
    test::BoxFixture::set({{"branch_currency", "AED"}});
    Currency amount(price);
    QCOMPARE(amount.amountText(), shown);
    QVERIFY(amount.findChild<QLabel*>("currencyMarkText"));  // the mark shows either way
  }

  // Money written as text carries the same mark and amount as the element, and the mark is drawn
  // by the currency font even inside text set in the brand font.
  void moneyAsText_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("minor");
    QTest::addColumn<QString>("shown");
    const QString thin(QChar(0x2009));
    QTest::newRow("AED") << "AED" << 1890.0 << QString(QChar(0xE002)) + thin + "18.9";
    QTest::newRow("AED whole") << "AED" << 1800.0 << QString(QChar(0xE002)) + thin + "18";
    // The minus stands before the mark, not between mark and amount.
    QTest::newRow("AED negative") << "AED" << -500.0 << "-" + QString(QChar(0xE002)) + thin + "5";
    // 1234.5 minor units are 12.345, rounded to two places as 12.35.
    QTest::newRow("other code") << "USD" << 1234.5 << "USD" + thin + "12.35";
  }
  void moneyAsText() {
    QFETCH(QString, code);
    QFETCH(double, minor);
    QFETCH(QString, shown);
    test::BoxFixture::set({{"branch_currency", code}, {"currency_multiplier", "100"}});
    QCOMPARE(moneyText(minor), shown);
    // The temporary Currency lives until the end of the whole statement, so the label found inside
    // it is still there when its text is read.
    QCOMPARE(currencyMarkText(), Currency(QJsonValue(0)).findChild<QLabel*>("currencyMarkText")->text());
  }

  void theMarkInBrandTextComesFromTheCurrencyFont() {
    // The fonts have to be registered before the layout is made, or Qt has no currency font to
    // fall back on for the mark.
    QVERIFY(registerFonts());
    QTextLayout layout(QString(QChar(0xE002)) + QStringLiteral(" 18"), QFont(QStringLiteral("FunnelDisplay")));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    // A layout yields separate glyph runs where the font changes, so the families of the runs tell
    // which font really drew the characters, whatever font was asked for.
    for (const QGlyphRun& run : layout.glyphRuns()) families << run.rawFont().familyName();
    QVERIFY2(families.contains(QStringLiteral("Currency")), qPrintable(families.join(", ")));
  }

  // --- buttons ---

  void submitButtonTakesPressesOnlyWhenIdleAndEnabled_data() {
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<bool>("pressed");
    QTest::newRow("idle") << false << false << true;
    QTest::newRow("loading") << true << false << false;
    QTest::newRow("disabled") << false << true << false;
  }
  void submitButtonTakesPressesOnlyWhenIdleAndEnabled() {
    QFETCH(bool, loading);
    QFETCH(bool, disabled);
    QFETCH(bool, pressed);
    int presses = 0;
    SubmitButton button({.label = "Sign In", .isLoading = loading, .fullWidth = false, .disabled = disabled},
                        [&presses] { ++presses; });
    button.resize(150, 50);
    // Needed for the spinner check below: `isVisible()` is false for a child as long as its parent
    // is not shown.
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(presses, pressed ? 1 : 0);
    QCOMPARE(button.text(), loading ? QString() : QStringLiteral("Sign In"));
    QCOMPARE(button.findChild<ActivityIndicator*>()->isVisible(), loading);
    // The size must hold in the loading row too, where the label has been taken away.
    QCOMPARE(button.width(), 150);
    QCOMPARE(button.height(), 50);
  }

  void primaryButtonIsAlwaysPressable() {
    int presses = 0;
    std::unique_ptr<QPushButton> button(primaryButton("", [&presses] { ++presses; }, {.icon = Icon::Check}));
    button->show();
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button.get(), Qt::LeftButton);
    QCOMPARE(presses, 1);
  }

  // --- CachedRemoteImage ---

  // Style sheets name the theme's colours by role: each known role becomes its colour (at the
  // opacity asked for), anything else is left as written.
  void themedSheetsTakeTheThemesColours_data() {
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("expected");
    QTest::newRow("role") << "color: @danger;" << "color: #D32F2F;";
    QTest::newRow("two roles") << "background: @brandPale; border: 1px solid @border;"
                               << "background: #E7F3EE; border: 1px solid #E0E6E3;";
    // The number after the slash is a percentage: 10 becomes an alpha of 0.100, and the colour is
    // written as rgba instead of hex.
    QTest::newRow("opacity") << "background: @brand/10;" << "background: rgba(13, 102, 70, 0.100);";
    QTest::newRow("a longer role is not cut at a shorter one") << "color: @brandPale;" << "color: #E7F3EE;";
    QTest::newRow("unknown role") << "color: @nothing; x: @" << "color: @nothing; x: @";
    QTest::newRow("object selector") << "QFrame#card { color: @text; }" << "QFrame#card { color: #1C1B1F; }";
    QTest::newRow("a doubled at sign keeps the first") << "color: @@danger;" << "color: @#D32F2F;";
    QTest::newRow("a slash without digits is not an opacity") << "color: @danger/x;" << "color: #D32F2F/x;";
    // Three digits are read as 100, which is full opacity and so gives plain hex; the fourth digit
    // stays behind as text, making "#0D6646" followed by "0".
    QTest::newRow("an opacity takes three digits at most") << "color: @brand/1000;" << "color: #0D66460;";
    QTest::newRow("a role after an unknown one") << "@nothing/10 @danger" << "@nothing/10 #D32F2F";
    QTest::newRow("a role at the very end") << "color: @danger" << "color: #D32F2F";
  }
  void themedSheetsTakeTheThemesColours() {
    QFETCH(QString, sheet);
    QFETCH(QString, expected);
    QCOMPARE(themed(sheet), expected);
  }

  // Each button kind takes its glyph, colour and name from one look, and a press calls back.
  void buttonKindsFollowTheirLook() {
    int presses = 0;
    const ButtonLook look{.icon = Icon::Delete, .color = theme::danger, .size = ButtonSize::Regular,
                          .name = QStringLiteral("deleteThing")};
    // All three buttons are made before the loop starts, without a parent; each turn hands one to
    // a `unique_ptr`, which deletes it. They share one counter, so three clicks must end at 3.
    for (QPushButton* raw : {filledButton("Delete", [&] { ++presses; }, look),
                             outlinedButton("Delete", [&] { ++presses; }, look),
                             textButton("Delete", [&] { ++presses; }, look)}) {
      std::unique_ptr<QPushButton> button(raw);
      QCOMPARE(button->objectName(), QStringLiteral("deleteThing"));
      QVERIFY(!button->icon().isNull());
      QVERIFY(button->minimumHeight() >= 44);
      QVERIFY2(button->styleSheet().contains(QStringLiteral("#D32F2F")), qPrintable(button->styleSheet()));
      button->click();
    }
    QCOMPARE(presses, 3);
    // Without a look the button falls back to the object name of its kind and carries no icon.
    std::unique_ptr<QPushButton> plain(textButton("Cancel"));
    QCOMPARE(plain->objectName(), QStringLiteral("textButton"));
    QVERIFY(plain->icon().isNull());
    plain->click();  // no callback: nothing happens
  }

  void blankAddressShowsTheFallbackUnclipped() {
    auto* fallback = new QLabel("no picture");
    // An address of nothing but spaces counts as none: the fallback is there straight from
    // construction, and the radius of 12 does not clip it.
    CachedRemoteImage image("   ", fallback, {.borderRadius = 12, .width = 60, .height = 60});
    QCOMPARE(image.state(), CachedRemoteImage::State::Fallback);
    QCOMPARE(image.fallback(), fallback);
    QVERIFY(!image.isClipped());
    // Relies on the order of the tests, as the request list is not emptied here: a test that
    // fetches from the server and is placed above this one would have to clear it afterwards.
    QVERIFY(images_.requests().isEmpty());
  }

  void remotePictureIsFetchedOnceThenServedFromDisk() {
    images_.clear();
    const QString url = QStringLiteral("http://127.0.0.1:%1/logo.png").arg(images_.port());
    // Makes sure the first picture starts from a miss, so it has to go through Loading and a real
    // request.
    QFile::remove(CachedRemoteImage::cacheFileFor(url));
    {
      CachedRemoteImage first(url, new QLabel("fallback"), {.borderRadius = 8, .width = 60, .height = 60});
      QCOMPARE(first.state(), CachedRemoteImage::State::Loading);
      QTRY_COMPARE(first.state(), CachedRemoteImage::State::Shown);
      QVERIFY(first.isClipped());
      // `isVisibleTo` asks whether the fallback would show if the picture were shown. The picture
      // never is in this test, so `isVisible()` would be false in either case and prove nothing.
      QVERIFY(!first.fallback()->isVisibleTo(&first));
    }
    CachedRemoteImage second(url, new QLabel("fallback"), {});
    // Compared without waiting: the first picture is gone and no event loop turn has passed, so a
    // network answer could not have arrived yet.
    QCOMPARE(second.state(), CachedRemoteImage::State::Shown);  // from disk, at once
    QCOMPARE(images_.requestsTo("/logo.png").size(), 1);
  }

  void unusablePictureShowsTheFallback_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("not found") << "/missing.png";
    QTest::newRow("not a picture") << "/text.png";
  }
  void unusablePictureShowsTheFallback() {
    QFETCH(QString, path);
    const QString url = QStringLiteral("http://127.0.0.1:%1%2").arg(images_.port()).arg(path);
    CachedRemoteImage image(url, new QLabel("fallback"), {.borderRadius = 8});
    QTRY_COMPARE(image.state(), CachedRemoteImage::State::Fallback);
    QVERIFY(image.fallback()->isVisibleTo(&image));
    // A body that failed must not be stored, or later pictures with this address would find it on
    // disk instead of asking the server again.
    QVERIFY(!QFile::exists(CachedRemoteImage::cacheFileFor(url)));
  }
};

NORVALE_TEST(TstControls)
#include "tst_controls.moc"
