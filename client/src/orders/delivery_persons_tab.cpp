// The staff who deliver, as the device's staff list holds them.
#include "orders/delivery_persons_tab.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/cache/app_user_db.h"
#include "core/cache/table_db.h"
#include "core/money/money.h"
#include "billing/order_submission.h"
#include "billing/sale_printing.h"
#include "core/util/display_words.h"
#include "orders/orders_services.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/flow_layout.h"
#include "shell/controls/progress.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
#include "orders/delivery_orders.h"
#include "orders/delivery_tab_parts.h"

namespace norvale {

using namespace delivery_tab_parts;

// The column must exist before the first render, which fills it. loading_ starts true, so that
// render shows the progress ring and not the empty message. The load then starts here and finishes
// after the constructor has returned if the fetch has to wait.
DeliveryPersonsTab::DeliveryPersonsTab(QWidget* parent) : QWidget(parent) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  render();
  loadDrivers();
}

QCoro::Task<void> DeliveryPersonsTab::loadDrivers() {
  // The tab can be destroyed while the fetch is waited for. This guard lives in the coroutine and
  // turns null then, so it has to be tested after the wait and before a member is touched.
  QPointer<DeliveryPersonsTab> self(this);
  loading_ = true;
  render();
  const QList<AppUser> people = co_await AppUserDB::fetchDeliveryPersons();
  if (!self) co_return;
  // The list is replaced whole, so calling this again reloads the staff without doubling them.
  drivers_ = people;
  loading_ = false;
  render();
}

void DeliveryPersonsTab::render() {
  // Loading is tested before emptiness because the list is also empty until the first fetch ends;
  // the other way round the tab would claim there are no delivery persons while still reading
  // them.
  if (loading_) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->addWidget(new ActivityIndicator(16), 0, Qt::AlignCenter);
    replaceContent(column_, content_, box);
    return;
  }
  if (drivers_.isEmpty()) {
    replaceContent(column_, content_, emptyState(Icon::GroupOff, QStringLiteral("No delivery persons added yet.")));
    return;
  }
  auto* box = new QWidget;
  auto* flow = new FlowLayout(box, 16, 16);
  flow->setContentsMargins(0, 4, 0, 4);
  // as_const keeps the loop from detaching, and so copying, the shared Qt list.
  for (const AppUser& person : std::as_const(drivers_)) {
    QFrame* tile = card(QStringLiteral("driverCard"), 240);
    tile->setMinimumHeight(260);
    auto* inner = new QVBoxLayout(tile);
    inner->setContentsMargins(16, 18, 16, 12);
    inner->setSpacing(10);
    auto* avatar = iconLabel(Icon::Person, theme::brand, 40);
    avatar->setFixedSize(76, 76);
    avatar->setAlignment(Qt::AlignCenter);
    // The radius is half of the 76 pixel side, which turns the square label into a circle.
    avatar->setStyleSheet(themed(QStringLiteral("background: @brand/10; border-radius: 38px;")));
    inner->addWidget(avatar, 0, Qt::AlignHCenter);
    inner->addWidget(text(person.name, {.color = theme::text, .fontWeight = 700, .size = 16, .textAlign = Qt::AlignCenter}));
    inner->addWidget(iconLabel(Icon::Phone, theme::textMuted, 18), 0, Qt::AlignHCenter);
    inner->addWidget(iconLabel(Icon::DirectionsCar, theme::textMuted, 18), 0, Qt::AlignHCenter);
    // The stretch takes up the spare height of the tile, so the divider sits at its bottom edge.
    inner->addStretch();
    inner->addWidget(divider());
    flow->addWidget(tile);
  }
  replaceContent(column_, content_, scrolling(box));
}

}  // namespace norvale
