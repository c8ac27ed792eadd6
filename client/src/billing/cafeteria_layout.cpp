#include "billing/cafeteria_layout.h"

#include "billing/sale_printing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "billing/delivery_dialog.h"
#include "billing/line_dialogs.h"
#include "billing/order_submission.h"
#include "core/cache/app_cache_service.h"
#include "core/cache/app_user_db.h"
#include "core/cache/table_db.h"
#include "core/money/business_terms.h"
#include "core/money/money.h"
#include "core/money/tax_configs.h"
#include "core/storage/main_db.h"
#include "billing/shift_ranking.h"
#include "core/util/display_words.h"
#include "core/util/helpers.h"
#include "printing/printer_service.h"
#include "shell/controls/cached_remote_image.h"
#include "shell/controls/currency.h"
#include "shell/controls/icons.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {
namespace {

constexpr int kGridSpacing = 10;
constexpr double kTileAspect = 0.95;

enum Roles { NameRole = Qt::UserRole + 1, PriceRole, VariantCountRole, ImageRole };

// The picture of an address once the picture cache holds it on disk; none otherwise.
std::optional<QPixmap> cachedPicture(const QString& url) {
  if (url.trimmed().isEmpty()) return std::nullopt;
  QPixmap pixmap;
  if (QPixmapCache::find(url, &pixmap)) return pixmap;
  const QString file = CachedRemoteImage::cacheFileFor(url);
  if (!QFileInfo::exists(file) || !pixmap.load(file)) return std::nullopt;
  QPixmapCache::insert(url, pixmap);
  return pixmap;
}

class ProductTileDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize tileSize;

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return tileSize; }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(option.rect).adjusted(1, 1, -1, -1);
    QPainterPath card;
    card.addRoundedRect(r, 12, 12);
    const bool hover = option.state & QStyle::State_MouseOver;
    p->fillPath(card, Qt::white);
    p->setPen(QPen(hover ? colors::brand : colors::grey200, 1));
    p->drawPath(card);
    // Picture area.
    const QRectF picture(r.left(), r.top(), r.width(), std::min(95.0, r.height() * 0.55));
    QPainterPath top;
    top.addRoundedRect(picture, 12, 12);
    p->fillPath(top, colors::grey100);
    if (const auto image = cachedPicture(index.data(ImageRole).toString())) {
      // Cover fit, clipped to the tile's top.
      p->save();
      p->setClipPath(top);
      const QSizeF scaled = QSizeF(image->size()).scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
      p->drawPixmap(QRectF(picture.center().x() - scaled.width() / 2, picture.center().y() - scaled.height() / 2,
                           scaled.width(), scaled.height()),
                    *image, QRectF(image->rect()));
      p->restore();
    } else {
      const int iconSize = 36;
      p->drawPixmap(QPointF(picture.center().x() - iconSize / 2.0, picture.center().y() - iconSize / 2.0),
                    iconPixmap(Icon::Category, colors::grey400, iconSize));
    }
    // Price badge at the top right.
    const QString price = moneyText(index.data(PriceRole).toDouble());
    QFont badgeFont = brandFont(12, 700);
    const QFontMetrics bm(badgeFont);
    const QRectF badge(picture.right() - bm.horizontalAdvance(price) - 20, picture.top() + 6,
                       bm.horizontalAdvance(price) + 14, bm.height() + 6);
    QPainterPath badgePath;
    badgePath.addRoundedRect(badge, 8, 8);
    p->fillPath(badgePath, colors::brand);
    p->setFont(badgeFont);
    p->setPen(Qt::white);
    p->drawText(badge, Qt::AlignCenter, price);
    // Name and the variant count.
    const int variants = index.data(VariantCountRole).toInt();
    const QRectF textArea(r.left() + 8, picture.bottom() + 6, r.width() - 16,
                          r.bottom() - picture.bottom() - 10 - (variants > 1 ? 16 : 0));
    QFont nameFont = brandFont(13, 600);
    p->setFont(nameFont);
    p->setPen(colors::nearBlack);
    const QFontMetrics nm(nameFont);
    const QString name = subString(index.data(NameRole).toString());
    // Wrap into the lines that fit; the last visible line ends with an ellipsis.
    const int lines = std::max(1, static_cast<int>(textArea.height() / nm.lineSpacing()));
    QStringList words = name.split(QLatin1Char(' '));
    QStringList out;
    QString current;
    for (int w = 0; w < words.size(); ++w) {
      const QString candidate = current.isEmpty() ? words[w] : current + QLatin1Char(' ') + words[w];
      if (nm.horizontalAdvance(candidate) <= textArea.width() || current.isEmpty()) {
        current = candidate;
      } else {
        out.append(current);
        current = words[w];
      }
    }
    if (!current.isEmpty()) out.append(current);
    if (out.size() > lines) {
      QString last = out.mid(lines - 1).join(QLatin1Char(' '));
      out = out.mid(0, lines - 1);
      out.append(last);
    }
    for (int l = 0; l < out.size() && l < lines; ++l) {
      const QString line = nm.elidedText(out[l], Qt::ElideRight, static_cast<int>(textArea.width()));
      p->drawText(QPointF(textArea.left(), textArea.top() + nm.ascent() + l * nm.lineSpacing()), line);
    }
    if (variants > 1) {
      p->setFont(brandFont(11, 500));
      p->setPen(colors::grey600);
      p->drawText(QPointF(r.left() + 8, r.bottom() - 8), QStringLiteral("%1 variants").arg(variants));
    }
    p->restore();
  }
};

