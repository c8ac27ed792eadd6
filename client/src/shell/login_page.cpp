/*
 * Builds the staff picker and the PIN form, and redraws both from a few fields: the listed staff,
 * the selected member, the loading flags and the error text. Loading the list picks a selected
 * member, clicking a card replaces it, and submitting hands the typed PIN with that member's id to
 * the session controller. Code that changes a field calls the render methods afterwards, so
 * widgets hold no state of their own apart from the PIN text. Loading and signing in are
 * coroutines that can outlive the page, so they check it still exists after waiting. Digits typed
 * before the PIN field can take them are buffered through an application-wide event filter.
 */
#include "shell/login_page.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>

#include "core/cache/app_user_db.h"
#include "core/net/refusal_words.h"
#include "core/util/display_words.h"
#include "platform/fonts.h"
#include "shell/controls/controls.h"
#include "shell/controls/theme.h"
#include "shell/session_controller.h"

namespace norvale {

namespace {

constexpr int kCardMaxWidth = 1240;
constexpr int kSideBySideFrom = 900;  // narrower cards stack the two panels (a 1024 till keeps them side by side)
// Shared by the card's fixed size, the position of its check mark and the least width used when
// the compact height is worked out, so these stay in step.
constexpr int kStaffCardWidth = 180;

// For display: "shift_manager" becomes "SHIFT MANAGER". Comparisons such as the one in listedStaff
// use the raw role instead.
QString roleText(const QString& role) { return role.toUpper().replace(QLatin1Char('_'), QLatin1Char(' ')); }

// The corner radius is half the side, which makes the square label a circle: a size of 52 gives a
// radius of 26. The caller fills in the letters.
QLabel* initialsBadge(int size, int fontSize) {
  auto* badge = new QLabel;
  badge->setObjectName(QStringLiteral("initialsBadge"));
  badge->setFixedSize(size, size);
  badge->setAlignment(Qt::AlignCenter);
  badge->setFont(brandFont(fontSize, 700));
  badge->setStyleSheet(themed(QStringLiteral("QLabel#initialsBadge { background: @brandPale; color: @brand;"
                                             " border-radius: %1px; }"))
                           .arg(size / 2));
  return badge;
}

// The colours are passed to themed() as extra names next to the theme's own, and the object name
// limits the style to this one label. The box starts hidden explicitly, so showing the page does
// not reveal it; renderPinPanel decides when it appears.
QLabel* messageBox(const QString& objectName, const QColor& background, const QColor& border, const QColor& color) {
  auto* box = new QLabel;
  box->setObjectName(objectName);
  box->setWordWrap(true);
  box->setFont(brandFont(14, 500));
  box->setStyleSheet(themed(QStringLiteral("QLabel#%1 { background: @fill; border: 1px solid @edge; color: @ink;"
                                           " border-radius: 10px; padding: 10px 14px; }"),
                            {{u"fill", background}, {u"edge", border}, {u"ink", color}})
                         .arg(objectName));
  box->hide();
  return box;
}

// One staff member's card: initials, a check mark when selected, the name and the role.
class StaffCard : public QPushButton {
 public:
  // The selected look is fixed here and has no setter, so a change of selection needs new cards,
  // which renderStaffPanel makes.
  StaffCard(const AppUser& staff, bool selected) {
    setObjectName(QStringLiteral("staffCard"));
    setProperty("staffId", staff.id);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kStaffCardWidth, 150);
    setCheckable(false);
    setStyleSheet(themed(selected ? QStringLiteral("QPushButton#staffCard { background: @brandPale; border: 2px solid @brand;"
                                                   " border-radius: 16px; }")
                                  : QStringLiteral("QPushButton#staffCard { background: @surface; border: 1px solid @border;"
                                                   " border-radius: 16px; }"
                                                   "QPushButton#staffCard:hover { border-color: @brand; }")));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->addStretch();
    QLabel* badge = initialsBadge(52, 18);
    badge->setText(LoginPage::_initialsFor(staff.name));
    top->addWidget(badge);
    top->addStretch();
    column->addLayout(top);
    auto* name = norvale::text(
        staff.name,
        {.color = theme::text, .fontWeight = 700, .ellipsis = true, .size = 16, .textAlign = Qt::AlignCenter});
    name->setObjectName(QStringLiteral("staffName"));
    column->addWidget(name);
    auto* role = norvale::text(
        roleText(staff.role),
        {.color = theme::textMuted, .fontWeight = 600, .letterSpacing = 0.8, .size = 11, .textAlign = Qt::AlignCenter});
    column->addWidget(role);
    if (selected) {
      // The mark lies outside the layout so that it does not shift the centred initials. It starts
      // at x = 180 - 30 = 150, and with a size of 22 it ends 8 from the right edge, matching its 8
      // from the top.
      QLabel* check = iconLabel(Icon::CheckCircle, theme::brand, 22);
      check->setObjectName(QStringLiteral("selectedMark"));
      check->setParent(this);
      check->move(kStaffCardWidth - 30, 8);
    }
    // Lets clicks and hovering on the labels reach the button itself. This must stay the last
    // step, because findChildren sees just the children that exist by then.
    for (auto* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
};

}  // namespace

// Both comparisons are exact and case-sensitive, so a status of "Active" would not be listed. The
// input list is left unchanged.
QList<AppUser> LoginPage::listedStaff(const QList<AppUser>& staff) {
  QList<AppUser> listed;
  for (const AppUser& member : staff) {
    if (member.role != QStringLiteral("delivery_person") && member.status == QStringLiteral("active")) {
      listed.append(member);
    }
  }
  // Lower-casing puts "adam" before "Bella", where a plain comparison would put the capital first.
  // The stable sort keeps members with equal names in their incoming order, so their cards do not
  // swap places for the same input.
  std::stable_sort(listed.begin(), listed.end(),
                   [](const AppUser& a, const AppUser& b) { return a.name.toLower() < b.name.toLower(); });
  return listed;
}

QString LoginPage::_initialsFor(const QString& name) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  const QStringList words = name.trimmed().split(spaces, Qt::SkipEmptyParts);
  // Also reached when nobody is selected, as renderPinPanel then passes an empty name.
  if (words.isEmpty()) return QStringLiteral("?");
  if (words.size() == 1) return words.first().left(1).toUpper();
  return (words.first().left(1) + words.last().left(1)).toUpper();
}

// Both panels and the divider must be built before the first render: renderStaffPanel ends in
// updateArrangement, which uses the divider, the split layout and the card area together.
LoginPage::LoginPage(SessionController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("loginPage"));
  setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Scrolls the whole page when it is taller than the window. In the stacked arrangement this is
  // the scroll area that moves the staff cards too.
  outerScroll_ = new QScrollArea;
  outerScroll_->setWidgetResizable(true);
  outerScroll_->setFrameShape(QFrame::NoFrame);
  outerScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(outerScroll_);

