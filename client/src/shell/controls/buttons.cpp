/*
 * Builds the app's buttons from a kind and a look, and gives them a busy state in which a ring
 * takes the place of the words. The kind and the look become a font, sizes and a style sheet in
 * restyleButton, which can be called again to change a button's look. Busy is a dynamic property
 * that the sheets select on, so a change of it is followed by a repolish. Submit buttons go their
 * own way: they keep a state of their own, apply() sets the widget from it, and the busy functions
 * pass them on to it.
 */
#include "shell/controls/buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "shell/controls/text.h"

namespace norvale {

// --- the button kinds ---

namespace {

struct Metrics {
  int font;
  int weight;
  int glyph;
  int minimumHeight;
  const char* padding;
};

Metrics metricsOf(ButtonSize size) {
  switch (size) {
    case ButtonSize::Regular:
      return {15, 600, 20, 44, "0 18px"};
    case ButtonSize::Large:
      return {15, 700, 18, 50, "0 18px"};
    case ButtonSize::Compact:
      break;
  }
  return {14, 600, 18, 40, "9px 16px"};
}

QString defaultName(ButtonKind kind) {
  switch (kind) {
    case ButtonKind::Filled:
      return QStringLiteral("filledButton");
    case ButtonKind::Outlined:
      return QStringLiteral("outlinedButton");
    case ButtonKind::Text:
      return QStringLiteral("textButton");
    case ButtonKind::Tinted:
      return QStringLiteral("tintedButton");
    case ButtonKind::Submit:
      return QStringLiteral("submitButton");
    case ButtonKind::Primary:
      break;
  }
  return QStringLiteral("primaryButton");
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

// Each kind's sheet: "@tone" is the look's colour, "@hover", "@pressed" and "@busy" its shades
// under the pointer, held down and while busy, "@tint" the tinted kind's fill; %1 is the size's
// padding.
QString kindSheet(ButtonKind kind, const ButtonLook& look, const Metrics& m) {
  const QColor& tone = look.color;
  switch (kind) {
    case ButtonKind::Filled:
      // The order of the rules matters: a busy button is disabled too, and of two equally specific
      // rules the later one wins, so the busy rule stands last. The shades work on the HSV value:
      // a tone of value 100 becomes about 112 under the pointer, 86 held down and 150 while busy.
      // Large has its own disabled colours.
      return themed(QStringLiteral("QPushButton { background: @tone; color: @onColor; border: none;"
                                   " border-radius: 10px; padding: %1; }"
                                   "QPushButton:hover { background: @hover; }"
                                   "QPushButton:pressed { background: @pressed; }"
                                   "QPushButton:disabled { background: @idle; color: @idleText; }"
                                   "QPushButton[busy=\"true\"] { background: @busy; }"),
                    {{u"tone", tone},
                     {u"hover", tone.lighter(112)},
                     {u"pressed", tone.darker(115)},
                     {u"busy", tone.lighter(150)},
                     {u"idle", look.size == ButtonSize::Large ? theme::inactive : theme::disabledFill},
                     {u"idleText", look.size == ButtonSize::Large ? theme::onColor : theme::iconMuted}})
          .arg(QLatin1String(m.padding));
    case ButtonKind::Outlined:
      return themed(QStringLiteral("QPushButton { background: @surface; color: @tone; border: 1px solid @tone;"
                                   " border-radius: 10px; padding: %1; }"
                                   "QPushButton:hover { background: @tone/8; }"
                                   "QPushButton:disabled { color: @textFaint; border-color: @controlBorder; }"
                                   "QPushButton[busy=\"true\"] { background: @surface; border-color: @tone; }"),
                    {{u"tone", tone}})
          .arg(QLatin1String(m.padding));
    case ButtonKind::Text:
      return themed(QStringLiteral("QPushButton { background: transparent; color: @tone; border: none;"
                                   " border-radius: 10px; padding: %1; }"
                                   "QPushButton:hover { background: @tone/8; }"
                                   "QPushButton:disabled { color: @textFaint; }"),
                    {{u"tone", tone}})
          .arg(QLatin1String(m.padding));
    case ButtonKind::Tinted:
      return themed(QStringLiteral("QPushButton { background: @tint; color: @tone; border: none;"
                                   " border-radius: 10px; padding: %1; }"
                                   "QPushButton:disabled { color: @textFaint; }"),
                    {{u"tone", tone}, {u"tint", look.fill.value_or(withAlpha(tone, 0.1))}})
          .arg(QLatin1String(m.padding));
    case ButtonKind::Primary:
    case ButtonKind::Submit:
      break;
  }
  // This sheet has its padding written in and takes no %1; restyleButton sets no minimum height
  // for the primary kind, so 20px above and below the label make the height. Submit buttons do not
  // come here, as restyleButton returns before asking for a sheet.
  return themed(
      QStringLiteral("QPushButton { background: @tone; color: @onColor; border: none;"
                     " border-radius: 10px; padding: 20px; }"
                     "QPushButton:hover { background: @hover; }"
                     "QPushButton:pressed { background: @pressed; }"
                     "QPushButton[busy=\"true\"] { background: @busy; }"),
      {{u"tone", tone}, {u"hover", tone.lighter(112)}, {u"pressed", tone.darker(115)}, {u"busy", tone.lighter(150)}});
}

// The colour of the glyph and of the busy ring: white on the filled kinds, the colour elsewhere.
QColor foregroundOf(ButtonKind kind, const ButtonLook& look) {
  return kind == ButtonKind::Filled || kind == ButtonKind::Primary ? theme::onColor : look.color;
}

}  // namespace

void restyleButton(QPushButton* button, ButtonKind kind, const ButtonLook& look) {
  // A submit button gets its sheet in its constructor, and that sheet selects on "loading"; one
  // from kindSheet would replace it and know only "busy".
  if (kind == ButtonKind::Submit) return;
  const bool primary = kind == ButtonKind::Primary;
  const Metrics m = metricsOf(primary ? ButtonSize::Regular : look.size);
  // The tinted kind is quiet by its fill, not its weight: its label is bold.
  button->setFont(brandFont(m.font, kind == ButtonKind::Tinted ? 700 : m.weight));
  button->setMinimumHeight(primary ? 0 : m.minimumHeight);
  const int glyph = primary ? 20 : m.glyph;
  if (look.icon) {
    button->setIcon(iconOf(*look.icon, foregroundOf(kind, look), glyph));
    button->setIconSize(QSize(glyph, glyph));
  } else {
    button->setIcon(QIcon());
  }
  // Left on the button for setButtonBusy, which does not know the kind and reads it when it first
  // makes the ring.
  button->setProperty("ringColor", foregroundOf(kind, look));
  button->setStyleSheet(kindSheet(kind, look, m));
}

QPushButton* kitButton(ButtonKind kind, const QString& label, std::function<void()> onPressed, const ButtonLook& look) {
  if (kind == ButtonKind::Submit) {
    // Of the look, only the colour, the compact size and the name reach a submit button. Regular
    // and Large both give the full form, which paints in the brand colour whatever look.color
    // says.
    auto* submit = new SubmitButton({.label = label}, std::move(onPressed),
                                    {.color = look.color, .compact = look.size == ButtonSize::Compact});
    if (!look.name.isEmpty()) submit->setObjectName(look.name);
    return submit;
  }
  // Made without a parent: the caller owns the button until a layout or a parent takes it.
  auto* button = prepared(new QPushButton(label), defaultName(kind), look, std::move(onPressed));
  restyleButton(button, kind, look);
  return button;
}

QPushButton* filledButton(const QString& label, std::function<void()> onPressed, const ButtonLook& look) {
  return kitButton(ButtonKind::Filled, label, std::move(onPressed), look);
}

QPushButton* outlinedButton(const QString& label, std::function<void()> onPressed, const ButtonLook& look) {
  return kitButton(ButtonKind::Outlined, label, std::move(onPressed), look);
}

QPushButton* textButton(const QString& label, std::function<void()> onPressed, const ButtonLook& look) {
  return kitButton(ButtonKind::Text, label, std::move(onPressed), look);
}

QPushButton* tintedButton(const QString& label, std::function<void()> onPressed, const ButtonLook& look) {
  return kitButton(ButtonKind::Tinted, label, std::move(onPressed), look);
}

QPushButton* primaryButton(const QString& label, std::function<void()> onPressed, const ButtonLook& look) {
  return kitButton(ButtonKind::Primary, label, std::move(onPressed), look);
}

QToolButton* iconButton(const QString& tooltip, std::function<void()> onPressed, const ButtonLook& look, int size) {
  auto* button = prepared(new QToolButton, QStringLiteral("iconButton"), look, std::move(onPressed));
  button->setIcon(iconOf(look.icon.value_or(Icon::Close), look.color, size));
  button->setIconSize(QSize(size, size));
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setAutoRaise(true);
  // The radius is half the outer size, so the hover fill is a disc: a glyph of 20 with 6px padding
  // on each side is 32 wide, and 20 / 2 + 6 gives 16.
  button->setStyleSheet(themed(QStringLiteral("QToolButton { border: none; border-radius: %1px; padding: 6px; }"
                                              "QToolButton:hover { background: @tone/10; }"),
                               {{u"tone", look.color}})
                            .arg(size / 2 + 6));
  return button;
}

// --- busy ---

namespace {

// This name is the one the sheets select on; the ones below hold what the button had before it
// went busy.
constexpr char kBusy[] = "busy";
constexpr char kBusyLabel[] = "busyLabel";
constexpr char kBusyIcon[] = "busyIcon";
constexpr char kBusyEnabled[] = "busyWasEnabled";
constexpr char kBusyMinimumWidth[] = "busyMinimumWidth";

// Qt works out property selectors when a widget is polished, so after a property changes the old
// colours would stay until this is done.
void repolish(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

}  // namespace

bool isButtonBusy(const QPushButton* button) {
  if (const auto* submit = qobject_cast<const SubmitButton*>(button)) return submit->state().isLoading;
  return button->property(kBusy).toBool();
}

void setButtonBusy(QPushButton* button, bool busy) {
  if (auto* submit = qobject_cast<SubmitButton*>(button)) {
    submit->setLoading(busy);
    return;
  }
  // Needed for more than speed: a second busy call would save the emptied label and the disabled
  // state over the real ones, and the end of the work would bring those back.
  if (isButtonBusy(button) == busy) return;
  // An earlier ring is only hidden, not deleted, so it is found here and used again.
  auto* ring = button->findChild<ActivityIndicator*>(QStringLiteral("busyRing"), Qt::FindDirectChildrenOnly);
  if (busy) {
    button->setProperty(kBusyLabel, button->text());
    button->setProperty(kBusyIcon, button->icon());
    button->setProperty(kBusyEnabled, button->isEnabled());
    button->setProperty(kBusyMinimumWidth, button->minimumWidth());
    // The ring takes the label's place: the button keeps the width it had with its words.
    button->setMinimumWidth(std::max(button->width(), button->sizeHint().width()));
    button->setText(QString());
    button->setIcon(QIcon());
    if (!ring) {
      const QVariant color = button->property("ringColor");
      ring = new ActivityIndicator(8, color.isValid() ? color.value<QColor>() : theme::onColor, button);
      ring->setObjectName(QStringLiteral("busyRing"));
      auto* layout = button->layout() ? button->layout() : new QHBoxLayout(button);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(ring);
      layout->setAlignment(ring, Qt::AlignCenter);
    }
    ring->show();
    button->setEnabled(false);
  } else {
    // Everything saved goes back at once, so a label, icon, minimum width or enabled state set
    // during the work is replaced by the earlier one.
    button->setText(button->property(kBusyLabel).toString());
    button->setIcon(button->property(kBusyIcon).value<QIcon>());
    button->setMinimumWidth(button->property(kBusyMinimumWidth).toInt());
    button->setEnabled(button->property(kBusyEnabled).toBool());
    if (ring) ring->hide();
  }
  button->setProperty(kBusy, busy);
  repolish(button);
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
    // A loading button is disabled as well; the [loading="false"] part keeps the disabled rule
    // away from it, so the busy colour shows. The property therefore has to be set from the start,
    // which the apply() at the end of the constructor does.
    setStyleSheet(
        themed(QStringLiteral("QPushButton { background: @tone; color: @onColor; border: none;"
                              " border-radius: 10px; padding: 9px 18px; }"
                              "QPushButton:hover { background: @hover; }"
                              "QPushButton[loading=\"true\"] { background: @busy; }"
                              "QPushButton:disabled[loading=\"false\"] { background: @disabledFill;"
                              " color: @iconMuted; }"),
               {{u"tone", look_.color}, {u"hover", look_.color.lighter(112)}, {u"busy", look_.color.lighter(150)}}));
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
  // Asks the state and not just the widget, whose enabled flag other code can set directly.
  connect(this, &QPushButton::clicked, this, [this] {
    if (acceptsPress() && onPressed_) onPressed_();
  });
  apply();
}

// Each setter changes state_ and leaves the widget to apply(), so a text or enabled flag set on
// the widget directly is lost at the next apply().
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
  // The 36 is the sheet's 18px of padding on both sides: a label 60 wide holds the button at 96 or
  // more. Without loading the words themselves give the width.
  if (look_.compact) {
    // The label stays the button's measure while the ring is drawn over an emptied face.
    setMinimumWidth(state_.isLoading ? fontMetrics().horizontalAdvance(state_.label) + 36 : 0);
  } else {
    setFixedHeight(50);
    if (state_.fullWidth) {
      // setFixedWidth below sets both limits to 150, so both are opened again for a button that
      // turns from fixed to full width.
      setMinimumWidth(0);
      setMaximumWidth(QWIDGETSIZE_MAX);
      setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
      // An Expanding policy from an earlier full-width state can stay, as equal limits pin the
      // width.
      setFixedWidth(150);
    }
  }
  repolish(this);
}

// A flat button whose words are two labels in a row: a caption that takes the spare width and a
// figure at the end. The button's own text stays empty, and so does the figure until setValue() is
// called.
FigureRowButton::FigureRowButton(const QString& label, const QColor& color, int size, QWidget* parent)
    : QPushButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFlat(true);
  setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // Written with its namespace because inside the class the bare name finds
  // QAbstractButton::text() first.
  label_ = norvale::text(label, {.color = color, .size = size});
  label_->setObjectName(QStringLiteral("figureLabel"));
  value_ = norvale::text(QString(), {.color = color, .fontWeight = 600, .size = size});
  value_->setObjectName(QStringLiteral("figureValue"));
  // The labels cover the button, so they let the mouse through to it for hover and press.
  for (QLabel* part : {label_, value_}) part->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(label_, 1);
  row->addWidget(value_);
}

void FigureRowButton::setValue(const QString& value) { value_->setText(value); }
QString FigureRowButton::label() const { return label_->text(); }
QString FigureRowButton::value() const { return value_->text(); }
// QPushButton measures its own text and icon, which are empty here, and takes no account of a
// layout; without these two overrides the row could be given too little room.
QSize FigureRowButton::sizeHint() const { return layout()->sizeHint(); }
QSize FigureRowButton::minimumSizeHint() const { return layout()->minimumSize(); }

}  // namespace norvale
