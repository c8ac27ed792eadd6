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
#include "orders/orders_ui.h"
#include "shell/controls/buttons.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/flow_layout.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

namespace {

constexpr int kColumns = 6;
constexpr int kGap = 20;
const QColor kInk{0x22, 0x26, 0x24};

void failure(const QString& message) { snack(message, {.color = colors::red700, .icon = Icon::Error}); }

QLineEdit* formField(const QString& text = {}) {
  auto* field = new QLineEdit(text);
  field->setMinimumHeight(42);
  field->setFont(brandFont(15));
  return field;
}

QWidget* labelled(const QString& label, QWidget* field) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(norvale::text(label, {.color = QColor(0x44, 0x4A, 0x47), .fontWeight = 600, .size = 13}));
  column->addWidget(field);
  return box;
}

// A small form dialog: a title, the fields, then the buttons (left ones first, then a stretch,
// then the right ones).
struct FormDialog {
  QWidget* body = nullptr;
  QVBoxLayout* column = nullptr;
  QHBoxLayout* buttons = nullptr;
};
FormDialog formDialog(const QString& heading, int width = 420) {
  FormDialog form;
  form.body = new QWidget;
  form.body->setFixedWidth(width - 50);
  form.column = new QVBoxLayout(form.body);
  form.column->setContentsMargins(0, 0, 0, 0);
  form.column->setSpacing(14);
  form.column->addWidget(title(heading, {.color = kInk, .size = 22}));
  form.buttons = new QHBoxLayout;
  form.buttons->setSpacing(8);
  return form;
}

// The capacity typed, 0 when it is no whole number.
qint64 capacityOf(const QLineEdit* field) {
  bool ok = false;
  const qint64 value = field->text().trimmed().toLongLong(&ok);
  return ok ? value : 0;
}

std::optional<QString> tableFormError(const QString& number, qint64 capacity) {
  if (number.isEmpty()) return QStringLiteral("Table number is required");
  if (capacity < 1) return QStringLiteral("Capacity must be at least 1");
  return std::nullopt;
}

bool answeredSuccess(const PosAnswer& answer) {
  return answer && answer->isObject() && answer->toObject().value(QStringLiteral("success")).toBool();
}


// The tables' grid: six columns, each row as high as a column is wide.
class SquareGrid : public QWidget {
 public:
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
    const int cell = std::max((width() - m.left() - m.right() - (kColumns - 1) * kGap) / kColumns, 60);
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
  const QString trimmed = name ? name->text().trimmed() : QString();
  if (trimmed.isEmpty()) {
    failure(QStringLiteral("Section name is required"));
    co_return;
  }
  section.name = trimmed;
  if (button) button->setEnabled(false);
  const auto saved = co_await TableDB::saveSection(section);
  if (!guard || guard->isClosed()) co_return;
  if (creating) {
    if (saved) {
      const QList<Section> sections = TableDB::getAllSections();
      if (screen && !sections.isEmpty()) screen->selectSection(sections.last().id);
      snack(QStringLiteral("Section created"));
    } else {
      failure(QStringLiteral("Failed to create section: ") + saved.error().message);
    }
    Navigator::instance().close(guard);
    co_return;
  }
  if (!saved) {
    if (button) button->setEnabled(true);
    failure(QStringLiteral("Failed to update section: ") + saved.error().message);
    co_return;
  }
  snack(QStringLiteral("Section updated"));
  Navigator::instance().close(guard);
}

QCoro::Task<void> deleteSectionFlow(QPointer<Route> editGuard, QPointer<Route> confirmGuard,
                                    QPointer<TableManagement> screen, QPointer<QPushButton> button, QString id) {
  if (button) button->setEnabled(false);
  const PosAnswer answer = co_await PosTables::deleteSection(id);
  const bool ok = answeredSuccess(answer);
  if (ok) co_await TableDB::refresh();
  Navigator::instance().close(confirmGuard);
  if (!editGuard || editGuard->isClosed()) co_return;
  if (!ok) {
    failure(QStringLiteral("Failed to delete section: ") +
            reading::messageOf(answer, QStringLiteral("Section deletion failed")));
    co_return;
  }
  if (screen) {
    const QList<Section> left = TableDB::getAllSections();
    screen->selectSection(left.isEmpty() ? QString() : left.first().id);
  }
  snack(QStringLiteral("Section deleted"));
  Navigator::instance().close(editGuard);
}