  auto* holder = new QWidget;
  auto* centre = new QHBoxLayout(holder);
  centre->setContentsMargins(24, 24, 24, 24);
  card_ = new QFrame;
  card_->setObjectName(QStringLiteral("loginCard"));
  card_->setStyleSheet(themed(QStringLiteral("QFrame#loginCard { background: @surface; border-radius: 24px; }")));
  card_->setMaximumWidth(kCardMaxWidth);
  centre->addWidget(card_);
  outerScroll_->setWidget(holder);

  // Kept as a plain QBoxLayout because its direction can be switched at run time. The stretch
  // factors 6 and 5 share the width, so the staff panel gets about 6/11 of it, subject to the
  // panels' minimum sizes.
  split_ = new QBoxLayout(QBoxLayout::LeftToRight, card_);
  split_->setContentsMargins(0, 0, 0, 0);
  split_->setSpacing(0);
  split_->addWidget(buildStaffPanel(), 6);
  divider_ = new QFrame;
  divider_->setObjectName(QStringLiteral("loginDivider"));
  divider_->setStyleSheet(themed(QStringLiteral("QFrame#loginDivider { background: @border; }")));
  split_->addWidget(divider_);
  split_->addWidget(buildPinPanel(), 5);

  // A controller change redraws the PIN panel for its sign-in and expiry states. On the staff side
  // just the reason text is updated, which spares rebuilding the cards on each change.
  connect(&controller_, &SessionController::changed, this, &LoginPage::renderPinPanel);
  connect(&controller_, &SessionController::changed, this,
          [this] { noStaffReason_->setText(controller_.noStaffReason()); });
  renderStaffPanel();
  renderPinPanel();
  updateArrangement();
  // Key presses go to whichever widget has the focus, so the page has to watch the application to
  // see digits typed elsewhere in its window. Qt drops the filter when the page is destroyed.
  qApp->installEventFilter(this);
  loadUsers();  // the first build loads the list
}

