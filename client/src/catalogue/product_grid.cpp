/*
 * Shows the catalogue as a scrolling grid of painted cards. The model sorts the products, prepares
 * the texts a card needs and keeps a filtered list of indices; the view works out columns and cell
 * size from its width and hands the size to the delegate, which paints from the model's roles.
 * Pictures come through one shared store that answers at once with what it has and otherwise
 * starts a download. Its signal makes the view repaint, and that repaint asks for the picture
 * again. Row 0 is the add tile, so product rows are shifted by one throughout.
 */
#include "catalogue/product_grid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "shell/controls/forms.h"
#include "core/money/money.h"
#include "core/storage/main_db.h"
#include "shell/controls/cached_remote_image.h"
#include "shell/controls/currency.h"
#include "shell/controls/icons.h"
#include "shell/controls/theme.h"

// The catalogue's pictures live in this static library; registered on first use.
static void initCatalogueResources() { Q_INIT_RESOURCE(catalogue_assets); }

namespace norvale {

namespace {

// Taken off the grid step to get the cell's width and added to the cell's height to get the step
// down, so the gaps are equal both ways.
constexpr int kSpacing = 10;
constexpr int kPictureHeight = 90;
const QColor& kPriceGreen = theme::successDeep;
const QColor& kBorder = theme::border;

// Null and undefined must be ruled out by the caller: neither is an object, so they would fall
// through to the array branch and come out as "[]".
QString jsonText(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  if (value.isDouble()) return shortestNumberText(value.toDouble());
  if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  const QJsonDocument doc = value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray());
  return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

// Loaded once, on the first call, and shared afterwards. The resources have to be registered
// before the path is opened, or the pixmap would be null. The registering function stands outside
// the namespace because Q_INIT_RESOURCE cannot be used inside one.
const QPixmap& placeholderPicture() {
  static const QPixmap picture = [] {
    initCatalogueResources();
    return QPixmap(QStringLiteral(":/assets/images/placeholder.jpg"));
  }();
  return picture;
}

// Fills the box and crops what does not fit, keeping the proportions. The box's shape is scaled up
// or down to the largest part that fits inside the picture, and that part is centred. For a box of
// 200 x 90 and a picture of 400 x 400 the part is 400 x 180, taken from 110 down.
void drawCover(QPainter* painter, const QRectF& box, const QPixmap& picture) {
  const QSizeF part = box.size().scaled(picture.size(), Qt::KeepAspectRatio);
  QRectF from(QPointF(0, 0), part);
  from.moveCenter(QRectF(QPointF(0, 0), picture.size()).center());
  painter->drawPixmap(box, picture, from);
}

}  // namespace

// --- ProductGridModel ---

ProductGridModel::ProductGridModel(QObject* parent) : QAbstractListModel(parent) {}

// A flat list has no children, hence 0 under a valid parent. The extra row is the add tile, so an
// empty catalogue or a search without a match still gives one row.
int ProductGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size()) + 1;
}

QVariant ProductGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  if (index.row() == 0) {
    switch (role) {
      case IsAddTileRole:
        return true;
      case EnabledRole:
        return addTile_.enabled;
      case Qt::DisplayRole:
        return addTile_.enabled ? QStringLiteral("Add New ") + addTile_.singular
                                : addTile_.singular + QStringLiteral(" creation locked");
      case SubtitleRole:
        return addTile_.categoryName ? QVariant(*addTile_.categoryName) : QVariant();
      default:
        return {};
    }
  }
  // A row leads to a product in two steps: the tile is taken off, then shown_ gives the index
  // shared by entries_ and products_. With shown_ holding 0, 3 and 7, row 2 reads shown_[1] and so
  // product 3.
  const int at = shown_[index.row() - 1];
  const Entry& entry = entries_[at];
  switch (role) {
    case IsAddTileRole:
      return false;
    case ProductIdRole:
      return products_[at].id.value_or(QString());
    case Qt::DisplayRole:
    case NameRole:
      return entry.name;
    case PriceRole:
      return entry.price;
    case StockRole:
      return entry.stock;
    case ImageUrlRole:
      return entry.imageUrl;
    default:
      return {};
  }
}

