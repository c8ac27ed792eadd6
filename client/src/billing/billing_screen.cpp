// The sale screen: the cart of the sale being rung up, its layout, its actions and barcode scans.
#include "billing/billing_screen.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtDebug>

#include "billing/barcode_wedge.h"
#include "billing/cafeteria_layout.h"
#include "billing/checkout_dialog.h"
#include "billing/classic_layout.h"
#include "billing/pickers.h"
#include "core/api/pos_catalogue.h"
#include "core/api/pos_orders.h"
#include "core/api/pos_tables.h"
#include "core/cache/app_cache_service.h"
#include "core/cache/table_db.h"
#include "core/cart/cart_pricing.h"
#include "core/cart/sale_figures.h"
#include "core/money/business_terms.h"
#include "core/money/money.h"
#include "core/money/tax_configs.h"
#include "core/storage/box.h"
#include "core/util/helpers.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/icons.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
#include "shell/shell_hooks.h"
#include "shell/shell_screens.h"

namespace norvale {
namespace {

// Only a missing or null entry takes the fallback; a stored empty string is returned as it is.
// Values that are not strings are converted, so the number 5 becomes "5".
QString configText(const char* key, const char* fallback) {
  const QJsonValue value = DB::configs().get(QString::fromLatin1(key));
  if (value.isUndefined() || value.isNull()) return QString::fromLatin1(fallback);
  return value.isString() ? value.toString() : value.toVariant().toString();
}

// Rounds by way of decimal text: 12.3456 becomes "12.35" and then 12.35.
double roundTwo(double value) { return QString::number(value, 'f', 2).toDouble(); }

// The position of each barcode's first product in the list. The index of the latest list is kept
// (with the list, so that its data stays the same while kept): a screen opened again on the
// same cached catalogue reuses it instead of walking thousands of products.
QHash<QString, qsizetype> barcodeIndexOf(const QList<POSProduct>& products) {
  static QList<POSProduct> indexedList;
  static QHash<QString, qsizetype> index;
  // The same data pointer and size mean the same shared list. Keeping indexedList makes this
  // sound: its buffer cannot be freed and reused for another list, and whoever changes a list
  // sharing it gets a copy first.
  if (indexedList.constData() == products.constData() && indexedList.size() == products.size()) return index;
  QHash<QString, qsizetype> built;
  built.reserve(products.size());
  for (qsizetype i = 0; i < products.size(); ++i) {
    const QString barcode = productBarcode(products.at(i));
    // When positions 4 and 9 carry the same barcode, 4 stays. Products without a barcode are left
    // out, so they cannot be found by scanning.
    if (!barcode.isEmpty() && !built.contains(barcode)) built.insert(barcode, i);
  }
  indexedList = products;
  index = built;
  return built;
}

// The sale screens alive now, for what a sign-out resets in them.
QList<Billing*>& liveScreens() {
  static QList<Billing*> screens;
  return screens;
}
}  // namespace

Billing::Billing(const ShellScreenContext& context, QWidget* parent)
    : QWidget(parent),
      tableOrder_(context.pendingTableOrder),
      order_(context.pendingOrder),
      onTableOrderLoaded_(context.onTableOrderLoaded),
      onOrderLoaded_(context.onOrderLoaded) {
  setObjectName(QStringLiteral("billingScreen"));
  // Entered here and taken out in the destructor, so that forgetMemberChoices() reaches only
  // screens that exist.
  liveScreens().append(this);
  definition_ =
      BillingLayoutResolver::resolve(configText("layout_type", "default"), configText("shop_type", "grocery"));
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  const BillingLayoutScope first = scope();
  mainView_.reset(definition_.builder(first, drawerOpen_));
  row_->addWidget(mainView_->widget(), 1);
  if (definition_.fullBleed && definition_.drawerBuilder) {
    drawerView_.reset(definition_.drawerBuilder(first, drawerOpen_, [this] {
      drawerOpen_ = !drawerOpen_;
      changed();
    }));
    row_->addWidget(drawerView_->widget());
  }

  wedge_ = new BarcodeWedge(nullptr, this);
  QPointer<Billing> self(this);
  // A scan counts only while this screen is visible and the navigator's depth is 0, so a code
  // scanned with a dialog route open does not land in the cart behind it.
  wedge_->setActiveCheck([self] { return self && self->isVisible() && Navigator::instance().depth() == 0; });
  connect(wedge_, &BarcodeWedge::scanned, this, &Billing::handleScan);

  // The views show the first state once: when the cached catalogue or the resumed order already
  // brought the screen up to date while starting, it is not shown a second time.
  const quint64 shown = changes_;
  // Both coroutines start running at once and return here at their first real wait, going on later
  // from the event loop. What needs no wait, such as a saved cart, is therefore in place before
  // the constructor ends.
  loadInitialState();
  loadProducts();
  if (changes_ == shown) changed();
}

Billing::~Billing() {
  liveScreens().removeAll(this);
  // The views' widgets are children of this screen and go with it.
  if (mainView_) mainView_->widget()->setParent(nullptr);
  if (drawerView_) drawerView_->widget()->setParent(nullptr);
}

// The wedge filters the events of the whole application, so it listens only between show and hide.
// Hiding also drops a half-gathered code.
void Billing::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  wedge_->setListening(true);
  applyDrawerWidth();
}

