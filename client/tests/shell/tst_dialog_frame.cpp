// The one frame of every dialog: its foot (where each button stands, what Cancel answers), the
// action that keeps the dialog open while it runs, the busy face of a kit button, and the
// colours a sheet names for itself.

#include <QApplication>
#include <QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "shell/controls/controls.h"
#include "support/test_main.h"

using namespace norvale;

Q_DECLARE_METATYPE(norvale::FootLayout)

namespace {

// An answer the test gives by hand: the dialog's action waits on it.
struct Pending {
  int runs = 0;
  bool answered = false;
  std::optional<QString> refusal;
};

QCoro::Task<std::optional<QString>> waitForAnswer(std::shared_ptr<Pending> pending) {
  ++pending->runs;
  QTimer tick;
  tick.start(5);
  while (!pending->answered) co_await qCoro(&tick, &QTimer::timeout);
  pending->answered = false;
  co_return pending->refusal;
}

DialogFrame* confirmDelivery() {
  return new DialogFrame({.title = QStringLiteral("Confirm Delivery"),
                          .body = new QLabel(QStringLiteral("Are you sure?")),
                          .foot = DialogFoot{.cancel = cancelFoot(ButtonSize::Regular),
                                             .primary = FootButton{.label = QStringLiteral("Confirm"),
                                                                   .kind = ButtonKind::Primary,
                                                                   .look = {.icon = Icon::Check}},
                                             .layout = FootLayout::Centre},
                          .width = 400});
}

QRect inFrame(QWidget* widget, QWidget* frame) { return {widget->mapTo(frame, QPoint(0, 0)), widget->size()}; }

}  // namespace

class TstDialogFrame : public QObject {
  Q_OBJECT

  Navigator& nav() { return Navigator::instance(); }

  RootWindow* shownWindow() {
    RootWindow* window = nav().window();
    window->resize(1024, 768);
    window->show();
    return window;
  }

 private slots:
  void init() { nav().reset(); }
  void cleanup() { nav().reset(); }