// Creates the widgets once. The loading ring, the empty state and the card area share one column,
// and renderStaffPanel shows exactly one of them at a time.
QWidget* LoginPage::buildStaffPanel() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("staffPanel"));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(32, 28, 28, 28);
  column->setSpacing(0);

  auto* logo = new QLabel;
  logo->setPixmap(QPixmap(QString::fromLatin1(kTopLogo)).scaledToHeight(44, Qt::SmoothTransformation));
  column->addWidget(logo, 0, Qt::AlignLeft);
  column->addWidget(br(18));
  column->addWidget(title(QStringLiteral("Select Staff"), {.color = theme::text, .size = 28}));
  column->addWidget(br(6));
  column->addWidget(
      text(QStringLiteral("Choose the staff member, then enter the PIN with keyboard or on-screen keypad."),
           {.color = theme::textMuted, .size = 14}));
  column->addWidget(br(16));

  auto* tools = new QHBoxLayout;
  tools->setSpacing(10);
  countChip_ = new QLabel;
  countChip_->setObjectName(QStringLiteral("staffCount"));
  countChip_->setFont(brandFont(13, 600));
  countChip_->setStyleSheet(
      themed(QStringLiteral("QLabel#staffCount { background: @brandPale; color: @brand;"
                            " border-radius: 14px; padding: 5px 12px; }")));
  tools->addWidget(countChip_);
  tools->addStretch();
  refresh_ = new QPushButton(QStringLiteral("Refresh"));
  refresh_->setObjectName(QStringLiteral("refreshStaff"));
  refresh_->setCursor(Qt::PointingHandCursor);
  refresh_->setFont(brandFont(14, 600));
  refresh_->setIcon(iconOf(Icon::Refresh, theme::brand, 18));
  refresh_->setStyleSheet(
      themed(QStringLiteral("QPushButton#refreshStaff { background: @surface; color: @brand; border: 1px solid @brand;"
                            " border-radius: 10px; padding: 7px 14px; }"
                            "QPushButton#refreshStaff:hover { background: @brandPale; }"
                            "QPushButton#refreshStaff:disabled { color: @iconMuted; border-color: @fieldBorder; }")));
  // Forcing a refresh sets refreshing_ rather than loading_, so the present cards stay visible
  // while the new list is fetched.
  connect(refresh_, &QPushButton::clicked, this, [this] { loadUsers(true); });
  refreshSpinner_ = new ActivityIndicator(8, theme::brand);
  refreshSpinner_->hide();
  tools->addWidget(refreshSpinner_);
  tools->addWidget(refresh_);
  column->addLayout(tools);
  column->addWidget(br(18));

  loadingRing_ = new ActivityIndicator(16, theme::brand);
  column->addWidget(loadingRing_, 0, Qt::AlignHCenter);

  emptyState_ = new QWidget;
  emptyState_->setObjectName(QStringLiteral("emptyState"));
  auto* empty = new QVBoxLayout(emptyState_);
  empty->setContentsMargins(0, 30, 0, 30);
  empty->addWidget(iconLabel(Icon::GroupOff, theme::inactive, 56), 0, Qt::AlignHCenter);
  empty->addWidget(br(10));
  empty->addWidget(
      title(QStringLiteral("No Staff Found"), {.color = theme::text, .size = 20, .textAlign = Qt::AlignCenter}));
  empty->addWidget(br(6));
  // Why the list is empty, as the last sync with the back office left it.
  noStaffReason_ = text(QString(), {.color = theme::text, .size = 14, .textAlign = Qt::AlignCenter});
  noStaffReason_->setObjectName(QStringLiteral("noStaffReason"));
  noStaffReason_->setWordWrap(true);
  empty->addWidget(noStaffReason_);
  empty->addWidget(br(6));
  QLabel* advice =
      text(QStringLiteral("Refresh the staff list or sync staff from the dashboard into the local POS server."),
           {.color = theme::textMuted, .size = 14, .textAlign = Qt::AlignCenter});
  advice->setWordWrap(true);
  empty->addWidget(advice);
  empty->addWidget(br(16));
  auto* refreshStaff = primaryButton(QStringLiteral("Refresh Staff"), [this] { loadUsers(true); },
                                     {.icon = Icon::Refresh, .name = QStringLiteral("refreshStaffEmpty")});
  empty->addWidget(refreshStaff, 0, Qt::AlignHCenter);
  column->addWidget(emptyState_);

  cardsScroll_ = new QScrollArea;
  // The host follows the width of the scroll area, so the flow layout wraps the cards to the room
  // there is and no sideways scrolling is needed.
  cardsScroll_->setWidgetResizable(true);
  cardsScroll_->setFrameShape(QFrame::NoFrame);
  cardsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cardsHost_ = new QWidget;
  cardsHost_->setObjectName(QStringLiteral("staffCards"));
  cardsFlow_ = new FlowLayout(cardsHost_, 18, 18);
  cardsFlow_->setContentsMargins(2, 2, 2, 2);
  cardsScroll_->setWidget(cardsHost_);
  column->addWidget(cardsScroll_, 1);
  return panel;
}