void Billing::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  wedge_->setListening(false);
}

void Billing::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyDrawerWidth();
}

void Billing::applyDrawerWidth() {
  if (!drawerView_) return;
  const int windowWidth = window() ? window()->width() : width();
  drawerView_->widget()->setFixedWidth(cartDrawerPanelWidth(windowWidth, width()));
}

// Builds a snapshot: the data are copies, so a layout holding an old scope sees the cart as it was
// then. The callbacks act on the live screen instead, through a QPointer, and do nothing once it
// is gone. The const_cast is needed because they call members that change the cart.
BillingLayoutScope Billing::scope() const {
  BillingLayoutScope s;
  s.data.items = items_;
  s.data.products = products_;
  s.data.selectedTable = table_;
  s.data.customer = customer_;
  s.data.notes = notes_;
  s.data.orderType = orderType_;
  s.data.orderId = localOrderId_;
  s.data.apiOrderId = serverOrderId_;
  s.data.deliveryPersonId = deliveryPersonId_;
  s.data.discount = discount_;
  s.data.idempotencyKey = idempotencyKey_;
  s.data.paidAmount = paidAmount_;
  s.data.storedTotal = storedTotal_;
  QPointer<Billing> self(const_cast<Billing*>(this));
  auto& a = s.actions;
  a.addProduct = [self](const POSProduct& product) {
    if (self) self->addProduct(product);
  };
  a.setQuantity = [self](const QString& id, double q) {
    if (self) self->setQuantity(id, q);
  };
  a.setPrice = [self](const QString& id, double p) {
    if (self) self->setPrice(id, p);
  };
  a.replaceLine = [self](const QString& id, const OrderItemModel& line) {
    if (self) self->replaceLine(id, line);
  };
  a.addLine = [self](const OrderItemModel& line) {
    if (self) self->addLine(line);
  };
  a.removeLine = [self](const QString& id) {
    if (self) self->removeLine(id);
  };
  a.clearOrder = [self] {
    if (self) self->clearOrder();
  };
  a.selectCustomer = [self] {
    if (self) self->selectCustomer();
  };
  a.editNotes = [self] {
    if (self) self->editNotes();
  };
  a.selectTable = [self] {
    if (self) self->selectTable();
  };
  a.setOrderType = [self](OrderType type) {
    if (self) self->setOrderType(type);
  };
  a.checkout = [self] {
    if (self) self->checkout();
  };
  a.setCustomer = [self](const std::optional<POSCustomer>& customer) {
    if (self) self->setCustomer(customer);
  };
  a.setDiscount = [self](double discount) {
    if (self) self->setDiscount(discount);
  };
  return s;
}

