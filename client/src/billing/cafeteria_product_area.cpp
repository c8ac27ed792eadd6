// The cafeteria layout's product area: category chips, search, the grid of product tiles, action bar.
#include "billing/cafeteria_product_area.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "billing/cached_picture.h"
#include "billing/delivery_dialog.h"
#include "billing/product_lookup.h"
#include "billing/product_tile_delegate.h"
#include "billing/shift_ranking.h"
#include "core/cache/app_cache_service.h"
#include "printing/printer_service.h"
#include "shell/controls/cached_remote_image.h"
#include "shell/controls/icons.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"

namespace norvale {
namespace {

constexpr int kGridSpacing = 10;
constexpr double kTileAspect = 0.95;

}  // namespace

int productGridColumns(int width) { return std::clamp(width / 140, 3, 8); }

CafeteriaProductArea::CafeteriaProductArea(std::function<void(const POSProduct&)> onAddProduct, QWidget* parent)
    : QWidget(parent), onAddProduct_(std::move(onAddProduct)) {
  setObjectName(QStringLiteral("productArea"));
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(themed(QStringLiteral("QWidget#productArea { background: @page; }")));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto* strip = new QScrollArea;
  strip->setObjectName(QStringLiteral("chipStrip"));
  strip->setWidgetResizable(true);
  strip->setFrameShape(QFrame::NoFrame);
  // The chips wrap onto more rows rather than running off the right edge; beyond three rows the
  // strip scrolls up and down, so the products keep most of the screen.
  strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setFixedHeight(CategoryChipStrip::kStripHeight);
  strip->setStyleSheet(themed(QStringLiteral("QScrollArea { background: @surface; }")));
  chipStrip_ = new CategoryChipStrip;
  chipStrip_->onPick = [this](const QString& id) { selectChip(id); };
  QPointer<QScrollArea> stripArea(strip);
  chipStrip_->onRowsChanged = [stripArea](int height) {
    constexpr int kMostRows = 3;
    const int most = kMostRows * CategoryChipStrip::kStripHeight - (kMostRows - 1) * CategoryChipStrip::kMarginY;
    if (stripArea) stripArea->setFixedHeight(std::min(height, most));
  };
  strip->setWidget(chipStrip_);
  col->addWidget(strip);
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(themed(QStringLiteral("color: @line;")));
  col->addWidget(divider);

  auto* section = new QWidget;
  auto* sectionCol = new QVBoxLayout(section);
  sectionCol->setContentsMargins(16, 14, 16, 0);
  sectionCol->setSpacing(12);
  auto* head = new QHBoxLayout;
  heading_ = title(QString(), {.size = 22});
  heading_->setObjectName(QStringLiteral("sectionHeading"));
  // A long category name wraps rather than widening the screen past a small till's.
  heading_->setWordWrap(true);
  heading_->setMinimumWidth(80);
  head->addWidget(heading_, 1);
  // The cashier's own "sort again": the ranking otherwise holds for the whole shift.
  rerank_ = new QPushButton(iconOf(Icon::Sync, theme::brand, 18), QStringLiteral("Re-rank"));
  rerank_->setObjectName(QStringLiteral("rerankMostOrdered"));
  rerank_->setToolTip(QStringLiteral("Sort the most ordered products by today's sales"));
  rerank_->setCursor(Qt::PointingHandCursor);
  rerank_->setMinimumHeight(40);
  rerank_->setVisible(false);
  rerank_->setStyleSheet(themed(QStringLiteral(
      "QPushButton { background: @surface; color: @brand; border: 1px solid @brandTint; border-radius: 10px;"
      " padding: 0 12px; font-size: 14px; font-weight: 600; }")));
  connect(rerank_, &QPushButton::clicked, this, [this]() -> QCoro::Task<void> {
    QPointer<CafeteriaProductArea> self(this);
    const RankedPlaces ranked = co_await ShiftRanking::rerank();
    if (self) showMostOrdered(ranked);
  });
  // A shift opened while billing shows (the shift gate sits over it) has its own ranking: the
  // tiles take it before the shift's first tap, not after its first sale.
  ShiftRanking::onShiftChange(this, [this] { reloadMostOrdered(); });
  head->addWidget(rerank_);
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("productSearch"));
  search_->setPlaceholderText(QStringLiteral("Search items..."));
  // 300 wide where there is room; narrower on a small till rather than pushing the cart away.
  search_->setMinimumWidth(160);
  search_->setMaximumWidth(300);
  search_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  search_->setMinimumHeight(40);
  search_->addAction(iconOf(Icon::Search, theme::textMuted, 18), QLineEdit::LeadingPosition);
  search_->setStyleSheet(themed(
      QStringLiteral("QLineEdit { background: @surface; border: 1px solid @line; border-radius: 10px; padding: 0 8px; "
                     "font-size: 14px; }")));
  connect(search_, &QLineEdit::textChanged, this, &CafeteriaProductArea::setSearchText);
  head->addWidget(search_, 1);
  sectionCol->addLayout(head);