void ProductGridModel::setProducts(QList<POSProduct> products) {
  // The stable sort leaves products with the same creation time in the order they were given.
  std::stable_sort(products.begin(), products.end(),
                   [](const POSProduct& a, const POSProduct& b) { return a.createdAt > b.createdAt; });
  products_ = std::move(products);
  // The entries are built from the sorted list, since the same index must mean the same product in
  // both. Lower-casing the names here spares the search from doing it for every product at each
  // keystroke.
  entries_.clear();
  entries_.reserve(products_.size());
  for (const POSProduct& p : products_) {
    Entry e;
    e.name = p.name;
    e.folded = p.name.toLower();
    if (const POSProductVariant* v = p.defaultVariant()) e.price = v->sellingPrice.value_or(0.0);
    const QJsonValue stock = p.metadata.value(QStringLiteral("stock"));
    // An absent or null stock leaves the variant invalid, which makes the card omit its stock
    // line; a stock of 0 becomes text and is shown.
    if (!stock.isUndefined() && !stock.isNull()) e.stock = jsonText(stock);
    e.imageUrl = p.resolvedImageUrl();
    entries_.append(std::move(e));
  }
  refilter();
}

void ProductGridModel::setSearchText(const QString& text) {
  // The same text again would reset the model for nothing and make the view lay everything out
  // anew.
  if (text == search_) return;
  search_ = text;
  refilter();
}

void ProductGridModel::setAddTile(const AddTile& tile) {
  addTile_ = tile;
  // The tile is row 0 whatever the filter holds, so no reset is needed. No roles are named, which
  // tells the view that all of them may have changed.
  emit dataChanged(index(0), index(0));
}

// Rebuilds the indices in the order of entries_, so the newest-first order survives filtering. The
// whole change sits inside a model reset, because any number of rows may come or go; indexes and
// product pointers taken earlier should be looked up again afterwards.
void ProductGridModel::refilter() {
  beginResetModel();
  shown_.clear();
  const QString needle = search_.toLower();
  shown_.reserve(entries_.size());
  for (int i = 0; i < entries_.size(); ++i) {
    if (needle.isEmpty() || entries_[i].folded.contains(needle)) shown_.append(i);
  }
  endResetModel();
}

// The pointer leads into products_ and is good only until setProducts() replaces the list.
const POSProduct* ProductGridModel::productAt(int row) const {
  if (row < 1 || row > shown_.size()) return nullptr;
  return &products_[shown_[row - 1]];
}

int ProductGridModel::rowOf(const QString& productId) const {
  for (int i = 0; i < shown_.size(); ++i) {
    // The id is optional, and one that is missing equals no text, not even an empty one, so a
    // product without an id is never found here.
    if (products_[shown_[i]].id == productId) return i + 1;
  }
  return -1;
}

// --- CardPictures ---

CardPictures& CardPictures::instance() {
  // Parented to the application object, so that object must exist before the first call, and the
  // pictures go with it rather than at static destruction.
  static CardPictures* pictures = new CardPictures(QCoreApplication::instance());
  return *pictures;
}

CardPictures::CardPictures(QObject* parent) : QObject(parent), network_(new QNetworkAccessManager(this)) {
  network_->setTransferTimeout(30000);
}

// Called while painting, so it must return quickly and may be asked for the same address many
// times. It tries memory, then the disk, then starts a download and returns a null pixmap for now.
QPixmap CardPictures::picture(const QString& url) {
  // Returns a copy, which is cheap as QPixmap shares its data. The cache owns the held one and may
  // delete it at a later insert.
  if (QPixmap* held = memory_.object(url)) return *held;
  // Without this check each repaint would start another request. An address that failed stays in
  // failed_ and is not tried again while this object lives.
  if (failed_.contains(url) || pending_.contains(url)) return {};
  QFile cached(CachedRemoteImage::cacheFileFor(url));
  if (cached.open(QIODevice::ReadOnly)) {
    QPixmap pixmap;
    // A cached file that does not decode falls through to the download, and a good answer then
    // replaces it.
    if (pixmap.loadFromData(cached.readAll())) {
      memory_.insert(url, new QPixmap(pixmap));
      return pixmap;
    }
  }
  fetch(url);
  return {};
}

void CardPictures::fetch(const QString& url) {
  pending_.insert(url);
  QNetworkRequest request{QUrl(url)};
  // Redirects are followed, but not from https down to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = network_->get(request);
  connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
    reply->deleteLater();
    pending_.remove(url);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->readAll();
    QPixmap pixmap;
    // Only an HTTP answer carries a status code. For another scheme the attribute is missing and
    // reads as 0, so the range check must not apply there.
    const bool fromHttp = url.startsWith(QStringLiteral("http"), Qt::CaseInsensitive);
    if (reply->error() != QNetworkReply::NoError || (fromHttp && (status < 200 || status >= 300)) ||
        !pixmap.loadFromData(bytes)) {
      failed_.insert(url);
      // Failure is announced too, so that the card repaints and swaps its plain area for the
      // picture sign.
      emit loaded(url);
      return;
    }
    QDir().mkpath(CachedRemoteImage::cacheFolder());
    // QSaveFile puts its content in place only at commit(), so an interrupted write leaves no half
    // picture under the cache name. If the file cannot be written, the picture is still kept in
    // memory and shown.
    QSaveFile file(CachedRemoteImage::cacheFileFor(url));
    if (file.open(QIODevice::WriteOnly)) {
      file.write(bytes);
      file.commit();
    }
    memory_.insert(url, new QPixmap(pixmap));
    emit loaded(url);
  });
}