// The common end of every cart change: it settles the drawer flag and the sale's key, shows the
// views the new scope, stores the cart and emits the signal. Code that sets a cart member directly
// must call it afterwards, or the views and the saved cart stay behind.
void Billing::changed() {
  ++changes_;
  // The drawer follows the cart: it opens with the first line and closes when the cart empties.
  const qsizetype count = items_.size();
  // Only the step from no lines to some opens the drawer. Going from 2 lines to 3 leaves the flag
  // as the cashier set it.
  if (count > 0 && previousCount_ == 0) drawerOpen_ = true;
  if (count == 0) drawerOpen_ = false;
  previousCount_ = count;
  // Made before the scope and the JSON are built, so both carry it. A key already present, for
  // instance from a restored cart, is kept.
  if (count > 0 && idempotencyKey_.isEmpty()) idempotencyKey_ = uuid();
  const BillingLayoutScope s = scope();
  if (mainView_) mainView_->showScope(s);
  if (drawerView_) drawerView_->showScope(s);
  // Kept on the device at every change: the cart outlives this screen and the client.
  if (!restoring_) DB::main().put(QString::fromLatin1(kSavedCartKey), cartToJson());
  emit cartChanged();
}

// The line edits below build a changed copy of the list and hand it over here, so each edit leads
// to exactly one changed().
void Billing::setItems(QList<OrderItemModel> items) {
  items_ = std::move(items);
  changed();
}

// Replaces the product list and then the barcode index. The index holds positions in products_, so
// the two must change together with no wait between them.
QCoro::Task<void> Billing::loadProducts() {
  QPointer<Billing> self(this);
  const std::optional<QString> everything;
  QList<POSProduct> products = co_await AppCacheService::getProducts(everything);
  if (!self) co_return;
  products_ = std::move(products);
  // Scans look their product up here; the first product of a barcode wins, as in a walk
  // through the list. The list is shared with the caches: read only through const access, which
  // never copies it.
  barcodeIndex_ = barcodeIndexOf(products_);
  changed();
  emit productsLoaded();
}

