/*
 * Builds the dialogs, bottom sheets and sidebars that are pushed on the Navigator as routes. A
 * DialogFrame lays out heading, body, problem line and foot from its spec; open() puts it on a
 * card unless it is its own, and close() ends the route with a result. A primary press can run a
 * task that either closes the dialog or leaves it open with a refusal. confirm() builds on the
 * same frame and waits for its route's result.
 */
#include "shell/controls/dialogs.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/controls/buttons.h"
#include "shell/controls/icons.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

namespace {

constexpr int kSidebarMinimumWidth = 560;

// The widget owns the effect, and a widget holds one at a time: setting another deletes this one.
void addShadow(QWidget* widget, int blur, int offsetY) {
  auto* shadow = new QGraphicsDropShadowEffect(widget);
  shadow->setColor(withAlpha(theme::shadow, 70 / 255.0));
  shadow->setBlurRadius(blur);
  shadow->setOffset(0, offsetY);
  widget->setGraphicsEffect(shadow);
}

}  // namespace

// --- the dialog ---

FootButton cancelFoot(ButtonSize size, const QString& name, const QColor& color) {
  // Holds no press of its own; DialogFrame closes the dialog when the button stands in the foot's
  // `cancel` place.
  return {.label = QStringLiteral("Cancel"),
          .kind = ButtonKind::Text,
          .look = {.color = color, .size = size, .name = name.isEmpty() ? QStringLiteral("cancelButton") : name}};
}

namespace {

// The white card with rounded corners every dialog stands on.
void styleAsCard(QWidget* card) {
  // A plain QWidget subclass paints no style sheet background without this attribute. The rule
  // selects by object name, so the name must be set before this call and the children stay
  // unstyled by it.
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(
      themed(QStringLiteral("#%1 { background: @surface; border-radius: 20px; }")).arg(card->objectName()));
  addShadow(card, 24, 6);
}

QPushButton* footButton(const FootButton& button, FootLayout layout, std::function<void()> onPressed = {}) {
  QPushButton* made = kitButton(button.kind, button.label, std::move(onPressed), button.look);
  // Sharing the foot evenly, the form's submit button gives up its own width.
  if (auto* submit = qobject_cast<SubmitButton*>(made); submit && layout == FootLayout::Even) {
    SubmitButton::State state = submit->state();
    state.fullWidth = true;
    submit->setState(state);
  }
  return made;
}

}  // namespace

