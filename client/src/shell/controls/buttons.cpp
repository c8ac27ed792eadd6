#include "shell/controls/buttons.h"

#include <QHBoxLayout>
#include <QLabel>

#include "shell/controls/text.h"
#include <QStyle>

namespace norvale {

// --- primaryButton ---

QPushButton* primaryButton(Icon icon, const QString& label, std::function<void()> onPressed,
                           const QColor& backgroundColor) {
  auto* button = new QPushButton(label);
  button->setObjectName(QStringLiteral("primaryButton"));
  button->setIcon(iconOf(icon, Qt::white, 20));
  button->setIconSize(QSize(20, 20));
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(brandFont(15, 600));
  button->setStyleSheet(
      QStringLiteral("QPushButton#primaryButton { background: %1; color: white; border: none;"
                     " border-radius: 10px; padding: 20px; }"
                     "QPushButton#primaryButton:hover { background: %2; }"
                     "QPushButton#primaryButton:pressed { background: %3; }")
          .arg(backgroundColor.name(), backgroundColor.lighter(112).name(), backgroundColor.darker(115).name()));
  QObject::connect(button, &QPushButton::clicked, button, [onPressed = std::move(onPressed)] {
    if (onPressed) onPressed();
  });
  return button;
}

// --- SubmitButton ---

SubmitButton::SubmitButton(State state, std::function<void()> onPressed, QWidget* parent)
    : QPushButton(parent), state_(std::move(state)), onPressed_(std::move(onPressed)) {
  setObjectName(QStringLiteral("submitButton"));
  setCursor(Qt::PointingHandCursor);
  setFont(brandFont(16, 600));
  setMinimumHeight(50);
  // The sheet names no object: screens give their submit buttons names of their own.
  setStyleSheet(
      QStringLiteral("QPushButton { background: #0D6646; color: white; border: none; border-radius: 12px;"
                     " padding: 0 16px; }"
                     "QPushButton:hover { background: #13785A; }"
                     "QPushButton:pressed { background: #0A5238; }"
                     "QPushButton[loading=\"true\"] { background: #3D8A6E; }"
                     "QPushButton:disabled[loading=\"false\"] { background: #DCE3E0; color: #8A968F; }"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  spinner_ = new ActivityIndicator(10, Qt::white);
  layout->addWidget(spinner_, 0, Qt::AlignCenter);
  connect(this, &QPushButton::clicked, this, [this] {
    if (acceptsPress() && onPressed_) onPressed_();
  });
  apply();
}

void SubmitButton::setState(const State& state) {
  state_ = state;
  apply();
}

void SubmitButton::setLabel(const QString& label) {
  state_.label = label;
  apply();
}

void SubmitButton::setLoading(bool loading) {
  state_.isLoading = loading;
  apply();
}

void SubmitButton::setDisabledState(bool disabled) {
  state_.disabled = disabled;
  apply();
}

void SubmitButton::apply() {
  setText(state_.isLoading ? QString() : state_.label);
  spinner_->setVisible(state_.isLoading);
  setProperty("loading", state_.isLoading);
  setEnabled(acceptsPress());
  setFixedHeight(50);
  if (state_.fullWidth) {
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    setFixedWidth(150);
  }
  style()->unpolish(this);
  style()->polish(this);
}

FigureRowButton::FigureRowButton(const QString& label, const QColor& color, int size, QWidget* parent)
    : QPushButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFlat(true);
  setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  label_ = norvale::text(label, {.color = color, .size = size});
  label_->setObjectName(QStringLiteral("figureLabel"));
  value_ = norvale::text(QString(), {.color = color, .fontWeight = 600, .size = size});
  value_->setObjectName(QStringLiteral("figureValue"));
  for (QLabel* part : {label_, value_}) part->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(label_, 1);
  row->addWidget(value_);
}

void FigureRowButton::setValue(const QString& value) { value_->setText(value); }
QString FigureRowButton::label() const { return label_->text(); }
QString FigureRowButton::value() const { return value_->text(); }

}  // namespace norvale
