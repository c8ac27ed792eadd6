#pragma once
// The settings hub behind the side menu's "Settings": a column of tab buttons on the left and
// the selected tab's page on the right, in a white rounded panel that scrolls. Tabs, in order:
// "Print" (the print settings) and "Factory Reset".

#include <QList>
#include <QWidget>
#include <functional>

#include "shell/controls/icons.h"

class QPushButton;
class QStackedWidget;

namespace norvale {

class SettingsPage : public QWidget {
  Q_OBJECT

 public:
  // Makes the page of the "Print" tab. Set once at start-up by the printing screens; until then
  // the tab shows a plain panel saying the print settings are coming.
  using PageFactory = std::function<QWidget*()>;
  static void setPrintSettingsFactory(PageFactory factory);

  struct Tab {
    QString name;
    Icon icon;
    QWidget* page;
  };

  // The tab list and both pages are made here; the first tab is selected.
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
