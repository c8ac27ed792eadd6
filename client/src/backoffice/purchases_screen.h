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
class QTimer;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace norvale {

class Currency;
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

 signals:
  // The list read from the server has come: the figures follow it.
  void purchasesRead();
  // Every card of the list just read is made and in the list.
  void loaded();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  static constexpr int kFirstCards = 10;    // more than a tall window shows at once
  static constexpr int kCardsPerTurn = 4;
  static constexpr int kCardsPerPage = 20;

  void showList();
  // Makes up to `count` more cards of the list; emits loaded once the last is in.
  void addCards(int count);
  // Deletes a page of the cards of an earlier list.
  void dropOldCards();
  QWidget* purchaseCard(const Purchase& purchase);

  std::optional<PurchaseStatus> filter_;
  QList<Purchase> purchases_;
  QList<QPushButton*> chips_;
  QStackedWidget* body_;
  QVBoxLayout* list_;
  QTimer* filler_;   // adds the cards after the first, a batch per turn
  QTimer* dropper_;  // deletes the cards of an earlier list, a page per turn
  QList<QWidget*> oldPages_;
  QVBoxLayout* page_ = nullptr;  // the last page of cards
  int pages_ = 0;
  int made_ = 0;  // cards made of purchases_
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