QString orderTypeLabel(OrderType type) {
  switch (type) {
    case OrderType::dineIn:
      return BusinessTerms::inShopFor().toUpper().replace(QLatin1Char(' '), QLatin1Char('-'));
    case OrderType::takeaway:
      return BusinessTerms::pickupFor().toUpper();
    case OrderType::delivery:
      return QStringLiteral("DELIVERY");
  }
  return {};
}

QString money(double minor) { return moneyText(minor); }

const POSProduct* findProduct(const QList<POSProduct>& products, const QString& id) {
  for (const POSProduct& product : products) {
    if (product.id && *product.id == id) return &product;
  }
  return nullptr;
}

class CafeteriaLayout : public QWidget, public BillingLayoutView {
 public:
  explicit CafeteriaLayout(const BillingLayoutScope& scope) : scope_(scope) {
    setObjectName(QStringLiteral("cafeteriaLayout"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    // The product area adds through the current scope's action.
    area_ = new CafeteriaProductArea([this](const POSProduct& product) {
      if (scope_.actions.addProduct) scope_.actions.addProduct(product);
    });
    col->addWidget(area_);
    area_->loadData();
  }
  QWidget* widget() override { return this; }
  void showScope(const BillingLayoutScope& scope) override { scope_ = scope; }
  CafeteriaProductArea* area() const { return area_; }

 private:
  BillingLayoutScope scope_;
  CafeteriaProductArea* area_;
};

}  // namespace

int cartDrawerPanelWidth(int windowWidth, int availableWidth) {
  const double factor = isRectangularPos(windowWidth) ? 0.34 : 0.42;
  return std::clamp(static_cast<int>(availableWidth * factor), 360, 500);
}

int productGridColumns(int width) { return std::clamp(width / 140, 3, 8); }

bool productMatchesSearch(const POSProduct& product, const QString& search) {
  if (search.isEmpty()) return true;
  if (product.name.toLower().contains(search.toLower())) return true;
  return productBarcode(product).contains(search);
}

QString productBarcode(const POSProduct& product) {
  const QJsonValue barcode = product.metadata.value(QStringLiteral("barcode"));
  if (barcode.isUndefined() || barcode.isNull()) return {};
  return barcode.isString() ? barcode.toString() : barcode.toVariant().toString();
}

double displayPrice(const POSProduct& product) {
  const POSProductVariant* variant = product.markedDefaultVariant();
  if (!variant && !product.productVariants.isEmpty()) variant = &product.productVariants.first();
  return variant ? variant->sellingPrice.value_or(0) : 0;
}

BillingLayoutView* makeCafeteriaLayout(const BillingLayoutScope& scope) { return new CafeteriaLayout(scope); }

BillingLayoutView* makeCafeteriaCartDrawer(const BillingLayoutScope& scope) { return new CafeteriaCartDrawer(scope); }

// --- product grid ---

void SaleGridModel::setProducts(QList<POSProduct> products, std::optional<QList<qsizetype>> rows) {
  beginResetModel();
  products_ = std::move(products);
  rows_ = std::move(rows);
  endResetModel();
}

const POSProduct& SaleGridModel::productAt(int row) const {
  return rows_ ? products_[(*rows_)[row]] : products_[row];
}

QList<POSProduct> SaleGridModel::shown() const {
  if (!rows_) return products_;
  QList<POSProduct> out;
  out.reserve(rows_->size());
  for (const qsizetype i : *rows_) out.append(products_[i]);
  return out;
}

int SaleGridModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(rows_ ? rows_->size() : products_.size());
}

QVariant SaleGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const POSProduct& product = productAt(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case NameRole:
      return product.name;
    case PriceRole:
      return displayPrice(product);
    case VariantCountRole:
      return static_cast<int>(product.productVariants.size());
    case ImageRole:
      return product.resolvedImageUrl();
    default:
      return {};
  }
}

// --- the category chips ---

CategoryChipStrip::CategoryChipStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("chipStripRow"));
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

QFont CategoryChipStrip::nameFont() const {
  QFont f = font();
  f.setPixelSize(14);
  f.setWeight(QFont::Bold);
  return f;
}

QFont CategoryChipStrip::countFont() const {
  QFont f = font();
  f.setPixelSize(12);
  return f;
}

void CategoryChipStrip::setChips(const QList<POSCategory>& categories) {
  categories_ = categories;
  chips_.clear();
  const QFontMetrics nm(nameFont());
  const QFontMetrics cm(countFont());
  for (const POSCategory& category : categories) {
    Chip chip;
    chip.id = category.id.value_or(QString());
    chip.name = category.name;
    chip.count = countOf(category.productsCount, QStringLiteral("Item"), QStringLiteral("Items"));
    chip.imageUrl = category.imageUrl.value_or(QString()).trimmed();
    const int textWidth = std::max(nm.horizontalAdvance(chip.name), cm.horizontalAdvance(chip.count));
    chip.rect = QRect(0, kMarginY, kPadLeft + kIconBox + kGap + textWidth + kPadRight, kChipHeight);
    chips_.append(chip);
  }
  hovered_ = -1;
  pressed_ = -1;
  laidOutFor_ = -1;
  relayout();
  update();
}

void CategoryChipStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void CategoryChipStrip::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The chips are measured in the strip's font: a font that changes once the strip is shown
  // (the theme, a style sheet) would otherwise cut the names.
  if (event->type() == QEvent::FontChange && !categories_.isEmpty()) setChips(QList<POSCategory>(categories_));
}

