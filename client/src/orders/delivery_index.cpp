// Delivery management: the open orders, the day's history and the drivers, each in its own tab.
#include "orders/delivery_index.h"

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
#include "orders/delivery_tab_parts.h"

namespace norvale {

using namespace delivery_tab_parts;

// Shows a tab bar above a single page and builds that page anew whenever a tab is selected, so a
// page keeps nothing in its widgets between visits. The tab bar holds the chosen index; a click on
// it and a call of selectTab from code both end in the same page change.
DeliveryIndex::DeliveryIndex(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("deliveryIndex"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 12);
  column->setSpacing(10);
  column->addWidget(title(QStringLiteral("Delivery Management"), {.color = theme::text, .size = 24}));
  tabs_ = new QTabBar;
  tabs_->addTab(QStringLiteral("Active Orders"));
  tabs_->addTab(QStringLiteral("Delivery Persons"));
  tabs_->addTab(QStringLiteral("History"));
  tabs_->setDrawBase(false);
  tabs_->setExpanding(false);
  tabs_->setFont(brandFont(15, 600));
  tabs_->setStyleSheet(
      themed(QStringLiteral("QTabBar::tab { padding: 10px 22px; color: @textSecondary; border-bottom: 2px solid @border; }"
                            "QTabBar::tab:selected { color: @brand; border-bottom: 3px solid @brand; }")));
  column->addWidget(tabs_, 0, Qt::AlignLeft);
  holder_ = new QVBoxLayout;
  column->addLayout(holder_, 1);
  // Connected only now because adding the first tab already emits currentChanged, and selectTab
  // needs holder_ to exist.
  connect(tabs_, &QTabBar::currentChanged, this, &DeliveryIndex::selectTab);
  // Index 0 is already current, so no signal would come to build the first page.
  selectTab(0);
}

void DeliveryIndex::selectTab(int index) {
  // An index without a tab is ignored by the tab bar, so the page on view stays.
  if (tabs_->currentIndex() != index) {
    tabs_->setCurrentIndex(index);  // comes back here through currentChanged
    return;
  }
  // Deletion waits for the event loop; hiding the old page first keeps it from sharing the layout
  // with the new one.
  if (current_) {
    current_->hide();
    current_->deleteLater();
  }
  // Each tab starts afresh when it is shown.
  if (index == 1) {
    current_ = new DeliveryPersonsTab;
  } else if (index == 2) {
    current_ = new DeliveryHistoryTab;
  } else {
    current_ = new ActiveOrdersTab;
  }
  holder_->addWidget(current_, 1);
}

}  // namespace norvale
