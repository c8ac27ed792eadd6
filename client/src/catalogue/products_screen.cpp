/*
 * Builds the catalogue screen and keeps its two halves in step with the category and product
 * lists. The state is categories_, selected_, loading_ and the grid model; renderCategories
 * rebuilds the rows from it, and refreshChrome derives the title, badge, permissions and visible
 * page. A tap, a saved form or an import changes that state and starts a load, whose answer is
 * stored before both are drawn again. Loads are coroutines that can overlap and outlive the
 * screen, so each takes a serial number and a QPointer before waiting and checks them before
 * touching members.
 */
#include "catalogue/products_screen.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>

#include "catalogue/catalogue_forms.h"
#include "shell/controls/buttons.h"
#include "shell/controls/forms.h"
#include "shell/controls/icons.h"
#include "catalogue/product_grid.h"
#include "catalogue/product_permissions.h"
#include "core/cache/app_cache_service.h"
#include "core/money/business_terms.h"
#include "platform/fonts.h"
#include "shell/controls/after_paint.h"
#include "shell/controls/cached_remote_image.h"
#include "shell/controls/progress.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/main_controller.h"

namespace norvale {

namespace {

constexpr int kHoldMs = 500;

// A free coroutine, so the pointer is copied into the coroutine's own frame; a lambda coroutine
// would read its capture from a lambda object that may be gone by then. With the screen closed,
// the task ends at once.
QCoro::Task<void> reloadIfShown(QPointer<Products> screen) {
  if (screen) co_await screen->reloadAfterImport();
}

// The column's own call to action, as tall as the search field beside the products.
QPushButton* brandButton(const QString& label, Icon icon) {
  QPushButton* button = filledButton(label, {}, {.icon = icon, .size = ButtonSize::Regular,
                                                 .name = QStringLiteral("brandButton")});
  button->setMinimumHeight(46);
  return button;
}

}  // namespace

// --- CategoryItem ---

CategoryItem::CategoryItem(Icon icon, const QString& label, qint64 count, bool selected, const QString& pictureUrl,
                           bool editable, QWidget* parent)
    : QFrame(parent), label_(label), selected_(selected), editable_(editable), hold_(new QTimer(this)) {
  setObjectName(QStringLiteral("categoryItem"));
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  // Both states have a border of the same width, transparent when not selected, so a row keeps its
  // size whichever is chosen. The "#categoryItem" selector keeps the frame's look off the labels
  // inside it.
  setStyleSheet(themed(selected ? QStringLiteral("QFrame#categoryItem { background: @brandPale;"
                                                 " border: 1.5px solid @brand; border-radius: 12px; }")
                                : QStringLiteral("QFrame#categoryItem { background: transparent; border: 1.5px solid"
                                                 " transparent; border-radius: 12px; }"
                                                 "QFrame#categoryItem:hover { background: @page; }")));
  if (editable_) setToolTip(QStringLiteral("Hold or right-click to edit this category"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 8, 10, 8);
  row->setSpacing(10);

  // A round picture of 30 by 30: the address when set, else (and when it cannot load) the icon.
  auto* picture = new QFrame;
  picture->setObjectName(QStringLiteral("categoryPicture"));
  picture->setFixedSize(30, 30);
  picture->setStyleSheet(themed(
      selected
          ? QStringLiteral("QFrame#categoryPicture { background: @brandTint; border-radius: 15px; border: none; }")
          : QStringLiteral("QFrame#categoryPicture { background: @divider; border-radius: 15px; border: none; }")));
  auto* pictureLayout = new QVBoxLayout(picture);
  pictureLayout->setContentsMargins(0, 0, 0, 0);
  const QColor iconColor = selected ? theme::brand : theme::textMuted;
  // An address made of spaces alone counts as not set. The fallback icon sits in a widget with its
  // own centred layout, because the image takes one widget to show in its place.
  if (!pictureUrl.trimmed().isEmpty()) {
    auto* fallback = new QWidget;
    auto* fallbackLayout = new QVBoxLayout(fallback);
    fallbackLayout->setContentsMargins(0, 0, 0, 0);
    fallbackLayout->addWidget(iconLabel(icon, iconColor, 18), 0, Qt::AlignCenter);
    pictureLayout->addWidget(new CachedRemoteImage(
        pictureUrl, fallback, {.fit = ImageFit::Cover, .borderRadius = 15, .width = 30, .height = 30}));
  } else {
    pictureLayout->addWidget(iconLabel(icon, iconColor, 18), 0, Qt::AlignCenter);
  }
  row->addWidget(picture);

  QLabel* name = text(label, {.color = selected ? theme::brand : theme::text,
                              .fontWeight = selected ? 700 : 500,
                              .ellipsis = true,
                              .size = 14});
  name->setObjectName(QStringLiteral("categoryLabel"));
  // The stretch gives the name all the spare width, which cuts long names and keeps the count at
  // the right edge.
  row->addWidget(name, 1);

  QLabel* badge =
      text(QString::number(count), {.color = selected ? theme::onColor : theme::textMuted, .fontWeight = 600, .size = 12});
  badge->setObjectName(QStringLiteral("categoryCount"));
  badge->setAlignment(Qt::AlignCenter);
  badge->setMinimumWidth(28);
  badge->setStyleSheet(themed(
      selected ? QStringLiteral("background: @brand; color: @onColor; border-radius: 10px; padding: 2px 8px;")
               : QStringLiteral("background: @divider; color: @textMuted; border-radius: 10px; padding: 2px 8px;")));
  row->addWidget(badge);

  hold_->setSingleShot(true);
  hold_->setInterval(kHoldMs);
  // Fires while the button is still down; held_ then tells the release that this press has been
  // used, so one hold does not also select the category.
  connect(hold_, &QTimer::timeout, this, [this] {
    held_ = true;
    emit longPressed();
  });
}

void CategoryItem::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    held_ = false;
    // The "All" row is not editable, so its timer never starts and even a long press on it ends as
    // a tap.
    if (editable_) hold_->start();
  }
  QFrame::mousePressEvent(event);
}