// The chips in rows as wide as the strip: a chip that would pass the right edge starts the next
// row, so every chip shows whole, however many categories the store has.
void CategoryChipStrip::relayout() {
  const int width = std::max(this->width(), kMarginX * 2 + 1);
  if (width == laidOutFor_) return;
  laidOutFor_ = width;
  int x = kMarginX;
  int y = kMarginY;
  int rows = chips_.isEmpty() ? 0 : 1;
  for (Chip& chip : chips_) {
    if (x > kMarginX && x + chip.rect.width() > width - kMarginX) {
      x = kMarginX;
      y += kChipHeight + kSpacing;
      ++rows;
    }
    // A chip wider than the strip (a very long name) keeps its width at the row's start.
    chip.rect.moveTo(x, y);
    x = chip.rect.right() + 1 + kSpacing;
  }
  rows_ = rows;
  const int height = std::max(1, rows) * kChipHeight + (std::max(1, rows) - 1) * kSpacing + 2 * kMarginY;
  setMinimumHeight(height);
  update();
  if (onRowsChanged) onRowsChanged(height);
}

void CategoryChipStrip::setSelected(const QString& id) {
  if (id == selected_) return;
  for (const Chip& chip : chips_) {
    if (chip.id == selected_ || chip.id == id) update(chip.rect);
  }
  selected_ = id;
}

QRect CategoryChipStrip::chipRect(const QString& id) const {
  for (const Chip& chip : chips_) {
    if (chip.id == id) return chip.rect;
  }
  return {};
}

int CategoryChipStrip::chipAt(const QPoint& point) const {
  for (int i = 0; i < chips_.size(); ++i) {
    if (chips_[i].rect.contains(point)) return i;
  }
  return -1;
}

void CategoryChipStrip::setHovered(int index) {
  if (index == hovered_) return;
  if (hovered_ >= 0 && hovered_ < chips_.size()) update(chips_[hovered_].rect);
  hovered_ = index;
  if (hovered_ >= 0) update(chips_[hovered_].rect);
}

void CategoryChipStrip::mouseMoveEvent(QMouseEvent* event) { setHovered(chipAt(event->position().toPoint())); }

void CategoryChipStrip::leaveEvent(QEvent*) { setHovered(-1); }

void CategoryChipStrip::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton ? chipAt(event->position().toPoint()) : -1;
}

void CategoryChipStrip::mouseReleaseEvent(QMouseEvent* event) {
  // A tap picks the chip it started and ended on.
  const int released = event->button() == Qt::LeftButton ? chipAt(event->position().toPoint()) : -1;
  const int pressed = pressed_;
  pressed_ = -1;
  if (released >= 0 && released == pressed && onPick) onPick(chips_[released].id);
}

void CategoryChipStrip::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.fillRect(event->rect(), Qt::white);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont nameF = nameFont();
  const QFont countF = countFont();
  const QFontMetrics nm(nameF);
  const QFontMetrics cm(countF);
  for (int i = 0; i < chips_.size(); ++i) {
    const Chip& chip = chips_[i];
    if (!chip.rect.intersects(event->rect())) continue;
    const bool selected = chip.id == selected_;
    const qreal pen = selected ? 2 : 1;
    const QRectF box = QRectF(chip.rect).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    QPainterPath outline;
    outline.addRoundedRect(box, 12, 12);
    p.fillPath(outline, selected ? QColor(0xE7, 0xF3, 0xEE) : QColor(Qt::white));
    p.setPen(QPen(selected ? colors::brand : (i == hovered_ ? colors::grey400 : QColor(0xE0, 0xE0, 0xE0)), pen));
    p.drawPath(outline);

    const QRectF iconBox(chip.rect.x() + kPadLeft, chip.rect.y() + (kChipHeight - kIconBox) / 2.0, kIconBox, kIconBox);
    QPainterPath iconPath;
    iconPath.addRoundedRect(iconBox, 8, 8);
    p.fillPath(iconPath, colors::grey100);
    if (const auto picture = cachedPicture(chip.imageUrl)) {
      p.save();
      p.setClipPath(iconPath);
      const QSizeF scaled = QSizeF(picture->size()).scaled(iconBox.size(), Qt::KeepAspectRatioByExpanding);
      p.drawPixmap(QRectF(iconBox.center().x() - scaled.width() / 2, iconBox.center().y() - scaled.height() / 2,
                          scaled.width(), scaled.height()),
                   *picture, QRectF(picture->rect()));
      p.restore();
    } else {
      p.drawPixmap(QPointF(iconBox.center().x() - 12, iconBox.center().y() - 12),
                   iconPixmap(Icon::Category, selected ? colors::brand : colors::grey600, 24));
    }

    const qreal left = iconBox.right() + kGap;
    const qreal top = chip.rect.y() + (kChipHeight - nm.height() - cm.height()) / 2.0;
    p.setFont(nameF);
    p.setPen(selected ? colors::brand : colors::nearBlack);
    p.drawText(QPointF(left, top + nm.ascent()), chip.name);
    p.setFont(countF);
    p.setPen(colors::grey600);
    p.drawText(QPointF(left, top + nm.height() + cm.ascent()), chip.count);
  }
}

