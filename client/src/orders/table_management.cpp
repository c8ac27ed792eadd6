// The dining room: the sections as chips and the selected section's tables as a grid of cards.
#include "orders/table_management.h"

#include "orders/delivery_index.h"
#include "orders/order_corrections.h"

#include <QDebug>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "core/api/pos_tables.h"
#include "core/api/reading.h"
#include "core/cache/table_db.h"
#include "core/money/money.h"
#include "core/util/display_words.h"
#include "shell/controls/buttons.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/flow_layout.h"
#include "shell/controls/forms.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

namespace {

// Shared by the grid's column stretches, its cell size and the placing of cards in rebuild(),
// which must all agree.
constexpr int kColumns = 6;
constexpr int kGap = 20;

// The capacity typed, 0 when it is no whole number.
qint64 capacityOf(const QLineEdit* field) {
  bool ok = false;
  // "4.5", an empty field and letters all fail to parse and become 0, which tableFormError then
  // refuses. "-2" does parse, but is refused there as well.
  const qint64 value = field->text().trimmed().toLongLong(&ok);
  return ok ? value : 0;
}

// Expects the number already trimmed, since a text of blanks would otherwise pass. Only the first
// error found is returned.
std::optional<QString> tableFormError(const QString& number, qint64 capacity) {
  if (number.isEmpty()) return QStringLiteral("Table number is required");
  if (capacity < 1) return QStringLiteral("Capacity must be at least 1");
  return std::nullopt;
}

bool answeredSuccess(const PosAnswer& answer) {
  // True only for an answer that arrived, is an object and holds a JSON true under "success". A
  // missing key, or a value of another type such as the text "true", counts as failure.
  return answer && answer->isObject() && answer->toObject().value(QStringLiteral("success")).toBool();
}

// A form of the room in a dialog: the heading, the fields its caller adds to the column, and
// "Cancel" beside `action`, with "Delete" at the left edge when `deletable`.
DialogFrame* formDialog(const QString& heading, const QString& action, Icon icon, bool deletable) {
  DialogFoot foot{.cancel = cancelFoot(), .primary = FootButton{.label = action, .look = {.icon = icon}}};
  if (deletable) {
    foot.aside =
        FootButton{.label = QStringLiteral("Delete"), .kind = ButtonKind::Text, .look = {.color = theme::danger}};
  }
  // Returned unopened, so that the caller can add its fields to the column before open().
  return new DialogFrame(
      {.title = heading, .titleStyle = {.color = theme::text, .size = 22}, .foot = foot, .width = 420, .spacing = 14});
}

// The tables' grid: six columns, each row as high as a column is wide.
class SquareGrid : public QWidget {
 public:
  // The count is fixed for the grid's life; rebuild() makes a new grid when the tables change.
  explicit SquareGrid(int count) : count_(count) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 12, 8, 12);
    grid_->setSpacing(kGap);
    for (int i = 0; i < kColumns; ++i) grid_->setColumnStretch(i, 1);
  }
  QGridLayout* grid() const { return grid_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    const QMargins m = grid_->contentsMargins();
    // Takes the margins and the five gaps off the width and divides the rest by six: 1008 px wide
    // gives (1008 - 8 - 100) / 6 = 150. The floor of 60 keeps cards legible in a narrow window.
    const int cell = std::max((width() - m.left() - m.right() - (kColumns - 1) * kGap) / kColumns, 60);
    // Covers each row that holds at least one card: 13 tables set rows 0, 1 and 2. The stretch row
    // that rebuild() adds below them keeps no minimum.
    for (int row = 0; row * kColumns < count_; ++row) grid_->setRowMinimumHeight(row, cell);
  }

 private:
  int count_;
  QGridLayout* grid_;
};

// The awaited parts of the dialogs. Each takes what it needs by value: a press's handler
// only starts it, so nothing it holds can go away under it.