  body_ = new QStackedWidget;
  model_ = new SaleGridModel(this);
  grid_ = new QListView;
  grid_->setObjectName(QStringLiteral("productGrid"));
  grid_->setViewMode(QListView::IconMode);
  grid_->setMovement(QListView::Static);
  grid_->setResizeMode(QListView::Adjust);
  grid_->setUniformItemSizes(true);
  // Large lists are laid out in batches while the event loop is idle, so a reset returns at once.
  grid_->setLayoutMode(QListView::Batched);
  grid_->setBatchSize(120);
  grid_->setSelectionMode(QAbstractItemView::NoSelection);
  grid_->setFrameShape(QFrame::NoFrame);
  grid_->setMouseTracking(true);
  grid_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // on while the rows run past the grid (layoutGrid)
  grid_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  grid_->setModel(model_);
  grid_->setItemDelegate(new ProductTileDelegate(grid_));
  grid_->viewport()->installEventFilter(this);
  connect(grid_, &QListView::clicked, this, [this](const QModelIndex& index) {
    const POSProduct* product = index.isValid() ? model_->productAt(index.row()) : nullptr;
    if (product && onAddProduct_) onAddProduct_(*product);
  });
  body_->addWidget(grid_);
  empty_ = new QWidget;
  auto* emptyCol = new QVBoxLayout(empty_);
  emptyCol->addStretch(1);
  auto* emptyIcon = iconLabel(Icon::VisibilityOff, theme::inactive, 48);
  emptyIcon->setAlignment(Qt::AlignCenter);
  emptyCol->addWidget(emptyIcon);
  auto* emptyText = text(QStringLiteral("No items match your search"), {.color = theme::textMuted, .size = 15});
  emptyText->setObjectName(QStringLiteral("emptySection"));
  emptyText->setAlignment(Qt::AlignCenter);
  emptyCol->addWidget(emptyText);
  emptyCol->addStretch(2);
  body_->addWidget(empty_);
  body_->setCurrentWidget(empty_);
  sectionCol->addWidget(body_, 1);
  col->addWidget(section, 1);

  // The action bar.
  auto* bar = new QFrame;
  bar->setObjectName(QStringLiteral("actionBar"));
  bar->setStyleSheet(
      themed(QStringLiteral("QFrame#actionBar { background: @surface; border-top: 1px solid @divider; }")));
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(16, 10, 16, 10);
  barRow->addStretch(1);
  // Wider and bolder than the kit's filled button: the bar's two standing actions keep the size
  // cashiers know them by.
  auto actionButton = [](const QString& label, Icon icon, const QColor& color, const QString& name) {
    auto* button = new QPushButton(iconOf(icon, theme::onColor, 20), label);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(themed(QStringLiteral("QPushButton { background: @tone; color: @onColor; border-radius: 10px;"
                                                " padding: 12px 25px; font-size: 15px; font-weight: 700; }"),
                                 {{u"tone", color}}));
    return button;
  };
  auto* delivery = actionButton(QStringLiteral("Delivery Orders"), Icon::Schedule, theme::successBright,
                                QStringLiteral("deliveryOrders"));
  connect(delivery, &QPushButton::clicked, this, [] { showDeliveryOrders(); });
  auto* drawer =
      actionButton(QStringLiteral("Open Drawer"), Icon::PointOfSale, theme::accentCyan, QStringLiteral("openDrawer"));
  connect(drawer, &QPushButton::clicked, this, []() -> QCoro::Task<void> {
    const PrintOutcome outcome = co_await openDrawer();
    if (!outcome) {
      const bool none = outcome.error().kind == PrintProblem::Kind::NoPrinter;
      snack(outcome.error().message, {none ? theme::warningBright : theme::danger, none ? Icon::Warning : Icon::Error});
    }
  });
  barRow->addWidget(delivery);
  barRow->addWidget(drawer);
  col->addWidget(bar);
}