// --- ProductCardDelegate ---

ProductCardDelegate::ProductCardDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// The same size for every index, which the view's uniform item sizes depend on.
QSize ProductCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return cell_; }

void ProductCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  // The cell is inset so that the border and the shadow, which is drawn 2 pixels lower, stay
  // inside the item's own rectangle.
  const QRect box = option.rect.adjusted(1, 1, -1, -3);
  const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
  if (index.data(ProductGridModel::IsAddTileRole).toBool()) {
    paintAddTile(painter, box, index, hovered);
  } else {
    paintCard(painter, box, index, hovered);
  }
  painter->restore();
}

void ProductCardDelegate::paintAddTile(QPainter* painter, const QRect& box, const QModelIndex& index,
                                       bool hovered) const {
  const bool enabled = index.data(ProductGridModel::EnabledRole).toBool();
  const QColor accent = enabled ? theme::brand : theme::textMuted;
  QPen pen(enabled ? theme::brand : theme::inactive, 1.5, Qt::DashLine);
  painter->setPen(pen);
  painter->setBrush(enabled ? (hovered ? theme::brandTint : theme::brandPale) : theme::fill);
  painter->drawRoundedRect(QRectF(box), 14, 14);

  const int circle = 48;
  // The circle sits 26 pixels above the middle to leave room for the words and the category line
  // below it.
  QRect ring(box.center().x() - circle / 2, box.center().y() - circle / 2 - 26, circle, circle);
  painter->setPen(Qt::NoPen);
  painter->setBrush(enabled ? theme::brand : theme::inactive);
  painter->drawEllipse(ring);
  const QPixmap glyph = iconPixmap(enabled ? Icon::Add : Icon::Lock, theme::onColor, 28);
  painter->drawPixmap(ring.center() - QPoint(14, 14), glyph);

  QRect words(box.left() + 8, ring.bottom() + 10, box.width() - 16, 44);
  painter->setPen(accent);
  painter->setFont(brandFont(14, 700));
  painter->drawText(words, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
  const QVariant subtitle = index.data(ProductGridModel::SubtitleRole);
  if (subtitle.isValid()) {
    painter->setFont(brandFont(12, 400));
    painter->setPen(theme::textMuted);
    const QFontMetrics metrics(painter->font());
    const QString line = metrics.elidedText(QStringLiteral("(") + subtitle.toString() + QStringLiteral(")"),
                                            Qt::ElideRight, words.width());
    painter->drawText(QRect(words.left(), words.bottom() + 2, words.width(), 18), Qt::AlignHCenter, line);
  }
}

void ProductCardDelegate::paintCard(QPainter* painter, const QRect& box, const QModelIndex& index, bool hovered) const {
  // Soft shadow, then the white card with its light border.
  painter->setPen(Qt::NoPen);
  painter->setBrush(withAlpha(theme::shadow, (hovered ? 26 : 14) / 255.0));
  painter->drawRoundedRect(QRectF(box).translated(0, 2), 14, 14);
  painter->setBrush(theme::surface);
  painter->setPen(QPen(hovered ? theme::brand : kBorder, 1));
  painter->drawRoundedRect(QRectF(box), 14, 14);

  // The picture area, clipped to the card's upper corners.
  const QRectF picture(box.left() + 1, box.top() + 1, box.width() - 2, kPictureHeight);
  painter->save();
  QPainterPath clip;
  // The clip lies one pixel inside the card, so its radius is one less than the card's 14 and the
  // border stays visible. Intersecting it with the picture area rounds the upper corners and
  // leaves the lower edge straight.
  clip.addRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 13, 13);
  painter->setClipPath(clip);
  painter->setClipRect(picture, Qt::IntersectClip);
  const QString url = index.data(ProductGridModel::ImageUrlRole).toString();
  QPixmap shown;
  bool failed = false;
  if (url.isEmpty()) {
    shown = placeholderPicture();
    failed = shown.isNull();
  } else {
    shown = CardPictures::instance().picture(url);
    // Three states come out of this: a picture, a failure with the sign, and a download still
    // running, which shows the plain fill alone.
    failed = shown.isNull() && CardPictures::instance().failed(url);
  }
  if (!shown.isNull()) {
    drawCover(painter, picture, shown);
  } else {
    painter->fillRect(picture, theme::fill);
    if (failed) {
      const QPixmap sign = iconPixmap(Icon::Image, theme::inactive, 34);
      painter->drawPixmap(picture.center() - QPointF(17, 17), sign);
    }
  }
  // Lifts the clip; the name, price and stock lines below the picture would otherwise be cut away.
  painter->restore();

  const int pad = 10;
  int y = static_cast<int>(picture.bottom()) + 8;
  const int width = box.width() - 2 * pad;

  painter->setPen(theme::text);
  painter->setFont(brandFont(14, 700));
  QFontMetrics nameMetrics(painter->font());
  const QString name = nameMetrics.elidedText(index.data(ProductGridModel::NameRole).toString(), Qt::ElideRight, width);
  painter->drawText(QRect(box.left() + pad, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
  y += nameMetrics.height() + 4;

  painter->setFont(brandFont(14, 600));
  QFontMetrics priceMetrics(painter->font());
  const int lineHeight = priceMetrics.height();
  painter->setPen(kPriceGreen);
  const QString price = moneyText(index.data(ProductGridModel::PriceRole).toDouble());
  painter->drawText(QRect(box.left() + pad, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, price);
  y += lineHeight + 4;

  const QVariant stock = index.data(ProductGridModel::StockRole);
  // The line is 16 pixels high and is left out where it would run past the card's lower edge, as
  // on narrow and therefore low cards.
  if (!compact_ && stock.isValid() && y + 16 <= box.bottom()) {
    const QPixmap sign = iconPixmap(Icon::Inventory, theme::textMuted, 14);
    painter->drawPixmap(box.left() + pad, y + 1, sign);
    painter->setPen(theme::textMuted);
    painter->setFont(brandFont(12, 400));
    const QFontMetrics metrics(painter->font());
    painter->drawText(QRect(box.left() + pad + 18, y, width - 18, 16), Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(QStringLiteral("Stock: ") + stock.toString(), Qt::ElideRight, width - 18));
  }
}

// --- ProductGridView ---

ProductGridView::ProductGridView(QWidget* parent) : QListView(parent), delegate_(new ProductCardDelegate(this)) {
  setObjectName(QStringLiteral("productGrid"));
  setViewMode(QListView::ListMode);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setUniformItemSizes(true);
  // A search over a large catalogue lays the cards out a few hundred at a time, so the first
  // screenful is drawn at once instead of after every card of the list has its place.
  setLayoutMode(QListView::Batched);
  setBatchSize(240);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Move events are needed with no button held, so that the item under the pointer is known and
  // the delegate gets State_MouseOver.
  setMouseTracking(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalScrollBar()->setSingleStep(24);
  viewport()->setAttribute(Qt::WA_Hover);
  viewport()->setCursor(Qt::PointingHandCursor);
  setStyleSheet(QStringLiteral("QListView#productGrid { background: transparent; border: none; }"));
  setItemDelegate(delegate_);
  // The signal does not say which card shows the address, so the whole visible area is repainted.
  // With the viewport as context the connection ends along with it.
  connect(&CardPictures::instance(), &CardPictures::loaded, viewport(), [this] { viewport()->update(); });
  relayoutCells();
}

// For example 983 gives 6, 300 gives 1 and is raised to 2, and 1500 gives 9 and is lowered to 8.
int ProductGridView::columnsFor(int width) { return std::clamp(width / 160, 2, 8); }

void ProductGridView::resizeEvent(QResizeEvent* event) {
  // The new sizes are set first, so the base class handles the resize with the grid that fits the
  // new width.
  relayoutCells();
  QListView::resizeEvent(event);
}

void ProductGridView::relayoutCells() {
  // The cells are sized for the width beside the scroll bar, shown or not: sized for the whole
  // width, the row would no longer fit once the bar comes (a long catalogue), and the grid
  // would wrap a column short, with a cell's width left empty at the end of every row.
  // (The list lays its rows out within that width less one: a row of cells that fills it to the
  // last pixel wraps too.)
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
  // The floor of 160 gives the minimum of two columns 80 pixels each, however narrow the view is.
  // With 1000 pixels and a bar of 16 the width is 983: 6 columns, a step of 163, cells of 153 x
  // 191 and a grid size of 163 x 201.
  const int width = std::max(maximumViewportSize().width() - bar - 1, 2 * 80);
  columns_ = columnsFor(width);
  const int grid = width / columns_;
  const int cellWidth = std::max(grid - kSpacing, 40);
  cell_ = QSize(cellWidth, qRound(cellWidth / 0.8));
  delegate_->setCellSize(cell_);
  setGridSize(QSize(grid, cell_.height() + kSpacing));
  doItemsLayout();
}

}  // namespace norvale