QCoro::Task<void> saveSectionFlow(QPointer<Route> guard, QPointer<TableManagement> screen, QPointer<QLineEdit> name,
                                  QPointer<QPushButton> button, Section section, bool creating) {
  // Read before any await, while the field belongs to the form just pressed. A field that is gone
  // reads as empty and ends in the same message as a blank name.
  const QString trimmed = name ? name->text().trimmed() : QString();
  if (trimmed.isEmpty()) {
    showFailure(QStringLiteral("Section name is required"));
    co_return;
  }
  // Only the name is changed; the id, colour and order stay as the caller passed them in
  // `section`.
  section.name = trimmed;
  if (button) button->setEnabled(false);
  const auto saved = co_await TableDB::saveSection(section);
  // When the dialog was closed during the wait, the result is neither announced nor used to change
  // the selection. The save already sent is not taken back.
  if (!guard || guard->isClosed()) co_return;
  // Creating closes the dialog on success and on failure alike. A failed edit keeps it open with
  // its button enabled again, so the typed name can be sent once more.
  if (creating) {
    if (saved) {
      const QList<Section> sections = TableDB::getAllSections();
      // The saved section is found by its place in the list: this relies on getAllSections()
      // putting the newest one last.
      if (screen && !sections.isEmpty()) screen->selectSection(sections.last().id);
      snack(QStringLiteral("Section created"));
    } else {
      showFailure(QStringLiteral("Failed to create section: ") + saved.error().message);
    }
    Navigator::instance().close(guard);
    co_return;
  }
  if (!saved) {
    if (button) button->setEnabled(true);
    showFailure(QStringLiteral("Failed to update section: ") + saved.error().message);
    co_return;
  }
  snack(QStringLiteral("Section updated"));
  Navigator::instance().close(guard);
}

QCoro::Task<void> deleteSectionFlow(QPointer<Route> editGuard, QPointer<TableManagement> screen,
                                    QPointer<QPushButton> button, QString id) {
  // Named before they are awaited on: g++ 12 destroys temporaries built inside a co_await's
  // arguments twice.
  const QString heading = QStringLiteral("Delete Section?");
  const QString message = QStringLiteral(
      "Tables in this section will remain in the system, but their section assignment will be cleared.");
  const QString action = QStringLiteral("Delete");
  const bool asked = co_await confirm(heading, message, action, Tone::Danger);
  // The question stands over the edit dialog, which may have closed meanwhile. In that case
  // nothing is deleted, even after a yes.
  if (!asked || !editGuard || editGuard->isClosed()) co_return;
  if (button) button->setEnabled(false);
  const PosAnswer answer = co_await PosTables::deleteSection(id);
  const bool ok = answeredSuccess(answer);
  // Comes before the check on the dialog, so the lists are read again after a deletion even if the
  // dialog has been closed.
  if (ok) co_await TableDB::refresh();
  if (!editGuard || editGuard->isClosed()) co_return;
  if (!ok) {
    if (button) button->setEnabled(true);
    showFailure(QStringLiteral("Failed to delete section: ") +
            reading::messageOf(answer, QStringLiteral("Section deletion failed")));
    co_return;
  }
  if (screen) {
    // The deleted section may have been the selected one, so the first remaining one is chosen.
    // With none left the empty id is passed, and rebuild() clears the selection when it finds no
    // sections.
    const QList<Section> left = TableDB::getAllSections();
    screen->selectSection(left.isEmpty() ? QString() : left.first().id);
  }
  snack(QStringLiteral("Section deleted"));
  Navigator::instance().close(editGuard);
}