// The PIN field is created before the keypad, which is given a pointer to it. Return in the field,
// the keypad's callback and the sign-in button all end in submit(), so its checks apply whichever
// way is used.
QWidget* LoginPage::buildPinPanel() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("pinPanel"));
  panel->setStyleSheet(
      themed(QStringLiteral("QWidget#pinPanel { background: @fillLight; border-top-right-radius: 24px;"
                            " border-bottom-right-radius: 24px; }")));
  panel->setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(32, 28, 32, 28);
  column->setSpacing(0);
  column->addStretch(1);

  auto* header = new QHBoxLayout;
  header->setSpacing(14);
  badge_ = initialsBadge(56, 20);
  header->addWidget(badge_);
  auto* who = new QVBoxLayout;
  who->setSpacing(2);
  selectedName_ = text(QString(), {.color = theme::text, .fontWeight = 700, .ellipsis = true, .size = 20});
  selectedName_->setObjectName(QStringLiteral("selectedName"));
  selectedRole_ = text(QString(), {.color = theme::textMuted, .fontWeight = 600, .letterSpacing = 0.8, .size = 12});
  selectedRole_->setObjectName(QStringLiteral("selectedRole"));
  who->addWidget(selectedName_);
  who->addWidget(selectedRole_);
  header->addLayout(who, 1);
  column->addLayout(header);
  column->addWidget(br(18));

  pin_ = new QLineEdit;
  pin_->setObjectName(QStringLiteral("pinField"));
  pin_->setAlignment(Qt::AlignCenter);
  // Hints for an input method such as a touch keyboard: offer digits, and do not store what is
  // typed in a word dictionary.
  pin_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData);
  QFont pinFont = brandFont(28, 700);
  pinFont.setLetterSpacing(QFont::AbsoluteSpacing, 10);
  pin_->setFont(pinFont);
  pin_->setMinimumHeight(62);
  // The padding of 44 is the same on both sides, so the centred PIN stays centred and clear of the
  // eye icon at the right.
  pin_->setStyleSheet(
      QStringLiteral("QLineEdit#pinField { lineedit-password-character: 8226;"
                     " border-radius: 12px; padding: 6px 44px; }"));
  eye_ = pin_->addAction(iconOf(Icon::Visibility, theme::textMuted, 22), QLineEdit::TrailingPosition);
  eye_->setObjectName(QStringLiteral("togglePin"));
  // Changes just the echo mode through the render, so the digits already typed are kept.
  connect(eye_, &QAction::triggered, this, [this] {
    pinHidden_ = !pinHidden_;
    renderPinPanel();
  });
  connect(pin_, &QLineEdit::returnPressed, this, [this] { submit(); });
  column->addWidget(pin_);
  column->addWidget(br(16));

  keypad_ = new NumericKeypad(
      pin_, [this] { submit(); }, false, true);
  column->addWidget(keypad_, 0, Qt::AlignHCenter);
  column->addWidget(br(14));

  errorBox_ = messageBox(QStringLiteral("pinError"), theme::dangerPale, withAlpha(theme::danger, 0.22),
                         theme::dangerDeep);
  column->addWidget(errorBox_);
  // Separate from the error box because its source differs: this one follows the controller's
  // record of the last sign-out, while the error box follows error_. Both can show together.
  expiredBox_ = messageBox(QStringLiteral("sessionExpired"), theme::attentionPale, theme::attentionTint,
                           theme::attentionText);
  expiredBox_->setText(QStringLiteral("Your previous session expired. Sign in again to continue."));
  column->addWidget(expiredBox_);
  column->addWidget(br(14));

  submit_ = new SubmitButton({.label = QStringLiteral("Select Staff First"), .fullWidth = true, .disabled = true},
                             [this] { submit(); });
  column->addWidget(submit_);
  column->addStretch(1);
  return panel;
}