QCoro::Task<void> saveTableFlow(QPointer<Route> guard, QPointer<QLineEdit> number, QPointer<QLineEdit> capacity,
                                QPointer<QPushButton> button, RestaurantTable table, bool creating) {
  if (!number || !capacity) co_return;
  const QString typed = number->text().trimmed();
  const qint64 seats = capacityOf(capacity);
  if (const auto error = tableFormError(typed, seats)) {
    failure(*error);
    co_return;
  }
  table.name = typed;
  table.tableNumber = typed;
  table.capacity = seats;
  if (button) button->setEnabled(false);
  const auto saved = co_await TableDB::saveTable(table);
  if (!guard || guard->isClosed()) co_return;
  if (!saved) {
    if (button) button->setEnabled(true);
    failure((creating ? QStringLiteral("Failed to create table: ") : QStringLiteral("Failed to update table: ")) +
            saved.error().message);
    co_return;
  }
  snack(creating ? QStringLiteral("Table created") : QStringLiteral("Table updated"));
  Navigator::instance().close(guard);
}

QCoro::Task<void> deleteTableFlow(QPointer<Route> guard, QPointer<QPushButton> button, QString id) {
  if (button) button->setEnabled(false);
  const PosAnswer answer = co_await PosTables::deleteTable(id);
  const bool ok = answeredSuccess(answer);
  if (ok) co_await TableDB::refresh();
  if (!guard || guard->isClosed()) co_return;
  if (!ok) {
    if (button) button->setEnabled(true);
    failure(QStringLiteral("Failed to delete table: ") +
            reading::messageOf(answer, QStringLiteral("Table deletion failed")));
    co_return;
  }
  snack(QStringLiteral("Table deleted"));
  Navigator::instance().close(guard);
}

QCoro::Task<void> setStatusFlow(QString tableId, TableStatus status) {
  const auto saved = co_await TableDB::updateTableStatus(tableId, status);
  if (!saved) failure(QStringLiteral("Failed to update table: ") + saved.error().message);
}

QCoro::Task<void> closeOrderFlow(QPointer<Route> guard, QPointer<QWidget> actions, QPointer<QPushButton> button,
                                 QString tableId, QString orderId) {
  if (button) button->setEnabled(false);
  const auto freed = co_await TableDB::removeOrderFromTable(tableId, orderId);
  if (!freed) {
    if (button) button->setEnabled(true);
    failure(QStringLiteral("Failed to update table: ") + freed.error().message);
    co_return;
  }
  TableOrderDB::closeOrder(orderId);
  if (!guard || guard->isClosed()) co_return;
  Navigator::instance().close(guard);
  if (actions) Navigator::instance().closeRouteOf(actions);
}

}  // namespace

// --- TableCard ---

