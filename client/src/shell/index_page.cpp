/*
 * Runs the main page: a header with sync and staff chips, a side menu, and one content area that
 * holds the screen of the selected entry. Each change the controller signals goes through
 * rebuild(), which works out the entries, redraws the menu if they differ, refreshes the chips and
 * swaps the screen only when the selected key has changed. A click takes the shorter path through
 * select(). An order opened from another screen is stored as pending, and Billing is built anew to
 * receive it. Once the event loop runs, the start-up work begins: the logo download, the print
 * cache and the shift hook.
 */
#include "shell/index_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/storage/download_service.h"
#include "core/storage/main_db.h"
#include "platform/fonts.h"
#include "shell/controls/controls.h"
#include "shell/controls/theme.h"
#include "shell/session_controller.h"
#include "shell/shell_hooks.h"
#include "shell/shell_screens.h"

namespace norvale {

namespace {

Q_LOGGING_CATEGORY(lcShell, "norvale.shell")

constexpr int kMenuWidth = 104;

// A role stored as store_manager shows as STORE MANAGER.
QString roleText(const QString& role) { return role.toUpper().replace(QLatin1Char('_'), QLatin1Char(' ')); }

// The button has no parent until the caller's layout adopts it, and the caller connects its click.
QToolButton* chipButton(Icon icon, const QColor& color, const QString& name, const QString& tip) {
  auto* button = new QToolButton;
  button->setObjectName(name);
  button->setIcon(iconOf(icon, color, 20));
  button->setIconSize(QSize(20, 20));
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolTip(tip);
  return button;
}

QFrame* chip(const QString& name) {
  auto* frame = new QFrame;
  frame->setObjectName(name);
  // The selector needs the object name because QLabel is a QFrame too: a bare QFrame rule would
  // draw this border round the labels inside the chip.
  frame->setStyleSheet(themed(QStringLiteral("QFrame#%1 { background: @surface; border: 1px solid @brandTint;"
                                             " border-radius: 14px; }"))
                           .arg(name));
  return frame;
}

}  // namespace

// Billing must stay first, as the two open...InBilling methods select index 0. Reports appears
// with either report permission and also when no staff member is set, so the list has nine entries
// with it and eight without.
QList<IndexPage::Entry> IndexPage::entriesFor(const std::optional<AppUser>& staff) {
  namespace k = shell_screen_keys;
  QList<Entry> entries{
      {k::kBilling, QStringLiteral("Billing"), Icon::TableChart},
      {k::kTables, QStringLiteral("Tables"), Icon::TableRestaurant},
      {k::kOrders, QStringLiteral("Orders"), Icon::Checklist},
      {k::kProducts, QStringLiteral("Products"), Icon::Category},
      {k::kCustomers, QStringLiteral("Customers"), Icon::People},
      {k::kCredits, QStringLiteral("Credits"), Icon::CreditCard},
  };
  if (!staff || staff->hasPermission(QStringLiteral("reports.daily.read")) ||
      staff->hasPermission(QStringLiteral("reports.monthly.read"))) {
    entries.append({k::kReports, QStringLiteral("Reports"), Icon::BarChart});
  }
  entries.append({k::kMore, QStringLiteral("More"), Icon::Apps});
  entries.append({k::kSettings, QStringLiteral("Settings"), Icon::Settings});
  return entries;
}

// The header, menu column and content layout must all exist before rebuild(), which writes into
// them. That first rebuild() also emits screenChanged, before any caller can have connected to it.
IndexPage::IndexPage(SessionController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("indexPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);

  auto* menuScroll = new QScrollArea;
  menuScroll->setObjectName(QStringLiteral("sideMenu"));
  menuScroll->setFixedWidth(kMenuWidth);
  menuScroll->setWidgetResizable(true);
  menuScroll->setFrameShape(QFrame::NoFrame);
  menuScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  menuScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* menuHost = new QWidget;
  menuHost->setObjectName(QStringLiteral("sideMenuHost"));
  // The application's sheet makes the widget inside a scroll area transparent; a widget's own
  // sheet wins over it and gives the menu its surface colour.
  menuHost->setStyleSheet(themed(QStringLiteral("QWidget#sideMenuHost { background: @surface; }")));
  menuColumn_ = new QVBoxLayout(menuHost);
  menuColumn_->setContentsMargins(8, 12, 8, 12);
  menuColumn_->setSpacing(10);
  menuScroll->setWidget(menuHost);
  body->addWidget(menuScroll);

  contentFrame_ = new QFrame;
  contentFrame_->setObjectName(QStringLiteral("shellContent"));
  contentLayout_ = new QVBoxLayout(contentFrame_);
  body->addWidget(contentFrame_, 1);
  column->addLayout(body, 1);

  connect(&controller_, &SessionController::changed, this, &IndexPage::rebuild);
  rebuild();
  // A zero timer fires only once control is back in the event loop, so the hooks get a fully
  // constructed page. With `this` as context, nothing runs if the page is gone by then.
  QTimer::singleShot(0, this, &IndexPage::runFirstBuildEffect);
}

QWidget* IndexPage::buildHeader() {
  auto* header = new QFrame;
  header->setObjectName(QStringLiteral("shellHeader"));
  markAsHeading(header);  // messages show below it, never over the shift, sync or staff chips
  header->setStyleSheet(
      themed(QStringLiteral("QFrame#shellHeader { background: @brandPale; border-bottom: 1px solid @brandTint; }")));
  header->setFixedHeight(64);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(18, 8, 18, 8);
  row->setSpacing(14);

  auto* logo = new QLabel;
  logo->setObjectName(QStringLiteral("headerLogo"));
  logo->setPixmap(QPixmap(QString::fromLatin1(kTopLogo)).scaledToHeight(35, Qt::SmoothTransformation));
  row->addWidget(logo);
  if (shellHooks().makeShiftBanner) {
    // The hook may be set and still return null, in which case the header simply has no banner.
    if (QWidget* banner = shellHooks().makeShiftBanner()) row->addWidget(banner);
  }
  row->addStretch();

  // Sync chip.
  QFrame* sync = chip(QStringLiteral("syncChip"));
  auto* syncRow = new QHBoxLayout(sync);
  syncRow->setContentsMargins(12, 4, 6, 4);
  syncRow->setSpacing(8);
  syncIcon_ = iconLabel(Icon::CloudDone, theme::brand, 20);
  syncRow->addWidget(syncIcon_);
  // The sync and staff labels start empty; renderChips() fills them at each refresh. Being plain
  // text, they show a name with angle brackets as typed.
  syncLabel_ = text(QString(), {.color = theme::text, .fontWeight = 500, .oneLine = true, .size = 13});
  syncLabel_->setObjectName(QStringLiteral("syncLabel"));
  syncRow->addWidget(syncLabel_);
  syncButton_ =
      chipButton(Icon::Refresh, theme::brand, QStringLiteral("syncRefresh"), QStringLiteral("Refresh configurations"));
  connect(syncButton_, &QToolButton::clicked, this, [this] { controller_.manualRefreshConfigs(); });
  syncRow->addWidget(syncButton_);
  row->addWidget(sync);

  // Staff chip.
  QFrame* staff = chip(QStringLiteral("staffChip"));
  auto* staffRow = new QHBoxLayout(staff);
  staffRow->setContentsMargins(12, 4, 6, 4);
  staffRow->setSpacing(8);
  staffRow->addWidget(iconLabel(Icon::Person, theme::brand, 22));
  auto* names = new QVBoxLayout;
  names->setSpacing(0);
  staffName_ = text(QString(), {.color = theme::text, .fontWeight = 700, .oneLine = true, .size = 14});
  staffName_->setObjectName(QStringLiteral("staffChipName"));
  staffRole_ =
      text(QString(), {.color = theme::textMuted, .fontWeight = 600, .letterSpacing = 0.6, .oneLine = true, .size = 10});
  staffRole_->setObjectName(QStringLiteral("staffChipRole"));
  names->addWidget(staffName_);
  names->addWidget(staffRole_);
  staffRow->addLayout(names);
  signOut_ = chipButton(Icon::Logout, theme::danger, QStringLiteral("signOut"), QStringLiteral("Sign out"));
  connect(signOut_, &QToolButton::clicked, this, [this] {
    // The button is disabled only at the next renderChips(), so this test stops a second click
    // that comes before it.
    if (!controller_.isLoggingOut()) controller_.logout();
  });
  staffRow->addWidget(signOut_);
  row->addWidget(staff);
  return header;
}

// If Settings is selected at index 8 of nine entries and Reports drops out, eight remain, and the
// guard moves the selection to 7, which is Settings again. The menu must be redrawn before
// renderChips(), which uses each button's position as an index into entries_.
void IndexPage::rebuild() {
  const QList<Entry> entries = entriesFor(controller_.currentStaff());
  // Comparing keys is enough, since entriesFor() ties one label and one icon to each key. An
  // unchanged menu keeps its buttons.
  const bool menuChanged =
      entries.size() != entries_.size() || !std::equal(entries.begin(), entries.end(), entries_.begin(),
                                                       [](const Entry& a, const Entry& b) { return a.key == b.key; });
  entries_ = entries;
  // The index guard: a selection past the end falls back to the last entry.
  if (selected_ >= entries_.size()) selected_ = static_cast<int>(entries_.size()) - 1;
  if (menuChanged) renderMenu();
  renderChips();
  showSelectedScreen(false);
}

void IndexPage::renderMenu() {
  // Deleting a layout item does not delete its widget, so the buttons need their own
  // deleteLater(); the loop below then frees the items, the stretch at the end included.
  for (QToolButton* button : std::as_const(menuButtons_)) button->deleteLater();
  menuButtons_.clear();
  while (QLayoutItem* item = menuColumn_->takeAt(0)) delete item;
  for (int i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("menu_") + entry.key);
    button->setText(entry.label);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(24, 24));
    button->setFont(brandFont(11, 600));
    button->setCursor(Qt::PointingHandCursor);
    // The width of 104 less the column's margins of 8 on either side leaves 88 for a button.
    button->setFixedSize(kMenuWidth - 16, 66);
    // The captured index stays right because any change in the list of keys replaces all the
    // buttons.
    connect(button, &QToolButton::clicked, this, [this, i] { select(i); });
    menuColumn_->addWidget(button, 0, Qt::AlignHCenter);
    menuButtons_.append(button);
  }
  menuColumn_->addStretch();
}

