#pragma once
// The purchase management screen: four figures over every purchase, summed by the server, and
// the tabs "Purchases" (this file) and "Vendors". The purchases tab reads the list from the
// server a page at a time, newest first, of the status chosen, the next page as the list nears
// its end; it marks a pending purchase received and opens the purchase editor. A read that
// fails says so, with Retry, and never passes for an empty list.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>
#include <optional>

#include "backoffice/pos_purchases.h"
#include "backoffice/purchase_records.h"
#include "core/api/paging.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace norvale {

class Currency;
class PurchaseList;
class VendorsTab;

class PurchasesTab : public QWidget {
  Q_OBJECT

 public:
  explicit PurchasesTab(QWidget* parent = nullptr);

  static constexpr int kPageSize = 50;

  // Reads the first page anew for the filter.
  QCoro::Task<void> loadPurchases();
  // Reads the page after those shown, when the server has one.
  QCoro::Task<void> loadMore();
  bool hasMore() const { return more_.has_value(); }
  bool isLoadingMore() const { return loadingMore_; }
  const std::optional<QString>& errorText() const { return error_; }
  QScrollArea* scrollArea() const { return scroll_; }
  void setFilter(std::optional<PurchaseStatus> filter);
  std::optional<PurchaseStatus> filter() const { return filter_; }
  const QList<Purchase>& shownPurchases() const;
  // Opens the editor (a new purchase without one); reloads after a save.
  QCoro::Task<void> openEditor(std::optional<Purchase> purchase);
  QCoro::Task<void> markReceived(Purchase purchase);
  int loadsStarted() const { return loadsStarted_; }
  // The cards of the list shown, one row per purchase of shownPurchases().
  PurchaseList* list() const { return list_; }
  // Scrolls the list until row `row`'s card is wholly in sight.
  void bringIntoView(int row);

 signals:
  // The list read from the server has come: the figures follow it.
  void purchasesRead();
  // The list just read is in the cards (or the empty list's text is shown).
  void loaded();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showList();
  void loadMoreWhenNearEnd();

  std::optional<PurchaseStatus> filter_;
  std::optional<PageQuery> more_;
  std::optional<QString> error_;
  bool loadingMore_ = false;
  QLabel* errorLabel_;
  QList<QPushButton*> chips_;
  QStackedWidget* body_;
  QScrollArea* scroll_;
  PurchaseList* list_;
  int generation_ = 0;
  int loadsStarted_ = 0;
  bool loadedOnce_ = false;
};

class PurchaseIndex : public QWidget {
  Q_OBJECT

 public:
  explicit PurchaseIndex(QWidget* parent = nullptr);

  PurchasesTab* purchasesTab() const { return purchases_; }
  VendorsTab* vendorsTab() const { return vendors_; }
  QTabBar* tabBar() const { return tabs_; }
  // The four figures as shown: total count, pending count, total amount, pending amount ("—"
  // each after a failed read).
  QStringList shownFigures() const;
  // Reads the figures from the server.
  QCoro::Task<void> loadFigures();

 signals:
  // The figures were read (or failed to be).
  void figuresRead();

 private:
  void showFigures(const std::optional<PurchaseStatistics>& figures);

  QTabBar* tabs_;
  QStackedWidget* pages_;
  PurchasesTab* purchases_;
  VendorsTab* vendors_;
  QLabel* totalCount_;
  QLabel* pendingCount_;
  Currency* totalAmount_;
  Currency* pendingAmount_;
  QLabel* totalAmountDash_;
  QLabel* pendingAmountDash_;
  int figuresGeneration_ = 0;
};

// The colour of a status: pending orange, received green, cancelled red.
QColor purchaseStatusColor(PurchaseStatus status);

}  // namespace norvale
