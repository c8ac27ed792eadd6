#pragma once
// The purchase management screen: four figures over every purchase and the tabs "Purchases"
// (this file) and "Vendors". The purchases tab filters the list by status, marks a pending
// purchase received and opens the purchase editor.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>
#include <optional>

#include "backoffice/purchase_records.h"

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

  QCoro::Task<void> loadPurchases();
  void setFilter(std::optional<PurchaseStatus> filter);
  std::optional<PurchaseStatus> filter() const { return filter_; }
  const QList<Purchase>& shownPurchases() const { return purchases_; }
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

  std::optional<PurchaseStatus> filter_;
  QList<Purchase> purchases_;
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
  // The four figures as shown: total count, pending count, total amount, pending amount.
  QStringList shownFigures() const;

 private:
  void showStatistics();

  QTabBar* tabs_;
  QStackedWidget* pages_;
  PurchasesTab* purchases_;
  VendorsTab* vendors_;
  QLabel* totalCount_;
  QLabel* pendingCount_;
  Currency* totalAmount_;
  Currency* pendingAmount_;
};

// The colour of a status: pending orange, received green, cancelled red.
QColor purchaseStatusColor(PurchaseStatus status);

}  // namespace norvale