// Fills the cart from the first source present: a server order, a local table order, or the cart
// saved on the device. Resuming either of the first two overwrites the saved cart, because
// changed() stores whatever the screen holds.
QCoro::Task<void> Billing::loadInitialState() {
  QPointer<Billing> self(this);
  if (order_) {
    // A local copy, used on both sides of the waits below.
    const OrderModel order = *order_;
    items_ = inRungUpOrder(order.items);
    serverOrderId_ = order.id;
    localOrderId_.reset();
    notes_ = order.notes;
    deliveryPersonId_ = order.deliveryPersonId;
    discount_ = order.discountOverall;
    paidAmount_ = order.paidAmount;
    storedTotal_ = order.netTotal();
    orderType_ = orderTypeOf(order.deliveryType);
    // Shows the lines at once; the table and the customer may need a request each and follow with
    // the second changed().
    changed();
    const QString tableId = order.tableId.value_or(QString());
    if (!tableId.isEmpty()) {
      auto table = co_await PosTables::getTable(tableId);
      if (!self) co_return;
      // A table that could not be read is stood in for by its id, also used as its number, so the
      // order does not lose its table.
      if (!table) {
        RestaurantTable placeholder;
        placeholder.id = tableId;
        placeholder.tableNumber = tableId;
        table = placeholder;
      }
      table_ = table;
    } else {
      table_.reset();
    }
    const QString customerId = order.customerId.value_or(QString());
    const QString customerName = order.customerName.value_or(QString());
    std::optional<POSCustomer> customer;
    // An id is looked up first. If that finds nothing, the order's own customer name is used with
    // that id; a name without an id makes a customer from the name alone. With neither, the sale
    // has no customer.
    if (!customerId.isEmpty()) {
      customer = co_await PosCustomers::getCustomer(customerId);
      if (!self) co_return;
      if (!customer && !customerName.isEmpty()) {
        POSCustomer named = POSCustomer::make(customerName);
        named.id = customerId;
        customer = named;
      }
    } else if (!customerName.isEmpty()) {
      customer = POSCustomer::make(customerName);
    }
    customer_ = customer;
    changed();
    // Deferred to the event loop because this coroutine can run to its end inside the constructor.
    // With the screen as context, the call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
      if (onOrderLoaded_) onOrderLoaded_();
    });
    co_return;
  }
  if (tableOrder_) {
    const TableOrder shadow = *tableOrder_;
    items_ = shadow.items;
    localOrderId_ = shadow.id;
    // The order counts as purely local, with nothing paid, until the server's answer further down
    // says otherwise.
    serverOrderId_.reset();
    notes_ = shadow.notes.value_or(QString());
    deliveryPersonId_ = shadow.deliveryPersonId;
    discount_ = shadow.discount;
    paidAmount_ = 0;
    storedTotal_ = 0;
    orderType_ = shadow.orderType;
    const QString name = shadow.customerName.value_or(QString());
    const QString phone = shadow.customerPhone.value_or(QString());
    // A phone number alone is enough to make a customer, whose name is then empty.
    if (!name.isEmpty() || !phone.isEmpty()) {
      POSCustomer customer = POSCustomer::make(name);
      customer.phone = phone;
      customer_ = customer;
    } else {
      customer_.reset();
    }
    if (shadow.tableId.isEmpty()) {
      table_.reset();
    } else if (auto table = TableDB::getTable(shadow.tableId)) {
      const RestaurantTable found = *table;
      // The table is set one turn of the event loop later, so the changed() below first shows the
      // cart without it and this one adds it.
      QTimer::singleShot(0, this, [this, found] {
        table_ = found;
        changed();
      });
    }
    changed();
    QTimer::singleShot(0, this, [this] {
      if (onTableOrderLoaded_) onTableOrderLoaded_();
    });
    // A shadow of an order the server already stores is finished as an update of that order,
    // never as a second sale.
    // The server's copy is the order: its lines and what was paid replace those of the device's
    // copy, which may be older (unless the cashier changed the cart meanwhile).
    const QString shadowId = shadow.id;
    const QList<OrderItemModel> shadowLines = shadow.items;
    const std::optional<OrderModel> stored = co_await PosOrders::getOrder(shadowId);
    // The answer is used only if it is this very order and the cart still belongs to it:
    // clearOrder() resets localOrderId_, so an answer arriving after that is ignored.
    if (self && stored && stored->id == shadowId && localOrderId_ == shadowId) {
      serverOrderId_ = shadowId;
      paidAmount_ = stored->paidAmount;
      storedTotal_ = stored->netTotal();
      // Lines are replaced only if they still equal the shadow's and the stored order is not
      // finalized. If the cashier added a line during the wait, that cart stays, while the server
      // id, the paid amount and the total are still taken over.
      if (items_ == shadowLines && !stored->isFinalized) items_ = inRungUpOrder(stored->items);
      changed();
    }
    co_return;
  }
  // No order handed over: the cart the cashier left, if any.
  const QJsonValue saved = DB::main().get(QString::fromLatin1(kSavedCartKey));
  // Anything but an object, such as no entry at all, leaves the screen with its empty cart.
  if (saved.isObject()) restoreCart(saved.toObject());
}

// The counterpart of restoreCart(): a key added or renamed here must be read there as well. Absent
// values are written as null, which restoreCart() reads back as absent.
QJsonObject Billing::cartToJson() const {
  QJsonArray lines;
  for (const OrderItemModel& line : items_) lines.append(line.toMap());
  QJsonObject cart{{"items", lines},
                   {"notes", notes_},
                   {"orderType", orderTypeName(orderType_)},
                   {"discount", discount_},
                   {"paidAmount", paidAmount_},
                   {"storedTotal", storedTotal_},
                   {"idempotencyKey", idempotencyKey_}};
  cart.insert("customer", customer_ ? QJsonValue(customer_->toJson()) : QJsonValue());
  cart.insert("table", table_ ? QJsonValue(table_->toMap()) : QJsonValue());
  cart.insert("orderId", localOrderId_ ? QJsonValue(*localOrderId_) : QJsonValue());
  cart.insert("apiOrderId", serverOrderId_ ? QJsonValue(*serverOrderId_) : QJsonValue());
  cart.insert("deliveryPersonId", deliveryPersonId_ ? QJsonValue(*deliveryPersonId_) : QJsonValue());
  return cart;
}