// Safe to call repeatedly: it derives everything from the fields and replaces the cards. The
// spinner goes with a refresh and the ring with a first load.
void LoginPage::renderStaffPanel() {
  // Counts the listed staff, after delivery staff and inactive members have been left out, not the
  // number fetched.
  countChip_->setText(loading_ ? QStringLiteral("Loading staff…")
                               : QString::number(staff_.size()) + QStringLiteral(" staff available"));
  refresh_->setEnabled(!refreshing_);
  refresh_->setIcon(refreshing_ ? QIcon() : iconOf(Icon::Refresh, theme::brand, 18));
  refreshSpinner_->setVisible(refreshing_);
  loadingRing_->setVisible(loading_);
  // Depends on loading_ alone, not on refreshing_, so a refresh of an empty list keeps the
  // explanation on screen.
  emptyState_->setVisible(!loading_ && staff_.isEmpty());
  noStaffReason_->setText(controller_.noStaffReason());
  cardsScroll_->setVisible(!loading_ && !staff_.isEmpty());

  cardsFlow_->clear();
  for (const AppUser& member : std::as_const(staff_)) {
    auto* card = new StaffCard(member, selected_ && selected_->id == member.id);
    // The member is captured by value because staff_ is replaced on a reload, which would leave a
    // reference to its element dangling.
    connect(card, &QPushButton::clicked, this, [this, member] { selectUser(member); });
    cardsFlow_->addWidget(card);
  }
  // In the stacked arrangement the card area has a fixed height taken from its contents, so it
  // must be measured again once the cards have changed.
  updateArrangement();
}

// Runs after changes to this page's fields and on the controller's changed signal. It leaves the
// PIN text alone; callers that want it emptied clear it themselves.
void LoginPage::renderPinPanel() {
  const bool signingIn = controller_.isLoggingIn();
  badge_->setText(_initialsFor(selected_ ? selected_->name : QString()));
  selectedName_->setText(selected_ ? selected_->name : QStringLiteral("No Staff Selected"));
  selectedRole_->setText(selected_ ? roleText(selected_->role) : QStringLiteral("Pick a staff user to continue."));

  pin_->setEchoMode(pinHidden_ ? QLineEdit::Password : QLineEdit::Normal);
  pin_->setPlaceholderText(selected_ ? QStringLiteral("PIN") : QStringLiteral("----"));
  // takePendingPin reads this enabled state to decide whether buffered digits can go in, so it
  // must be up to date before that method is called. The keypad is locked under the same condition
  // below.
  pin_->setEnabled(selected_.has_value() && !signingIn);
  eye_->setIcon(iconOf(pinHidden_ ? Icon::Visibility : Icon::VisibilityOff, theme::textMuted, 22));
  eye_->setToolTip(pinHidden_ ? QStringLiteral("Show PIN") : QStringLiteral("Hide PIN"));

  keypad_->setLocked(!selected_ || signingIn);
  if (!selected_) {
    // A widget owns its graphics effect: setting a new one deletes the old, and setting null
    // removes it. A fresh effect per render therefore does not pile up.
    auto* dim = new QGraphicsOpacityEffect(keypad_);
    dim->setOpacity(0.5);
    keypad_->setGraphicsEffect(dim);
  } else {
    keypad_->setGraphicsEffect(nullptr);
  }

  errorBox_->setText(error_.value_or(QString()));
  errorBox_->setVisible(error_.has_value());
  expiredBox_->setVisible(controller_.lastLogoutExpired());

  submit_->setState({.label = selected_ ? QStringLiteral("Sign In") : QStringLiteral("Select Staff First"),
                     .isLoading = signingIn,
                     .fullWidth = true,
                     .disabled = !selected_});
}