CafeteriaProductArea::CafeteriaProductArea(std::function<void(const POSProduct&)> onAddProduct, QWidget* parent)
    : QWidget(parent), onAddProduct_(std::move(onAddProduct)) {
  setObjectName(QStringLiteral("productArea"));
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral("QWidget#productArea { background: #F4F7F5; }"));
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
  strip->setStyleSheet(QStringLiteral("QScrollArea { background: white; }"));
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
  divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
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
  rerank_ = new QPushButton(iconOf(Icon::Sync, colors::brand, 18), QStringLiteral("Re-rank"));
  rerank_->setObjectName(QStringLiteral("rerankMostOrdered"));
  rerank_->setToolTip(QStringLiteral("Sort the most ordered products by today's sales"));
  rerank_->setCursor(Qt::PointingHandCursor);
  rerank_->setMinimumHeight(40);
  rerank_->setVisible(false);
  rerank_->setStyleSheet(
      QStringLiteral("QPushButton { background: white; color: #0D6646; border: 1px solid #CFE3DA; border-radius: 10px;"
                     " padding: 0 12px; font-size: 14px; font-weight: 600; }"));
  connect(rerank_, &QPushButton::clicked, this, [this]() -> QCoro::Task<void> {
    QPointer<CafeteriaProductArea> self(this);
    const QList<POSProduct> ranked = co_await ShiftRanking::rerank();
    if (!self || selected_ != QStringLiteral("most_ordered")) co_return;
    setSectionProducts(ranked);
    applyFilter();
    emit sectionLoaded();
  });
  head->addWidget(rerank_);
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("productSearch"));
  search_->setPlaceholderText(QStringLiteral("Search items..."));
  // 300 wide where there is room; narrower on a small till rather than pushing the cart away.
  search_->setMinimumWidth(160);
  search_->setMaximumWidth(300);
  search_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  search_->setMinimumHeight(40);
  search_->addAction(iconOf(Icon::Search, colors::grey600, 18), QLineEdit::LeadingPosition);
  search_->setStyleSheet(
      QStringLiteral("QLineEdit { background: white; border: 1px solid #E0E0E0; border-radius: 10px; padding: 0 8px; "
                     "font-size: 14px; }"));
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
  grid_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  grid_->setModel(model_);
  grid_->setItemDelegate(new ProductTileDelegate(grid_));
  grid_->viewport()->installEventFilter(this);
  connect(grid_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (index.isValid() && index.row() < model_->rowCount() && onAddProduct_) {
      onAddProduct_(model_->productAt(index.row()));
    }
  });
  body_->addWidget(grid_);
  empty_ = new QWidget;
  auto* emptyCol = new QVBoxLayout(empty_);
  emptyCol->addStretch(1);
  auto* emptyIcon = iconLabel(Icon::VisibilityOff, colors::grey400, 48);
  emptyIcon->setAlignment(Qt::AlignCenter);
  emptyCol->addWidget(emptyIcon);
  auto* emptyText = text(QStringLiteral("No items match your search"), {.color = colors::grey600, .size = 15});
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
  bar->setStyleSheet(QStringLiteral("QFrame#actionBar { background: white; border-top: 1px solid #EEEEEE; }"));
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(16, 10, 16, 10);
  barRow->addStretch(1);
  auto actionButton = [](const QString& label, Icon icon, const QString& color, const QString& name) {
    auto* button = new QPushButton(iconOf(icon, Qt::white, 20), label);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 10px;"
                                         " padding: 12px 25px; font-size: 15px; font-weight: 700; }")
                              .arg(color));
    return button;
  };
  auto* delivery = actionButton(QStringLiteral("Delivery Orders"), Icon::Schedule, QStringLiteral("#43A047"),
                                QStringLiteral("deliveryOrders"));
  connect(delivery, &QPushButton::clicked, this, [] { showDeliveryOrders(); });
  auto* drawer = actionButton(QStringLiteral("Open Drawer"), Icon::PointOfSale, QStringLiteral("#00ACC1"),
                              QStringLiteral("openDrawer"));
  connect(drawer, &QPushButton::clicked, this, []() -> QCoro::Task<void> {
    const PrintOutcome outcome = co_await openDrawer();
    if (!outcome) {
      const bool none = outcome.error().kind == PrintProblem::Kind::NoPrinter;
      snack(outcome.error().message, {none ? colors::orange : colors::red700, none ? Icon::Warning : Icon::Error});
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
  const QList<POSProduct> most = co_await std::move(mostTask);
  if (!self) co_return;
  QList<POSCategory> chips;
  POSCategory mostOrdered = POSCategory::make(QStringLiteral("Most Ordered"));
  mostOrdered.id = QStringLiteral("most_ordered");
  mostOrdered.isActive = true;
  mostOrdered.productsCount = most.size();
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
  if (id == QStringLiteral("all_products")) {
    const std::optional<QString> everything;
    products = co_await AppCacheService::getProducts(everything);
  } else if (id == QStringLiteral("most_ordered")) {
    // In the order ranked when the shift began, so that no tile moves under the cashier.
    products = co_await ShiftRanking::mostOrdered();
  } else {
    const std::optional<QString> categoryId = id;
    products = co_await AppCacheService::getProducts(categoryId);
  }
  if (!self || generation != generation_) co_return;
  setSectionProducts(std::move(products));
  applyFilter();
  emit sectionLoaded();
}

void CafeteriaProductArea::setSearchText(const QString& value) {
  if (value == searchText_) return;
  searchText_ = value;
  applyFilter();
}

void CafeteriaProductArea::setSectionProducts(QList<POSProduct> products) {
  sectionProducts_ = std::move(products);
  searchKeys_.clear();
  filtered_.reset();
}

void CafeteriaProductArea::applyFilter() {
  if (searchText_.isEmpty()) {
    filtered_.reset();
    model_->setProducts(sectionProducts_);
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
  fetchPictures();
}

void CafeteriaProductArea::fetchPictures() {
  // Only the first screenfuls are asked for.
  const int rows = std::min(model_->rowCount(), 64);
  for (int row = 0; row < rows; ++row) fetchPicture(model_->productAt(row).resolvedImageUrl(), grid_->viewport());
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
  // The columns follow the width the grid is given; the tiles then share the room the view has
  // for them, beside its scroll bar only while one shows, so no strip is left blank. The tiles'
  // height follows the full width, so a scroll bar coming or going never changes the rows' height
  // (which could make it come and go again).
  const int width = grid_->width() - 2 * grid_->frameWidth();
  const int columns = productGridColumns(width);
  const int room = std::max(columns, grid_->viewport()->width());
  // Less a pixel: a row of cells exactly as wide as the view would wrap its last cell.
  const int cell = std::max(100 + kGridSpacing, (room - 1) / columns);
  const int fullCell = std::max(100 + kGridSpacing, (width - 1) / columns);
  const int tileWidth = cell - kGridSpacing;
  const int tileHeight = static_cast<int>((fullCell - kGridSpacing) / kTileAspect);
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

// --- the cart panel ---

namespace {

constexpr int kPanelShadowWidth = 16;

// The soft shadow the cart panel casts on the products at its left: a gradient painted by a thin
// sibling laid over the products' right edge. (A blur effect on the panel itself would render and
// blur the whole panel again at every repaint of the product grid beneath its shadow.)
class PanelShadow : public QWidget {
 public:
  explicit PanelShadow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cartDrawerShadow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient fade(0, 0, width(), 0);
    fade.setColorAt(0, QColor(0, 0, 0, 0));
    fade.setColorAt(1, QColor(0, 0, 0, 30));
    p.fillRect(rect(), fade);
  }
};

}  // namespace

CafeteriaCartDrawer::~CafeteriaCartDrawer() { delete shadow_; }

void CafeteriaCartDrawer::placeShadow() {
  QWidget* host = parentWidget();
  if (!host) {
    if (shadow_) shadow_->hide();
    return;
  }
  if (!shadow_) shadow_ = new PanelShadow(host);
  if (shadow_->parentWidget() != host) shadow_->setParent(host);
  shadow_->setGeometry(x() - kPanelShadowWidth, y(), kPanelShadowWidth, height());
  shadow_->setVisible(isVisible() && width() > 0);
  shadow_->raise();
}

void CafeteriaCartDrawer::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  placeShadow();
}

void CafeteriaCartDrawer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeShadow();
}

void CafeteriaCartDrawer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  placeShadow();
}

