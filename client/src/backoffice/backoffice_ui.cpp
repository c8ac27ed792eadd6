#include "backoffice/backoffice_ui.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/controls/dialogs.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/navigator.h"

namespace norvale::backoffice {

namespace {

QPushButton* styledButton(const QString& objectName, const QString& label, std::function<void()> onPressed,
                          const QString& sheet) {
  auto* button = new QPushButton(label);
  button->setProperty("bo", objectName);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(brandFont(14, 600));
  button->setStyleSheet(sheet);
  QObject::connect(button, &QPushButton::clicked, button, [onPressed = std::move(onPressed)] {
    if (onPressed) onPressed();
  });
  return button;
}

QString rgba(const QColor& c, double alpha) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

}  // namespace

void showSuccess(const QString& message) { snack(message); }

void showFailure(const QString& message) { snack(message, {.color = colors::red700, .icon = Icon::Error}); }

QPushButton* outlinedButton(const QString& label, std::function<void()> onPressed, std::optional<Icon> icon,
                            const QColor& color) {
  auto* button = styledButton(
      QStringLiteral("outlinedButton"), label, std::move(onPressed),
      QStringLiteral("QPushButton[bo=\"outlinedButton\"] { background: white; color: %1; border: 1px solid %1;"
                     " border-radius: 10px; padding: 9px 16px; }"
                     "QPushButton[bo=\"outlinedButton\"]:hover { background: %2; }"
                     "QPushButton[bo=\"outlinedButton\"]:disabled { color: #9E9E9E; border-color: #D0D0D0; }")
          .arg(color.name(), rgba(color, 0.08)));
  if (icon) {
    button->setIcon(iconOf(*icon, color, 18));
    button->setIconSize(QSize(18, 18));
  }
  return button;
}

QPushButton* textButton(const QString& label, std::function<void()> onPressed, const QColor& color) {
  return styledButton(
      QStringLiteral("flatTextButton"), label, std::move(onPressed),
      QStringLiteral("QPushButton[bo=\"flatTextButton\"] { background: transparent; color: %1; border: none;"
                     " padding: 9px 14px; border-radius: 10px; }"
                     "QPushButton[bo=\"flatTextButton\"]:hover { background: %2; }"
                     "QPushButton[bo=\"flatTextButton\"]:disabled { color: #9E9E9E; }")
          .arg(color.name(), rgba(color, 0.08)));
}

QPushButton* filledButton(const QString& label, std::function<void()> onPressed, std::optional<Icon> icon,
                          const QColor& color) {
  auto* button = styledButton(
      QStringLiteral("filledButton"), label, std::move(onPressed),
      QStringLiteral(
          "QPushButton[bo=\"filledButton\"] { background: %1; color: white; border: none; border-radius: 10px;"
          " padding: 10px 18px; }"
          "QPushButton[bo=\"filledButton\"]:hover { background: %2; }"
          "QPushButton[bo=\"filledButton\"]:disabled { background: #DCE3E0; color: #8A968F; }")
          .arg(color.name(), color.lighter(112).name()));
  if (icon) {
    button->setIcon(iconOf(*icon, Qt::white, 18));
    button->setIconSize(QSize(18, 18));
  }
  button->setMinimumHeight(42);
  return button;
}

QFrame* card(const QString& objectName, int radius) {
  auto* frame = new QFrame;
  frame->setObjectName(objectName);
  frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid %2; border-radius: %3px; }")
                           .arg(objectName, tone::border.name())
                           .arg(radius));
  return frame;
}

QPushButton* filterChip(const QString& label, bool selected, const QColor& color, std::function<void()> onTap) {
  auto* chip = styledButton(QStringLiteral("filterChip"), label, std::move(onTap), {});
  chip->setCheckable(false);
  setChipSelected(chip, selected, color);
  return chip;
}

void setChipSelected(QPushButton* chip, bool selected, const QColor& color) {
  chip->setProperty("selected", selected);
  chip->setFont(brandFont(14, selected ? 700 : 500));
  chip->setStyleSheet(
      selected ? QStringLiteral("QPushButton[bo=\"filterChip\"] { background: %1; color: white; border: 1px "
                                "solid %1; border-radius: 17px; padding: 7px 16px; }")
                     .arg(color.name())
               : QStringLiteral("QPushButton[bo=\"filterChip\"] { background: #F5F5F5; color: #424242; border: "
                                "1px solid #D6D6D6; border-radius: 17px; padding: 7px 16px; }"
                                "QPushButton[bo=\"filterChip\"]:hover { background: #EEEEEE; }"));
}

QLabel* pill(const QString& value, const QColor& color) {
  auto* label = new QLabel(value);
  label->setProperty("bo", QStringLiteral("pill"));
  label->setFont(brandFont(12, 600));
  label->setStyleSheet(
      QStringLiteral("QLabel[bo=\"pill\"] { background: %1; color: %2; border-radius: 9px; padding: 3px 9px; }")
          .arg(rgba(color, 0.12), color.darker(115).name()));
  return label;
}