// A release after 200 ms inside the row stops the timer and emits tapped; after 600 ms longPressed
// has already gone out at 500 and the release emits nothing. Letting go outside the row cancels
// the tap. A tap makes the screen rebuild its rows while this handler is still running, so this
// object must outlive the signal.
void CategoryItem::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    hold_->stop();
    if (!held_ && rect().contains(event->position().toPoint())) emit tapped();
    held_ = false;
  }
  QFrame::mouseReleaseEvent(event);
}

// A right-click emits the same signal as a hold, so one connection in renderCategories serves
// both.
void CategoryItem::contextMenuEvent(QContextMenuEvent* event) {
  if (editable_) {
    event->accept();
    emit longPressed();
  }
}

// --- Products ---

QString Products::singular() { return BusinessTerms::isEatery() ? QStringLiteral("Dish") : QStringLiteral("Product"); }

QString Products::plural() { return BusinessTerms::isEatery() ? QStringLiteral("Dishes") : QStringLiteral("Products"); }

Products::Products(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("productsScreen"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(20);
  // The builders must run before renderCategories and refreshChrome, which use the layout, labels,
  // model and stack that they create.
  row->addWidget(buildCategoryColumn());
  row->addWidget(buildProductArea(), 1);
  // The first frame is the screen's frame with its loading page. Once it is painted the
  // categories are read and put in, and once those are painted the products: most often both
  // come from the cache at once, and one turn would otherwise build, style and paint the whole
  // screen. Categories that must be fetched leave the products' read to start at once.
  loading_ = true;
  renderCategories();
  refreshChrome();
  afterNextPaint(this, this, [this] {
    // A QCoro task starts running when it is called, so isReady() is already true here if the list
    // came without a wait. When it is not, the coroutine goes on after this local task object is
    // gone.
    QCoro::Task<void> categories = loadCategories();
    if (categories.isReady()) {
      // selected_ is read when the callback runs, so a category chosen before that paint is the
      // one loaded.
      afterNextPaint(this, this, [this] { loadProducts(selected_); });
    } else {
      loadProducts(selected_);
    }
  });
}

QWidget* Products::buildCategoryColumn() {
  auto* column = new QFrame;
  column->setObjectName(QStringLiteral("categoryColumn"));
  column->setFixedWidth(280);
  column->setStyleSheet(themed(QStringLiteral("QFrame#categoryColumn { background: @surfaceAlt; border-radius: 18px; }")));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(14, 16, 14, 14);
  layout->setSpacing(10);
  layout->addWidget(title(QStringLiteral("Categories"), {.size = 19}));

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget;
  categoryList_ = new QVBoxLayout(list);
  categoryList_->setContentsMargins(0, 0, 0, 0);
  categoryList_->setSpacing(4);
  // The stretch stays last and holds the rows at the top; renderCategories inserts in front of it
  // by index.
  categoryList_->addStretch();
  scroll->setWidget(list);
  layout->addWidget(scroll, 1);

  addCategory_ = brandButton(QStringLiteral("Add New Category"), Icon::Add);
  connect(addCategory_, &QPushButton::clicked, this, [this] { openAddCategory(); });
  layout->addWidget(addCategory_);
  return column;
}

QWidget* Products::buildProductArea() {
  auto* area = new QWidget;
  auto* column = new QVBoxLayout(area);
  // Clear of the panel's edges: the search and "Import Excel" sit inside its rounded corner.
  column->setContentsMargins(0, 16, 18, 12);
  column->setSpacing(14);

  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  // A long category name is cut with an ellipsis: the whole text as the title's minimum width
  // would make the page wider than its panel and push "Import Excel" past the edge.
  title_ = text(QString(), {.fontFamily = QString::fromLatin1(kBrandFont), .fontWeight = 700, .ellipsis = true, .size = 24});
  title_->setObjectName(QStringLiteral("productsTitle"));
  title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  header->addWidget(title_);
  badge_ = text(QString(), {.color = theme::brand, .fontWeight = 700, .size = 14});
  badge_->setObjectName(QStringLiteral("productsBadge"));
  badge_->setStyleSheet(themed(QStringLiteral("background: @brandPale; color: @brand; border-radius: 12px; padding: 3px 10px;")));
  header->addWidget(badge_, 0, Qt::AlignVCenter);
  header->addStretch();

  search_ = textInput();
  search_->setObjectName(QStringLiteral("productSearch"));
  search_->setClearButtonEnabled(true);
  search_->setMinimumWidth(220);
  search_->setMaximumWidth(340);
  search_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  search_->addAction(iconOf(Icon::Search, theme::textMuted, 20), QLineEdit::LeadingPosition);
  // The handler uses model_, which is created further down, so the field's text must not be set
  // before then.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    model_->setSearchText(text);
    refreshChrome();
  });
  header->addWidget(search_, 1);

  import_ = outlinedButton(QStringLiteral("Import Excel"), {}, {.icon = Icon::Upload, .size = ButtonSize::Regular});
  import_->setObjectName(QStringLiteral("importExcel"));
  import_->setMinimumHeight(46);  // as tall as the search field beside it
  connect(import_, &QPushButton::clicked, this, [this] { openImport(); });
  header->addWidget(import_);
  column->addLayout(header);

  // The page order matters: refreshChrome shows index 0 for the grid and index 1 for the loading
  // page.
  stack_ = new QStackedWidget;
  model_ = new ProductGridModel(this);
  grid_ = new ProductGridView;
  grid_->setModel(model_);
  grid_->cardDelegate()->setCompact(MainController::instance().shopType() == QStringLiteral("cafteria"));
  // Row 0 is the "add new" tile and products start at row 1. openProduct is given the grid row as
  // it is, with the tile counted.
  connect(grid_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (index.row() == 0) {
      openAddProduct();
    } else {
      openProduct(index.row());
    }
  });
  stack_->addWidget(grid_);
  auto* loadingPage = new QWidget;
  auto* loadingLayout = new QVBoxLayout(loadingPage);
  loadingLayout->addWidget(new ActivityIndicator(16), 0, Qt::AlignCenter);
  stack_->addWidget(loadingPage);
  column->addWidget(stack_, 1);
  return area;
}