QCoro::Task<void> CafeteriaProductArea::loadData() {
  QPointer<CafeteriaProductArea> self(this);
  auto categoriesTask = AppCacheService::getCategories();
  const std::optional<QString> everything;
  auto productsTask = AppCacheService::getProducts(everything);
  auto mostTask = ShiftRanking::mostOrdered();
  const QList<POSCategory> categories = co_await std::move(categoriesTask);
  const QList<POSProduct> all = co_await std::move(productsTask);
  const RankedPlaces most = co_await std::move(mostTask);
  if (!self) co_return;
  QList<POSCategory> chips;
  POSCategory mostOrdered = POSCategory::make(QStringLiteral("Most Ordered"));
  mostOrdered.id = QStringLiteral("most_ordered");
  mostOrdered.isActive = true;
  mostOrdered.productsCount = most.products.size();
  POSCategory allProducts = POSCategory::make(QStringLiteral("All Products"));
  allProducts.id = QStringLiteral("all_products");
  allProducts.isActive = true;
  allProducts.productsCount = all.size();
  chips << mostOrdered << allProducts;
  for (const POSCategory& category : categories) {
    if (category.isActive) chips.append(category);
  }
  chips_ = chips;
  renderChips();
  emit chipsLoaded();
  co_await selectChip(QStringLiteral("most_ordered"));
}

QStringList CafeteriaProductArea::chipIds() const {
  QStringList ids;
  for (const POSCategory& chip : chips_) ids.append(chip.id.value_or(QString()));
  return ids;
}

QRect CafeteriaProductArea::chipRect(const QString& id) const { return chipStrip_->chipRect(id); }

void CafeteriaProductArea::renderChips() {
  chipStrip_->setChips(chips_);
  chipStrip_->setSelected(selected_);
  for (const POSCategory& chip : chips_) {
    const QString url = chip.imageUrl.value_or(QString()).trimmed();
    if (!url.isEmpty()) fetchPicture(url, chipStrip_);
  }
}

QCoro::Task<void> CafeteriaProductArea::selectChip(QString id) {
  QPointer<CafeteriaProductArea> self(this);
  const QString previous = selected_;
  const bool changedChip = id != previous;
  selected_ = id;
  const int generation = ++generation_;
  if (changedChip) {
    // A new section: its search starts empty and its list is empty until loaded.
    search_->blockSignals(true);
    search_->clear();
    search_->blockSignals(false);
    searchText_.clear();
    setSectionProducts({});
    applyFilter();
    // Only the two chips whose selection changed are repainted.
    chipStrip_->setSelected(id);
  }
  QString name;
  for (const POSCategory& chip : chips_) {
    if (chip.id && *chip.id == id) name = chip.name;
  }
  heading_->setText(name);
  rerank_->setVisible(id == QStringLiteral("most_ordered"));
  QList<POSProduct> products;
  std::optional<QList<qsizetype>> places;
  if (id == QStringLiteral("all_products")) {
    const std::optional<QString> everything;
    products = co_await AppCacheService::getProducts(everything);
  } else if (id == QStringLiteral("most_ordered")) {
    // At the places ranked for the shift, so that no tile moves under the cashier.
    RankedPlaces ranked = co_await ShiftRanking::mostOrdered();
    products = std::move(ranked.products);
    places = std::move(ranked.places);
  } else {
    const std::optional<QString> categoryId = id;
    products = co_await AppCacheService::getProducts(categoryId);
  }
  if (!self || generation != generation_) co_return;
  setSectionProducts(std::move(products), std::move(places));
  applyFilter();
  emit sectionLoaded();
}

QCoro::Task<void> CafeteriaProductArea::reloadMostOrdered() {
  QPointer<CafeteriaProductArea> self(this);
  const RankedPlaces ranked = co_await ShiftRanking::mostOrdered();
  if (self) showMostOrdered(ranked);
}

void CafeteriaProductArea::showMostOrdered(const RankedPlaces& ranked) {
  for (POSCategory& chip : chips_) {
    if (chip.id == QStringLiteral("most_ordered") && chip.productsCount != ranked.products.size()) {
      chip.productsCount = ranked.products.size();
      renderChips();
      break;
    }
  }
  if (selected_ != QStringLiteral("most_ordered")) return;
  // A section load still under way would bring the places held before: it is dropped.
  ++generation_;
  setSectionProducts(ranked.products, ranked.places);
  applyFilter();
  emit sectionLoaded();
}

void CafeteriaProductArea::clearSearch() { search_->clear(); }

void CafeteriaProductArea::setSearchText(const QString& value) {
  if (value == searchText_) return;
  searchText_ = value;
  applyFilter();
}

void CafeteriaProductArea::setSectionProducts(QList<POSProduct> products, std::optional<QList<qsizetype>> places) {
  sectionProducts_ = std::move(products);
  sectionPlaces_ = std::move(places);
  searchKeys_.clear();
  filtered_.reset();
}

