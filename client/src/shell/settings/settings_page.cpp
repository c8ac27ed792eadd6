/*
 * Builds the tab list once, then derives a button and a stacked page from each entry in the same
 * order. One index therefore addresses tabs_, buttons_ and pages_ alike, and an entry added to
 * only one of them would shift the others. A click on a button goes through select(), which
 * records the index, switches the stack and has restyleButtons() redraw the column.
 */
#include "shell/settings/settings_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "shell/backup/backup_panel.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/settings/factory_reset.h"
#include "shell/shell_screens.h"

namespace norvale {
namespace {


}  // namespace

QWidget* comingSoonPrintSettings() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("printSettingsComing"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 40, 0, 40);
  column->setSpacing(0);
  // This stretch and the one at the end share the spare height, which centres the content
  // vertically.
  column->addStretch();
  column->addWidget(iconLabel(Icon::Print, theme::inactive, 64), 0, Qt::AlignHCenter);
  column->addWidget(br(16));
  column->addWidget(title(QStringLiteral("Print settings are coming"), {.size = 22, .textAlign = Qt::AlignCenter}));
  column->addWidget(br(8));
  QLabel* note = text(QStringLiteral("Receipt and kitchen printers will be set up here in a coming version."),
                      {.color = theme::textMuted, .size = 15, .textAlign = Qt::AlignCenter});
  note->setWordWrap(true);
  column->addWidget(note);
  column->addStretch();
  return page;
}

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("settingsPage"));
  namespace k = shell_screen_keys;
  QWidget* print = ShellScreens::has(k::kPrintSettings)
                       ? ShellScreens::create(k::kPrintSettings, QStringLiteral("Print"), ShellScreenContext{})
                       : comingSoonPrintSettings();
  // The position in this list is the tab's index: 0 for "Print", 1 for "Backup", 2 for "Factory
  // Reset". The pages have no parent yet; adding them to the stack below gives them one.
  tabs_ = {{QStringLiteral("Print"), Icon::Print, print},
           {QStringLiteral("Backup"), Icon::Backup, new BackupPanel},
           {QStringLiteral("Factory Reset"), Icon::LockReset, new FactoryReset}};

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(20, 20, 20, 20);
  row->setSpacing(20);

  auto* tabColumn = new QWidget;
  tabColumn->setFixedWidth(230);
  auto* buttons = new QVBoxLayout(tabColumn);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(10);
  for (int i = 0; i < tabs_.size(); ++i) {
    auto* button = new QPushButton(tabs_[i].name);
    button->setObjectName(QStringLiteral("settingsTab"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(brandFont(15, 600));
    button->setIconSize(QSize(22, 22));
    button->setMinimumHeight(52);
    // The index is captured by value, since the loop variable is gone by the time of a click.
    connect(button, &QPushButton::clicked, this, [this, i] { select(i); });
    buttons->addWidget(button);
    buttons_.append(button);
  }
  buttons->addStretch();
  row->addWidget(tabColumn);

  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("settingsPanel"));
  panel->setStyleSheet(
      themed(QStringLiteral("QFrame#settingsPanel { background: @surface; border: 1px solid @border; border-radius: 20px; }")));
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  // The content follows the width of the view. The stack reserves room for its largest page, so a
  // short tab can scroll as far as the tallest one needs.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* scrolled = new QWidget;
  auto* scrolledLayout = new QVBoxLayout(scrolled);
  scrolledLayout->setContentsMargins(28, 28, 28, 28);
  pages_ = new QStackedWidget;
  for (const Tab& tab : std::as_const(tabs_)) pages_->addWidget(tab.page);
  scrolledLayout->addWidget(pages_);
  scroll->setWidget(scrolled);
  panelLayout->addWidget(scroll);
  row->addWidget(panel, 1);

  // Must stay last, as it uses pages_ and buttons_. Although selected_ already starts at 0, this
  // call gives the buttons their first icons and colours.
  select(0);
}

void SettingsPage::select(int index) {
  // An index outside the list changes nothing: with three tabs, -1 and 3 both leave the current
  // tab as it is.
  if (index < 0 || index >= tabs_.size()) return;
  // Set before restyleButtons(), which compares each button with it.
  selected_ = index;
  pages_->setCurrentIndex(index);
  restyleButtons();
}

// Goes over all the buttons, so the tab that was left loses its highlight without having to be
// remembered. The icon is made anew because the style sheet colours only the text.
void SettingsPage::restyleButtons() {
  for (int i = 0; i < buttons_.size(); ++i) {
    const bool selected = i == selected_;
    const QColor foreground = selected ? theme::onColor : theme::text;
    buttons_[i]->setIcon(iconOf(tabs_[i].icon, foreground, 22));
    buttons_[i]->setStyleSheet(themed(
        selected ? QStringLiteral("QPushButton { text-align: left; padding: 0 18px; border: none; border-radius: 14px;"
                                  " background: @brand; color: @onColor; }"
                                  "QPushButton:hover { background: @hover; }")
                 : QStringLiteral("QPushButton { text-align: left; padding: 0 18px; border: none; border-radius: 14px;"
                                  " background: @brandPale; color: @text; }"
                                  "QPushButton:hover { background: @brandTint; }"),
        {{u"hover", theme::brand.lighter(112)}}));
  }
}

}  // namespace norvale