// Margins lie inside the frame when it is its own card, and otherwise on the card that open()
// makes. Sizes in the spec are those of the whole card: a width of 430 with side margins of 25
// fixes the inner frame at 380, and the card adds the 50 back.
DialogFrame::DialogFrame(DialogSpec spec, QWidget* parent) : QWidget(parent), spec_(std::move(spec)) {
  setObjectName(spec_.name);
  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(0);
  const QMargins room = spec_.ownCard ? spec_.margins : QMargins();
  outer->setContentsMargins(room);
  if (spec_.ownCard) styleAsCard(this);
  const int across = spec_.ownCard ? 0 : spec_.margins.left() + spec_.margins.right();
  const int down = spec_.ownCard ? 0 : spec_.margins.top() + spec_.margins.bottom();
  if (spec_.width > 0) setFixedWidth(spec_.width - across);
  if (spec_.height > 0) setFixedHeight(spec_.height - down);
  if (spec_.maxHeight > 0) setMaximumHeight(spec_.maxHeight - down);

  if (!spec_.title.isEmpty() || spec_.closeButton || spec_.titleAside) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    if (spec_.titleIcon) {
      // With neither an icon size nor a title size given, the glyph is 22 + 4 = 26 px.
      const int glyph = spec_.titleIconSize > 0 ? spec_.titleIconSize : spec_.titleStyle.size.value_or(22) + 4;
      const QColor tone = spec_.titleIconColor.value_or(spec_.titleStyle.color.value_or(theme::text));
      row->addWidget(iconLabel(*spec_.titleIcon, tone, glyph));
    }
    auto* names = new QVBoxLayout;
    if (!spec_.title.isEmpty()) {
      heading_ = title(spec_.title, spec_.titleStyle);
      heading_->setObjectName(QStringLiteral("dialogHeading"));
      names->addWidget(heading_);
    }
    if (!spec_.subtitle.isEmpty()) {
      names->addWidget(text(spec_.subtitle, {.color = theme::textMuted, .size = 13}));
    }
    row->addLayout(names, 1);
    // Beside a heading of two lines they keep to its top.
    const Qt::Alignment beside = spec_.subtitle.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop;
    if (spec_.titleAside) row->addWidget(spec_.titleAside, 0, beside);
    if (spec_.closeButton) {
      close_ = iconButton(
          QStringLiteral("Close"), [this] { close(); },
          {.icon = Icon::Close, .color = theme::text, .name = spec_.closeName}, spec_.closeSize);
      row->addWidget(close_, 0, beside);
    }
    outer->addLayout(row);
    outer->addSpacing(spec_.titleGap.value_or(spec_.spacing));
  }

  column_ = new QVBoxLayout;
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(spec_.spacing);
  if (spec_.body) column_->addWidget(spec_.body);
  outer->addLayout(column_, 1);

  // The refusal line takes no room while it is hidden, its gap included.
  auto* problemRow = new QWidget;
  problemRow->setObjectName(QStringLiteral("dialogProblemRow"));
  auto* problemColumn = new QVBoxLayout(problemRow);
  problemColumn->setContentsMargins(0, spec_.spacing, 0, 0);
  problem_ = text(QString(), {.color = theme::danger, .fontWeight = 600, .size = 13});
  problem_->setObjectName(QStringLiteral("dialogProblem"));
  problem_->setWordWrap(true);
  problemColumn->addWidget(problem_);
  problemRow->hide();
  outer->addWidget(problemRow);

  if (!spec_.foot) return;
  const DialogFoot& foot = *spec_.foot;
  // The gap above the foot is the foot's own, so that a foot hidden takes no room.
  foot_ = new QWidget;
  foot_->setObjectName(QStringLiteral("dialogFoot"));
  auto* row = new QHBoxLayout(foot_);
  row->setContentsMargins(0, spec_.footGap.value_or(spec_.spacing), 0, 0);
  row->setSpacing(foot.spacing);
  // Even gives the buttons equal stretch. End keeps `aside` at the left and pushes the others
  // right, Apart parts `primary` from what stands before it, and Centre puts a stretch at both
  // ends.
  const int share = foot.layout == FootLayout::Even ? 1 : 0;
  if (foot.layout == FootLayout::Centre) row->addStretch(1);
  if (foot.aside) {
    // Made without a press, like the buttons in `more`: whoever needs one has to connect to it.
    aside_ = footButton(*foot.aside, foot.layout);
    row->addWidget(aside_, share);
  }
  if (foot.layout == FootLayout::End) row->addStretch(1);
  if (foot.cancel) {
    cancel_ = footButton(*foot.cancel, foot.layout, [this] { close(); });
    row->addWidget(cancel_, share);
  }
  if (foot.layout == FootLayout::Apart) row->addStretch(1);
  if (foot.primary) {
    // `run_` is looked up at the press, so runOnPrimary() may come after construction. With no run
    // set the press does nothing here, which leaves confirm() free to connect its own; `busy_`
    // keeps a second run from starting.
    primary_ = footButton(*foot.primary, foot.layout, [this] {
      if (run_ && !busy_) runPrimary();
    });
    row->addWidget(primary_, share);
  }
  for (const FootButton& button : foot.more) {
    more_.append(footButton(button, foot.layout));
    row->addWidget(more_.last(), share);
  }
  if (foot.layout == FootLayout::Centre) row->addStretch(1);
  outer->addWidget(foot_);
}

// Hides the whole row rather than the label, because the row's top margin is the gap. The route is
// fitted again since the dialog's height may change; an empty message clears the line.
void DialogFrame::showProblem(const QString& message) {
  problem_->setText(message);
  problem_->parentWidget()->setVisible(!message.isEmpty());
  refitRoute(this);
}