void CafeteriaCartDrawer::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (shadow_) shadow_->hide();
}

CafeteriaCartDrawer::CafeteriaCartDrawer(const BillingLayoutScope& scope, QWidget* parent)
    : QWidget(parent), scope_(scope) {
  setObjectName(QStringLiteral("cartDrawer"));
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral("QWidget#cartDrawer { background: white; border-left: 1px solid #E0E0E0; }"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(14, 14, 14, 14);
  col->setSpacing(10);

  header_ = new QHBoxLayout;
  header_->setSpacing(8);
  col->addLayout(header_);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("cartLines"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  linesHost_ = new QWidget;
  linesHost_->setObjectName(QStringLiteral("cartLinesHost"));
  linesHost_->setStyleSheet(QStringLiteral("QWidget#cartLinesHost { background: white; }"));
  scroll->setStyleSheet(QStringLiteral("QScrollArea#cartLines { background: white; border: none; }"));
  lines_ = new QVBoxLayout(linesHost_);
  lines_->setContentsMargins(0, 0, 0, 0);
  lines_->setSpacing(0);
  scroll->setWidget(linesHost_);
  col->addWidget(scroll, 1);

  totalsHost_ = new QWidget;
  totals_ = new QVBoxLayout(totalsHost_);
  totals_->setContentsMargins(0, 0, 0, 0);
  totals_->setSpacing(4);
  col->addWidget(totalsHost_);

  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(8);
  const QStringList tileNames{QStringLiteral("tileCustomer"), QStringLiteral("tileNotes"), QStringLiteral("tileTable"),
                              QStringLiteral("tileClear")};
  for (const QString& name : tileNames) {
    auto* tile = new QPushButton;
    tile->setObjectName(name);
    tile->setFixedHeight(44);
    tile->setCursor(Qt::PointingHandCursor);
    tiles->addWidget(tile, 1);
    tiles_.append(tile);
  }
  connect(tiles_[0], &QPushButton::clicked, this, [this] { scope_.actions.selectCustomer(); });
  connect(tiles_[1], &QPushButton::clicked, this, [this] { scope_.actions.editNotes(); });
  connect(tiles_[2], &QPushButton::clicked, this, [this] { scope_.actions.selectTable(); });
  connect(tiles_[3], &QPushButton::clicked, this, [this] { scope_.actions.clearOrder(); });
  col->addLayout(tiles);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  saveButton_ = new QPushButton;
  saveButton_->setObjectName(QStringLiteral("saveOrder"));
  saveButton_->setFixedHeight(50);
  saveButton_->setStyleSheet(QStringLiteral(
      "QPushButton { background: white; color: #0D6646; border: 2px solid #0D6646; border-radius: 12px;"
      " font-size: 16px; font-weight: 700; } QPushButton:disabled { color: #BDBDBD; border-color: #E0E0E0; }"));
  connect(saveButton_, &QPushButton::clicked, this, [this] { saveOrder(); });
  checkoutButton_ = new QPushButton(QStringLiteral("Checkout  →"));
  checkoutButton_->setObjectName(QStringLiteral("checkout"));
  checkoutButton_->setFixedHeight(50);
  checkoutButton_->setStyleSheet(QStringLiteral(
      "QPushButton { background: #0D6646; color: white; border-radius: 12px; font-size: 16px; font-weight: 700; }"
      " QPushButton:disabled { background: #BDBDBD; }"));
  connect(checkoutButton_, &QPushButton::clicked, this, [this] {
    if (!saving_) scope_.actions.checkout();
  });
  buttons->addWidget(saveButton_, 1);
  buttons->addWidget(checkoutButton_, 1);
  col->addLayout(buttons);
  showScope(scope);
}

// The cart's figures as the server will store them (tax per line in whole minor units).
CartTotals CafeteriaCartDrawer::totals() const { return cartTotals(scope_.data.items, scope_.data.discount); }
double CafeteriaCartDrawer::subtotal() const { return totals().subtotal; }
double CafeteriaCartDrawer::tax() const { return totals().tax; }
double CafeteriaCartDrawer::netPayable() const { return totals().netTotal; }

void CafeteriaCartDrawer::showScope(const BillingLayoutScope& scope) {
  const std::optional<QString> previousShadow = scope_.data.orderId;
  scope_ = scope;
  // A resumed shadow brings its order type.
  if (scope_.data.orderId && scope_.data.orderId != lastShadowId_) {
    lastShadowId_ = scope_.data.orderId;
    if (auto shadow = TableOrderDB::getOrder(*scope_.data.orderId);
        shadow && shadow->orderType != scope_.data.orderType) {
      const OrderType type = shadow->orderType;
      auto setType = scope_.actions.setOrderType;
      QMetaObject::invokeMethod(
          this, [setType, type] { setType(type); }, Qt::QueuedConnection);
    }
  } else if (!scope_.data.orderId) {
    lastShadowId_.reset();
  }
  Q_UNUSED(previousShadow);
  renderHeader();
  renderLines();
  renderTotals();
  const auto& d = scope_.data;
  auto tileStyle = [](bool active, bool destructive) {
    const QString bg = destructive ? QStringLiteral("#FFEBEE")
                       : active    ? QStringLiteral("#E7F3EE")
                                   : QStringLiteral("#F5F5F5");
    const QString fg = destructive ? QStringLiteral("#D32F2F")
                       : active    ? QStringLiteral("#0D6646")
                                   : QStringLiteral("#424242");
    const QString border = active ? QStringLiteral("#0D6646") : QStringLiteral("transparent");
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
               " font-size: 13px; font-weight: 700; }")
        .arg(bg, fg, border);
  };
  tiles_[0]->setText(QStringLiteral("Customer"));
  tiles_[0]->setIcon(iconOf(Icon::Person, d.customer ? colors::brand : colors::grey600, 18));
  tiles_[0]->setStyleSheet(tileStyle(d.customer.has_value(), false));
  tiles_[1]->setText(QStringLiteral("Notes"));
  tiles_[1]->setIcon(iconOf(Icon::Info, !d.notes.trimmed().isEmpty() ? colors::brand : colors::grey600, 18));
  tiles_[1]->setStyleSheet(tileStyle(!d.notes.trimmed().isEmpty(), false));
  tiles_[2]->setText(BusinessTerms::tableFor());
  tiles_[2]->setIcon(iconOf(Icon::TableRestaurant, d.selectedTable ? colors::brand : colors::grey600, 18));
  tiles_[2]->setStyleSheet(tileStyle(d.selectedTable.has_value(), false));
  tiles_[3]->setText(QStringLiteral("Clear"));
  tiles_[3]->setIcon(iconOf(Icon::Close, colors::red700, 18));
  tiles_[3]->setStyleSheet(tileStyle(false, true));

  const bool empty = d.items.isEmpty();
  saveButton_->setEnabled(!empty && !saving_);
  checkoutButton_->setEnabled(!empty && !saving_);
  saveButton_->setText(saving_ ? QStringLiteral("Saving…")
                               : (d.apiOrderId ? QStringLiteral("Update Order") : QStringLiteral("Save Order")));
  saveButton_->setIcon(saving_ ? QIcon() : iconOf(Icon::Check, empty ? colors::grey400 : colors::brand, 20));
}

void CafeteriaCartDrawer::renderHeader() {
  while (header_->count() > 0) {
    QLayoutItem* item = header_->takeAt(0);
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const QList<std::pair<OrderType, Icon>> types{{OrderType::dineIn, Icon::TableRestaurant},
                                                {OrderType::takeaway, Icon::Checklist},
                                                {OrderType::delivery, Icon::Schedule}};
  for (const auto& [type, icon] : types) {
    const bool selected = type == scope_.data.orderType;
    auto* card = new QPushButton(iconOf(icon, selected ? Qt::white : colors::grey600, 20), orderTypeLabel(type));
    card->setObjectName(QStringLiteral("orderType_") + orderTypeName(type));
    card->setCheckable(true);
    card->setChecked(selected);
    card->setFixedHeight(46);
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(selected
                            ? QStringLiteral("QPushButton { background: #0D6646; color: white; border-radius: 10px;"
                                             " font-weight: 700; font-size: 13px; }")
                            : QStringLiteral("QPushButton { background: #F5F5F5; color: #424242; border-radius: 10px;"
                                             " font-weight: 700; font-size: 13px; }"));
    const OrderType t = type;
    connect(card, &QPushButton::clicked, this, [this, t] { scope_.actions.setOrderType(t); });
    header_->addWidget(card, 1);
  }
}

void CafeteriaCartDrawer::renderLines() {
  while (lines_->count() > 0) {
    QLayoutItem* item = lines_->takeAt(0);
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const auto& items = scope_.data.items;
  if (items.isEmpty()) {
    auto* empty = new QWidget;
    auto* v = new QVBoxLayout(empty);
    v->addStretch(1);
    auto* icon = iconLabel(Icon::PointOfSale, colors::grey400, 56);
    icon->setAlignment(Qt::AlignCenter);
    v->addWidget(icon);
    auto* label = text(QStringLiteral("No items selected"), {.color = colors::grey600, .size = 15});
    label->setObjectName(QStringLiteral("noItems"));
    label->setAlignment(Qt::AlignCenter);
    v->addWidget(label);
    v->addStretch(1);
    lines_->addWidget(empty, 1);
    return;
  }
  for (int i = 0; i < items.size(); ++i) {
    const OrderItemModel line = items[i];
    const POSProduct* product = findProduct(scope_.data.products, line.productId);
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("cartLine_%1").arg(i));
    row->setStyleSheet(QStringLiteral("QFrame#cartLine_%1 { border-bottom: 1px solid #EEEEEE; }").arg(i));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(4, 10, 4, 10);
    h->setSpacing(10);
    if (product && !product->productAddons.isEmpty()) {
      auto* addons = new QToolButton;
      addons->setObjectName(QStringLiteral("addonButton"));
      addons->setFixedSize(30, 30);
      addons->setIcon(iconOf(line.kotOptions.isEmpty() ? Icon::Settings : Icon::Checklist, Qt::white, 18));
      addons->setStyleSheet(
          QStringLiteral("QToolButton { background: %1; border-radius: 6px; }")
              .arg(line.kotOptions.isEmpty() ? QStringLiteral("#43A047") : QStringLiteral("#E53935")));
      const POSProduct p = *product;
      connect(addons, &QToolButton::clicked, this, [this, line, p] { openAddonPicker(line, p); });
      h->addWidget(addons, 0, Qt::AlignTop);
    } else {
      auto* badge = text(QString::number(i + 1), {.color = colors::grey600, .fontWeight = 700, .size = 13});
      badge->setFixedSize(30, 30);
      badge->setAlignment(Qt::AlignCenter);
      badge->setStyleSheet(badge->styleSheet() + QStringLiteral("background: #EEEEEE; border-radius: 6px;"));
      h->addWidget(badge, 0, Qt::AlignTop);
    }
    auto* info = new QVBoxLayout;
    info->setSpacing(2);
    auto* name = text(cartLineTitle(line), {.fontWeight = 700, .size = 14});
    name->setObjectName(QStringLiteral("lineName"));
    name->setWordWrap(true);
    info->addWidget(name);
    if (!line.kotOptionNames.isEmpty()) {
      QStringList names;
      for (const auto& [id, n] : line.kotOptionNames) names.append(n);
      auto* addonText =
          text(QStringLiteral("+ ") + names.join(QStringLiteral(", ")), {.color = colors::grey600, .size = 12});
      addonText->setWordWrap(true);
      info->addWidget(addonText);
    }
    // What the customer pays for the line: its add-ons and the tax of both included, as the
    // server books it, so that the lines add up to the amount payable.
    const double unit = unitCharge(line);
    const double total = lineCharge(line);
    auto* price = new QPushButton(toDisplayPrice(unit) + QStringLiteral(" x ") +
                                  formatNumberToFixedText(line.quantity) + QStringLiteral(" = ") + money(total));
    price->setObjectName(QStringLiteral("priceDisplay"));
    price->setCursor(Qt::PointingHandCursor);
    price->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; border: none; text-align: left; color: #0D6646; font-size: 13px;"
        " font-weight: 600; padding: 0; }"));
    connect(price, &QPushButton::clicked, this, [this, line] { openPriceDialog(line); });
    info->addWidget(price);
    h->addLayout(info, 1);

    auto* qty = new QHBoxLayout;
    qty->setSpacing(0);
    auto keyStyle =
        QStringLiteral("QToolButton { background: #F5F5F5; border: 1px solid #E0E0E0; border-radius: 8px; }");
    auto* minus = new QToolButton;
    minus->setObjectName(QStringLiteral("minus"));
    minus->setIcon(iconOf(Icon::Remove, colors::nearBlack, 18));
    minus->setFixedSize(36, 40);
    minus->setStyleSheet(keyStyle);
    auto* count = new QPushButton(QString::number(line.quantity));
    count->setObjectName(QStringLiteral("quantity"));
    count->setFixedSize(44, 40);
    count->setStyleSheet(QStringLiteral("QPushButton { border: none; font-size: 15px; font-weight: 700; }"));
    auto* plus = new QToolButton;
    plus->setObjectName(QStringLiteral("plus"));
    plus->setIcon(iconOf(Icon::Add, colors::nearBlack, 18));
    plus->setFixedSize(36, 40);
    plus->setStyleSheet(keyStyle);
    const QString id = line.id;
    const qint64 quantity = line.quantity;
    connect(plus, &QToolButton::clicked, this, [this, id, quantity] { scope_.actions.setQuantity(id, quantity + 1); });
    connect(minus, &QToolButton::clicked, this, [this, id, quantity] {
      if (quantity > 1) {
        scope_.actions.setQuantity(id, quantity - 1);
      } else {
        scope_.actions.removeLine(id);
      }
    });
    connect(count, &QPushButton::clicked, this, [this, line] { openQuantityDialog(line); });
    qty->addWidget(minus);
    qty->addWidget(count);
    qty->addWidget(plus);
    h->addLayout(qty);
    lines_->addWidget(row);
  }
  lines_->addStretch(1);
}

