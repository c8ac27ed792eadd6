#pragma once
// The settings hub behind the side menu's "Settings": a column of tab buttons on the left and
// the selected tab's page on the right, in a white rounded panel that scrolls. Tabs, in order:
// "Print" (the print settings, registered by the printing screens under
// shell_screen_keys::kPrintSettings), "Backup" (local and cloud backups) and "Factory Reset".

#include <QList>
#include <QWidget>

#include "shell/controls/icons.h"

class QPushButton;
class QStackedWidget;

namespace norvale {

class SettingsPage : public QWidget {
  Q_OBJECT

 public:
  struct Tab {
    QString name;
    Icon icon;
    QWidget* page;
  };

  // The tab list and every page are made here; the first tab is selected. Without a registered
  // print settings screen the "Print" tab shows a plain panel saying it is coming.
  explicit SettingsPage(QWidget* parent = nullptr);

  const QList<Tab>& tabs() const { return tabs_; }
  int selectedIndex() const { return selected_; }
  void select(int index);
  // The tab button of `index`.
  QPushButton* tabButton(int index) const { return buttons_.value(index); }

 private:
  void restyleButtons();

  QList<Tab> tabs_;
  QList<QPushButton*> buttons_;
  QStackedWidget* pages_;
  int selected_ = 0;
};

// The stand-in page of the "Print" tab.
QWidget* comingSoonPrintSettings();

}  // namespace norvale