// Picks the arrangement from the page width. A width of 1024 leaves 976, which is at least 900, so
// the panels sit side by side; a width of 940 leaves 892 and stacks them. The turning point is a
// page width of 948.
void LoginPage::updateArrangement() {
  const int available = width() - 48;  // the card keeps 24 free on either side
  const bool sideBySide = std::min(available, kCardMaxWidth) >= kSideBySideFrom;
  sideBySide_ = sideBySide;
  split_->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  // setFixedSize also makes the huge long side a minimum. The minimum and maximum calls in each
  // branch bring that minimum back to 0, so the line is 1 thick and stretches with the layout.
  divider_->setFixedSize(sideBySide ? QSize(1, QWIDGETSIZE_MAX) : QSize(QWIDGETSIZE_MAX, 1));
  if (sideBySide) {
    divider_->setMinimumSize(1, 0);
    divider_->setMaximumSize(1, QWIDGETSIZE_MAX);
    cardsScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lifts the fixed height that an earlier stacked arrangement may have set; without this the
    // card area would keep that height after the window is widened.
    cardsScroll_->setMinimumHeight(0);
    cardsScroll_->setMaximumHeight(QWIDGETSIZE_MAX);
  } else {
    // Compact: every card shows, the page scrolls as a whole.
    divider_->setMinimumSize(0, 1);
    divider_->setMaximumSize(QWIDGETSIZE_MAX, 1);
    cardsScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // For a page width of 800: 752 available, less 64, gives 688 as the width for wrapping the
    // cards. At 250 the sum would be 138, so the width of one card, 180, is used instead.
    const int width = std::max(kStaffCardWidth, std::min(available, kCardMaxWidth) - 64);
    const int height = cardsFlow_->heightForWidth(width) + 4;
    cardsScroll_->setFixedHeight(height);
  }
}

// Covers a list that finished loading while the page was hidden: loadUsers sets the focus just for
// a visible page, so it is set here on showing.
void LoginPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (selected_ && pin_->isEnabled()) pin_->setFocus(Qt::OtherFocusReason);
  takePendingPin();
}

bool LoginPage::eventFilter(QObject* watched, QEvent* event) {
  // The filter sees the events of the whole application, so the cheap type test comes first, and a
  // hidden page takes no keys.
  if (event->type() != QEvent::KeyPress || !isVisible()) return QWidget::eventFilter(watched, event);
  auto* target = qobject_cast<QWidget*>(watched);
  // Receivers that are not widgets, and widgets in other windows such as dialogs, keep their keys.
  // The PIN field is left out because it handles its own typing.
  if (!target || target->window() != window() || target == pin_) return QWidget::eventFilter(watched, event);
  QWidget* focus = QApplication::focusWidget();
  // A field that takes text keeps its keys.
  if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)) {
    return QWidget::eventFilter(watched, event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
  const QString typed = key->text();
  // Accepts one digit without Ctrl or Alt, so shortcuts still work. Digits from a numeric keypad
  // pass, since their modifier is not among those tested.
  if (typed.size() != 1 || !typed.at(0).isDigit() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    return QWidget::eventFilter(watched, event);
  }
  // Buffering first and then trying to deliver gives one path for both cases: the digit goes
  // straight into an enabled field, or waits in order behind earlier ones. Returning true stops
  // the focused widget from acting on the key as well.
  pendingPin_ += typed;
  takePendingPin();
  return true;
}

// Does nothing until there is a digit, a selected member and an enabled field, so callers need not
// check. If "12" was typed while the list was loading, the field receives "12", and typing "34"
// then makes "1234".
void LoginPage::takePendingPin() {
  if (pendingPin_.isEmpty() || !selected_ || !pin_->isEnabled()) return;
  pin_->setText(pin_->text() + pendingPin_);
  pendingPin_.clear();
  // Focus given for this reason does not select the text, as tabbing in would; with a selection
  // the next digit would replace the PIN so far.
  pin_->setFocus(Qt::OtherFocusReason);
  pin_->end(false);
}

void LoginPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateArrangement();
}