void CafeteriaProductArea::applyFilter() {
  if (searchText_.isEmpty()) {
    filtered_.reset();
    model_->setProducts(sectionProducts_, sectionPlaces_);
  } else {
    // The rows are picked by index over the section, with the lower-case names and barcodes made
    // once per section; a search that extends the previous one only looks at that one's rows.
    if (searchKeys_.isEmpty() && !sectionProducts_.isEmpty()) {
      searchKeys_.reserve(sectionProducts_.size());
      // Const access: the section's list is shared with the caches and is never copied.
      for (const POSProduct& product : std::as_const(sectionProducts_)) {
        searchKeys_.append({product.name.toLower(), productBarcode(product)});
      }
    }
    const QString lowered = searchText_.toLower();
    QList<qsizetype> rows;
    auto consider = [&](qsizetype i) {
      const SearchKey& key = searchKeys_[i];
      if (key.name.contains(lowered) || key.barcode.contains(searchText_)) rows.append(i);
    };
    if (filtered_ && searchText_.startsWith(filtered_->text)) {
      for (const qsizetype i : filtered_->rows) consider(i);
    } else {
      for (qsizetype i = 0; i < searchKeys_.size(); ++i) consider(i);
    }
    filtered_ = Filtered{searchText_, rows};
    model_->setProducts(sectionProducts_, std::move(rows));
  }
  body_->setCurrentWidget(model_->rowCount() > 0 ? static_cast<QWidget*>(grid_) : empty_);
  layoutGrid();  // the rows may now fit the grid's height, or no longer
  fetchPictures();
}

void CafeteriaProductArea::fetchPictures() {
  // Only the first screenfuls are asked for.
  const int rows = std::min(model_->rowCount(), 64);
  for (int row = 0; row < rows; ++row) {
    if (const POSProduct* product = model_->productAt(row))
      fetchPicture(product->resolvedImageUrl(), grid_->viewport());
  }
}

void CafeteriaProductArea::fetchPicture(const QString& url, QWidget* repaint) {
  // A picture not yet in the cache is fetched by a hidden picture widget; `repaint` draws it from
  // the cache once it arrives.
  if (url.trimmed().isEmpty() || fetching_.contains(url) || cachedPicture(url)) return;
  fetching_.insert(url);
  auto* loader = new CachedRemoteImage(url, new QWidget, {}, this);
  loader->hide();
  QPointer<QWidget> target(repaint);
  connect(loader, &CachedRemoteImage::stateChanged, this, [loader, target](CachedRemoteImage::State state) {
    if (state == CachedRemoteImage::State::Loading) return;
    if (target) target->update();
    loader->deleteLater();
  });
}

void CafeteriaProductArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutGrid();
}

void CafeteriaProductArea::layoutGrid() {
  // The columns follow the width the window leaves the grid, and nothing else: not the number
  // of tiles, not the scroll bar, not the cart. The tiles' height follows that width too, so a
  // scroll bar coming or going never changes the rows' height (which could make it come and go
  // again).
  const int width = grid_->width() - 2 * grid_->frameWidth();
  const int columns = productGridColumns(width);
  const int fullCell = std::max(100 + kGridSpacing, (width - 1) / columns);
  const int tileHeight = static_cast<int>((fullCell - kGridSpacing) / kTileAspect);
  // A view whose scroll bar shows as needed lays its tiles out in the room left beside a bar
  // that may come, shown or not, and so wraps a full row one tile early while the bar is away.
  // The bar is therefore on exactly while the rows run past the grid's height, and off
  // otherwise; the tiles then share the room beside it, and no strip is left blank.
  const int rows = (model_->rowCount() + columns - 1) / columns;
  const bool scrolls = rows * (tileHeight + kGridSpacing) > grid_->height() - 2 * grid_->frameWidth();
  const Qt::ScrollBarPolicy bar = scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  if (grid_->verticalScrollBarPolicy() != bar) grid_->setVerticalScrollBarPolicy(bar);
  const int room = std::max(columns, grid_->viewport()->width());
  // Less a pixel: a row of cells exactly as wide as the view would wrap its last cell.
  const int cell = std::max(100 + kGridSpacing, (room - 1) / columns);
  const int tileWidth = cell - kGridSpacing;
  auto* delegate = static_cast<ProductTileDelegate*>(grid_->itemDelegate());
  if (delegate->tileSize == QSize(tileWidth, tileHeight)) return;
  delegate->tileSize = QSize(tileWidth, tileHeight);
  grid_->setGridSize(QSize(cell, tileHeight + kGridSpacing));
}

bool CafeteriaProductArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_->viewport() && event->type() == QEvent::Resize) layoutGrid();
  return QWidget::eventFilter(watched, event);
}

int CafeteriaProductArea::gridColumns() const {
  const int cell = grid_->gridSize().width();
  return cell > 0 ? std::max(1, (grid_->viewport()->width() - 1) / cell) : 0;
}

}  // namespace norvale