QCoro::Task<void> saveTableFlow(QPointer<Route> guard, QPointer<QLineEdit> number, QPointer<QLineEdit> capacity,
                                QPointer<QPushButton> button, RestaurantTable table, bool creating) {
  // Both fields are needed for the checks below. If the form has already gone there is nothing to
  // save, and no message is due.
  if (!number || !capacity) co_return;
  const QString typed = number->text().trimmed();
  const qint64 seats = capacityOf(capacity);
  // Checked before the button is disabled, so a refused entry leaves the form ready for correction
  // and sends no request.
  if (const auto error = tableFormError(typed, seats)) {
    showFailure(*error);
    co_return;
  }
  // The name and the number are kept equal, both from the one field the form offers. The rest of
  // `table`, its id and section among it, stays as passed in.
  table.name = typed;
  table.tableNumber = typed;
  table.capacity = seats;
  if (button) button->setEnabled(false);
  const auto saved = co_await TableDB::saveTable(table);
  if (!guard || guard->isClosed()) co_return;
  if (!saved) {
    // The dialog stays open after a failure, for a new table as well as for an edited one, with
    // the typed values still in it.
    if (button) button->setEnabled(true);
    showFailure((creating ? QStringLiteral("Failed to create table: ") : QStringLiteral("Failed to update table: ")) +
            saved.error().message);
    co_return;
  }
  snack(creating ? QStringLiteral("Table created") : QStringLiteral("Table updated"));
  Navigator::instance().close(guard);
}

// Runs in the same order as the end of deleteSectionFlow: the answer is checked, the lists are
// refreshed after a success, and only then does the dialog matter. No selection has to change,
// since the section remains.
QCoro::Task<void> deleteTableFlow(QPointer<Route> guard, QPointer<QPushButton> button, QString id) {
  if (button) button->setEnabled(false);
  const PosAnswer answer = co_await PosTables::deleteTable(id);
  const bool ok = answeredSuccess(answer);
  if (ok) co_await TableDB::refresh();
  if (!guard || guard->isClosed()) co_return;
  if (!ok) {
    if (button) button->setEnabled(true);
    showFailure(QStringLiteral("Failed to delete table: ") +
            reading::messageOf(answer, QStringLiteral("Table deletion failed")));
    co_return;
  }
  snack(QStringLiteral("Table deleted"));
  Navigator::instance().close(guard);
}

}  // namespace

// --- TableManagement ---

