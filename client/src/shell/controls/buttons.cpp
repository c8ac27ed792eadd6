#include "shell/controls/buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "shell/controls/text.h"
#include <QStyle>

namespace norvale {

// --- the button kinds ---

namespace {

struct Metrics {
  int font;
  int glyph;
  int minimumHeight;
  const char* padding;
};

Metrics metricsOf(ButtonSize size) {
  switch (size) {
    case ButtonSize::Regular:
      return {15, 20, 44, "0 18px"};
    case ButtonSize::Compact:
      break;
  }
  return {14, 18, 40, "9px 16px"};
}

template <typename Button>
Button* prepared(Button* button, const QString& defaultName, const ButtonLook& look, std::function<void()> onPressed) {
  button->setObjectName(look.name.isEmpty() ? defaultName : look.name);
  button->setCursor(Qt::PointingHandCursor);
  QObject::connect(button, &QAbstractButton::clicked, button, [onPressed = std::move(onPressed)] {
    if (onPressed) onPressed();
  });
  return button;
}

// The filled, outlined and text kinds differ only in their sheet and the glyph's colour: `sheet`
// takes the look's colour as %1, the size's padding as %2 and the colour under the pointer as %3.
QPushButton* kindButton(const QString& label, const QString& defaultName, const ButtonLook& look,
                        const QColor& glyphColor, const QString& sheet, const QColor& hover,
                        std::function<void()> onPressed) {
  const Metrics m = metricsOf(look.size);
  auto* button = prepared(new QPushButton(label), defaultName, look, std::move(onPressed));
  button->setFont(brandFont(m.font, 600));
  button->setMinimumHeight(m.minimumHeight);
  if (look.icon) {
    button->setIcon(iconOf(*look.icon, glyphColor, m.glyph));
    button->setIconSize(QSize(m.glyph, m.glyph));
  }
  button->setStyleSheet(themed(sheet).arg(css(look.color), QLatin1String(m.padding), css(hover)));
  return button;
}

}  // namespace

QPushButton* filledButton(const QString& label, std::function<void()> onPressed, const ButtonLook& look) {
  return kindButton(label, QStringLiteral("filledButton"), look, theme::onColor,
                    QStringLiteral("QPushButton { background: %1; color: @onColor; border: none;"
                                   " border-radius: 10px; padding: %2; }"
                                   "QPushButton:hover { background: %3; }"
                                   "QPushButton:pressed { background: ") +
                        css(look.color.darker(115)) +
                        QStringLiteral("; }"
                                       "QPushButton:disabled { background: @disabledFill; color: @iconMuted; }"),
                    look.color.lighter(112), std::move(onPressed));
}

QPushButton* outlinedButton(const QString& label, std::function<void()> onPressed, const ButtonLook& look) {
  return kindButton(label, QStringLiteral("outlinedButton"), look, look.color,
                    QStringLiteral("QPushButton { background: @surface; color: %1; border: 1px solid %1;"
                                   " border-radius: 10px; padding: %2; }"
                                   "QPushButton:hover { background: %3; }"
                                   "QPushButton:disabled { color: @textFaint; border-color: @controlBorder; }"),
                    withAlpha(look.color, 0.08), std::move(onPressed));
}

QPushButton* textButton(const QString& label, std::function<void()> onPressed, const ButtonLook& look) {
  return kindButton(label, QStringLiteral("textButton"), look, look.color,
                    QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                                   " border-radius: 10px; padding: %2; }"
                                   "QPushButton:hover { background: %3; }"
                                   "QPushButton:disabled { color: @textFaint; }"),
                    withAlpha(look.color, 0.08), std::move(onPressed));
}

QPushButton* primaryButton(const QString& label, std::function<void()> onPressed, const ButtonLook& look) {
  auto* button = prepared(new QPushButton(label), QStringLiteral("primaryButton"), look, std::move(onPressed));
  if (look.icon) {
    button->setIcon(iconOf(*look.icon, theme::onColor, 20));
    button->setIconSize(QSize(20, 20));
  }
  button->setFont(brandFont(15, 600));
  button->setStyleSheet(themed(QStringLiteral("QPushButton { background: %1; color: @onColor; border: none;"
                                              " border-radius: 10px; padding: 20px; }"
                                              "QPushButton:hover { background: %2; }"
                                              "QPushButton:pressed { background: %3; }"))
                            .arg(css(look.color), css(look.color.lighter(112)), css(look.color.darker(115))));
  return button;
}

QToolButton* iconButton(const QString& tooltip, std::function<void()> onPressed, const ButtonLook& look, int size) {
  auto* button = prepared(new QToolButton, QStringLiteral("iconButton"), look, std::move(onPressed));
  button->setIcon(iconOf(look.icon.value_or(Icon::Close), look.color, size));
  button->setIconSize(QSize(size, size));
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setAutoRaise(true);
  button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px; padding: 6px; }"
                                       "QToolButton:hover { background: %2; }")
                            .arg(size / 2 + 6)
                            .arg(css(withAlpha(look.color, 0.1))));
  return button;
}

// --- SubmitButton ---

SubmitButton::SubmitButton(State state, std::function<void()> onPressed, QWidget* parent)
    : SubmitButton(std::move(state), std::move(onPressed), Look{}, parent) {}

SubmitButton::SubmitButton(State state, std::function<void()> onPressed, Look look, QWidget* parent)
    : QPushButton(parent), state_(std::move(state)), look_(std::move(look)), onPressed_(std::move(onPressed)) {
  setObjectName(QStringLiteral("submitButton"));
  setCursor(Qt::PointingHandCursor);
  // The sheets name no object: screens give their submit buttons names of their own.
  if (look_.compact) {
    setFont(brandFont(14, 600));
    setMinimumHeight(40);
    setStyleSheet(themed(QStringLiteral("QPushButton { background: %1; color: @onColor; border: none;"
                                        " border-radius: 10px; padding: 9px 18px; }"
                                        "QPushButton:hover { background: %2; }"
                                        "QPushButton[loading=\"true\"] { background: %3; }"
                                        "QPushButton:disabled[loading=\"false\"] { background: @disabledFill;"
                                        " color: @iconMuted; }"))
                      .arg(css(look_.color), css(look_.color.lighter(112)), css(look_.color.lighter(150))));
  } else {
    setFont(brandFont(16, 600));
    setMinimumHeight(50);
    setStyleSheet(themed(
        QStringLiteral("QPushButton { background: @brand; color: @onColor; border: none; border-radius: 12px;"
                       " padding: 0 16px; }"
                       "QPushButton:hover { background: @brandHover; }"
                       "QPushButton:pressed { background: @brandPressed; }"
                       "QPushButton[loading=\"true\"] { background: @brandBusy; }"
                       "QPushButton:disabled[loading=\"false\"] { background: @disabledFill; color: @iconMuted; }")));
  }
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  spinner_ = new ActivityIndicator(look_.compact ? 8 : 10, theme::onColor);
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
  if (look_.compact) {
    // The label stays the button's measure while the ring is drawn over an emptied face.
    setMinimumWidth(state_.isLoading ? fontMetrics().horizontalAdvance(state_.label) + 36 : 0);
  } else {
    setFixedHeight(50);
    if (state_.fullWidth) {
      setMinimumWidth(0);
      setMaximumWidth(QWIDGETSIZE_MAX);
      setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
      setFixedWidth(150);
    }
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
QSize FigureRowButton::sizeHint() const { return layout()->sizeHint(); }
QSize FigureRowButton::minimumSizeHint() const { return layout()->minimumSize(); }

}  // namespace norvale