void DialogFrame::setBusy(bool busy) {
  busy_ = busy;
  if (primary_) setButtonBusy(primary_, busy);
}

void DialogFrame::runOnPrimary(Run run) { run_ = std::move(run); }

// The task starts at once and goes on without being awaited by the button's handler. An earlier
// refusal is cleared first. A text from `run` is shown and the dialog stays open for another try;
// no value closes it with true.
QCoro::Task<void> DialogFrame::runPrimary() {
  QPointer<DialogFrame> self(this);
  // A copy: what runs outlives a frame closed under it.
  const Run run = run_;
  showProblem(QString());
  setBusy(true);
  const std::optional<QString> refusal = co_await run();
  // The frame may have been closed and deleted during the wait, so no member may be touched before
  // this check.
  if (!self) co_return;
  setBusy(false);
  if (refusal) {
    showProblem(*refusal);
    co_return;
  }
  close(true);
}

void DialogFrame::putFootLast() {
  // The foot is made before its caller fills the body, so its buttons would come first in the
  // keyboard's order and the route would give the first of them the focus rather than the body's
  // first field. Put back into the frame, the foot comes after everything in it.
  if (!foot_) return;
  // Adding it at the end of the outer layout again keeps the order on screen: body, problem line,
  // foot.
  layout()->removeWidget(foot_);
  foot_->setParent(nullptr);
  foot_->setParent(this);
  layout()->addWidget(foot_);
}

// Fill the body before calling this, as the foot is moved behind whatever the frame holds by now.
// The pushed content is the card, or the frame itself when it is its own card.
Route* DialogFrame::open(bool dismissible) {
  putFootLast();
  QWidget* content = this;
  if (!spec_.ownCard) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("dialogCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(spec_.margins);
    column->addWidget(this);
    // The card takes the full limit while the frame has it less the margins: with 600 and 20 above
    // and below, 600 here and 560 there.
    if (spec_.maxHeight > 0) card->setMaximumHeight(spec_.maxHeight);
    styleAsCard(card);
    content = card;
  }
  RouteOptions options;
  options.dismissible = dismissible;
  options.label = spec_.label.isEmpty() ? spec_.title : spec_.label;
  return Navigator::instance().push(content, options);
}

// Found by walking up the parents, so it is null until the frame stands inside a route.
Route* DialogFrame::route() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* route = qobject_cast<Route*>(w)) return route;
  }
  return nullptr;
}

// Hides QWidget::close(), so close() within the frame ends the route instead of merely closing the
// widget.
bool DialogFrame::close(const QVariant& result) { return Navigator::instance().closeRouteOf(this, result); }

Route* showDialog(QWidget* content, bool dismissible) {
  return (new DialogFrame({.body = content, .spacing = 0}))->open(dismissible);
}

// --- the other routes ---

Route* showBottomSheet(QWidget* content) {
  // The content takes the height left under the grip. The shadow is shifted up by 2, towards the
  // screen above the sheet.
  auto* sheet = new QFrame;
  sheet->setObjectName(QStringLiteral("bottomSheet"));
  sheet->setStyleSheet(themed(QStringLiteral(
      "QFrame#bottomSheet { background: @surface; border-top-left-radius: 20px; border-top-right-radius: 20px; }")));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(24, 12, 24, 24);
  column->setSpacing(12);
  // The grip at the top edge that marks it as a sheet.
  auto* grip = new QFrame;
  grip->setObjectName(QStringLiteral("sheetGrip"));
  grip->setFixedSize(40, 4);
  grip->setStyleSheet(themed(QStringLiteral("QFrame#sheetGrip { background: @fieldBorder; border-radius: 2px; }")));
  column->addWidget(grip, 0, Qt::AlignHCenter);
  column->addWidget(content, 1);
  addShadow(sheet, 24, -2);
  RouteOptions options;
  options.placement = RouteOptions::Placement::Bottom;
  return Navigator::instance().push(sheet, options);
}