TableCard::TableCard(RestaurantTable table, bool editing, QWidget* parent)
    : QAbstractButton(parent), table_(std::move(table)), editing_(editing) {
  setCursor(Qt::PointingHandCursor);
  setText(table_.tableNumber);
  setAccessibleName(QStringLiteral("Table ") + table_.tableNumber);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

std::pair<int, int> TableCard::chairRows(qint64 capacity) {
  const int c = static_cast<int>(std::max<qint64>(capacity, 0));
  return {(c + 1) / 2, c / 2};
}

QColor TableCard::statusColor(TableStatus status) {
  switch (status) {
    case TableStatus::available:
      return QColor(0x2E, 0x7D, 0x32);
    case TableStatus::occupied:
      return QColor(0xD3, 0x2F, 0x2F);
    case TableStatus::reserved:
      return QColor(0xEF, 0x6C, 0x00);
    case TableStatus::cleaning:
      break;
  }
  return QColor(0x19, 0x76, 0xD2);
}

void TableCard::paintChairRow(QPainter& painter, const QRectF& area, int count, const QColor& color, bool upper) const {
  if (count <= 0) return;
  const int size = static_cast<int>(std::min(area.height(), area.width() / (count * 1.4)));
  if (size <= 2) return;
  const QPixmap chair = iconPixmap(glyph::Chair, color, size);
  const double step = area.width() / count;
  for (int i = 0; i < count; ++i) {
    const QPointF centre(area.left() + step * (i + 0.5), area.center().y());
    painter.save();
    painter.translate(centre);
    if (!upper) painter.rotate(180);
    painter.drawPixmap(QRectF(-size / 2.0, -size / 2.0, size, size), chair, chair.rect());
    painter.restore();
  }
}

void TableCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QColor color = statusColor(table_.status);
  const QRectF area = QRectF(rect()).adjusted(4, 4, -4, -4);
  if (underMouse()) {
    QPainterPath hover;
    hover.addRoundedRect(area, 14, 14);
    painter.fillPath(hover, withAlpha(color, 0.05));
  }
  const double chairHeight = std::max(12.0, area.height() * 0.18);
  const auto [above, below] = chairRows(table_.capacity);
  const QRectF upperRow(area.left() + area.width() * 0.12, area.top(), area.width() * 0.76, chairHeight);
  const QRectF lowerRow(area.left() + area.width() * 0.12, area.bottom() - chairHeight, area.width() * 0.76,
                        chairHeight);
  paintChairRow(painter, upperRow, above, color, true);
  paintChairRow(painter, lowerRow, below, color, false);

  const QRectF tableRect(area.left() + 6, upperRow.bottom() + 4, area.width() - 12,
                         lowerRow.top() - upperRow.bottom() - 8);
  QPainterPath shape;
  shape.addRoundedRect(tableRect, 14, 14);
  painter.fillPath(shape, withAlpha(color, 0.10));
  QPen border(editing_ ? colors::brand : withAlpha(color, 0.5), editing_ ? 2.5 : 1.6);
  painter.setPen(border);
  painter.drawPath(shape);

  // The number, and below it the "Occupied" tag or a small restaurant mark.
  const double numberSize = std::clamp(tableRect.height() * 0.26, 12.0, 30.0);
  painter.setPen(color);
  painter.setFont(brandFont(static_cast<int>(numberSize), 800));
  const QRectF numberRect(tableRect.left() + 6, tableRect.top(), tableRect.width() - 12, tableRect.height() * 0.58);
  painter.drawText(numberRect, Qt::AlignHCenter | Qt::AlignBottom,
                   painter.fontMetrics().elidedText(table_.tableNumber, Qt::ElideRight, int(numberRect.width())));
  const QRectF below2(tableRect.left(), numberRect.bottom() + 4, tableRect.width(),
                      tableRect.bottom() - numberRect.bottom() - 8);
  if (table_.currentOrderId && !table_.currentOrderId->isEmpty()) {
    painter.setFont(brandFont(12, 700));
    const QString tag = QStringLiteral("Occupied");
    const double w = painter.fontMetrics().horizontalAdvance(tag) + 16;
    const QRectF tagRect(below2.center().x() - w / 2, below2.top(), w, std::min(22.0, below2.height()));
    QPainterPath pill;
    pill.addRoundedRect(tagRect, tagRect.height() / 2, tagRect.height() / 2);
    painter.fillPath(pill, color);
    painter.setPen(Qt::white);
    painter.drawText(tagRect, Qt::AlignCenter, tag);
  } else {
    const int size = static_cast<int>(std::clamp(below2.height() * 0.7, 10.0, 20.0));
    painter.drawPixmap(QRectF(below2.center().x() - size / 2.0, below2.top(), size, size),
                       iconPixmap(glyph::Restaurant, withAlpha(color, 0.7), size), QRectF(0, 0, size, size));
  }
  if (editing_) {
    const int size = 16;
    painter.drawPixmap(QRectF(tableRect.right() - size - 6, tableRect.top() + 6, size, size),
                       iconPixmap(glyph::Edit, colors::brand, size), QRectF(0, 0, size, size));
  }
}

// --- SectionChip ---