void IndexPage::renderChips() {
  for (int i = 0; i < menuButtons_.size(); ++i) {
    const bool selected = i == selected_;
    QToolButton* button = menuButtons_[i];
    button->setIcon(iconOf(entries_[i].icon, selected ? theme::onColor : theme::textMuted, 24));
    button->setStyleSheet(themed(selected ? QStringLiteral("QToolButton { background: @brand; color: @onColor; border: none;"
                                                           " border-radius: 14px; padding: 6px 2px; }")
                                          : QStringLiteral("QToolButton { background: transparent; color: @textSecondary;"
                                                           " border: none; border-radius: 14px; padding: 6px 2px; }"
                                                           "QToolButton:hover { background: @brandPale; }")));
  }

  const bool syncing = controller_.isSyncing();
  setIcon(syncIcon_, syncing ? Icon::Sync : Icon::CloudDone, theme::brand, 20);
  syncLabel_->setText(controller_.syncStatusLabel());
  syncButton_->setEnabled(!syncing);

  const auto& staff = controller_.currentStaff();
  staffName_->setText(staff ? staff->name : QStringLiteral("Staff"));
  staffRole_->setText(staff ? roleText(staff->role) : QString());
  signOut_->setEnabled(!controller_.isLoggingOut());
}

QString IndexPage::selectedKey() const {
  return selected_ >= 0 && selected_ < entries_.size() ? entries_[selected_].key : QString();
}

