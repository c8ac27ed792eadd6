#pragma once
// The dining room: sections as chips and the selected section's tables as a grid of cards that
// show each table's state. In edit mode sections and tables are added, renamed and deleted;
// otherwise a tap on a table opens its actions (start, resume or close its order, mark it
// available or reserved). Sections and tables belong to the server and are reached through the
// table store, which reloads its lists after every change.

#include <qcoro/qcorotask.h>

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/records/table_records.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace norvale {

class Route;

using OpenTableOrder = std::function<void(const TableOrder&)>;

// A table drawn as a tile: chairs above and below, the table in its status colour with its
// number, and the "Occupied" tag while the server links an order to it.
class TableCard : public QAbstractButton {
  Q_OBJECT

 public:
  TableCard(RestaurantTable table, bool editing, QWidget* parent = nullptr);
  const RestaurantTable& table() const { return table_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width; }
  QSize sizeHint() const override { return {150, 150}; }
  // Chairs above and below for a capacity: ceil and floor of half.
  static std::pair<int, int> chairRows(qint64 capacity);
  static QColor statusColor(TableStatus status);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintChairRow(QPainter& painter, const QRectF& area, int count, const QColor& color, bool upper) const;

  RestaurantTable table_;
  bool editing_;
};

// A section chip: a tap selects it, a long press asks to edit it.
class SectionChip : public QAbstractButton {
  Q_OBJECT

 public:
  SectionChip(const Section& section, bool selected, bool editing, QWidget* parent = nullptr);
  const QString& sectionId() const { return id_; }
  bool isSelected() const { return selected_; }
  QSize sizeHint() const override;

 signals:
  void longPressed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString id_;
  bool selected_;
  bool editing_;
  QTimer* hold_;
  bool longPressFired_ = false;
};

class TableManagement : public QWidget {
  Q_OBJECT

 public:
  explicit TableManagement(OpenTableOrder onOpenOrder = {}, QWidget* parent = nullptr);

  const std::optional<QString>& selectedSectionId() const { return selected_; }
  void selectSection(const QString& id);
  bool isEditing() const { return editing_; }
  void setEditing(bool editing);

  QPushButton* editToggle() const { return editToggle_; }
  QPushButton* addSectionButton() const { return addSection_; }
  QPushButton* addTableButton() const { return addTable_; }  // hidden while no section is selected
  QList<SectionChip*> sectionChips() const { return chips_; }
  QList<TableCard*> tableCards() const { return cards_; }
  TableCard* cardOf(const QString& tableId) const;
  // The centred message when there is nothing to show ("No sections defined.", "No tables in
  // this section."), or empty.
  QString emptyText() const;

  // The dialogs (each returns its route at once).
  Route* showAddSectionDialog();
  Route* showEditSectionDialog(const Section& section);
  Route* showAddTableDialog();
  Route* showEditTableDialog(const RestaurantTable& table);
  // A tap on a table: edit it in edit mode, else its actions.
  void handleTableTap(const RestaurantTable& table);

 private:
  void rebuild();

  OpenTableOrder onOpenOrder_;
  std::optional<QString> selected_;
  bool editing_ = false;

  QPushButton* editToggle_ = nullptr;
  QPushButton* addSection_ = nullptr;
  QPushButton* addTable_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* bodyLayout_ = nullptr;
  QPointer<QWidget> content_;
  QList<SectionChip*> chips_;
  QList<TableCard*> cards_;
  QString emptyText_;
};

// The actions of one table, over the window: its current order (resume in billing, close),
// "New Order", "Mark Available", "Reserve Table".
class TableActionsDialog : public QWidget {
  Q_OBJECT

 public:
  TableActionsDialog(RestaurantTable table, OpenTableOrder onOpenOrder, QWidget* parent = nullptr);

  QPushButton* newOrderButton() const { return newOrder_; }
  QPushButton* markAvailableButton() const { return markAvailable_; }  // null when not offered
  QPushButton* reserveButton() const { return reserve_; }              // null when not offered
  QPushButton* openOrderButton() const { return openOrder_; }          // null without a current order
  QPushButton* closeOrderButton() const { return closeOrder_; }        // null without a current order
  QString orderStatusText() const;                                     // "ACTIVE", "COMPLETED", "NOT ON THIS DEVICE"

  // "New Order": a shadow order on this table, the table marked occupied, billing opened.
  QCoro::Task<void> startNewOrder();
  // Asks, then frees the table and closes the shadow (the order itself stays open on the server).
  Route* confirmCloseOrder();

 private:
  RestaurantTable table_;
  OpenTableOrder onOpenOrder_;
  QPushButton* newOrder_ = nullptr;
  QPushButton* markAvailable_ = nullptr;
  QPushButton* reserve_ = nullptr;
  QPushButton* openOrder_ = nullptr;
  QPushButton* closeOrder_ = nullptr;
  QLabel* orderStatus_ = nullptr;
};

}  // namespace norvale