QLineEdit* lineField(const QString& placeholder) {
  auto* field = new QLineEdit;
  field->setPlaceholderText(placeholder);
  field->setMinimumHeight(42);
  return field;
}

QPlainTextEdit* multiLineField(int lines) {
  auto* field = new QPlainTextEdit;
  field->setTabChangesFocus(true);
  const int lineHeight = field->fontMetrics().lineSpacing();
  field->setFixedHeight(lines * lineHeight + 26);
  return field;
}

QWidget* formField(const QString& label, QWidget* field, QLabel** error) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(5);
  if (!label.isEmpty()) column->addWidget(text(label, {.color = colors::nearBlack, .fontWeight = 600, .size = 13}));
  column->addWidget(field);
  auto* errorLine = text(QString(), {.color = colors::red700, .size = 12});
  errorLine->setObjectName(QStringLiteral("fieldError"));
  errorLine->hide();
  column->addWidget(errorLine);
  if (error) *error = errorLine;
  return box;
}

void setFieldError(QLabel* error, const QString& message) {
  if (!error) return;
  error->setText(message);
  error->setVisible(!message.isEmpty());
}

QLabel* letterBadge(const QString& name, int size, const QColor& background, const QColor& foreground) {
  const QString trimmed = name.trimmed();
  auto* badge = new QLabel(trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper());
  badge->setProperty("bo", QStringLiteral("badge"));
  badge->setAlignment(Qt::AlignCenter);
  badge->setFixedSize(size, size);
  badge->setFont(brandFont(size * 4 / 9, 700));
  badge->setStyleSheet(QStringLiteral("QLabel[bo=\"badge\"] { background: %1; color: %2; border-radius: %3px; }")
                           .arg(background.name(), foreground.name())
                           .arg(size / 2));
  return badge;
}

QCoro::Task<bool> confirm(QString heading, QString message, QString confirmLabel, QColor confirmColor) {
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("confirmDialog"));
  body->setFixedWidth(380);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(title(heading, {.size = 21}));
  auto* messageLabel = text(message, {.color = colors::grey600, .size = 15});
  messageLabel->setWordWrap(true);
  column->addWidget(messageLabel);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  Route* route = nullptr;
  auto* cancel = textButton(QStringLiteral("Cancel"), [&route] { Navigator::instance().close(route, false); });
  cancel->setProperty("cancelButton", true);
  auto* ok = filledButton(
      confirmLabel, [&route] { Navigator::instance().close(route, true); }, std::nullopt, confirmColor);
  ok->setProperty("confirmButton", true);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  column->addLayout(buttons);
  route = showDialog(body);
  const QVariant result = co_await Navigator::waitFor(route);
  co_return result.toBool();
}

}  // namespace norvale::backoffice

namespace norvale::backoffice {

ResponsiveGrid::ResponsiveGrid(int maxCellWidth, int spacing, double aspect, QWidget* parent)
    : QWidget(parent), maxCellWidth_(maxCellWidth), spacing_(spacing), aspect_(aspect) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ResponsiveGrid::setCells(const QList<QWidget*>& cells) {
  for (QWidget* old : cells_) {
    old->hide();
    old->deleteLater();
  }
  cells_ = cells;
  for (QWidget* cell : cells_) {
    cell->setParent(this);
    cell->show();
  }
  updateGeometry();
  place();
}

int ResponsiveGrid::columnsFor(int width) const {
  if (width <= 0) return 1;
  // The fewest columns whose cells stay within the widest cell.
  int columns = (width + spacing_ + maxCellWidth_ + spacing_ - 1) / (maxCellWidth_ + spacing_);
  return std::max(columns, 1);
}

int ResponsiveGrid::heightForWidth(int width) const {
  if (cells_.isEmpty()) return 0;
  const int columns = columnsFor(width);
  const int cellWidth = (width - spacing_ * (columns - 1)) / columns;
  const int cellHeight = static_cast<int>(cellWidth / aspect_);
  const int rows = static_cast<int>((cells_.size() + columns - 1) / columns);
  return rows * cellHeight + (rows - 1) * spacing_;
}

QSize ResponsiveGrid::sizeHint() const {
  const int w = width() > 0 ? width() : maxCellWidth_ * 3;
  return {w, heightForWidth(w)};
}

void ResponsiveGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void ResponsiveGrid::place() {
  const int width = this->width();
  if (width <= 0) return;
  const int columns = columnsFor(width);
  const int cellWidth = (width - spacing_ * (columns - 1)) / columns;
  const int cellHeight = static_cast<int>(cellWidth / aspect_);
  for (int i = 0; i < cells_.size(); ++i) {
    const int row = i / columns;
    const int col = i % columns;
    cells_[i]->setGeometry(col * (cellWidth + spacing_), row * (cellHeight + spacing_), cellWidth, cellHeight);
  }
  const int needed = heightForWidth(width);
  if (minimumHeight() != needed) setMinimumHeight(needed);
}

}  // namespace norvale::backoffice

#include <QMouseEvent>

namespace norvale::backoffice {

TapFrame::TapFrame(std::function<void()> onTap, QWidget* parent) : QFrame(parent), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
}

void TapFrame::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

}  // namespace norvale::backoffice