Route* showSidebar(QWidget* content, const QString& titleText, std::optional<int> width) {
  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("sidebar"));
  panel->setStyleSheet(themed(QStringLiteral("QFrame#sidebar { background: @surface; }")));
  addShadow(panel, 32, 0);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* headerRow = new QWidget;
  headerRow->setObjectName(QStringLiteral("sidebarHeader"));
  markAsHeading(headerRow);
  auto* header = new QHBoxLayout(headerRow);
  header->setContentsMargins(20, 14, 12, 14);
  header->addWidget(title(titleText, {.color = theme::brand, .size = 23}), 1);
  auto* close = new QToolButton;
  close->setObjectName(QStringLiteral("sidebarClose"));
  close->setIcon(iconOf(Icon::Close, theme::text, 24));
  close->setIconSize(QSize(24, 24));
  close->setAutoRaise(true);
  close->setCursor(Qt::PointingHandCursor);
  close->setToolTip(QStringLiteral("Close"));
  QObject::connect(close, &QToolButton::clicked, close, [] { Navigator::instance().closeTop(); });
  header->addWidget(close);
  column->addWidget(headerRow);

  auto* divider = new QFrame;
  divider->setFixedHeight(1);
  divider->setStyleSheet(themed(QStringLiteral("background: @line;")));
  column->addWidget(divider);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(20, 20, 20, 20);
  body->addWidget(content, 1);
  column->addLayout(body, 1);

  RouteOptions options;
  options.placement = RouteOptions::Placement::Right;
  options.label = titleText;
  // A given width is passed on as it is, and the minimum then isn't set.
  if (width) {
    options.width = *width;
  } else {
    // A form in the panel keeps room for its fields on a narrow till.
    options.minimumWidth = kSidebarMinimumWidth;
  }
  return Navigator::instance().push(panel, options);
}

// The texts are taken by value because the coroutine outlives the caller's temporaries. `heading`
// must not be empty: the frame makes its heading label for a non-empty title, and that label is
// renamed below.
QCoro::Task<bool> confirm(QString heading, QWidget* body, QString action, Tone tone) {
  auto* dialog = new DialogFrame({
      .title = heading,
      .body = body,
      .foot = DialogFoot{.cancel = cancelFoot(ButtonSize::Regular),
                         .primary = FootButton{.label = action,
                                               .look = {.color = toneColor(tone),
                                                        .size = ButtonSize::Regular,
                                                        .name = QStringLiteral("confirmButton")}}},
      .width = 380 + 2 * 25,
      .spacing = 0,
      .titleGap = 12,
      .footGap = 22,
      .name = QStringLiteral("confirmDialog"),
  });
  dialog->heading()->setObjectName(QStringLiteral("confirmHeading"));
  QPointer<DialogFrame> frame(dialog);
  // No run is set on this frame, so its own press handler does nothing and this one gives the
  // answer.
  QObject::connect(dialog->footPrimary(), &QPushButton::clicked, dialog, [frame] {
    if (frame) frame->close(true);
  });
  Route* route = dialog->open();
  const QVariant answer = co_await Navigator::waitFor(route);
  // A route that ends without a result leaves an invalid QVariant, which counts as no.
  co_return answer.isValid() && answer.toBool();
}

// Wraps the message in a label that becomes the body of the other overload, which then owns the
// whole exchange.
QCoro::Task<bool> confirm(QString heading, QString message, QString action, Tone tone) {
  QLabel* line = text(message, {.color = theme::textMuted, .size = 15});
  line->setObjectName(QStringLiteral("confirmMessage"));
  line->setWordWrap(true);
  co_return co_await confirm(std::move(heading), line, std::move(action), tone);
}

// Does nothing when `inside` has no Route above it, so showProblem() can also be called before
// open().
void refitRoute(QWidget* inside) {
  for (QWidget* w = inside; w; w = w->parentWidget()) {
    if (auto* route = qobject_cast<Route*>(w)) {
      // Layouts are activated from the inside out, so an outer one measures inner ones that are
      // already up to date before the route lays itself out.
      for (QWidget* c = inside; c && c != route; c = c->parentWidget()) {
        if (c->layout()) c->layout()->activate();
      }
      route->relayout();
      return;
    }
  }
}

}  // namespace norvale