void Billing::restoreCart(const QJsonObject& saved) {
  // Null, a value that is not a string and an empty string all mean "not set", so an empty id
  // cannot pass for a real order.
  auto optionalText = [&saved](const char* key) -> std::optional<QString> {
    const QJsonValue value = saved.value(QString::fromLatin1(key));
    if (!value.isString() || value.toString().isEmpty()) return std::nullopt;
    return value.toString();
  };
  QList<OrderItemModel> lines;
  for (const QJsonValue& line : saved.value("items").toArray()) {
    if (line.isObject()) lines.append(OrderItemModel::fromMap(line.toObject()));
  }
  items_ = lines;
  notes_ = saved.value("notes").toString();
  const QString type = saved.value("orderType").toString();
  // Dine-in stands unless the saved name matches one of the three types, so a missing or unknown
  // name is no error.
  orderType_ = OrderType::dineIn;
  for (OrderType t : {OrderType::dineIn, OrderType::takeaway, OrderType::delivery}) {
    if (orderTypeName(t) == type) orderType_ = t;
  }
  // A missing amount reads as 0 and a negative one is raised to 0, here and in the next two lines.
  discount_ = std::max(0.0, saved.value("discount").toDouble());
  paidAmount_ = std::max(0.0, saved.value("paidAmount").toDouble());
  storedTotal_ = std::max(0.0, saved.value("storedTotal").toDouble());
  // A key belongs to a sale with lines. For an empty cart it is dropped, and changed() makes a new
  // one when the first line comes.
  idempotencyKey_ = items_.isEmpty() ? QString() : saved.value("idempotencyKey").toString();
  customer_.reset();
  if (saved.value("customer").isObject()) {
    if (auto customer = POSCustomer::fromJson(saved.value("customer").toObject())) customer_ = *customer;
  }
  table_.reset();
  if (saved.value("table").isObject()) {
    if (auto table = RestaurantTable::fromMap(saved.value("table").toObject())) table_ = *table;
  }
  localOrderId_ = optionalText("orderId");
  serverOrderId_ = optionalText("apiOrderId");
  deliveryPersonId_ = optionalText("deliveryPersonId");
  // Keeps changed() from writing back the cart that was just read from the same entry.
  restoring_ = true;
  changed();
  restoring_ = false;
}

// Takes the product by value because the choice of a variant can outlast the caller's reference.
// No variants means none is passed on, a single one is taken without asking, and more are put to
// the cashier.
QCoro::Task<void> Billing::addProduct(POSProduct product) {
  QPointer<Billing> self(this);
  std::optional<POSProductVariant> variant;
  if (product.productVariants.size() == 1) {
    variant = product.productVariants.first();
  } else if (product.productVariants.size() > 1) {
    variant = co_await selectVariant(product);
    if (!variant || !self) co_return;
  }
  // Reads items_ only now, after any wait, so changes made while the choice was open are kept.
  setItems(calculateOrder(items_, product, variant));
}

// Quantities are cut to whole numbers, and a line left at 0 or below is dropped: 3.8 becomes 3,
// while 0 or 0.5 removes the line.
void Billing::setQuantity(const QString& lineId, double quantity) {
  QList<OrderItemModel> next;
  for (const OrderItemModel& line : items_) {
    OrderItemModel copy = line;
    if (copy.id == lineId) copy.quantity = static_cast<qint64>(quantity);
    if (copy.quantity > 0) next.append(copy);
  }
  setItems(next);
}