SectionChip::SectionChip(const Section& section, bool selected, bool editing, QWidget* parent)
    : QAbstractButton(parent), id_(section.id), selected_(selected), editing_(editing), hold_(new QTimer(this)) {
  setText(section.name);
  setAccessibleName(section.name);
  setCursor(Qt::PointingHandCursor);
  setFont(brandFont(14, selected ? 700 : 500));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  hold_->setSingleShot(true);
  hold_->setInterval(550);
  connect(hold_, &QTimer::timeout, this, [this] {
    longPressFired_ = true;
    emit longPressed();
  });
}

QSize SectionChip::sizeHint() const {
  const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
  return {textWidth + 44 + (editing_ ? 22 : 0), 38};
}

void SectionChip::mousePressEvent(QMouseEvent* event) {
  longPressFired_ = false;
  hold_->start();
  QAbstractButton::mousePressEvent(event);
}

void SectionChip::mouseReleaseEvent(QMouseEvent* event) {
  hold_->stop();
  if (longPressFired_) {
    // A long press is not also a tap.
    setDown(false);
    event->accept();
    return;
  }
  QAbstractButton::mouseReleaseEvent(event);
}

void SectionChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
  QPainterPath pill;
  pill.addRoundedRect(area, area.height() / 2, area.height() / 2);
  painter.fillPath(pill, selected_ ? colors::brand : QColor(0xEC, 0xEF, 0xED));
  if (editing_) {
    painter.setPen(QPen(selected_ ? QColor(0xA5, 0xD6, 0xA7) : colors::brand, 2));
    painter.drawPath(pill);
  }
  const QColor ink = selected_ ? Qt::white : Qt::black;
  painter.setPen(ink);
  painter.setFont(font());
  QRectF textRect = area.adjusted(18, 0, -18, 0);
  if (editing_) textRect.adjust(0, 0, -20, 0);
  painter.drawText(textRect, Qt::AlignCenter | Qt::TextDontClip, text());
  if (editing_) {
    painter.drawPixmap(QRectF(textRect.right() + 4, area.center().y() - 8, 16, 16), iconPixmap(glyph::Edit, ink, 16),
                       QRectF(0, 0, 16, 16));
  }
}

// --- TableManagement ---

TableManagement::TableManagement(OpenTableOrder onOpenOrder, QWidget* parent)
    : QWidget(parent), onOpenOrder_(std::move(onOpenOrder)) {
  setObjectName(QStringLiteral("tableManagement"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 12);
  column->setSpacing(10);

  auto* bar = new QHBoxLayout;
  bar->setSpacing(10);
  bar->addWidget(title(QStringLiteral("Table Management"), {.color = kInk, .size = 24}), 1);
  editToggle_ = outlinedButton(glyph::Edit, QStringLiteral("Edit Layout"));
  connect(editToggle_, &QPushButton::clicked, this, [this] { setEditing(!editing_); });
  bar->addWidget(editToggle_);
  addSection_ = outlinedButton(Icon::Add, QStringLiteral("Add Section"));
  connect(addSection_, &QPushButton::clicked, this, [this] { showAddSectionDialog(); });
  bar->addWidget(addSection_);
  addTable_ = filledButton(Icon::Add, QStringLiteral("Add Table"));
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

  body_ = new QWidget;
  bodyLayout_ = new QVBoxLayout(body_);
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(body_, 1);

  connect(&TableDB::sections(), &ChangeNotifier::changed, this, &TableManagement::rebuild);
  connect(&TableDB::tables(), &ChangeNotifier::changed, this, &TableManagement::rebuild);
  rebuild();
  // Both reloads start at once; the body follows the lists as they arrive.
  TableDB::refresh();
  TableOrderDB::refresh();
}

void TableManagement::selectSection(const QString& id) {
  selected_ = id;
  rebuild();
}

void TableManagement::setEditing(bool editing) {
  editing_ = editing;
  editToggle_->setText(editing_ ? QStringLiteral("Finish Editing") : QStringLiteral("Edit Layout"));
  editToggle_->setIcon(iconOf(editing_ ? Icon::Check : glyph::Edit, tint::brand, 18));
  rebuild();
}

TableCard* TableManagement::cardOf(const QString& tableId) const {
  for (TableCard* card : cards_) {
    if (card->table().id == tableId) return card;
  }
  return nullptr;
}

QString TableManagement::emptyText() const { return emptyText_; }

void TableManagement::rebuild() {
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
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
    selected_.reset();
    addTable_->hide();
    emptyText_ = QStringLiteral("No sections defined.");
    column->addStretch();
    column->addWidget(text(emptyText_, {.color = tint::grey, .size = 16, .textAlign = Qt::AlignCenter}));
    auto* create = filledButton(Icon::Add, QStringLiteral("Create Section"));
    connect(create, &QPushButton::clicked, this, [this] { showAddSectionDialog(); });
    column->addWidget(create, 0, Qt::AlignHCenter);
    column->addStretch();
    return;
  }
  const bool known =
      selected_ && std::any_of(sections.begin(), sections.end(), [&](const Section& s) { return s.id == *selected_; });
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
  if (tables.isEmpty()) {
    emptyText_ = QStringLiteral("No tables in this section.");
    column->addStretch();
    column->addWidget(text(emptyText_, {.color = tint::grey, .size = 16, .textAlign = Qt::AlignCenter}));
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
    const RestaurantTable table = tables[i];
    connect(card, &QAbstractButton::clicked, this, [this, table] { handleTableTap(table); });
    gridBox->grid()->addWidget(card, i / kColumns, i % kColumns);
    cards_.append(card);
  }
  gridBox->grid()->setRowStretch(static_cast<int>((tables.size() + kColumns - 1) / kColumns), 1);
  scroll->setWidget(gridBox);
  column->addWidget(scroll, 1);
}

