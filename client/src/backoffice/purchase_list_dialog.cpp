// The list dialogs the purchase editor picks from: vendors and products, rows made as they scroll in.
#include "backoffice/purchase_list_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include "backoffice/purchase_entry.h"
#include "backoffice/purchase_stores.h"
#include "core/api/pos_catalogue.h"
#include "core/money/decimal_input_formatter.h"
#include "core/money/money.h"
#include "core/storage/main_db.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/icons.h"
#include "shell/controls/progress.h"
#include "shell/controls/surfaces.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale::purchase_lists {

namespace {

// Builds a row with no tap handler of its own: RowFeeder recognises the returned TapFrame and
// gives it one that closes the dialog's route with the row's index. The object name "pickRow" is
// what the style sheet on the list's holder selects, so the two have to change together.
TapFrame* listRow(QWidget* leading, const QString& main, const QString& sub) {
  auto* row = new TapFrame({});
  row->setObjectName(QStringLiteral("pickRow"));
  row->setProperty("rowTitle", main);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(10, 8, 10, 8);
  line->setSpacing(12);
  line->addWidget(leading);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  column->addWidget(text(main, {.color = theme::text, .fontWeight = 600, .ellipsis = true, .size = 15}));
  column->addWidget(text(sub, {.color = theme::textMuted, .ellipsis = true, .size = 13}));
  // The stretch of 1 gives the texts all the width the leading widget leaves.
  line->addLayout(column, 1);
  return row;
}

// A list dialog: a title and `count` rows made by `makeRow`, or `emptyText`.
DialogFrame* listDialogBody(const QString& heading, int count, std::function<QWidget*(int)> makeRow, int height,
                            const QString& emptyText, RowFeeder** feeder) {
  // The rows' holder, its layout and the feeder are built before the scroll area takes the holder.
  // The feeder comes back through `feeder` because the rows can only close the dialog once
  // pickFromList has given it the route.
  auto* body = new DialogFrame({.title = heading,
                                .titleStyle = {.size = 21},
                                .width = 500,
                                .spacing = 12,
                                .name = QStringLiteral("pickDialog")});
  body->setProperty("heading", heading);
  QVBoxLayout* column = body->column();
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget;
  // One sheet for every row, rather than one each.
  holder->setStyleSheet(themed(QStringLiteral("QFrame#pickRow { background: @surface; border-radius: 10px; }"
                                              "QFrame#pickRow:hover { background: @brandPale; }")));
  auto* list = new QVBoxLayout(holder);
  list->setContentsMargins(0, 0, 4, 0);
  list->setSpacing(6);
  if (count == 0) list->addWidget(text(emptyText, {.color = theme::textMuted, .size = 14}));
  // The stretch has to be in the layout before the feeder is made, since the feeder's constructor
  // already inserts the first rows, row i at index i. That pushes the stretch down, and it keeps a
  // short list at the top.
  list->addStretch();
  *feeder = new RowFeeder(holder, list, count, std::move(makeRow));
  // The scroll area owns the holder from here on, and the feeder is the holder's child, so both go
  // when the dialog's widgets do.
  scroll->setWidget(holder);
  scroll->setFixedHeight(height);
  column->addWidget(scroll);
  return body;
}

}  // namespace

// Opens the dialog first, because only that yields the route; setRoute then lets the rows close it
// and starts the remaining batches. The coroutine is suspended until the route closes.
QCoro::Task<int> pickFromList(DialogFrame* dialog, RowFeeder* feeder) {
  Route* route = dialog->open();
  feeder->setRoute(route);
  const QVariant chosen = co_await Navigator::waitFor(route);
  // Validity is tested first because an invalid QVariant converts to 0, which would read as a
  // choice of the first row.
  co_return chosen.isValid() ? chosen.toInt() : -1;
}

// The row maker captures the list by value: later batches run from the event loop, after the
// caller's reference may have ended. The index answered by pickFromList counts in the order of
// `vendors` as passed here.
DialogFrame* vendorListBody(const QList<Vendor>& vendors, RowFeeder** feeder) {
  return listDialogBody(
      QStringLiteral("Select Vendor"), static_cast<int>(vendors.size()),
      [vendors](int i) -> QWidget* {
        const Vendor& v = vendors[i];
        return listRow(letterBadge(v.name, 38, theme::brand), v.name, v.phone);
      },
      360, QStringLiteral("No vendors yet"), feeder);
}

// Holds its own copy of the products for the later batches, as the vendor list does. A product's
// cost text is worked out when its row is made, not for the whole list up front.
DialogFrame* productListBody(const QList<POSProduct>& products, RowFeeder** feeder) {
  return listDialogBody(
      QStringLiteral("Select Product"), static_cast<int>(products.size()),
      [products](int i) -> QWidget* {
        const POSProduct& p = products[i];
        return listRow(iconLabel(Icon::Inventory, theme::brand, 24), p.name,
                       QStringLiteral("Cost: ") + moneyText(defaultVariantCost(p)));
      },
      500 - 100, QStringLiteral("No products found"), feeder);
}

}  // namespace norvale::purchase_lists
