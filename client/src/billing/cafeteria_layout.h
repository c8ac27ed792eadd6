#pragma once
// The cafeteria billing layout: the product area (category chips, search, a grid of product
// tiles and the action bar) and, docked at the right edge, the cart panel (order type, cart
// lines, totals, order tiles, "Save Order" and "Checkout").

#include <qcoro/qcorotask.h>

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>

#include "billing/billing_layout.h"
#include "core/cart/cart_pricing.h"
#include "core/session/app_user.h"

class QAbstractButton;
class QLineEdit;
class QListView;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace norvale {

// The cart panel's width: 34 % of the available width in a window wider than 1420, else 42 %,
// held between 360 and 500.
int cartDrawerPanelWidth(int windowWidth, int availableWidth);
// Grid columns for a width: how often 140 fits, held between 3 and 8.
int productGridColumns(int width);
// The product filter of the search field: name (any case) or metadata barcode (as typed).
bool productMatchesSearch(const POSProduct& product, const QString& search);
// The metadata "barcode" of a product as text (empty when it has none).
QString productBarcode(const POSProduct& product);
// The variant whose price a tile shows: the one marked default, else the first, else none.
double displayPrice(const POSProduct& product);

BillingLayoutView* makeCafeteriaLayout(const BillingLayoutScope& scope);
BillingLayoutView* makeCafeteriaCartDrawer(const BillingLayoutScope& scope);

class SaleGridModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  // Shows `products`: all of them, or only those at `rows` (in that order).
  void setProducts(QList<POSProduct> products, std::optional<QList<qsizetype>> rows = std::nullopt);
  const POSProduct& productAt(int row) const;
  QList<POSProduct> shown() const;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<POSProduct> products_;
  std::optional<QList<qsizetype>> rows_;
};

// The strip of category chips, painted as one widget: per chip a box with the category's icon
// (or picture), its name and its item count, the selected chip tinted and outlined in the brand
// colour. One widget rather than a button per chip keeps a strip of a hundred chips quick to build,
// show and lay out.
class CategoryChipStrip : public QWidget {
 public:
  explicit CategoryChipStrip(QWidget* parent = nullptr);
  // Runs with the id of a chip tapped.
  std::function<void(const QString&)> onPick;
  // Runs with the strip's height whenever its chips take another number of rows.
  std::function<void(int)> onRowsChanged;
  // How many rows the chips take at the strip's width.
  int rows() const { return rows_; }
  void setChips(const QList<POSCategory>& chips);
  void setSelected(const QString& id);
  QRect chipRect(const QString& id) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 public:
  static constexpr int kMarginY = 10;

 private:
  static constexpr int kMarginX = 16;
  static constexpr int kSpacing = 10;
  static constexpr int kChipHeight = 60;
  static constexpr int kPadLeft = 10;
  static constexpr int kPadRight = 14;
  static constexpr int kIconBox = 40;
  static constexpr int kGap = 8;

 public:
  // The strip's own height: one row of chips with its margins.
  static constexpr int kStripHeight = kChipHeight + 2 * kMarginY;

 private:

  struct Chip {
    QString id;
    QString name;
    QString count;
    QString imageUrl;
    QRect rect;
  };
  QFont nameFont() const;
  QFont countFont() const;
  int chipAt(const QPoint& point) const;
  void setHovered(int index);
  void relayout();

  QList<POSCategory> categories_;
  QList<Chip> chips_;
  int rows_ = 0;
  int laidOutFor_ = -1;
  QString selected_;
  int hovered_ = -1;
  int pressed_ = -1;
};

class CafeteriaProductArea : public QWidget {
  Q_OBJECT
 public:
  explicit CafeteriaProductArea(std::function<void(const POSProduct&)> onAddProduct, QWidget* parent = nullptr);

  // Loads the chips ("Most Ordered", "All Products", the active categories) and selects the first.
  QCoro::Task<void> loadData();
  QCoro::Task<void> selectChip(QString id);
  void setSearchText(const QString& text);
  QStringList chipIds() const;
  QString selectedChip() const { return selected_; }
  QList<POSProduct> shownProducts() const { return model_->shown(); }
  QLineEdit* searchField() const { return search_; }
  QPushButton* rerankButton() const { return rerank_; }
  QListView* grid() const { return grid_; }
  // Where a chip sits in the chip strip (empty for an id without chip).
  QRect chipRect(const QString& id) const;
  CategoryChipStrip* chipStrip() const { return chipStrip_; }
  // How many tiles a row of the grid holds now.
  int gridColumns() const;

 signals:
  void chipsLoaded();
  void sectionLoaded();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void renderChips();
  void setSectionProducts(QList<POSProduct> products);
  void applyFilter();
  void layoutGrid();
  void fetchPictures();
  void fetchPicture(const QString& url, QWidget* repaint);

  std::function<void(const POSProduct&)> onAddProduct_;
  QList<POSCategory> chips_;
  QString selected_;
  QList<POSProduct> sectionProducts_;
  // What the search compares, one entry per section product (made on the first search).
  struct SearchKey {
    QString name;  // lower case
    QString barcode;
  };
  QList<SearchKey> searchKeys_;
  // The last search and the rows it kept.
  struct Filtered {
    QString text;
    QList<qsizetype> rows;
  };
  std::optional<Filtered> filtered_;
  QString searchText_;
  int generation_ = 0;
  QSet<QString> fetching_;
  CategoryChipStrip* chipStrip_ = nullptr;
  QLabel* heading_ = nullptr;
  QPushButton* rerank_ = nullptr;
  QLineEdit* search_ = nullptr;
  QListView* grid_ = nullptr;
  QWidget* empty_ = nullptr;
  QStackedWidget* body_ = nullptr;
  SaleGridModel* model_ = nullptr;
};

// The cart panel with its own saving flag.
class CafeteriaCartDrawer : public QWidget, public BillingLayoutView {
  Q_OBJECT
 public:
  explicit CafeteriaCartDrawer(const BillingLayoutScope& scope, QWidget* parent = nullptr);
  ~CafeteriaCartDrawer() override;
  QWidget* widget() override { return this; }
  void showScope(const BillingLayoutScope& scope) override;

  bool isSaving() const { return saving_; }
  QPushButton* saveButton() const { return saveButton_; }
  QPushButton* checkoutButton() const { return checkoutButton_; }
  // "Save Order" / "Update Order".
  QCoro::Task<void> saveOrder();
  QCoro::Task<void> processSave(std::optional<AppUser> person, bool print);

  CartTotals totals() const;
  double subtotal() const;
  double tax() const;
  double netPayable() const;

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Keeps the panel's shadow, a sibling over the products' right edge, beside the panel.
  void placeShadow();
  void renderHeader();
  void renderLines();
  void renderTotals();
  void openQuantityDialog(const OrderItemModel& line);
  void openPriceDialog(const OrderItemModel& line);
  void openAddonPicker(const OrderItemModel& line, const POSProduct& product);

  BillingLayoutScope scope_;
  bool saving_ = false;
  std::optional<QString> lastShadowId_;
  QHBoxLayout* header_ = nullptr;
  QVBoxLayout* lines_ = nullptr;
  QWidget* linesHost_ = nullptr;
  QVBoxLayout* totals_ = nullptr;
  QWidget* totalsHost_ = nullptr;
  QList<QPushButton*> tiles_;
  QPushButton* saveButton_ = nullptr;
  QPushButton* checkoutButton_ = nullptr;
  QPointer<QWidget> shadow_;
};

}  // namespace norvale