void CafeteriaCartDrawer::renderTotals() {
  while (totals_->count() > 0) {
    QLayoutItem* item = totals_->takeAt(0);
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  auto row = [this](const QString& label, const QString& value, bool grey, const QString& name, int size = 14) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    const QColor color = grey ? colors::grey600 : colors::nearBlack;
    h->addWidget(text(label, {.color = color, .fontWeight = size > 14 ? 800 : 500, .size = size}), 1);
    auto* v = text(value, {.color = color, .fontWeight = size > 14 ? 800 : 600, .size = size});
    v->setObjectName(name);
    h->addWidget(v);
    totals_->addWidget(w);
  };
  row(QStringLiteral("Subtotal"), money(subtotal()), false, QStringLiteral("subtotalValue"));
  if (scope_.data.discount > 0) {
    row(QStringLiteral("Discount"), QStringLiteral("-") + money(scope_.data.discount), true,
        QStringLiteral("discountValue"));
  }
  row(TaxConfigs::taxDisplayLabel(), money(tax()), true, QStringLiteral("taxValue"));
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
  totals_->addWidget(divider);
  row(QStringLiteral("Net Payable"), money(netPayable()), false, QStringLiteral("netPayableValue"), 20);
}

QCoro::Task<void> CafeteriaCartDrawer::saveOrder() {
  if (scope_.data.items.isEmpty() || saving_) co_return;
  if (SalePrinting::asksForTheDifference(scope_.data.paidAmount, scope_.data.storedTotal, netPayable())) {
    scope_.actions.checkout();
    co_return;
  }
  if (scope_.data.orderType == OrderType::delivery) {
    QPointer<CafeteriaCartDrawer> self(this);
    chooseDeliveryPerson([self](std::optional<AppUser> person, bool print) {
      if (self) self->processSave(person, print);
    });
    co_return;
  }
  const std::optional<AppUser> noPerson;
  co_await processSave(noPerson, false);
}

