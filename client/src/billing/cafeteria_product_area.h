// The cafeteria layout's product area: category chips, search, the grid of product tiles, action bar.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "billing/category_chip_strip.h"
#include "billing/sale_grid_model.h"
#include "billing/shift_ranking.h"
#include "core/records/catalogue_records.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace norvale {

// Grid columns for a width: how often 140 fits, held between 3 and 8.
int productGridColumns(int width);

class CafeteriaProductArea : public QWidget {
  Q_OBJECT
 public:
  explicit CafeteriaProductArea(std::function<void(const POSProduct&)> onAddProduct, QWidget* parent = nullptr);

  // Loads the chips ("Most Ordered", "All Products", the active categories) and selects the first.
  QCoro::Task<void> loadData();
  QCoro::Task<void> selectChip(QString id);
  void setSearchText(const QString& text);
  // Empties the search field (the next sale starts from the whole section).
  void clearSearch();
  QStringList chipIds() const;
  QString selectedChip() const { return selected_; }
  // The products shown, in order (without the empty places of removed products).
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
  void setSectionProducts(QList<POSProduct> products, std::optional<QList<qsizetype>> places = std::nullopt);
  // Shows the "Most Ordered" places as now held (after a re-rank, or for a shift just opened).
  void showMostOrdered(const RankedPlaces& ranked);
  QCoro::Task<void> reloadMostOrdered();
  void applyFilter();
  void layoutGrid();
  void fetchPictures();
  void fetchPicture(const QString& url, QWidget* repaint);

  std::function<void(const POSProduct&)> onAddProduct_;
  QList<POSCategory> chips_;
  QString selected_;
  QList<POSProduct> sectionProducts_;
  // "Most Ordered": the section's places, each the index of its product or -1 for an empty place.
  std::optional<QList<qsizetype>> sectionPlaces_;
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

}  // namespace norvale