void Products::renderCategories() {
  // deleteLater, not delete: the rebuild is often started by a signal of one of these rows, whose
  // mouse handler still has to finish. Until the event loop removes them, the old rows stay in the
  // layout, behind the new ones.
  for (CategoryItem* item : items_) item->deleteLater();
  items_.clear();
  qint64 total = 0;
  // The "All" row shows the sum of the categories' counts: 12 and 5 give 17. It comes from the
  // category list, not from the grid.
  for (const POSCategory& c : categories_) total += c.productsCount;

  auto* all =
      new CategoryItem(Icon::Dining, QStringLiteral("All ") + plural(), total, !selected_, QString(), false);
  connect(all, &CategoryItem::tapped, this, [this] { selectCategory(std::nullopt); });
  items_.append(all);
  for (const POSCategory& c : categories_) {
    // The handlers capture a copy of the id, since c refers into categories_, which the next load
    // replaces.
    const QString id = c.id.value_or(QString());
    auto* item = new CategoryItem(Icon::Fastfood, c.name, c.productsCount, selected_ && *selected_ == id,
                                  c.imageUrl.value_or(QString()), true);
    connect(item, &CategoryItem::tapped, this, [this, id] { selectCategory(id); });
    connect(item, &CategoryItem::longPressed, this, [this, id] { openEditCategory(id); });
    items_.append(item);
  }
  for (int i = 0; i < items_.size(); ++i) categoryList_->insertWidget(i, items_[i]);
}