void TableManagement::handleTableTap(const RestaurantTable& table) {
  if (editing_) {
    showEditTableDialog(table);
    return;
  }
  showDialog(new TableActionsDialog(table, onOpenOrder_));
}

Route* TableManagement::showAddSectionDialog() {
  const qint64 order = TableDB::getAllSections().size();
  FormDialog form = formDialog(QStringLiteral("Add Section"));
  auto* name = formField();
  form.column->addWidget(labelled(QStringLiteral("Section Name"), name));
  auto* cancel = textButton(QStringLiteral("Cancel"));
  auto* add = filledButton(Icon::Add, QStringLiteral("Add"));
  form.buttons->addStretch();
  form.buttons->addWidget(cancel);
  form.buttons->addWidget(add);
  form.column->addLayout(form.buttons);
  Route* route = showDialog(form.body);
  QPointer<Route> guard(route);
  QPointer<TableManagement> self(this);
  connect(cancel, &QPushButton::clicked, route, [guard] { Navigator::instance().close(guard); });
  Section section;
  section.color = QStringLiteral("#2196F3");
  section.displayOrder = order;
  section.isActive = true;
  const QPointer<QLineEdit> field(name);
  const QPointer<QPushButton> button(add);
  connect(add, &QPushButton::clicked, route, [=] { saveSectionFlow(guard, self, field, button, section, true); });
  return route;
}

Route* TableManagement::showEditSectionDialog(const Section& section) {
  FormDialog form = formDialog(QStringLiteral("Edit Section"));
  auto* name = formField(section.name);
  form.column->addWidget(labelled(QStringLiteral("Section Name"), name));
  auto* remove = textButton(QStringLiteral("Delete"), tint::danger);
  auto* cancel = textButton(QStringLiteral("Cancel"));
  auto* save = filledButton(Icon::Check, QStringLiteral("Save"));
  form.buttons->addWidget(remove);
  form.buttons->addStretch();
  form.buttons->addWidget(cancel);
  form.buttons->addWidget(save);
  form.column->addLayout(form.buttons);
  Route* route = showDialog(form.body);
  QPointer<Route> guard(route);
  QPointer<TableManagement> self(this);
  connect(cancel, &QPushButton::clicked, route, [guard] { Navigator::instance().close(guard); });
  const QPointer<QLineEdit> field(name);
  const QPointer<QPushButton> saveButton(save);
  connect(save, &QPushButton::clicked, route, [=] { saveSectionFlow(guard, self, field, saveButton, section, false); });
  connect(remove, &QPushButton::clicked, route, [=] {
    FormDialog confirm = formDialog(QStringLiteral("Delete Section?"));
    auto* message = text(QStringLiteral("Tables in this section will remain in the system, but their section "
                                        "assignment will be cleared."),
                         {.color = tint::grey, .size = 14});
    message->setWordWrap(true);
    confirm.column->addWidget(message);
    auto* no = textButton(QStringLiteral("Cancel"));
    auto* yes = filledButton(Icon::Check, QStringLiteral("Delete"), tint::danger);
    confirm.buttons->addStretch();
    confirm.buttons->addWidget(no);
    confirm.buttons->addWidget(yes);
    confirm.column->addLayout(confirm.buttons);
    Route* confirmRoute = showDialog(confirm.body);
    QPointer<Route> confirmGuard(confirmRoute);
    connect(no, &QPushButton::clicked, confirmRoute, [confirmGuard] { Navigator::instance().close(confirmGuard); });
    const QPointer<QPushButton> yesButton(yes);
    const QString id = section.id;
    connect(yes, &QPushButton::clicked, confirmRoute,
            [=] { deleteSectionFlow(guard, confirmGuard, self, yesButton, id); });
  });
  return route;
}

