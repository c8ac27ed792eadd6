#pragma once
// The grid of the products screen as a model and a view: the "add new" tile first, then one
// card per shown product. The model keeps the loaded products, filters them by the search text
// and orders them newest first; the delegate paints the cards, so thousands of products cost no
// widgets.

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QSet>
#include <QStyledItemDelegate>
#include <optional>

#include "core/records/catalogue_records.h"

class QNetworkAccessManager;

namespace norvale {

class ProductGridModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    IsAddTileRole = Qt::UserRole + 1,
    ProductIdRole,
    NameRole,
    PriceRole,     // minor units of the default variant, 0 without variants
    StockRole,     // the metadata "stock" as text; invalid when absent or null
    ImageUrlRole,  // the resolved picture address, empty when none
    EnabledRole,   // add tile: whether creating is allowed
    SubtitleRole,  // add tile: the selected category's name, when any
  };

  // What the first tile says.
  struct AddTile {
    bool enabled = true;
    QString singular = QStringLiteral("Product");
    std::optional<QString> categoryName;
  };

  explicit ProductGridModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Replaces the loaded products; the shown list follows at once.
  void setProducts(QList<POSProduct> products);
  // Keeps the products whose lower-cased name contains the lower-cased text (not trimmed).
  void setSearchText(const QString& text);
  void setAddTile(const AddTile& tile);

  const QList<POSProduct>& products() const { return products_; }
  int shownCount() const { return static_cast<int>(shown_.size()); }
  // The product of a grid row (rows from 1); null for the add tile or a row out of range.
  const POSProduct* productAt(int row) const;
  // The grid row of a product, or -1 when it is not shown.
  int rowOf(const QString& productId) const;

 private:
  struct Entry {
    QString name;
    QString folded;  // lower case, for the search
    double price = 0;
    QVariant stock;
    QString imageUrl;
  };
  void refilter();

  QList<POSProduct> products_;  // newest first
  QList<Entry> entries_;        // parallel to products_
  QList<int> shown_;            // indices into products_
  QString search_;
  AddTile addTile_;
};

// Pictures of the cards: from memory, else the disk cache the shared picture control keeps,
// else fetched once; `loaded` tells the view to paint again.
class CardPictures : public QObject {
  Q_OBJECT

 public:
  static CardPictures& instance();
  // The picture of `url` when it is at hand; null while it loads or when it failed.
  QPixmap picture(const QString& url);
  bool failed(const QString& url) const { return failed_.contains(url); }

 signals:
  void loaded(const QString& url);

 private:
  explicit CardPictures(QObject* parent);
  void fetch(const QString& url);

  QCache<QString, QPixmap> memory_{400};
  QSet<QString> pending_;
  QSet<QString> failed_;
  QNetworkAccessManager* network_;
};

class ProductCardDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit ProductCardDelegate(QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  void setCellSize(QSize size) { cell_ = size; }
  // Leaves out the stock line.
  void setCompact(bool compact) { compact_ = compact; }
  bool compact() const { return compact_; }

 private:
  void paintAddTile(QPainter* painter, const QRect& box, const QModelIndex& index, bool hovered) const;
  void paintCard(QPainter* painter, const QRect& box, const QModelIndex& index, bool hovered) const;

  QSize cell_{160, 200};
  bool compact_ = false;
};

class ProductGridView : public QListView {
  Q_OBJECT

 public:
  explicit ProductGridView(QWidget* parent = nullptr);

  // Columns for an area `width` wide: width / 160, held between 2 and 8.
  static int columnsFor(int width);
  int columns() const { return columns_; }
  QSize cellSize() const { return cell_; }
  ProductCardDelegate* cardDelegate() const { return delegate_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayoutCells();

  ProductCardDelegate* delegate_;
  int columns_ = 2;
  QSize cell_;
};

}  // namespace norvale
