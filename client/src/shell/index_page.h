#pragma once
// The main shell of a signed-in staff member: a header bar (logo, shift banner, sync chip,
// staff chip with sign-out), a side menu on the left and the selected working screen beside it.
// It carries an order handed over from the orders or tables screens into billing, and on its
// first appearance starts the post-sign-in work (store logo, receipt pictures) and the shift
// gate.

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "core/records/order_records.h"
#include "core/records/table_records.h"
#include "core/session/app_user.h"
#include "shell/controls/icons.h"

class QAbstractButton;
class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class SessionController;

class IndexPage : public QWidget {
  Q_OBJECT

 public:
  struct Entry {
    QString key;  // shell_screen_keys
    QString label;
    Icon icon;
  };

  explicit IndexPage(SessionController& controller, QWidget* parent = nullptr);

  // The side menu's entries for a staff member (none: no staff record held). "Reports" only
  // for staff allowed "reports.daily.read" or "reports.monthly.read", or without a record.
  static QList<Entry> entriesFor(const std::optional<AppUser>& staff);

  const QList<Entry>& entries() const { return entries_; }
  int selectedIndex() const { return selected_; }
  QString selectedKey() const;
  void select(int index);
  // The selected entry's screen (inside its card unless full bleed).
  QWidget* currentScreen() const { return screenWidget_; }
  bool isContentFullBleed() const { return fullBleed_; }
  QAbstractButton* menuButton(int index) const;
  QAbstractButton* signOutButton() const;
  QAbstractButton* syncButton() const;

  // Hand-over into billing.
  void openTableOrderInBilling(const TableOrder& order);
  void openOrderInBilling(const OrderModel& order);
  const std::optional<TableOrder>& pendingTableOrder() const { return pendingTableOrder_; }
  const std::optional<OrderModel>& pendingOrder() const { return pendingOrder_; }

 signals:
  void screenChanged(const QString& key);

 private:
  QWidget* buildHeader();
  void rebuild();
  void renderMenu();
  void renderChips();
  void showSelectedScreen(bool force);
  void runFirstBuildEffect();

  SessionController& controller_;
  QList<Entry> entries_;
  int selected_ = 0;
  QString shownKey_;
  std::optional<TableOrder> pendingTableOrder_;
  std::optional<OrderModel> pendingOrder_;
  bool fullBleed_ = false;

  QVBoxLayout* menuColumn_ = nullptr;
  QList<QToolButton*> menuButtons_;
  QFrame* contentFrame_ = nullptr;
  QVBoxLayout* contentLayout_ = nullptr;
  QPointer<QWidget> screen_;        // what the content area holds
  QPointer<QWidget> screenWidget_;  // the screen itself
  QLabel* syncIcon_ = nullptr;
  QLabel* syncLabel_ = nullptr;
  QToolButton* syncButton_ = nullptr;
  QLabel* staffName_ = nullptr;
  QLabel* staffRole_ = nullptr;
  QToolButton* signOut_ = nullptr;
};

// After a sign-in, without waiting: the store logo, then the receipt pictures.
QCoro::Task<void> onEntryInitialization();
// Downloads the store logo named by "branch_logo" (longer than 5 characters) from the file
// host (NORVALE_FILE_HOST_URL, else the setting "files/baseUrl"); nothing without either.
QCoro::Task<void> downloadLogo();
// The base address of the file host; empty when none is set.
QString fileHostBaseUrl();

}  // namespace norvale