Route* TableManagement::showAddTableDialog() {
  if (!selected_) {
    failure(QStringLiteral("Select a section first"));
    return nullptr;
  }
  const QString sectionId = *selected_;
  FormDialog form = formDialog(QStringLiteral("Add Table"));
  auto* number = formField();
  auto* capacity = formField(QStringLiteral("4"));
  capacity->setInputMethodHints(Qt::ImhDigitsOnly);
  form.column->addWidget(labelled(QStringLiteral("Table Number"), number));
  form.column->addWidget(labelled(QStringLiteral("Capacity"), capacity));
  auto* cancel = textButton(QStringLiteral("Cancel"));
  auto* add = filledButton(Icon::Add, QStringLiteral("Add"));
  form.buttons->addStretch();
  form.buttons->addWidget(cancel);
  form.buttons->addWidget(add);
  form.column->addLayout(form.buttons);
  Route* route = showDialog(form.body);
  QPointer<Route> guard(route);
  connect(cancel, &QPushButton::clicked, route, [guard] { Navigator::instance().close(guard); });
  const RestaurantTable fresh = RestaurantTable::make(QString(), sectionId, 0);
  const QPointer<QLineEdit> numberField(number);
  const QPointer<QLineEdit> capacityField(capacity);
  const QPointer<QPushButton> button(add);
  connect(add, &QPushButton::clicked, route,
          [=] { saveTableFlow(guard, numberField, capacityField, button, fresh, true); });
  return route;
}

Route* TableManagement::showEditTableDialog(const RestaurantTable& table) {
  FormDialog form = formDialog(QStringLiteral("Edit Table"));
  auto* number = formField(table.tableNumber);
  auto* capacity = formField(QString::number(table.capacity));
  capacity->setInputMethodHints(Qt::ImhDigitsOnly);
  form.column->addWidget(labelled(QStringLiteral("Table Name"), number));
  form.column->addWidget(labelled(QStringLiteral("Capacity"), capacity));
  auto* remove = textButton(QStringLiteral("Delete"), tint::danger);
  auto* cancel = textButton(QStringLiteral("Cancel"));
  auto* save = filledButton(Icon::Check, QStringLiteral("Save"));
  form.buttons->addWidget(remove);
  form.buttons->addStretch();
  form.buttons->addWidget(cancel);
  form.buttons->addWidget(save);
  form.column->addLayout(form.buttons);
  Route* route = showDialog(form.body);
  QPointer<Route> guard(route);
  connect(cancel, &QPushButton::clicked, route, [guard] { Navigator::instance().close(guard); });
  const QPointer<QLineEdit> numberField(number);
  const QPointer<QLineEdit> capacityField(capacity);
  const QPointer<QPushButton> saveButton(save);
  const QPointer<QPushButton> removeButton(remove);
  const QString id = table.id;
  connect(save, &QPushButton::clicked, route,
          [=] { saveTableFlow(guard, numberField, capacityField, saveButton, table, false); });
  connect(remove, &QPushButton::clicked, route, [=] { deleteTableFlow(guard, removeButton, id); });
  return route;
}