QCoro::Task<void> CafeteriaCartDrawer::processSave(std::optional<AppUser> person, bool print) {
  if (saving_) co_return;
  saving_ = true;
  showScope(scope_);
  QPointer<CafeteriaCartDrawer> self(this);
  const BillingLayoutScope scope = scope_;
  const auto& d = scope.data;
  const double sub = subtotal();
  const double taxAmount = tax();
  const double net = netPayable();

  SubmitOrderRequest request;
  request.deliveryPersonId = person ? std::optional<QString>(person->id) : d.deliveryPersonId;
  request.items = d.items;
  request.orderType = d.orderType;
  request.customer = d.customer;
  request.discount = d.discount;
  request.selectedTable = d.selectedTable;
  request.notes = d.notes;
  request.apiOrderId = d.apiOrderId;
  request.idempotencyKey = d.idempotencyKey;
  const bool isUpdate = d.apiOrderId && !d.apiOrderId->isEmpty();

  const SubmitResult result = co_await OrderSubmissionService::submitOrder(request);
  if (!result) {
    snack(QStringLiteral("Failed to save order: ") + result.error().message, {colors::red700, Icon::Error});
    if (self) {
      self->saving_ = false;
      self->showScope(self->scope_);
    }
    co_return;
  }
  const OrderModel stored = *result;
  // The device's copy of the open order follows every save, an update too: the next opening
  // of the order (from its table) then has every line just stored.
  if (!stored.isFinalized) {
    co_await OrderSubmissionService::syncActiveShadow(request.deliveryPersonId, stored, d.orderType, d.customer,
                                                      stored.netTotal(), request.notes, d.orderId, d.selectedTable);
  }
  SalePrintJob job;
  job.order = stored;
  if (print) {
    SaleReceipt receipt;
    receipt.order = stored;
    receipt.items = d.items;
    if (d.customer) receipt.customerName = d.customer->fullName;
    if (person) receipt.deliveryPersonName = person->name;
    receipt.totals = {sub, net, taxAmount};
    receipt.discount = d.discount;
    receipt.orderType = d.orderType;
    job.receipt = receipt;
    job.noPrinterMessage = QString::fromLatin1(kNoPrinterConfigured);
    job.noPrinterIsWarning = true;
  }
  if (isUpdate) SalePrinting::handBackAfterUpdate(d.paidAmount, stored, job);
  if (isUpdate) {
    snack(QStringLiteral("Order updated successfully"));
  } else if (d.selectedTable) {
    snack(QStringLiteral("Order saved to ") + d.selectedTable->tableNumber);
  } else {
    snack(QStringLiteral("Order saved successfully"));
  }
  // The receipt prints in the background: the order is stored, the cart is free for the next sale.
  SalePrinting::printInBackground(std::move(job));
  if (scope.actions.clearOrder) scope.actions.clearOrder();
  if (self) {
    self->saving_ = false;
    self->showScope(self->scope_);
  }
}