  // Every way out of the dialog but its action leaves the route without an answer; the action
  // given to runOnPrimary answers true once it is done.
  void everyWayOutButTheActionAnswersNothing_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<QVariant>("answer");
    QTest::newRow("cancel") << "cancel" << QVariant();
    QTest::newRow("cross") << "cross" << QVariant();
    QTest::newRow("escape") << "escape" << QVariant();
    QTest::newRow("tap outside") << "outside" << QVariant();
    QTest::newRow("action") << "action" << QVariant(true);
  }
  void everyWayOutButTheActionAnswersNothing() {
    QFETCH(QString, way);
    QFETCH(QVariant, answer);
    shownWindow();
    auto* dialog = new DialogFrame(
        {.title = QStringLiteral("Add Section"),
         .closeButton = true,
         .foot = DialogFoot{.cancel = cancelFoot(), .primary = FootButton{.label = QStringLiteral("Add")}}});
    dialog->runOnPrimary([]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    Route* route = dialog->open();
    QVariant result = QStringLiteral("not closed");
    connect(route, &Route::finished, this, [&result](const QVariant& value) { result = value; });

    if (way == "cancel") QTest::mouseClick(dialog->footCancel(), Qt::LeftButton);
    if (way == "cross") QTest::mouseClick(dialog->headingClose(), Qt::LeftButton);
    if (way == "escape") QTest::keyClick(route, Qt::Key_Escape);
    if (way == "outside") QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    if (way == "action") QTest::mouseClick(dialog->footPrimary(), Qt::LeftButton);
    QTRY_COMPARE(nav().depth(), 0);
    QCOMPARE(result, answer);
  }

  // A dialog opened as not dismissible keeps its barrier: only its own buttons close it.
  void aDialogThatIsNotDismissibleIgnoresTheBarrier() {
    shownWindow();
    auto* dialog = new DialogFrame(
        {.title = QStringLiteral("Give back"),
         .foot = DialogFoot{.primary = FootButton{.label = QStringLiteral("Done")}, .layout = FootLayout::Even}});
    connect(dialog->footPrimary(), &QPushButton::clicked, dialog, [dialog] { dialog->close(); });
    Route* route = dialog->open(false);
    QTest::keyClick(route, Qt::Key_Escape);
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(nav().depth(), 1);
    QTest::mouseClick(dialog->footPrimary(), Qt::LeftButton);
    QTRY_COMPARE(nav().depth(), 0);
  }

  // The body's first field gets the keyboard, and Tab goes on to the foot afterwards, although
  // the foot is made before the body is filled.
  void theKeyboardStartsInTheBodyAndEndsInTheFoot() {
    shownWindow();
    auto* dialog = new DialogFrame(
        {.title = QStringLiteral("Add Table"),
         .foot = DialogFoot{.cancel = cancelFoot(), .primary = FootButton{.label = QStringLiteral("Add")}}});
    auto* number = new QLineEdit;
    auto* capacity = new QLineEdit;
    dialog->column()->addWidget(number);
    dialog->column()->addWidget(capacity);
    Route* route = dialog->open();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(number));
    QList<QWidget*> order;
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order.append(QApplication::focusWidget());
    }
    QCOMPARE(order, (QList<QWidget*>{capacity, dialog->footCancel(), dialog->footPrimary(), number}));
    QVERIFY(route->isAncestorOf(number));
  }

  // While the action runs the dialog stays, the action's button shows its ring and takes no
  // second press; a refusal shows in the dialog, which then takes another try with the button as
  // it was; the try that succeeds closes the dialog.
  void theActionRunsOnceAtATimeAndARefusalStaysInTheDialog() {
    shownWindow();
    DialogFrame* dialog = confirmDelivery();
    auto pending = std::make_shared<Pending>();
    dialog->runOnPrimary([pending] { return waitForAnswer(pending); });
    Route* route = dialog->open();
    QVariant result = QStringLiteral("not closed");
    connect(route, &Route::finished, this, [&result](const QVariant& value) { result = value; });
    QPushButton* confirm = dialog->footPrimary();
    QLabel* problem = dialog->problemLine();
    QVERIFY(!problem->isVisibleTo(dialog));

    QTest::mouseClick(confirm, Qt::LeftButton);
    QCOMPARE(pending->runs, 1);
    QVERIFY(dialog->isBusy() && isButtonBusy(confirm));
    QVERIFY(confirm->text().isEmpty());
    QVERIFY(confirm->findChild<ActivityIndicator*>()->isVisibleTo(confirm));
    QTest::mouseClick(confirm, Qt::LeftButton);
    QCOMPARE(pending->runs, 1);

    pending->refusal = QStringLiteral("No active shift found");
    pending->answered = true;
    QTRY_VERIFY(!dialog->isBusy());
    QCOMPARE(nav().depth(), 1);
    QVERIFY(problem->isVisibleTo(dialog));
    QCOMPARE(problem->text(), QStringLiteral("No active shift found"));
    QCOMPARE(confirm->text(), QStringLiteral("Confirm"));
    QVERIFY(confirm->isEnabled());
    QVERIFY(!confirm->icon().isNull());
    QVERIFY(!confirm->findChild<ActivityIndicator*>()->isVisibleTo(confirm));

    // The next try starts without the old refusal and, answered, closes the dialog with true.
    QTest::mouseClick(confirm, Qt::LeftButton);
    QCOMPARE(pending->runs, 2);
    QVERIFY(!problem->isVisibleTo(dialog));
    pending->refusal.reset();
    pending->answered = true;
    QTRY_COMPARE(nav().depth(), 0);
    QCOMPARE(result, QVariant(true));
  }

  // Cancel still closes the dialog while its action runs, and the action's late answer finds no
  // dialog to show itself in.
  void cancelClosesTheDialogWhileItsActionRuns() {
    shownWindow();
    QPointer<DialogFrame> dialog(confirmDelivery());
    auto pending = std::make_shared<Pending>();
    dialog->runOnPrimary([pending] { return waitForAnswer(pending); });
    dialog->open();
    QTest::mouseClick(dialog->footPrimary(), Qt::LeftButton);
    QVERIFY(dialog->footCancel()->isEnabled());
    QTest::mouseClick(dialog->footCancel(), Qt::LeftButton);
    QCOMPARE(nav().depth(), 0);
    QTRY_VERIFY(!dialog);
    pending->refusal = QStringLiteral("Refused after all");
    pending->answered = true;
    QTest::qWait(30);  // the run's last turn: it must not touch the deleted dialog
    QCOMPARE(pending->runs, 1);
  }

  // A button that was disabled before its busy spell is disabled after it too, and keeps its
  // width while its label is away.
  void aBusyButtonComesBackAsItWas_data() {
    QTest::addColumn<bool>("enabled");
    QTest::newRow("enabled") << true;
    QTest::newRow("disabled") << false;
  }
  void aBusyButtonComesBackAsItWas() {
    QFETCH(bool, enabled);
    std::unique_ptr<QPushButton> button(filledButton(QStringLiteral("Print && Save"), {}, {.icon = Icon::Print}));
    button->setEnabled(enabled);
    button->show();
    const int width = button->width();
    setButtonBusy(button.get(), true);
    QVERIFY(!button->isEnabled());
    QVERIFY(button->text().isEmpty() && button->icon().isNull());
    QCOMPARE(button->width(), width);
    setButtonBusy(button.get(), false);
    QCOMPARE(button->isEnabled(), enabled);
    QCOMPARE(button->text(), QStringLiteral("Print && Save"));
    QVERIFY(!button->icon().isNull());
  }

  // Where the foot's buttons stand: at the right edge with the aside at the left, in the middle,
  // sharing the width evenly, or the cancel at the left and the actions at the right; in the
  // order aside, cancel, primary, the others.
  void theFootPlacesItsButtons_data() {
    QTest::addColumn<FootLayout>("layout");
    QTest::newRow("end") << FootLayout::End;
    QTest::newRow("centre") << FootLayout::Centre;
    QTest::newRow("even") << FootLayout::Even;
    QTest::newRow("apart") << FootLayout::Apart;
  }
  void theFootPlacesItsButtons() {
    QFETCH(FootLayout, layout);
    shownWindow();
    auto* dialog = new DialogFrame(
        {.title = QStringLiteral("Select Delivery Person"),
         .foot = DialogFoot{.cancel = cancelFoot(),
                            .primary = FootButton{.label = QStringLiteral("Print && Save")},
                            .more = {FootButton{.label = QStringLiteral("Save Order")}},
                            .aside = FootButton{.label = QStringLiteral("Delete"), .kind = ButtonKind::Text},
                            .layout = layout},
         .width = 600});
    dialog->open();
    QTRY_VERIFY(dialog->isVisible());
    const QList<QPushButton*> row{dialog->footAside(), dialog->footCancel(), dialog->footPrimary(),
                                  dialog->footMore().first()};
    for (int i = 1; i < row.size(); ++i) {
      QVERIFY2(inFrame(row[i - 1], dialog).right() < inFrame(row[i], dialog).left(), qPrintable(row[i]->text()));
    }
    const int left = inFrame(row.first(), dialog).left();
    const int right = dialog->width() - 1 - inFrame(row.last(), dialog).right();
    switch (layout) {
      case FootLayout::End:
        QCOMPARE(left, 0);
        QCOMPARE(right, 0);
        QVERIFY(inFrame(row[1], dialog).left() - inFrame(row[0], dialog).right() > 100);
        break;
      case FootLayout::Centre:
        QVERIFY(left > 50);
        QVERIFY(std::abs(left - right) <= 1);
        break;
      case FootLayout::Even:
        QCOMPARE(left, 0);
        QCOMPARE(right, 0);
        for (QPushButton* button : row) QVERIFY(std::abs(button->width() - row.first()->width()) <= 1);
        break;
      case FootLayout::Apart:
        QCOMPARE(left, 0);
        QCOMPARE(right, 0);
        QVERIFY(inFrame(row[2], dialog).left() - inFrame(row[1], dialog).right() > 100);
        break;
    }
  }

  // A sheet names its own colours as it names the theme's, opacity and all; its own names come
  // first, and the theme's roles still work beside them.
  void aSheetNamesItsOwnColours_data() {
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("expected");
    QTest::newRow("own colour") << "background: @tone;"
                                << "background: #6A1B9A;";
    QTest::newRow("own colour at an opacity") << "background: @tone/10;"
                                              << "background: rgba(106, 27, 154, 0.100);";
    QTest::newRow("own colour beside a role") << "color: @tone; border: 1px solid @border;"
                                              << "color: #6A1B9A; border: 1px solid #E0E6E3;";
    QTest::newRow("own colour that has an opacity") << "background: @shade;"
                                                    << "background: rgba(211, 47, 47, 0.250);";
    QTest::newRow("own name before a role's") << "color: @danger;"
                                              << "color: #00796B;";
    QTest::newRow("a longer name is not cut at an own one") << "color: @toned;"
                                                            << "color: @toned;";
  }
  void aSheetNamesItsOwnColours() {
    QFETCH(QString, sheet);
    QFETCH(QString, expected);
    QCOMPARE(themed(sheet, {{u"tone", theme::accentPurple},
                            {u"shade", withAlpha(theme::danger, 0.25)},
                            {u"danger", theme::accentTeal}}),
             expected);
  }

  // The tinted kind: its label bold in its colour on its fill, the colour's pale tint when no
  // fill is given.
  void theTintedKindLaysItsColourOnAFill() {
    std::unique_ptr<QPushButton> given(
        tintedButton(QStringLiteral("Remove Discount"), {},
                     {.color = theme::danger, .size = ButtonSize::Regular, .fill = theme::dangerPale}));
    QVERIFY2(given->styleSheet().contains(QStringLiteral("background: #FFEBEE; color: #D32F2F;")),
             qPrintable(given->styleSheet()));
    QCOMPARE(given->font().weight(), QFont::Bold);
    QVERIFY(given->minimumHeight() >= 44);
    std::unique_ptr<QPushButton> pale(tintedButton(QStringLiteral("Cancel"), {}, {.color = theme::brand}));
    QVERIFY2(pale->styleSheet().contains(QStringLiteral("background: rgba(13, 102, 70, 0.100);")),
             qPrintable(pale->styleSheet()));
  }
};

NORVALE_TEST(TstDialogFrame)
#include "tst_dialog_frame.moc"