// Empty in two cases: nothing is selected, or the selected id is not in the list. refreshChrome
// tells them apart by testing selected_ first, giving "All ..." for one and "Unknown" for the
// other.
std::optional<QString> Products::selectedCategoryName() const {
  if (!selected_) return std::nullopt;
  for (const POSCategory& c : categories_) {
    if (c.id == selected_) return c.name;
  }
  return std::nullopt;
}

QString Products::titleText() const { return title_->text(); }

QString Products::badgeText() const { return badge_->text(); }

// Works from the current members and starts no load, so callers set loading_, selected_ and the
// model's products first. Permissions are asked again on each call, so a changed session shows at
// the next refresh.
void Products::refreshChrome() {
  const QString many = plural();
  if (!selected_) {
    title_->setText(QStringLiteral("All ") + many);
  } else {
    title_->setText(selectedCategoryName().value_or(QStringLiteral("Unknown")));
  }
  badge_->setText(QStringLiteral("(") + QString::number(model_->shownCount()) + QStringLiteral(")"));
  search_->setPlaceholderText(QStringLiteral("Search ") + many + QStringLiteral("..."));
  const bool canImport = ProductPermissions::canImportProducts();
  import_->setEnabled(canImport);
  import_->setToolTip(canImport ? QString() : QStringLiteral("You do not have permission to import products."));
  // The enabled flag given here is the one openAddProduct reads back from the model.
  model_->setAddTile({.enabled = ProductPermissions::canCreateProduct(),
                      .singular = singular(),
                      .categoryName = selectedCategoryName()});
  stack_->setCurrentIndex(loading_ ? 1 : 0);
}

// Choosing the current category again does nothing, not even a reload. Otherwise the highlight and
// title change at once, and the grid follows when the load answers.
void Products::selectCategory(const std::optional<QString>& categoryId) {
  if (categoryId == selected_) return;
  selected_ = categoryId;
  renderCategories();
  refreshChrome();
  loadProducts(selected_);
}

// The category is taken by value because the coroutine may still need it after the caller's
// variable has changed or gone. Example: A is loading with serial 1 when B is tapped and takes
// serial 2; A's answer finds 1 against 2 and is dropped, and loading_ stays true until B's
// arrives.
QCoro::Task<void> Products::loadProducts(std::optional<QString> categoryId) {
  QPointer<Products> self(this);
  const quint64 serial = ++productLoad_;
  loading_ = true;
  refreshChrome();
  const QList<POSProduct> products = co_await AppCacheService::getProducts(categoryId);
  // self is tested first, because productLoad_ is a member and cannot be read once the screen is
  // destroyed.
  if (!self || serial != productLoad_) co_return;  // a newer load owns the grid
  model_->setProducts(products);
  loading_ = false;
  refreshChrome();
  emit contentChanged();
}

// Leaves loading_ alone, so the grid stays visible while categories are read. The chrome is
// refreshed as well, because the title and the add tile carry the selected category's name, which
// may have changed.
QCoro::Task<void> Products::loadCategories(bool forceRefresh) {
  QPointer<Products> self(this);
  const quint64 serial = ++categoryLoad_;
  const QList<POSCategory> categories = co_await AppCacheService::getCategories(forceRefresh);
  if (!self || serial != categoryLoad_) co_return;
  categories_ = categories;
  renderCategories();
  refreshChrome();
  emit contentChanged();
}