void CafeteriaCartDrawer::openQuantityDialog(const OrderItemModel& line) {
  auto setQuantity = scope_.actions.setQuantity;
  const QString id = line.id;
  openQuantityKeypadDialog(line.quantity, [setQuantity, id](qint64 quantity) { setQuantity(id, quantity); });
}

void CafeteriaCartDrawer::openPriceDialog(const OrderItemModel& line) {
  const bool inclusive = TaxConfigs::taxCalculationMethod() == QStringLiteral("inclusive");
  auto setPrice = scope_.actions.setPrice;
  const QString id = line.id;
  openPriceKeypadDialog(line.price + (inclusive ? line.unitTax : 0),
                        [setPrice, id](double minor) { setPrice(id, minor); });
}

void CafeteriaCartDrawer::openAddonPicker(const OrderItemModel& line, const POSProduct& product) {
  const BillingLayoutActions actions = scope_.actions;
  openAddonPickerDialog(line, product,
                        [actions, line](const records::OrderedMap<double>& options,
                                        const records::OrderedMap<QString>& names, bool split) {
                          OrderItemChanges changes;
                          changes.kotOptions = options;
                          changes.kotOptionNames = names;
                          if (split && line.quantity > 1) {
                            actions.setQuantity(line.id, line.quantity - 1);
                            // copyWith cannot clear add-ons; set them on the copy directly.
                            OrderItemModel one = line;
                            one.id = uuid();
                            one.quantity = 1;
                            one.kotOptions = options;
                            one.kotOptionNames = names;
                            actions.addLine(one);
                          } else {
                            OrderItemModel replaced = line;
                            replaced.kotOptions = options;
                            replaced.kotOptionNames = names;
                            actions.replaceLine(line.id, replaced);
                          }
                        });
}

}  // namespace norvale