// The flags are set and rendered before the wait, so the user sees the progress at once. Both
// paths, success and failure, meet again below to clear the flags, redraw and emit the signal.
QCoro::Task<void> LoginPage::loadUsers(bool forceRefresh) {
  QPointer<LoginPage> self(this);
  error_.reset();
  if (forceRefresh) {
    refreshing_ = true;
  } else {
    loading_ = true;
  }
  renderStaffPanel();
  renderPinPanel();

  std::expected<QList<AppUser>, QString> fetched;
  if (forceRefresh) {
    fetched = co_await AppUserDB::refreshChecked();
  } else {
    fetched = co_await AppUserDB::fetchAllChecked();
  }
  // The page may have been destroyed during the wait, so no member may be touched before this
  // check.
  if (!self) co_return;
  if (!fetched) {
    // The list shown stays as it was.
    error_ = QStringLiteral("Unable to load staff from the local POS server.");
  } else {
    staff_ = listedStaff(*fetched);
    // The first listed member is the default, but the current selection wins if its id is still
    // listed, and it takes the newly fetched record. With B selected and A, B, C listed, B stays;
    // if B is gone, A is chosen; an empty list leaves nobody selected.
    std::optional<AppUser> keep;
    if (!staff_.isEmpty()) {
      keep = staff_.first();
      if (selected_) {
        for (const AppUser& member : std::as_const(staff_)) {
          if (member.id == selected_->id) keep = member;
        }
      }
    }
    selected_ = keep;
  }
  // Both flags are cleared whichever was set, and before the renders, which would otherwise draw
  // the progress state again.
  loading_ = false;
  refreshing_ = false;
  renderStaffPanel();
  renderPinPanel();
  // Typing starts in the PIN field as soon as there is someone to sign in: a PIN typed right
  // after the screen appears is not lost.
  if (selected_ && pin_->isEnabled() && !pin_->hasFocus() && isVisible()) pin_->setFocus(Qt::OtherFocusReason);
  // Comes after renderPinPanel, which enables the field once a member is selected; called earlier,
  // it would find the field disabled and leave the digits waiting.
  takePendingPin();
  emit usersLoaded();
}

// The argument can belong to the click handler of a card that renderStaffPanel is about to clear,
// so it is copied into selected_ first and not read again. Emptying the field keeps digits typed
// for one member from being sent for another.
void LoginPage::selectUser(const AppUser& staff) {
  selected_ = staff;
  error_.reset();
  pin_->clear();
  renderStaffPanel();
  renderPinPanel();
  // A disabled widget cannot take the focus, so this follows the render that enables the field.
  pin_->setFocus(Qt::OtherFocusReason);
}

// Checks run from cheapest to last: a selected member, a PIN that is not blank, then no sign-in
// under way. The first two leave a message, the third returns silently.
QCoro::Task<void> LoginPage::submit() {
  QPointer<LoginPage> self(this);
  pin_->clearFocus();
  const QString pin = pin_->text().trimmed();
  if (!selected_) {
    error_ = QStringLiteral("Select a staff user first.");
    renderPinPanel();
    co_return;
  }
  if (pin.isEmpty()) {
    error_ = QStringLiteral("Enter the PIN for ") + selected_->name + QStringLiteral(".");
    renderPinPanel();
    pin_->setFocus(Qt::OtherFocusReason);
    co_return;
  }
  if (controller_.isLoggingIn()) co_return;  // one sign-in at a time
  error_.reset();
  renderPinPanel();
  // Copied before the wait because another card can be selected meanwhile. The PIN and the id live
  // in the coroutine's own frame, so they stay valid even if the page goes.
  const QString staffId = selected_->id;
  const auto result = co_await controller_.login(pin, staffId);
  if (!self) co_return;  // signed in: the router has replaced this screen
  // On refusal the PIN is emptied for a fresh try and the selection stays. The render comes before
  // the focus because the field is disabled while a sign-in runs.
  if (!result) {
    error_ = refusalSentence(result.error().message);
    pin_->clear();
    renderPinPanel();
    pin_->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace norvale