// --- TableActionsDialog ---

TableActionsDialog::TableActionsDialog(RestaurantTable table, OpenTableOrder onOpenOrder, QWidget* parent)
    : QWidget(parent), table_(std::move(table)), onOpenOrder_(std::move(onOpenOrder)) {
  setObjectName(QStringLiteral("tableActions"));
  setFixedWidth(600 - 50);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(title(table_.tableNumber, {.color = kInk, .size = 26}));

  const QString orderId = table_.currentOrderId.value_or(QString());
  if (orderId.isEmpty()) {
    column->addWidget(
        text(QStringLiteral("No active orders"), {.color = tint::grey, .size = 15, .textAlign = Qt::AlignCenter}));
  } else {
    column->addWidget(text(QStringLiteral("Active Order:"), {.color = kInk, .fontWeight = 700, .size = 15}));
    const auto shadow = TableOrderDB::getOrder(orderId);
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("orderTile"));
    tile->setStyleSheet(QStringLiteral("QFrame#orderTile { background: #F4F6F5; border-radius: 12px; }"));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(14, 10, 10, 10);
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    auto* heading = new QHBoxLayout;
    heading->addWidget(
        text(QStringLiteral("Order ") + (shadow ? shadowOrderLabel(*shadow) : shortOrderLabel(orderId)),
             {.color = kInk, .fontWeight = 700, .size = 14}));
    // An order this device holds no copy of is not shown as a stored key.
    const QString status =
        shadow ? (shadow->status == TableOrderStatus::active ? QStringLiteral("ACTIVE") : QStringLiteral("COMPLETED"))
               : QStringLiteral("NOT ON THIS DEVICE");
    orderStatus_ = text(status, {.color = tint::brand, .fontWeight = 700, .size = 12});
    heading->addWidget(orderStatus_);
    heading->addStretch();
    left->addLayout(heading);
    if (shadow && !shadow->items.isEmpty()) {
      auto* tagsBox = new QWidget;
      auto* tags = new FlowLayout(tagsBox, 6, 6);
      tags->setContentsMargins(0, 0, 0, 0);
      for (const auto& item : shadow->items) {
        auto* tag = text(formatNumberToFixedText(static_cast<double>(item.quantity)) + QStringLiteral("x ") + item.name,
                         {.color = kInk, .size = 12});
        tag->setStyleSheet(tag->styleSheet() + QStringLiteral("QLabel { background: white; border-radius: 8px;"
                                                              " padding: 2px 8px; }"));
        tags->addWidget(tag);
      }
      left->addWidget(tagsBox);
    }
    row->addLayout(left, 1);
    closeOrder_ = new QPushButton;
    closeOrder_->setAccessibleName(QStringLiteral("Close order"));
    closeOrder_->setToolTip(QStringLiteral("Close order"));
    closeOrder_->setIcon(iconOf(Icon::Close, Qt::white, 18));
    closeOrder_->setFixedSize(38, 38);
    closeOrder_->setCursor(Qt::PointingHandCursor);
    closeOrder_->setStyleSheet(
        QStringLiteral("QPushButton { background: #D32F2F; border-radius: 19px; border: none; }"));
    openOrder_ = new QPushButton;
    openOrder_->setAccessibleName(QStringLiteral("Open in billing"));
    openOrder_->setToolTip(QStringLiteral("Open in billing"));
    openOrder_->setIcon(iconOf(glyph::ArrowForward, Qt::white, 18));
    openOrder_->setFixedSize(38, 38);
    openOrder_->setCursor(Qt::PointingHandCursor);
    openOrder_->setStyleSheet(
        QStringLiteral("QPushButton { background: #0D6646; border-radius: 19px; border: none; }"));
    row->addWidget(closeOrder_);
    row->addWidget(openOrder_);
    column->addWidget(tile);
    connect(openOrder_, &QPushButton::clicked, this, [this, orderId] {
      const auto held = TableOrderDB::getOrder(orderId);
      if (!held || !onOpenOrder_) return;
      OpenTableOrder open = onOpenOrder_;
      Navigator::instance().closeRouteOf(this);
      open(*held);
    });
    connect(closeOrder_, &QPushButton::clicked, this, [this, orderId] {
      if (TableOrderDB::getOrder(orderId)) confirmCloseOrder();
    });
  }

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch();
  newOrder_ = primaryButton(Icon::Add, QStringLiteral("New Order"), [this] { startNewOrder(); });
  buttons->addWidget(newOrder_);
  const bool linked = !orderId.isEmpty();
  const auto setStatus = [this](TableStatus status) {
    const QString id = table_.id;
    Navigator::instance().closeRouteOf(this);
    setStatusFlow(id, status);
  };
  if (table_.status != TableStatus::available && !linked) {
    markAvailable_ = primaryButton(
        Icon::Check, QStringLiteral("Mark Available"), [setStatus] { setStatus(TableStatus::available); },
        QColor(0x2E, 0x7D, 0x32));
    buttons->addWidget(markAvailable_);
  }
  if (table_.status == TableStatus::available) {
    reserve_ = primaryButton(
        Icon::Schedule, QStringLiteral("Reserve Table"), [setStatus] { setStatus(TableStatus::reserved); },
        QColor(0xEF, 0x6C, 0x00));
    buttons->addWidget(reserve_);
  }
  buttons->addStretch();
  column->addLayout(buttons);
}

