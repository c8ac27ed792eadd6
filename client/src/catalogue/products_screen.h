#pragma once
// The catalogue screen: a column of categories on the left (all products first, then each
// category with its product count; a long press or a right click opens the category form) and
// a searchable grid of product cards on the right, led by the "add new" tile. From here a
// manager adds and edits categories and products and imports a spreadsheet.

#include <qcoro/qcorotask.h>

#include <QFrame>
#include <QList>
#include <QWidget>
#include <optional>

#include "core/records/catalogue_records.h"
#include "shell/controls/icons.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace norvale {

class ProductGridModel;
class ProductGridView;

// One row of the category column.
class CategoryItem : public QFrame {
  Q_OBJECT

 public:
  CategoryItem(Icon icon, const QString& label, qint64 count, bool selected, const QString& pictureUrl, bool editable,
               QWidget* parent = nullptr);

  QString label() const { return label_; }
  bool isSelected() const { return selected_; }

 signals:
  void tapped();
  void longPressed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QString label_;
  bool selected_;
  bool editable_;
  bool held_ = false;
  QTimer* hold_;
};

class Products : public QWidget {
  Q_OBJECT

 public:
  explicit Products(QWidget* parent = nullptr);

  // "Dish"/"Dishes" for an eatery, else "Product"/"Products".
  static QString singular();
  static QString plural();

  QCoro::Task<void> loadProducts(std::optional<QString> categoryId);
  // `forceRefresh` reads past the cache (after a product write, whose counts it would not show).
  QCoro::Task<void> loadCategories(bool forceRefresh = false);
  // After an import: products of the selection and categories again, past the caches, together.
  QCoro::Task<void> reloadAfterImport();

  // Chooses a category (none: all) and loads its products.
  void selectCategory(const std::optional<QString>& categoryId);
  const std::optional<QString>& selectedCategory() const { return selected_; }
  const QList<POSCategory>& categories() const { return categories_; }
  bool isLoading() const { return loading_; }

  // Opens the forms as the screen's controls do.
  void openAddProduct();
  void openProduct(int gridRow);
  void openImport();
  void openAddCategory();
  void openEditCategory(const QString& categoryId);

  ProductGridModel* model() const { return model_; }
  ProductGridView* grid() const { return grid_; }
  QLineEdit* searchField() const { return search_; }
  QPushButton* importButton() const { return import_; }
  QPushButton* addCategoryButton() const { return addCategory_; }
  QList<CategoryItem*> categoryItems() const { return items_; }
  QString titleText() const;
  QString badgeText() const;

 signals:
  // Emitted whenever a load or the selection changed what is shown.
  void contentChanged();

 private:
  QWidget* buildCategoryColumn();
  QWidget* buildProductArea();
  void renderCategories();
  void refreshChrome();
  void afterProductSaved();
  void afterCategoryDeleted(const QString& categoryId);
  std::optional<QString> selectedCategoryName() const;

  QList<POSCategory> categories_;
  std::optional<QString> selected_;
  bool loading_ = false;
  quint64 productLoad_ = 0;  // the newest product load; older answers are dropped
  quint64 categoryLoad_ = 0;

  QVBoxLayout* categoryList_ = nullptr;
  QList<CategoryItem*> items_;
  QPushButton* addCategory_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* badge_ = nullptr;
  QLineEdit* search_ = nullptr;
  QPushButton* import_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  ProductGridModel* model_ = nullptr;
  ProductGridView* grid_ = nullptr;
};

}  // namespace norvale
