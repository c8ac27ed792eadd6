// The dining room: the sections as chips and the selected section's tables as a grid of cards.
#pragma once
// Each card shows its table's state. In edit mode sections and tables are added, renamed and deleted;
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

#include "orders/section_chip.h"
#include "orders/table_actions_dialog.h"
#include "orders/table_card.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace norvale {

class Route;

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

}  // namespace norvale