QCoro::Task<void> Products::reloadAfterImport() {
  QPointer<Products> self(this);
  // Taking both serials makes product and category loads already under way drop their answers,
  // which may date from before the import.
  const quint64 productSerial = ++productLoad_;
  const quint64 categorySerial = ++categoryLoad_;
  const std::optional<QString> categoryId = selected_;
  loading_ = true;
  refreshChrome();
  // Both reads are started before the first wait, so they run side by side. From here to the self
  // check only locals are used, as the screen may close during either wait.
  auto products = AppCacheService::getProducts(categoryId, true);
  auto categories = AppCacheService::getCategories(true);
  const QList<POSProduct> loadedProducts = co_await products;
  const QList<POSCategory> loadedCategories = co_await categories;
  if (!self) co_return;
  // Each list is checked against its own serial. If another category is tapped meanwhile, these
  // products are dropped and loading_ is left to the newer load, but the categories are still
  // taken.
  if (categorySerial == categoryLoad_) {
    categories_ = loadedCategories;
    renderCategories();
  }
  if (productSerial == productLoad_) {
    model_->setProducts(loadedProducts);
    loading_ = false;
  }
  refreshChrome();
  emit contentChanged();
}

// Both reads run at the same time under separate serials, so either may answer first.
void Products::afterProductSaved() {
  loadProducts(selected_);
  // The product counts of the categories changed; a product write leaves the category cache.
  loadCategories(true);
}

void Products::afterCategoryDeleted(const QString& categoryId) {
  // The selection is cleared before the loads, so loadProducts asks for all products and not for
  // those of the deleted category. Deleting a category that is not selected keeps the selection.
  if (selected_ && *selected_ == categoryId) {
    selected_.reset();
    renderCategories();
  }
  loadCategories();
  loadProducts(selected_);
  snack(QStringLiteral("Category deleted"));
}

void Products::openAddProduct() {
  // The locked tile does nothing.
  if (!model_->data(model_->index(0), ProductGridModel::EnabledRole).toBool()) return;
  // The callback may run after the screen has closed, so it holds a QPointer instead of this. The
  // product it receives is not used: the lists are read again instead of being patched.
  QPointer<Products> self(this);
  addProduct(
      categories_,
      [self](const POSProduct&) {
        if (self) self->afterProductSaved();
      },
      selected_);
  refreshChrome();
}

void Products::openProduct(int gridRow) {
  // Null when the row holds no product; the call then opens nothing.
  const POSProduct* product = model_->productAt(gridRow);
  if (!product) return;
  QPointer<Products> self(this);
  // Both callbacks lead to the same reload of products and category counts.
  editProduct(
      categories_,
      [self](const POSProduct&) {
        if (self) self->afterProductSaved();
      },
      [self](const QString&) {
        if (self) self->afterProductSaved();
      },
      *product);
}

void Products::openImport() {
  // Refreshing first asks for the permission again, so the button tested next reflects the current
  // session. This also guards calls that do not come from the button.
  refreshChrome();
  if (!import_->isEnabled()) return;
  QPointer<Products> self(this);
  // The lambda only passes the pointer on and returns the task, so the dialog's code can wait for
  // the reload to end.
  showImportProductsDialog([self]() { return reloadIfShown(self); });
}

void Products::openAddCategory() {
  QPointer<Products> self(this);
  // The new category joins the list but is not selected, and the products are not read again.
  showAddCategory([self](const POSCategory&) {
    if (self) self->loadCategories();
  });
}

// An id no longer in the list opens nothing. The delete callback captures its own copy of the id,
// because the reference is only good for the length of this call.
void Products::openEditCategory(const QString& categoryId) {
  for (const POSCategory& c : categories_) {
    if (c.id != categoryId) continue;
    QPointer<Products> self(this);
    showEditCategory(
        c,
        [self](const POSCategory&) {
          if (self) self->loadCategories();
        },
        [self, categoryId] {
          if (self) self->afterCategoryDeleted(categoryId);
        });
    return;
  }
}

}  // namespace norvale
