/*
 * Builds the delivery person picker and the open orders dialog, whose lists are filled by
 * coroutines. Such a list starts with a loading placeholder, and once the query returns a QPointer
 * tells whether its widgets still exist before the rows are replaced. In the picker the row
 * clicks, both save buttons and the renderer share the chosen person through one heap object, and
 * a choice redraws the whole list. The orders dialog takes its body from a factory kept for the
 * life of the process, or from a plain list built here when none is set.
 */
#include "billing/delivery_dialog.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/api/pos_orders.h"
#include "core/cache/app_user_db.h"
#include "core/money/money.h"
#include "core/storage/main_db.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/icons.h"
#include "shell/controls/progress.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {
namespace {

// A function-local static, so the slot is constructed on first use, whichever caller comes first.
// It is returned by reference because the setter assigns through it; until then it holds an empty
// function, which tests as false.
ActiveOrdersViewFactory& activeOrdersFactory() {
  static ActiveOrdersViewFactory factory;
  return factory;
}

// Empties the layout but keeps it for new rows. takeAt hands over the item, so it is deleted here,
// while its widget goes by deleteLater and lives until the event loop runs again. Stretches have
// no widget, hence the test.
void clearLayout(QLayout* layout) {
  while (layout->count() > 0) {
    QLayoutItem* item = layout->takeAt(0);
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
}

// The open orders as a plain list (when the delivery screens gave no view).
QWidget* plainActiveOrders() {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* host = new QWidget;
  auto* rows = new QVBoxLayout(host);
  rows->setContentsMargins(20, 12, 20, 12);
  rows->addWidget(text(QStringLiteral("Loading…"), {.color = theme::textMuted, .size = 15}));
  rows->addStretch(1);
  scroll->setWidget(host);
  // The guard watches the host, which owns the rows layout: when it turns null, `rows` is gone
  // too.
  QPointer<QWidget> guard(host);
  // The lambda captures nothing and takes its values as parameters. The closure is a temporary
  // that dies at the end of this statement, while parameters are copied into the coroutine's frame
  // and last across the co_await.
  [](QPointer<QWidget> guard, QVBoxLayout* rows) -> QCoro::Task<void> {
    const QList<OrderModel> orders = co_await PosOrders::getActiveOrders();
    // The dialog may have been closed during the wait, so this test has to come before the first
    // use of `rows`.
    if (!guard) co_return;
    clearLayout(rows);
    if (orders.isEmpty())
      rows->addWidget(text(QStringLiteral("No active orders"), {.color = theme::textMuted, .size = 15}));
    for (const OrderModel& order : orders) {
      auto* row = new QFrame;
      row->setStyleSheet(themed(QStringLiteral("QFrame { border-bottom: 1px solid @divider; }")));
      auto* h = new QHBoxLayout(row);
      h->addWidget(text(order.orderLabel(), {.fontWeight = 700, .size = 15}));
      h->addWidget(text(deliveryTypeToString(order.deliveryType), {.color = theme::textMuted, .size = 14}), 1);
      h->addWidget(text(order.customerName.value_or(QString()), {.size = 14}), 1);
      h->addWidget(text(moneyText(order.netTotal()),
                        {.color = theme::brand, .fontWeight = 700, .size = 15}));
      rows->addWidget(row);
    }
    // The first stretch was removed with the loading text, so a new one is needed to keep a short
    // list at the top.
    rows->addStretch(1);
  }(guard, rows);
  return scroll;
}

}  // namespace

// Opens at once with a busy indicator in the list and loads the delivery persons afterwards. The
// renderer is the one place that turns the loaded people and the current choice into rows and
// button states, so it runs after the load and after each choice.
Route* openDeliveryCheckoutDialog(DeliveryPersonCallback onSave, DeliveryPersonCallback onPrintAndSave) {
  // Both saves wait, greyed, until a delivery person is chosen.
  auto* frame = new DialogFrame(
      {.title = QStringLiteral("Select Delivery Person"),
       .titleStyle = {.size = 25},
       .foot = DialogFoot{.cancel = cancelFoot(ButtonSize::Compact, QStringLiteral("deliveryCancel"), theme::text),
                          .primary = FootButton{.label = QStringLiteral("Print && Save"),
                                                .look = {.icon = Icon::Print,
                                                         .color = theme::warningBright,
                                                         .name = QStringLiteral("deliveryPrintSave")}},
                          .more = {FootButton{
                              .label = QStringLiteral("Save Order"),
                              .look = {.color = theme::successBright, .name = QStringLiteral("deliverySave")}}},
                          .layout = FootLayout::Centre,
                          .spacing = 6},
       .width = 500,
       .margins = {24, 20, 24, 20},
       .spacing = 14,
       .name = QStringLiteral("deliveryCheckout")});
  QVBoxLayout* col = frame->column();
  auto* box = new QFrame;
  box->setObjectName(QStringLiteral("driverBox"));
  box->setStyleSheet(themed(QStringLiteral("QFrame#driverBox { border: 1px solid @line; border-radius: 10px; }")));
  box->setFixedHeight(300);
  auto* boxCol = new QVBoxLayout(box);
  boxCol->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* host = new QWidget;
  auto* rows = new QVBoxLayout(host);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  rows->addWidget(new ActivityIndicator, 0, Qt::AlignCenter);
  scroll->setWidget(host);
  boxCol->addWidget(scroll);
  col->addWidget(box);

  QPushButton* printSave = frame->footPrimary();
  // `more` in the spec above must keep "Save Order" as its first entry, or this picks up another
  // button.
  QPushButton* save = frame->footMore().first();
  printSave->setEnabled(false);
  save->setEnabled(false);

  // Shared pointers, because the click handlers and the coroutine go on using these values after
  // this function has returned.
  auto chosen = std::make_shared<std::optional<AppUser>>();
  auto people = std::make_shared<QList<AppUser>>();
  auto render = std::make_shared<std::function<void()>>();
  // The renderer captures itself weakly. A shared pointer to itself inside its own function object
  // would form a cycle that is never freed.
  std::weak_ptr<std::function<void()>> weakRender = render;
  *render = [rows, chosen, people, printSave, save, weakRender] {
    clearLayout(rows);
    if (people->isEmpty()) {
      auto* none = text(QStringLiteral("No active drivers found"), {.color = theme::textMuted, .size = 15});
      none->setObjectName(QStringLiteral("noDrivers"));
      rows->addWidget(none, 1, Qt::AlignCenter);
    }
    for (int i = 0; i < people->size(); ++i) {
      const AppUser person = people->at(i);
      // The choice is matched by id, not by row, so it does not depend on the position in the
      // list.
      const bool on = *chosen && (*chosen)->id == person.id;
      auto* row = new QPushButton;
      row->setObjectName(QStringLiteral("driver_%1").arg(i));
      row->setMinimumHeight(52);
      row->setStyleSheet(
          themed(QStringLiteral("QPushButton { background: %1; border: none; border-bottom: 1px solid @divider; }")
                     .arg(on ? QStringLiteral("@brandPale") : QStringLiteral("@surface"))));
      auto* h = new QHBoxLayout(row);
      h->addWidget(iconLabel(Icon::Person, theme::textMuted, 24));
      h->addWidget(text(person.name, {.fontWeight = 700, .size = 15}), 1);
      if (on) h->addWidget(iconLabel(Icon::Check, theme::brand, 22));
      // The labels lie on top of the button; letting the mouse pass through them makes a click on
      // the name or icon reach the row.
      for (QWidget* child : row->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
      QObject::connect(row, &QPushButton::clicked, row, [chosen, person, weakRender] {
        *chosen = person;
        // Queued, so the list is rebuilt after the click handler has returned and not while the
        // clicked row is still emitting its signal.
        if (auto r = weakRender.lock())
          QMetaObject::invokeMethod(
              qApp, [r] { (*r)(); }, Qt::QueuedConnection);
      });
      rows->addWidget(row);
    }
    rows->addStretch(1);
    // Set on each redraw, so the first choice enables both buttons. The redraw after loading
    // leaves them disabled as long as nobody is chosen.
    printSave->setEnabled(chosen->has_value());
    save->setEnabled(chosen->has_value());
  };
  // The person is passed on and the dialog stays open; closing it is up to the callback.
  QObject::connect(save, &QPushButton::clicked, frame, [chosen, onSave] {
    if (*chosen) onSave(*chosen);
  });
  QObject::connect(printSave, &QPushButton::clicked, frame, [chosen, onPrintAndSave] {
    if (*chosen) onPrintAndSave(*chosen);
  });
  Route* route = frame->open();
  // Keeps the renderer alive as long as the dialog.
  QObject::connect(frame, &QObject::destroyed, [render] {});
  QPointer<DialogFrame> guard(frame);
  // The people list and the renderer are passed as shared pointers, which keeps both alive in the
  // coroutine's frame during the query.
  [](QPointer<DialogFrame> guard, std::shared_ptr<QList<AppUser>> people,
     std::shared_ptr<std::function<void()>> render) -> QCoro::Task<void> {
    QList<AppUser> persons = co_await AppUserDB::fetchDeliveryPersons();
    // The renderer works on plain widget pointers, so it must not run once the frame is gone.
    if (!guard) co_return;
    *people = persons;
    (*render)();
  }(guard, people, render);
  return route;
}

// Takes effect the next time the orders dialog is opened; one already open keeps its view. Passing
// an empty function brings back the plain list.
void setActiveOrdersViewFactory(ActiveOrdersViewFactory factory) { activeOrdersFactory() = std::move(factory); }

Route* showDeliveryOrders() {
  // The card is sized from the window at the moment of opening: a window of 1280 by 800 gives 1152
  // by 640. Multiplying before dividing keeps the integer arithmetic from losing the fraction.
  RootWindow* window = Navigator::instance().window();
  // Its heading is a band of the brand green across the top of the card, so it is the body's
  // first row and the card has no room inside its edge.
  auto* frame = new DialogFrame({.width = window->width() * 9 / 10,
                                 .height = window->height() * 8 / 10,
                                 .margins = {},
                                 .spacing = 0,
                                 .name = QStringLiteral("activeOrders"),
                                 .label = QStringLiteral("Active Orders")});
  QVBoxLayout* col = frame->column();
  auto* header = new QFrame;
  header->setObjectName(QStringLiteral("activeOrdersHeader"));
  header->setStyleSheet(
      themed(QStringLiteral("QFrame#activeOrdersHeader { background: @brand; border-top-left-radius: 20px;"
                            " border-top-right-radius: 20px; }")));
  auto* h = new QHBoxLayout(header);
  h->setContentsMargins(20, 12, 16, 12);
  h->addWidget(iconLabel(Icon::Schedule, theme::onColor, 24));
  h->addWidget(title(QStringLiteral("Active Orders"), {.color = theme::onColor, .size = 20}), 1);
  auto* close = new QPushButton(iconOf(Icon::Close, theme::onColor, 18), QStringLiteral("Close"));
  close->setObjectName(QStringLiteral("activeOrdersClose"));
  close->setStyleSheet(
      themed(QStringLiteral("QPushButton { background: @dangerBright; color: @onColor; border-radius: 8px;"
                            " padding: 6px 14px; font-weight: 700; }")));
  QObject::connect(close, &QPushButton::clicked, frame, [frame] { frame->close(); });
  h->addWidget(close);
  col->addWidget(header);
  // The factory is called for each opening, so it has to return a new widget that this layout can
  // take over.
  col->addWidget(activeOrdersFactory() ? activeOrdersFactory()() : plainActiveOrders(), 1);
  return frame->open();
}

void chooseDeliveryPerson(std::function<void(std::optional<AppUser> person, bool print)> onChosen) {
  // Makes one callback per button with its `print` value fixed, so the two buttons differ in
  // nothing but that flag.
  auto picked = [onChosen](bool print) {
    return [onChosen, print](std::optional<AppUser> person) {
      // closeTop is not told which route to close, so the picker must still be on top here.
      // Calling onChosen first could put something else there.
      Navigator::instance().closeTop();
      if (person) onChosen(person, print);
    };
  };
  openDeliveryCheckoutDialog(picked(false), picked(true));
}

}  // namespace norvale
