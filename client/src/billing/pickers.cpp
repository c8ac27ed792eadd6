/*
 * Builds the dialogs that pick a customer, a table or a product, each on a DialogFrame whose Route
 * goes back to the caller. The customer picker shares one state object between its handlers and
 * reads pages from the server: a search starts the list afresh, scrolling asks for the next page.
 * The table picker draws from the table store, redraws when the sections change and passes its
 * choice through the route's result. The product picker loads its list once and filters it in
 * memory. After a wait, widgets are touched only once the frame is known to exist still.
 */
#include "billing/pickers.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "billing/product_lookup.h"
#include "core/api/paging.h"
#include "core/api/pos_catalogue.h"
#include "core/cache/app_cache_service.h"
#include "core/cache/table_db.h"
#include "core/money/money.h"
#include "core/storage/main_db.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/icons.h"
#include "shell/controls/progress.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {
namespace {

// Customers asked for in the first read of a search; later reads use the query that the previous
// answer gave as its next.
constexpr int kCustomerPickerPage = 30;

// A static inside the function is built at the first call, so the opener can be set or asked for
// at any point without depending on the order in which globals are built.
AddCustomerOpener& addCustomerOpener() {
  static AddCustomerOpener opener;
  return opener;
}

// A picker: a card of `width`, 20 in from its sides, its heading 20 high.
DialogSpec pickerSpec(const QString& name, int width, const QString& heading) {
  // The common start of the three specs. A caller adds what is its own (height, close button,
  // title aside) before it builds the DialogFrame from it.
  return {.title = heading,
          .titleStyle = {.size = 20},
          .width = width,
          .margins = {20, 18, 20, 18},
          .spacing = 10,
          .name = name};
}

// A picker's search field and, below it, the scrolling column its rows go in (half the window
// high, at least 240).
struct SearchedList {
  QLineEdit* search = nullptr;
  QVBoxLayout* rows = nullptr;
};

// Appends the field and the scroll area to `col`. The rows' layout comes back empty, without a
// closing stretch: whoever fills it adds one after the last row.
SearchedList searchedList(QVBoxLayout* col, const QString& searchName, const QString& placeholder) {
  auto* search = new QLineEdit;
  search->setObjectName(searchName);
  search->setPlaceholderText(placeholder);
  search->setMinimumHeight(40);
  col->addWidget(search);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFixedHeight(std::max(240, Navigator::instance().window()->height() / 2));
  auto* host = new QWidget;
  auto* rows = new QVBoxLayout(host);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  scroll->setWidget(host);
  col->addWidget(scroll);
  return {search, rows};
}

// Takes the items out one by one, since deleting a layout item does not delete its widget. The
// widgets go with deleteLater, so a rebuild started by one of their own signals does not destroy
// the sender while it is still at work. Only direct widgets are handled: those inside a nested
// layout would stay behind.
void clearLayout(QLayout* layout) {
  while (layout->count() > 0) {
    QLayoutItem* item = layout->takeAt(0);
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
}

// One customer row: a button with its own layout of icon, name and optional second line. The
// selected row gets the pale background and a check mark.
QPushButton* listRow(const QString& name, const QString& main, const QString& sub, bool selected) {
  auto* row = new QPushButton;
  row->setObjectName(name);
  row->setMinimumHeight(54);
  row->setCursor(Qt::PointingHandCursor);
  row->setStyleSheet(
      themed(QStringLiteral("QPushButton { background: %1; border: none; border-bottom: 1px solid @divider;"
                            " text-align: left; }")
                 .arg(selected ? QStringLiteral("@brandPale") : QStringLiteral("@surface"))));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(10, 6, 10, 6);
  h->addWidget(iconLabel(Icon::Person, theme::textMuted, 22));
  auto* v = new QVBoxLayout;
  v->setSpacing(0);
  v->addWidget(text(main, {.fontWeight = 700, .size = 14}));
  if (!sub.isEmpty()) v->addWidget(text(sub, {.color = theme::textMuted, .size = 12}));
  h->addLayout(v, 1);
  if (selected) h->addWidget(iconLabel(Icon::CheckCircle, theme::brand, 22));
  // Lets clicks on the icons and texts reach the button beneath. This has to come last: the labels
  // in `v` become children of the row only when that layout is added to `h`, and findChildren sees
  // just what is there by then.
  for (QWidget* child : row->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  return row;
}

}  // namespace

// Replaces the opener set before. An empty one leaves "Add" out of the customer pickers opened
// from then on.
void setAddCustomerOpener(AddCustomerOpener opener) { addCustomerOpener() = std::move(opener); }

namespace {

// The customer picker's list: read from the server a page at a time, newest first, for the
// search in the field (asked once the typing pauses), the next page as the list is scrolled
// near its end. A read that fails shows its reason and Retry in place of the rows.
struct CustomerPickerState {
  QLineEdit* search = nullptr;
  QScrollArea* scroll = nullptr;
  QVBoxLayout* rows = nullptr;
  QStackedWidget* stack = nullptr;  // 0 the rows, 1 reading, 2 the failure
  QLabel* error = nullptr;
  // The customer to mark in the list; without a value no row is marked.
  std::optional<QString> selectedId;
  std::function<void(const POSCustomer&)> onPicked;
  // Number of the latest search. A read remembers the number it started under and drops its answer
  // when the two differ.
  int generation = 0;
  // Rows now in the list, counted on across pages; it also numbers the rows' object names.
  int shown = 0;
  // Ids already listed for this search, so that a customer who comes again on a later page is not
  // shown twice.
  QSet<QString> shownIds;
  // The query for the next page; empty while a new search is being read and after the last page,
  // which stops the reading on scroll.
  std::optional<PageQuery> more;
  // Set while a next page is on its way, because the scroll bar signals many times during one
  // scroll and each signal would otherwise start the same read.
  bool loadingMore = false;
};

// Appends a page to the rows already there. The layout must already hold its closing stretch,
// because the rows go in just before the last item. Customers without an id are all shown, as
// there is nothing to compare them by.
void addCustomerRows(const std::shared_ptr<CustomerPickerState>& st, const QList<POSCustomer>& customers) {
  for (const POSCustomer& customer : customers) {
    const QString id = customer.id.value_or(QString());
    if (!id.isEmpty() && st->shownIds.contains(id)) continue;  // moved onto this page by a new customer
    st->shownIds.insert(id);
    const bool selected = st->selectedId && customer.id && *customer.id == *st->selectedId;
    auto* row = listRow(QStringLiteral("customer_%1").arg(st->shown++), customer.fullName, customer.phone, selected);
    row->setProperty("customerId", id);
    // The row keeps its own copy of the customer, as the page it came from is gone once the read
    // has finished.
    const POSCustomer pick = customer;
    QObject::connect(row, &QPushButton::clicked, row, [onPicked = st->onPicked, pick] { onPicked(pick); });
    st->rows->insertWidget(st->rows->count() - 1, row);  // before the closing stretch
  }
}

// Reads the first page of a new search (`first`) or the page after those shown. The parameters are
// taken by value because the coroutine outlives its caller: the shared state stays alive through
// the wait, and `guard` tells whether the dialog did too.
QCoro::Task<void> readCustomerPage(std::shared_ptr<CustomerPickerState> st, QPointer<QWidget> guard, bool first) {
  if (!first && (st->loadingMore || !st->more)) co_return;
  // Only a new search raises the number. If "an" was search 2 and "ann" is search 3, the late
  // answer for "an" finds 3 in place of its 2 and is dropped; so is a next page still on its way
  // for the old search.
  const int generation = first ? ++st->generation : st->generation;
  PageQuery query = first ? PageQuery{.limit = kCustomerPickerPage, .search = st->search->text()} : *st->more;
  if (first) {
    // With no next query the scroll handlers start nothing while the first page is being read.
    st->more.reset();
    st->stack->setCurrentIndex(1);
  } else {
    st->loadingMore = true;
  }
  const PageResult<POSCustomer> page = co_await PosCustomers::getCustomerPage(query);
  // The guard is tested before any widget in `st` is used: the state does not own them, and they
  // go with the frame. A dropped answer leaves `loadingMore` alone, and the newer search clears it
  // when its own answer comes.
  if (!guard || generation != st->generation) co_return;  // a newer search sets the list
  st->loadingMore = false;
  if (!page) {
    if (first) {
      st->error->setText(page.error());
      st->stack->setCurrentIndex(2);
    } else {
      // What is shown stays; the next scroll near the end tries again.
      snack(QStringLiteral("Failed to load more customers: ") + page.error(),
            {.color = theme::danger, .icon = Icon::Error});
    }
    co_return;
  }
  if (first) {
    // Gone at once (no row of the last search lingers until the loop's next turn); this runs
    // after an answer, never inside a row's own click.
    while (st->rows->count() > 0) {
      QLayoutItem* item = st->rows->takeAt(0);
      delete item->widget();
      delete item;
    }
    // Goes in before the rows, as addCustomerRows inserts ahead of it. It also keeps a short list
    // at the top.
    st->rows->addStretch(1);
    st->shown = 0;
    st->shownIds.clear();
    st->scroll->verticalScrollBar()->setValue(0);
  }
  // Set before the rows go in, so that the scroll range change they cause already finds the query
  // of the following page.
  st->more = page->hasMore ? std::optional<PageQuery>(page->next) : std::nullopt;
  addCustomerRows(st, page->rows);
  st->stack->setCurrentIndex(0);
}

// Asks for the next page once no more than one viewport height is left below. With 30 rows of 54
// (1620 high) in a 400 high viewport the maximum is 1220, so the read starts from value 820 on.
// The loading and failure pages start nothing.
void readMoreCustomersWhenNearEnd(const std::shared_ptr<CustomerPickerState>& st, QPointer<QWidget> guard) {
  if (st->loadingMore || !st->more || st->stack->currentIndex() != 0) return;
  const QScrollBar* bar = st->scroll->verticalScrollBar();
  if (bar->maximum() - bar->value() <= st->scroll->viewport()->height()) readCustomerPage(st, guard, false);
}

}  // namespace

Route* openCustomerPicker(std::optional<QString> selectedId, std::function<void(const POSCustomer&)> onPicked) {
  DialogSpec spec = pickerSpec(QStringLiteral("customerPicker"), 400, QStringLiteral("Select Customer"));
  QPushButton* add = nullptr;
  // Decided when the picker opens: an opener set later shows its button only in the next picker.
  if (addCustomerOpener()) {
    add = new QPushButton(iconOf(Icon::Add, theme::brand, 18), QStringLiteral("Add"));
    add->setObjectName(QStringLiteral("customerAdd"));
    add->setStyleSheet(
        themed(QStringLiteral("QPushButton { border: 1px solid @brand; color: @brand; border-radius: 8px;"
                              " padding: 4px 12px; font-weight: 700; }")));
    spec.titleAside = add;
  }
  auto* frame = new DialogFrame(spec);
  QVBoxLayout* col = frame->column();
  // Copies `onPicked` into the handler, so this must stay ahead of the std::move into the state
  // below. The opener itself is looked up at the click.
  if (add) QObject::connect(add, &QPushButton::clicked, frame, [onPicked] { addCustomerOpener()(onPicked); });

  auto st = std::make_shared<CustomerPickerState>();
  st->selectedId = std::move(selectedId);
  st->onPicked = std::move(onPicked);
  st->search = new QLineEdit;
  st->search->setObjectName(QStringLiteral("customerSearch"));
  st->search->setPlaceholderText(QStringLiteral("Search Customer"));
  st->search->setMinimumHeight(40);
  col->addWidget(st->search);

  st->stack = new QStackedWidget;
  // The height is fixed on the stack, not on the list, so the card keeps its size as rows, loading
  // and failure take turns. A window 900 high gives 450, one 400 high gives 240.
  st->stack->setFixedHeight(std::max(240, Navigator::instance().window()->height() / 2));
  st->scroll = new QScrollArea;
  st->scroll->setObjectName(QStringLiteral("customerPickerList"));
  st->scroll->setWidgetResizable(true);
  st->scroll->setFrameShape(QFrame::NoFrame);
  auto* host = new QWidget;
  // White below the last row too, as the card around it is.
  host->setObjectName(QStringLiteral("customerPickerRows"));
  host->setAttribute(Qt::WA_StyledBackground);
  host->setStyleSheet(themed(QStringLiteral("QWidget#customerPickerRows { background: @surface; }")));
  st->rows = new QVBoxLayout(host);
  st->rows->setContentsMargins(0, 0, 0, 0);
  st->rows->setSpacing(0);
  st->rows->addStretch(1);
  st->scroll->setWidget(host);
  // The order of the three addWidget calls sets the indexes that readCustomerPage switches
  // between: 0, 1 and 2.
  st->stack->addWidget(st->scroll);
  st->stack->addWidget(busyPage());
  auto* failed = new QWidget;
  failed->setObjectName(QStringLiteral("customerPickerFailed"));
  auto* failedColumn = new QVBoxLayout(failed);
  failedColumn->addStretch();
  auto* failedTitle =
      text(QStringLiteral("Failed to load customers"), {.color = theme::text, .fontWeight = 600, .size = 16});
  failedTitle->setWordWrap(false);  // one line: the picker is wide enough, a wrapped title is cut
  failedColumn->addWidget(failedTitle, 0, Qt::AlignHCenter);
  st->error = text(QString(), {.color = theme::textMuted, .size = 13});
  st->error->setObjectName(QStringLiteral("customerPickerError"));
  st->error->setWordWrap(true);
  st->error->setAlignment(Qt::AlignCenter);
  failedColumn->addWidget(st->error);
  auto* retry = outlinedButton(QStringLiteral("Retry"), {}, {.name = QStringLiteral("customerPickerRetry")});
  failedColumn->addWidget(retry, 0, Qt::AlignHCenter);
  failedColumn->addStretch();
  st->stack->addWidget(failed);
  col->addWidget(st->stack);

  QPointer<QWidget> guard(frame);
  // The server is asked once the typing pauses, not for every key.
  auto* delay = new QTimer(frame);
  delay->setSingleShot(true);
  delay->setInterval(250);
  QObject::connect(delay, &QTimer::timeout, frame, [st, guard] { readCustomerPage(st, guard, true); });
  // Starting a running timer begins its 250 ms again: keys at 0, 100 and 200 ms lead to one read,
  // at 450 ms.
  QObject::connect(st->search, &QLineEdit::textChanged, frame, [delay] { delay->start(); });
  QObject::connect(st->search, &QLineEdit::returnPressed, frame, [st, guard, delay] {
    // Enter asks at once; a timer left running would send the same search a second time.
    delay->stop();
    readCustomerPage(st, guard, true);
  });
  QObject::connect(retry, &QPushButton::clicked, frame, [st, guard] { readCustomerPage(st, guard, true); });
  QObject::connect(st->scroll->verticalScrollBar(), &QScrollBar::valueChanged, frame,
                   [st, guard] { readMoreCustomersWhenNearEnd(st, guard); });
  // New rows change the range without any scrolling. On a tall window one page may leave nothing
  // to scroll, so this goes on reading until more than a viewport lies below, the pages run out or
  // a read fails.
  QObject::connect(st->scroll->verticalScrollBar(), &QScrollBar::rangeChanged, frame,
                   [st, guard] { readMoreCustomersWhenNearEnd(st, guard); });

  Route* route = frame->open();
  st->search->setFocus();
  // The first list: the field is still empty, so this reads customers without a search text.
  readCustomerPage(st, guard, true);
  return route;
}

// Closes itself on a choice, with the table's id or the word "clear" as the route's result; the
// handler of Route::finished turns that into the callback.
Route* openTablePicker(std::function<void(const TablePick&)> onPicked) {
  DialogSpec spec = pickerSpec(QStringLiteral("tablePicker"), 600, QStringLiteral("Select Table"));
  spec.height = 500;
  spec.closeButton = true;
  spec.closeName = QStringLiteral("tableClose");
  auto* frame = new DialogFrame(spec);
  // Id of the section shown, shared by the redraws so that the choice outlasts the widgets; empty
  // until the first draw picks one.
  auto selected = std::make_shared<QString>();
  auto* body = new QVBoxLayout;
  body->setSpacing(10);
  frame->column()->addLayout(body, 1);
  auto renderFn = std::make_shared<std::function<void()>>();
  // The function holds itself only weakly: a shared pointer to itself among its own captures would
  // keep it alive for good.
  std::weak_ptr<std::function<void()>> weakRender = renderFn;
  *renderFn = [frame, body, selected, weakRender] {
    clearLayout(body);
    const QList<Section> sections = TableDB::getAllSections();
    if (sections.isEmpty()) {
      auto* message = text(QStringLiteral("No sections/tables found. Please add them in Table Management."),
                           {.color = theme::textMuted, .size = 15});
      message->setWordWrap(true);
      message->setAlignment(Qt::AlignCenter);
      body->addWidget(message, 1);
      return;
    }
    bool known = false;
    for (const Section& s : sections) known = known || s.id == *selected;
    // Falls back to the first section on the first draw, and also when the chosen section has gone
    // from the store since.
    if (!known) *selected = sections.first().id;
    auto* chips = new QWidget;
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    for (const Section& section : sections) {
      const bool on = section.id == *selected;
      auto* chip = new QPushButton(section.name);
      chip->setObjectName(QStringLiteral("section_") + section.id);
      chip->setStyleSheet(themed(
          on ? QStringLiteral("QPushButton { background: @brand; color: @onColor; border-radius: 14px; padding: 6px "
                              "14px; font-weight: 700; }")
             : QStringLiteral("QPushButton { background: @fill; border-radius: 14px; padding: 6px 14px; }")));
      const QString id = section.id;
      QObject::connect(chip, &QPushButton::clicked, frame, [frame, selected, id, weakRender] {
        *selected = id;
        // Queued, so the redraw that discards this chip runs only after its click has been
        // handled. A frame destroyed in the meantime drops the call.
        QMetaObject::invokeMethod(
            frame,
            [weakRender] {
              if (auto render = weakRender.lock()) (*render)();
            },
            Qt::QueuedConnection);
      });
      chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    body->addWidget(chips);
    const QList<RestaurantTable> tables = TableDB::getTablesBySection(*selected);
    if (tables.isEmpty()) {
      auto* none = text(QStringLiteral("No tables in this section"), {.color = theme::textMuted, .size = 15});
      none->setAlignment(Qt::AlignCenter);
      body->addWidget(none, 1);
    } else {
      auto* scroll = new QScrollArea;
      scroll->setWidgetResizable(true);
      scroll->setFrameShape(QFrame::NoFrame);
      auto* host = new QWidget;
      auto* grid = new QGridLayout(host);
      grid->setSpacing(10);
      for (int i = 0; i < tables.size(); ++i) {
        const RestaurantTable& table = tables[i];
        // The colour of a table neither reserved nor occupied; the two tests below replace it.
        QString color = QStringLiteral("@successBright");
        if (table.status == TableStatus::reserved) color = QStringLiteral("@warningBright");
        if (table.status == TableStatus::occupied) color = QStringLiteral("@dangerBright");
        auto* tile =
            new QPushButton(table.tableNumber + QStringLiteral("\n") + tableStatusName(table.status).toUpper());
        tile->setObjectName(QStringLiteral("table_") + table.tableNumber);
        tile->setFixedHeight(100);
        tile->setStyleSheet(
            themed(QStringLiteral("QPushButton { border: 2px solid %1; border-radius: 10px; font-weight: 700;"
                                  " color: %1; background: @surface; }")
                       .arg(color)));
        // A copy, because `table` refers into a list that ends with this draw.
        const RestaurantTable pick = table;
        QObject::connect(tile, &QPushButton::clicked, frame,
                         [frame, pick] { Navigator::instance().closeRouteOf(frame, QVariant::fromValue(pick.id)); });
        // Four tiles to a row: table 5, counted from 0, goes to row 1, column 1.
        grid->addWidget(tile, i / 4, i % 4);
      }
      scroll->setWidget(host);
      body->addWidget(scroll, 1);
    }
    auto* clear = textButton(QStringLiteral("Clear Selection"), {},
                             {.color = theme::danger, .name = QStringLiteral("tableClear")});
    QObject::connect(clear, &QPushButton::clicked, frame,
                     [frame] { Navigator::instance().closeRouteOf(frame, QStringLiteral("clear")); });
    body->addWidget(clear, 0, Qt::AlignRight);
  };
  (*renderFn)();
  // This connection holds the strong reference that keeps the draw function alive after the picker
  // has been opened. It is made before the refresh, so a change signalled by it is not missed.
  QObject::connect(&TableDB::sections(), &ChangeNotifier::changed, frame, [renderFn] { (*renderFn)(); });
  TableDB::refresh();
  Route* route = frame->open();
  QObject::connect(route, &Route::finished, route, [onPicked](const QVariant& result) {
    // An invalid result means the dialog was closed without a choice.
    if (!result.isValid()) return;
    const QString value = result.toString();
    if (value == QStringLiteral("clear")) {
      onPicked({true, std::nullopt});
      return;
    }
    // The table picked, as the store holds it.
    if (auto table = TableDB::getTable(value)) onPicked({false, table});
  });
  return route;
}

// Trims and lowers the query, then looks for it anywhere in the name or the barcode: " AB1 " finds
// barcode "xab12". A blank query matches every product, and a barcode stored as a number is
// compared as text.
bool productPickerMatches(const POSProduct& product, const QString& rawQuery) {
  const QString query = rawQuery.trimmed().toLower();
  if (query.isEmpty()) return true;
  if (product.name.toLower().contains(query)) return true;
  const QJsonValue barcode = product.metadata.value(QStringLiteral("barcode"));
  const QString code = barcode.isUndefined() || barcode.isNull() ? QString() : barcode.toVariant().toString();
  return code.toLower().contains(query);
}

Route* openProductPicker(std::function<void(const POSProduct&)> onPicked) {
  auto* frame = new DialogFrame(pickerSpec(QStringLiteral("productPicker"), 400, QStringLiteral("Select Product")));
  QVBoxLayout* col = frame->column();
  const SearchedList list = searchedList(col, QStringLiteral("productPickerSearch"), QStringLiteral("Search Product"));
  QLineEdit* search = list.search;
  QVBoxLayout* rows = list.rows;
  // Shared, because the handler of the search field and the loading coroutine each hold a copy of
  // `render` and both must see the list once it arrives. Until then typing draws an empty list.
  auto all = std::make_shared<QList<POSProduct>>();
  auto render = [rows, all, search, onPicked] {
    clearLayout(rows);
    int shown = 0;
    for (const POSProduct& product : *all) {
      if (!productPickerMatches(product, search->text())) continue;
      // The list is a picker, not a catalogue view: the first 200 matches are shown.
      if (++shown > 200) break;
      auto* row = new QPushButton;
      // The first match is product_0 and the 200th product_199; the next one ends the loop.
      row->setObjectName(QStringLiteral("product_%1").arg(shown - 1));
      row->setMinimumHeight(52);
      row->setStyleSheet(themed(
          QStringLiteral("QPushButton { background: @surface; border: none; border-bottom: 1px solid @divider; }")));
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(10, 4, 10, 4);
      auto* v = new QVBoxLayout;
      v->setSpacing(0);
      v->addWidget(text(product.name, {.fontWeight = 700, .size = 14}));
      v->addWidget(text(product.metadata.value(QStringLiteral("barcode")).toVariant().toString(),
                        {.color = theme::textMuted, .size = 12}));
      h->addLayout(v, 1);
      auto* badge = text(moneyText(displayPrice(product)), {.color = theme::onColor, .fontWeight = 700, .size = 12});
      badge->setStyleSheet(
          themed(badge->styleSheet() + QStringLiteral("background: @brand; border-radius: 8px; padding: 3px 8px;")));
      h->addWidget(badge);
      for (QWidget* child : row->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
      const POSProduct pick = product;
      QObject::connect(row, &QPushButton::clicked, row, [onPicked, pick] { onPicked(pick); });
      rows->addWidget(row);
    }
    // clearLayout removes the stretch along with the rows, so each draw adds it again to keep few
    // matches at the top.
    rows->addStretch(1);
  };
  QObject::connect(search, &QLineEdit::textChanged, frame, render);
  Route* route = frame->open();
  search->setFocus();
  QPointer<DialogFrame> guard(frame);
  // The lambda captures nothing and takes all it needs as parameters: those are copied into the
  // coroutine, while captures would end with this temporary lambda at the first wait.
  [](QPointer<DialogFrame> guard, std::shared_ptr<QList<POSProduct>> all,
     decltype(render) render) -> QCoro::Task<void> {
    const std::optional<QString> everything;
    QList<POSProduct> products = co_await AppCacheService::getProducts(everything);
    // `render` holds plain pointers to the field and the rows, which are valid only as long as the
    // frame is.
    if (!guard) co_return;
    *all = products;
    render();
  }(guard, all, render);
  return route;
}

}  // namespace norvale