void Billing::setPrice(const QString& lineId, double price) {
  const double tax = TaxConfigs::taxEnabled() ? TaxConfigs::calculateTax(price) : 0;
  // With the inclusive method the tax is taken out of the price given: if calculateTax(110) gives
  // 10, the line stores 100 with a unit tax of 10. Otherwise it stores 110 and 10.
  // manualPriceOverride keeps the 110 as entered in both cases.
  const double unit = TaxConfigs::taxCalculationMethod() == QStringLiteral("inclusive") ? price - tax : price;
  QList<OrderItemModel> next = items_;
  for (OrderItemModel& line : next) {
    if (line.id != lineId) continue;
    line.price = roundTwo(unit);
    line.unitTax = roundTwo(tax);
    line.manualPriceOverride = price;
  }
  setItems(next);
}

// The replacement is taken whole, its own id included. An unknown lineId leaves the lines alone
// but still runs changed().
void Billing::replaceLine(const QString& lineId, const OrderItemModel& replacement) {
  QList<OrderItemModel> next = items_;
  for (OrderItemModel& line : next) {
    if (line.id == lineId) line = replacement;
  }
  setItems(next);
}

void Billing::addLine(const OrderItemModel& line) {
  QList<OrderItemModel> next = items_;
  next.append(line);
  setItems(next);
}

void Billing::removeLine(const QString& lineId) {
  QList<OrderItemModel> next;
  for (const OrderItemModel& line : items_) {
    if (line.id != lineId) next.append(line);
  }
  setItems(next);
}

// Also run by the checkout when a sale completes. Both order ids must go, or the next sale would
// be tied to the order just finished. The closing changed() overwrites the saved cart with the
// empty one.
void Billing::clearOrder() {
  items_.clear();
  localOrderId_.reset();
  serverOrderId_.reset();
  table_.reset();
  customer_.reset();
  notes_.clear();
  deliveryPersonId_.reset();
  discount_ = 0;
  paidAmount_ = 0;
  storedTotal_ = 0;
  orderType_ = OrderType::dineIn;
  // The next sale gets its own key.
  idempotencyKey_.clear();
  changed();
}

void Billing::setCustomer(const std::optional<POSCustomer>& customer) {
  customer_ = customer;
  changed();
}

void Billing::setTable(const std::optional<RestaurantTable>& table) {
  table_ = table;
  changed();
}

void Billing::setNotes(const QString& notes) {
  notes_ = notes;
  changed();
}

void Billing::setDiscount(double discount) {
  // A negative discount would raise the total, so -3 is stored as 0.
  discount_ = std::max(0.0, discount);
  changed();
}

void Billing::selectCustomer() {
  QPointer<Billing> self(this);
  const std::optional<QString> selectedId = customer_ ? customer_->id : std::nullopt;
  openCustomerPicker(selectedId, [self](const POSCustomer& customer) {
    if (self) self->setCustomer(customer);
    // The route on top is closed from here even when the screen has gone in the meantime, so it
    // does not stay open.
    Navigator::instance().closeTop();
  });
}

void Billing::selectTable() {
  QPointer<Billing> self(this);
  openTablePicker([self](const TablePick& pick) {
    if (!self) return;
    // Clearing has priority over a table in the same pick; a pick with neither leaves the table
    // unchanged.
    if (pick.clear) {
      self->setTable(std::nullopt);
    } else if (pick.table) {
      self->setTable(pick.table);
    }
  });
}