// A click on the entry already shown leaves its screen and state alone, because the screen is not
// forced.
void IndexPage::select(int index) {
  if (index < 0 || index >= entries_.size()) return;
  selected_ = index;
  renderChips();
  showSelectedScreen(false);
}

// Without `force`, a screen whose key is already shown is kept, so that a sync or staff change
// does not throw away what the user is doing. With it, the same key gets a new screen.
void IndexPage::showSelectedScreen(bool force) {
  const QString key = selectedKey();
  if (!force && key == shownKey_ && screen_) return;
  if (screen_) {
    // The old screen leaves the layout at once, so it never shares the space with the new one. It
    // is deleted later because the switch can start inside it, through its openOrderInBilling
    // callback.
    contentLayout_->removeWidget(screen_);
    screen_->deleteLater();  // leaving an entry discards its screen
  }
  shownKey_ = key;

  ShellScreenContext context;
  // The callbacks hold a guarded pointer, so one called after the page is destroyed does nothing.
  QPointer<IndexPage> self(this);
  // Only Billing receives the pending orders. They stay stored until it reports them loaded, so
  // leaving Billing before that hands them over again on the next visit.
  if (key == QLatin1String(shell_screen_keys::kBilling)) {
    context.pendingTableOrder = pendingTableOrder_;
    context.pendingOrder = pendingOrder_;
    context.onTableOrderLoaded = [self] {
      if (self) self->pendingTableOrder_.reset();
    };
    context.onOrderLoaded = [self] {
      if (self) self->pendingOrder_.reset();
    };
  }
  context.openTableOrderInBilling = [self](const TableOrder& order) {
    if (self) self->openTableOrderInBilling(order);
  };
  context.openOrderInBilling = [self](const OrderModel& order) {
    if (self) self->openOrderInBilling(order);
  };

  const QString label = selected_ >= 0 ? entries_[selected_].label : QString();
  QWidget* screen = ShellScreens::create(key, label, context);
  fullBleed_ = ShellScreens::isFullBleed(key);
  if (fullBleed_) {
    // Edge to edge, no margin, no rounding.
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    screen_ = screen;
  } else {
    // On white, 16 from the edges, with rounded corners.
    contentLayout_->setContentsMargins(16, 16, 16, 16);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("screenCard"));
    card->setStyleSheet(themed(QStringLiteral("QFrame#screenCard { background: @surface; border-radius: 24px; }")));
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(screen);
    screen_ = card;
  }
  contentLayout_->addWidget(screen_);
  // screen_ is what sits in the layout, either the card or the bare screen, and is what gets
  // discarded; screenWidget_ is the screen itself in both cases.
  screenWidget_ = screen;
  emit screenChanged(key);
}

