#pragma once
// The purchases tab's list of purchase cards. A shop's list runs to thousands of purchases, so
// the list makes no widget per card: it keeps one hidden card per status, fills it with a row's
// purchase and draws it where that row sits, for the rows in sight only. Every card of a status
// takes the same height at a width (measured on that hidden card), so the list's full height is
// known as soon as it is set; a row whose texts wrap is measured again when it first comes into
// sight. The list handles the hover, the tap on a card and the tap on its "Mark Received" itself,
// and the keys: the arrows, Page Up/Down, Home and End walk the cards (the card walked to drawn
// as under the pointer), Enter opens it and Space marks a pending one received.

#include <QCache>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QWidget>
#include <array>
#include <vector>

#include "backoffice/purchase_records.h"

class QFrame;
class QLabel;
class QPushButton;

namespace norvale {

class Currency;

class PurchaseList : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSpacing = 12;     // between two cards
  static constexpr int kRightMargin = 6;  // clear of the scroll bar
  static constexpr int kBottomMargin = 6;

  explicit PurchaseList(QWidget* parent = nullptr);
  ~PurchaseList() override;

  // Shows these purchases in this order; a button greyed by setMarking comes back.
  void setPurchases(const QList<Purchase>& purchases);
  // Adds the next page's purchases after those shown; what is shown, hovered or walked to stays.
  void appendPurchases(const QList<Purchase>& more);
  // The shown purchase with the same id redrawn as `purchase`; false when none is shown.
  bool replacePurchase(const Purchase& purchase);
  // The shown purchase with this id taken out; the cards after it move up.
  bool removePurchase(const QString& id);
  const QList<Purchase>& purchases() const { return purchases_; }
  int count() const { return static_cast<int>(purchases_.size()); }

  // Where row `row` is drawn, in the list's coordinates.
  QRect rowRect(int row) const;
  // Where row `row`'s "Mark Received" is drawn; empty for a purchase that is not pending.
  QRect markReceivedRect(int row);
  // The row drawn at `pos`, or -1 between and below the cards.
  int rowAt(const QPoint& pos) const;

  // What a row's card shows, read from the card as it is drawn.
  struct ShownRow {
    QString id;
    QString number;
    QString status;  // as on the badge: PENDING, RECEIVED, CANCELLED
    QString vendor;
    QString date;
    QString items;
    QString total;  // the amount text beside the currency's mark
    bool canMarkReceived = false;
    bool markEnabled = false;
  };
  ShownRow shownRow(int row);

  // Greys the purchase's "Mark Received" while its update is on its way (one update at a time).
  void setMarking(const QString& id);

  // The card the keys walked to, -1 before the first key.
  int current() const { return current_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // A card was tapped anywhere but on its button.
  void openRequested(const Purchase& purchase);
  // A card's "Mark Received" was tapped.
  void markReceivedRequested(const Purchase& purchase);
  // The keys walked to row `row`: it wants to be in sight.
  void currentMoved(int row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // The hidden card of one status and its parts.
  struct Stamp {
    QFrame* frame = nullptr;
    QLabel* number = nullptr;
    QLabel* badge = nullptr;
    QLabel* vendor = nullptr;
    QLabel* date = nullptr;
    QLabel* count = nullptr;
    Currency* total = nullptr;
    QPushButton* mark = nullptr;  // pending only
    int row = -1;                 // the row it holds, -1 for the sample texts
    int width = -1;               // the width it was laid out at
    int height = -1;
  };
  Stamp makeStamp(PurchaseStatus status);
  Stamp& stampOf(PurchaseStatus status) { return stamps_[static_cast<int>(status)]; }
  // Fills the stamp of the row's status with the row's purchase (-1: sample texts).
  Stamp& fill(PurchaseStatus status, int row);
  // The height a filled stamp takes at `width`.
  int heightOf(Stamp& stamp, int width) const;
  // Lays the stamp out at its row's size.
  void layOut(Stamp& stamp, int width, int height);
  // The stamp of `row`, filled and laid out where the row is drawn.
  Stamp& stampFor(int row);
  int cardWidth() const { return std::max(0, width() - kRightMargin); }
  // The height of a card of each status at `width`, with short texts.
  std::array<int, 3> sampleHeights(int width) const;
  // Every row's height at the current width, from the sample heights.
  void placeRows();
  // Sums the heights into the rows' tops.
  void stackRows();
  // Measures the rows from `first` to `last` that were not yet, and stacks again when one wraps.
  void measureRows(int first, int last);
  int firstRowBelow(int y) const;
  void setHover(int row, bool onButton);
  void setCurrent(int row);
  // Marks the row's purchase received, unless its update is already on its way.
  void markReceived(int row);
  void hoverUnderPointer();
  int rowOf(const QString& id) const;
  // Row `row`'s card as drawn in its present state: the last few rows drawn are kept, so that
  // scrolling back and forth only moves them.
  const QPixmap& cardImage(int row);

  QList<Purchase> purchases_;
  std::vector<int> heights_;
  std::vector<int> tops_;  // one more than the rows: the last is the end of the last card
  std::vector<bool> measured_;
  int placedWidth_ = -1;
  std::array<Stamp, 3> stamps_;
  mutable int sampleWidth_ = -1;
  mutable std::array<int, 3> samples_{};
  struct Drawn {
    QPixmap image;
    bool hovered = false;
    bool onButton = false;
    bool enabled = true;
  };
  QCache<int, Drawn> drawn_{24};  // over two screens of cards
  QSet<QString> marking_;
  int hovered_ = -1;
  bool hoverButton_ = false;
  int pressed_ = -1;
  bool pressButton_ = false;
  int current_ = -1;
};

}  // namespace norvale