QCoro::Task<void> Billing::editNotes() {
  auto* card = new DialogFrame(
      {.title = QStringLiteral("Order Notes"),
       .foot = DialogFoot{.cancel = cancelFoot(ButtonSize::Compact, QStringLiteral("notesCancel"), theme::text),
                          .primary = FootButton{.label = QStringLiteral("Save"),
                                                .look = {.name = QStringLiteral("notesSave")}},
                          .spacing = 6},
       .width = 460,
       .margins = {24, 22, 24, 22},
       .name = QStringLiteral("notesDialog")});
  auto* field = new QPlainTextEdit;
  field->setObjectName(QStringLiteral("notesField"));
  field->setPlaceholderText(QStringLiteral("Add any order note"));
  field->setPlainText(notes_);
  field->setFixedHeight(field->fontMetrics().lineSpacing() * 4 + 20);
  card->column()->addWidget(field);
  connect(card->footPrimary(), &QPushButton::clicked, card,
          [card, field] { card->close(field->toPlainText().trimmed()); });
  Route* route = card->open();
  field->setFocus();
  QPointer<Billing> self(this);
  const QVariant result = co_await Navigator::waitFor(route);
  // Saving an emptied field gives a valid, empty string and so clears the notes. A result that is
  // not valid leaves them as they were.
  if (self && result.isValid()) self->setNotes(result.toString());
}

void Billing::setOrderType(OrderType type) {
  orderType_ = type;
  changed();
}

// Hands copies of the cart to the checkout and leaves the cart itself alone. It is emptied only
// through onComplete, so a checkout given up midway loses nothing.
void Billing::checkout() {
  if (items_.isEmpty()) {
    snack(QStringLiteral("No items in order"), {theme::warningBright, Icon::Warning});
    return;
  }
  QPointer<Billing> self(this);
  CheckoutInput input;
  input.items = items_;
  input.onComplete = [self] {
    if (self) self->clearOrder();
  };
  input.selectedTable = table_;
  input.orderId = localOrderId_;
  input.apiOrderId = serverOrderId_;
  input.deliveryPersonId = deliveryPersonId_;
  input.notes = notes_;
  input.customer = customer_;
  input.orderType = orderType_;
  input.discount = discount_;
  input.idempotencyKey = idempotencyKey_;
  input.alreadyPaid = paidAmount_;
  // The namespace is needed: inside this class the bare name would find the member function.
  norvale::checkout(std::move(input));
}

// The code must equal a product's barcode exactly. A product with several variants still asks for
// one, since the scan goes through addProduct() like a tap.
void Billing::handleScan(const QString& code) {
  qDebug().noquote() << QStringLiteral("Scanned: ") + code;
  if (const auto it = barcodeIndex_.constFind(code); it != barcodeIndex_.constEnd()) {
    addProduct(products_.at(*it));
    return;
  }
  snack(QStringLiteral("Product not found"), {theme::danger, Icon::Error});
}

void Billing::forgetMemberChoices() {
  // A cart with lines stays as it is, its order type with it; an empty one carries nothing of
  // the member who left it.
  const QJsonValue saved = DB::main().get(QString::fromLatin1(kSavedCartKey));
  if (saved.isObject() && saved.toObject().value(QStringLiteral("items")).toArray().isEmpty()) {
    DB::main().remove(QString::fromLatin1(kSavedCartKey));
  }
  for (Billing* screen : std::as_const(liveScreens())) {
    // A screen that holds an order is left alone even without lines. For the others changed()
    // shows dine-in and stores the empty cart again, now without the earlier order type.
    if (screen->items_.isEmpty() && !screen->localOrderId_ && !screen->serverOrderId_) {
      screen->orderType_ = OrderType::dineIn;
      screen->changed();
    }
  }
}

// Connects the sale screen to the shell: the hook that resets sale choices, the factory that
// builds the screen, and a function that tells whether it is full bleed.
void registerBillingScreens() {
  shellHooks().resetSaleChoices = [] { Billing::forgetMemberChoices(); };
  ShellScreens::registerFactory(
      QString::fromLatin1(shell_screen_keys::kBilling),
      [](const ShellScreenContext& context) -> QWidget* { return new Billing(context); },
      [] {
        // Works without building a screen. The keys and fallbacks must stay the same as in the
        // constructor, or the answer could be for another layout than the one built.
        return BillingLayoutResolver::resolve(configText("layout_type", "default"), configText("shop_type", "grocery"))
            .fullBleed;
      });
}

}  // namespace norvale