QString TableActionsDialog::orderStatusText() const { return orderStatus_ ? orderStatus_->text() : QString(); }

QCoro::Task<void> TableActionsDialog::startNewOrder() {
  const RestaurantTable table = table_;
  const OpenTableOrder open = onOpenOrder_;
  Navigator::instance().closeRouteOf(this);

  TableOrder shadow;
  shadow.id = QString::number(QDateTime::currentMSecsSinceEpoch());
  shadow.tableId = table.id;
  shadow.createdAt = QDateTime::currentMSecsSinceEpoch();
  shadow.status = TableOrderStatus::active;
  shadow.orderType = OrderType::dineIn;
  shadow.notes = QString();
  TableOrderDB::saveOrder(shadow);
  const QString tableId = table.id;
  const QString orderId = shadow.id;
  const auto linked = co_await TableDB::addOrderToTable(tableId, orderId);
  if (!linked) {
    // Marking the table needs the right to manage tables; the order itself does not: the server
    // occupies the table when the order is saved. Without the right the order still opens.
    qDebug().noquote() << QStringLiteral("Marking the table occupied failed: ") + linked.error().message;
    if (!open) failure(QStringLiteral("The table could not be marked occupied: ") + sentenceCase(linked.error().message));
  }
  if (open) open(shadow);
}

Route* TableActionsDialog::confirmCloseOrder() {
  const QString orderId = table_.currentOrderId.value_or(QString());
  const auto shadow = TableOrderDB::getOrder(orderId);
  FormDialog confirm =
      formDialog(QStringLiteral("Close Order ") + (shadow ? shadowOrderLabel(*shadow) : shortOrderLabel(orderId)), 460);
  // Says what happens: only the table is freed here; the order itself is not touched.
  auto* message = text(QStringLiteral("The table will be marked available and this order taken off it here. "
                                      "The order itself stays open and can still be found under Orders."),
                       {.color = tint::grey, .size = 14});
  message->setWordWrap(true);
  confirm.column->addWidget(message);
  auto* no = textButton(QStringLiteral("Cancel"));
  auto* yes = filledButton(Icon::Close, QStringLiteral("Close Order"), tint::danger);
  confirm.buttons->addStretch();
  confirm.buttons->addWidget(no);
  confirm.buttons->addWidget(yes);
  confirm.column->addLayout(confirm.buttons);
  Route* route = showDialog(confirm.body);
  QPointer<Route> guard(route);
  const QString tableId = table_.id;
  connect(no, &QPushButton::clicked, route, [guard] { Navigator::instance().close(guard); });
  const QPointer<QWidget> actions(this);
  const QPointer<QPushButton> button(yes);
  connect(yes, &QPushButton::clicked, route, [=] { closeOrderFlow(guard, actions, button, tableId, orderId); });
  return route;
}

}  // namespace norvale