void IndexPage::openTableOrderInBilling(const TableOrder& order) {
  pendingTableOrder_ = order;
  selected_ = 0;
  renderChips();
  // Forced, because Billing may already be showing: with the same key the call would return early
  // and the order would never reach it.
  showSelectedScreen(true);
}

void IndexPage::openOrderInBilling(const OrderModel& order) {
  pendingOrder_ = order;
  // A table order still waiting is dropped, so the new Billing screen is handed this order alone.
  pendingTableOrder_.reset();
  selected_ = 0;
  renderChips();
  showSelectedScreen(true);
}

// value() gives null for an index outside the menu, where operator[] would not be allowed.
QAbstractButton* IndexPage::menuButton(int index) const { return menuButtons_.value(index); }
QAbstractButton* IndexPage::signOutButton() const { return signOut_; }
QAbstractButton* IndexPage::syncButton() const { return syncButton_; }

void IndexPage::runFirstBuildEffect() {
  // A QCoro task starts at once and runs on after its returned object is dropped, so the shift
  // hook does not wait for the download. The coroutine uses nothing of the page and may outlive
  // it.
  onEntryInitialization();  // not awaited
  if (const auto& staff = controller_.currentStaff(); staff && shellHooks().ensureShiftStartedForUser) {
    shellHooks().ensureShiftStartedForUser(this, *staff);
  }
}

// The environment variable wins over the stored setting; one holding only spaces counts as unset.
// The result is empty when neither is given, which downloadLogo() checks for.
QString fileHostBaseUrl() {
  const QString fromEnvironment = qEnvironmentVariable("NORVALE_FILE_HOST_URL").trimmed();
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  return QSettings().value(QStringLiteral("files/baseUrl")).toString().trimmed();
}

QCoro::Task<void> downloadLogo() {
  const QString logo = MainDB::storeLogo().value_or(QString());
  // A missing logo becomes an empty string and ends here too, without a log line.
  if (logo.size() <= 5) co_return;
  QString base = fileHostBaseUrl();
  if (base.isEmpty()) {
    qCInfo(lcShell) << "No file host set; the store logo is not downloaded.";
    co_return;
  }
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  // Trailing slashes were cut above, so a base with none, one or several gives the same address.
  const QString address = base + QLatin1Char('/') + logo;
  co_await DownloadService::downloadFile(address);
}

// The print items wait until the logo task has finished, including when it ended early for want of
// a logo or host.
QCoro::Task<void> onEntryInitialization() {
  co_await downloadLogo();
  if (shellHooks().cachePrintItems) co_await shellHooks().cachePrintItems();
}

}  // namespace norvale