TableManagement::TableManagement(OpenTableOrder onOpenOrder, QWidget* parent)
    : QWidget(parent), onOpenOrder_(std::move(onOpenOrder)) {
  setObjectName(QStringLiteral("tableManagement"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 12);
  column->setSpacing(10);

  auto* bar = new QHBoxLayout;
  bar->setSpacing(10);
  bar->addWidget(title(QStringLiteral("Table Management"), {.color = theme::text, .size = 24}), 1);
  editToggle_ = outlinedButton(QStringLiteral("Edit Layout"), {}, {.icon = Icon::Edit});
  connect(editToggle_, &QPushButton::clicked, this, [this] { setEditing(!editing_); });
  bar->addWidget(editToggle_);
  addSection_ = outlinedButton(QStringLiteral("Add Section"), {}, {.icon = Icon::Add});
  connect(addSection_, &QPushButton::clicked, this, [this] { showAddSectionDialog(); });
  bar->addWidget(addSection_);
  addTable_ = filledButton(QStringLiteral("Add Table"), {}, {.icon = Icon::Add});
  connect(addTable_, &QPushButton::clicked, this, [this] { showAddTableDialog(); });
  bar->addWidget(addTable_);
  column->addLayout(bar);
  // The layout is changed only by staff who may; the others see why they cannot.
  if (!staffAllows(QStringLiteral("tables.manage"))) {
    for (QPushButton* button : {editToggle_, addSection_, addTable_}) {
      button->setEnabled(false);
      button->setToolTip(QStringLiteral("A manager changes tables and sections"));
    }
  }

  // This holder stays for the screen's whole life, while rebuild() replaces the content inside it.
  // The bar above is therefore not rebuilt and its buttons keep their pointers.
  body_ = new QWidget;
  bodyLayout_ = new QVBoxLayout(body_);
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(body_, 1);

  connect(&TableDB::sections(), &ChangeNotifier::changed, this, &TableManagement::rebuild);
  connect(&TableDB::tables(), &ChangeNotifier::changed, this, &TableManagement::rebuild);
  // Draws at once from the lists already held on the device. The signals are connected before the
  // reloads start, so no change that these bring is missed.
  rebuild();
  // Both reloads start at once; the body follows the lists as they arrive.
  TableDB::refresh();
  TableOrderDB::refresh();
}

void TableManagement::selectSection(const QString& id) {
  // The id is not checked here: rebuild() falls back to the first section when it is unknown.
  selected_ = id;
  rebuild();
}

void TableManagement::setEditing(bool editing) {
  editing_ = editing;
  editToggle_->setText(editing_ ? QStringLiteral("Finish Editing") : QStringLiteral("Edit Layout"));
  editToggle_->setIcon(iconOf(editing_ ? Icon::Check : Icon::Edit, theme::brand, 18));
  // Chips and cards take the editing state in their constructors, so they have to be made anew to
  // show it.
  rebuild();
}

// Finds only tables of the selected section, because only those have cards. The pointer is good
// until the next rebuild(), so it must not be kept.
TableCard* TableManagement::cardOf(const QString& tableId) const {
  for (TableCard* card : cards_) {
    if (card->table().id == tableId) return card;
  }
  return nullptr;
}

QString TableManagement::emptyText() const { return emptyText_; }

// Throws the old content away and builds the chips and cards again from TableDB and the current
// selection. It runs after a change in either list, a new selection or a switch of the editing
// mode. The three members cleared below always describe the newest content.
void TableManagement::rebuild() {
  if (content_) {
    content_->hide();
    // Deleted later and not at once, because a chip inside the old content may be the sender of
    // the click that led here. Hiding it first keeps old and new from showing together until the
    // event loop removes it.
    content_->deleteLater();
  }
  // The pointers belong to widgets now waiting for deletion, so they are dropped before anything
  // else can look them up.
  chips_.clear();
  cards_.clear();
  emptyText_.clear();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  content_ = content;
  bodyLayout_->addWidget(content);

  const QList<Section> sections = TableDB::getAllSections();
  if (sections.isEmpty()) {
    // Without a section a new table has nowhere to go: the button is hidden, and the cleared
    // selection makes showAddTableDialog() refuse too.
    selected_.reset();
    addTable_->hide();
    emptyText_ = QStringLiteral("No sections defined.");
    column->addStretch();
    column->addWidget(text(emptyText_, {.color = theme::textMuted, .size = 16, .textAlign = Qt::AlignCenter}));
    auto* create = filledButton(QStringLiteral("Create Section"), {}, {.icon = Icon::Add});
    connect(create, &QPushButton::clicked, this, [this] { showAddSectionDialog(); });
    column->addWidget(create, 0, Qt::AlignHCenter);
    column->addStretch();
    return;
  }
  const bool known =
      selected_ && std::any_of(sections.begin(), sections.end(), [&](const Section& s) { return s.id == *selected_; });
  // A selection that still exists is kept across reloads. If B is selected among A, B and C and
  // then disappears, A takes its place. From here on selected_ holds a value, which the lines
  // below rely on when they dereference it.
  if (!known) selected_ = sections.first().id;
  addTable_->show();

  // The section bar.
  auto* barScroll = new QScrollArea;
  barScroll->setFixedHeight(60);
  barScroll->setFrameShape(QFrame::NoFrame);
  barScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  barScroll->setWidgetResizable(true);
  auto* bar = new QWidget;
  auto* chipsRow = new QHBoxLayout(bar);
  chipsRow->setContentsMargins(0, 10, 0, 10);
  chipsRow->setSpacing(10);
  for (const Section& section : sections) {
    auto* chip = new SectionChip(section, section.id == *selected_, editing_);
    const QString id = section.id;
    connect(chip, &QAbstractButton::clicked, this, [this, id] { selectSection(id); });
    // The section is captured by value, since the list it comes from ends with this function.
    // Outside the editing mode a long press does nothing, and the chip does not count it as a tap
    // either.
    connect(chip, &SectionChip::longPressed, this, [this, section] {
      if (editing_) showEditSectionDialog(section);
    });
    chipsRow->addWidget(chip);
    chips_.append(chip);
  }
  chipsRow->addStretch();
  barScroll->setWidget(bar);
  column->addWidget(barScroll);
  column->addWidget(divider());

  // The grid of the selected section's tables.
  const QList<RestaurantTable> tables = TableDB::getTablesBySection(*selected_);
  // Returns with the chips already in place, so another section can still be chosen from an empty
  // one.
  if (tables.isEmpty()) {
    emptyText_ = QStringLiteral("No tables in this section.");
    column->addStretch();
    column->addWidget(text(emptyText_, {.color = theme::textMuted, .size = 16, .textAlign = Qt::AlignCenter}));
    column->addStretch();
    return;
  }
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* gridBox = new SquareGrid(static_cast<int>(tables.size()));
  for (int i = 0; i < tables.size(); ++i) {
    auto* card = new TableCard(tables[i], editing_);
    // Copied for the handler, because `tables` is gone by the time the card is pressed. The tap
    // thus acts on the table as the card shows it.
    const RestaurantTable table = tables[i];
    connect(card, &QAbstractButton::clicked, this, [this, table] { handleTableTap(table); });
    // Fills row by row: the card with index 7 goes to row 7 / 6 = 1 and column 7 % 6 = 1.
    gridBox->grid()->addWidget(card, i / kColumns, i % kColumns);
    cards_.append(card);
  }
  // The first row after the cards takes the spare height, so a short grid stays at the top and its
  // cards are not stretched. With 13 tables that is row (13 + 5) / 6 = 3.
  gridBox->grid()->setRowStretch(static_cast<int>((tables.size() + kColumns - 1) / kColumns), 1);
  scroll->setWidget(gridBox);
  column->addWidget(scroll, 1);
}

// While editing, a tap changes the table itself; otherwise it opens the actions, which receive
// their own copies of the table and of the billing callback.
void TableManagement::handleTableTap(const RestaurantTable& table) {
  if (editing_) {
    showEditTableDialog(table);
    return;
  }
  (new TableActionsDialog(table, onOpenOrder_))->open();
}

Route* TableManagement::showAddSectionDialog() {
  // The number of existing sections becomes the new one's display order: with three sections it
  // gets 3, after 0, 1 and 2.
  const qint64 order = TableDB::getAllSections().size();
  DialogFrame* form = formDialog(QStringLiteral("Add Section"), QStringLiteral("Add"), Icon::Add, false);
  auto* name = textInput();
  form->column()->addWidget(new FormField(QStringLiteral("Section Name"), name));
  Route* route = form->open();
  // The handler below may start a flow that outlives the dialog or this screen. These guarded
  // pointers turn null when their object is destroyed, and the flow tests them after its awaits.
  QPointer<Route> guard(route);
  QPointer<TableManagement> self(this);
  Section section;
  // A new section is drawn in the theme's bright blue until someone picks its colour.
  section.color = css(theme::infoBright);
  section.displayOrder = order;
  section.isActive = true;
  const QPointer<QLineEdit> field(name);
  const QPointer<QPushButton> button(form->footPrimary());
  // The route is the connection's context, so the handler is dropped together with the dialog.
  connect(button, &QPushButton::clicked, route, [=] { saveSectionFlow(guard, self, field, button, section, true); });
  return route;
}

// Offers both saving and deletion. The handlers copy what they need from `section`, which comes by
// reference and need not outlast this call.
Route* TableManagement::showEditSectionDialog(const Section& section) {
  DialogFrame* form = formDialog(QStringLiteral("Edit Section"), QStringLiteral("Save"), Icon::Check, true);
  auto* name = textInput();
  name->setText(section.name);
  form->column()->addWidget(new FormField(QStringLiteral("Section Name"), name));
  Route* route = form->open();
  QPointer<Route> guard(route);
  QPointer<TableManagement> self(this);
  const QPointer<QLineEdit> field(name);
  const QPointer<QPushButton> saveButton(form->footPrimary());
  connect(saveButton, &QPushButton::clicked, route,
          [=] { saveSectionFlow(guard, self, field, saveButton, section, false); });
  // This button is there because the form was asked for as deletable. It is handed to the flow so
  // that it can be disabled during the request and enabled again after a failure.
  const QPointer<QPushButton> removeButton(form->footAside());
  const QString id = section.id;
  connect(removeButton, &QPushButton::clicked, route, [=] { deleteSectionFlow(guard, self, removeButton, id); });
  return route;
}

Route* TableManagement::showAddTableDialog() {
  // The caller gets null and no dialog when no section is selected, so the returned route must be
  // checked before use.
  if (!selected_) {
    showFailure(QStringLiteral("Select a section first"));
    return nullptr;
  }
  // Fixed when the form opens: the table goes into this section even if another is selected before
  // the form is saved.
  const QString sectionId = *selected_;
  DialogFrame* form = formDialog(QStringLiteral("Add Table"), QStringLiteral("Add"), Icon::Add, false);
  auto* number = textInput();
  auto* capacity = textInput();
  capacity->setText(QStringLiteral("4"));
  // Only a hint for on-screen keyboards; other characters can still be typed. The real check is
  // made in saveTableFlow.
  capacity->setInputMethodHints(Qt::ImhDigitsOnly);
  form->column()->addWidget(new FormField(QStringLiteral("Table Number"), number));
  form->column()->addWidget(new FormField(QStringLiteral("Capacity"), capacity));
  Route* route = form->open();
  QPointer<Route> guard(route);
  // A starting record tied to the section. Its name, number and capacity are filled in by
  // saveTableFlow from the checked fields before it is sent.
  const RestaurantTable fresh = RestaurantTable::make(QString(), sectionId, 0);
  const QPointer<QLineEdit> numberField(number);
  const QPointer<QLineEdit> capacityField(capacity);
  const QPointer<QPushButton> button(form->footPrimary());
  connect(button, &QPushButton::clicked, route,
          [=] { saveTableFlow(guard, numberField, capacityField, button, fresh, true); });
  return route;
}

Route* TableManagement::showEditTableDialog(const RestaurantTable& table) {
  DialogFrame* form = formDialog(QStringLiteral("Edit Table"), QStringLiteral("Save"), Icon::Check, true);
  auto* number = textInput();
  number->setText(table.tableNumber);
  auto* capacity = textInput();
  capacity->setText(QString::number(table.capacity));
  capacity->setInputMethodHints(Qt::ImhDigitsOnly);
  form->column()->addWidget(new FormField(QStringLiteral("Table Name"), number));
  form->column()->addWidget(new FormField(QStringLiteral("Capacity"), capacity));
  Route* route = form->open();
  QPointer<Route> guard(route);
  const QPointer<QLineEdit> numberField(number);
  const QPointer<QLineEdit> capacityField(capacity);
  const QPointer<QPushButton> saveButton(form->footPrimary());
  const QPointer<QPushButton> removeButton(form->footAside());
  const QString id = table.id;
  connect(saveButton, &QPushButton::clicked, route,
          [=] { saveTableFlow(guard, numberField, capacityField, saveButton, table, false); });
  connect(removeButton, &QPushButton::clicked, route, [=] { deleteTableFlow(guard, removeButton, id); });
  return route;
}

}  // namespace norvale
