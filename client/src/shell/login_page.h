#pragma once
// The sign-in screen: staff pick their card from the list of active staff and type their PIN
// on the keyboard or the on-screen keypad. The session controller does the sign-in; the
// start-up router replaces this screen with the main shell once a session is held.

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "core/session/app_user.h"

class QBoxLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QAction;

namespace norvale {

class FlowLayout;
class NumericKeypad;
class SessionController;
class SubmitButton;

class LoginPage : public QWidget {
  Q_OBJECT

 public:
  explicit LoginPage(SessionController& controller, QWidget* parent = nullptr);

  // The listed staff: active members other than delivery staff, by lower-cased name.
  static QList<AppUser> listedStaff(const QList<AppUser>& staff);
  // The badge text of a name: "?" when blank, else the first letter of its first and last
  // words ("ML" for "mary ann lee"), or of its one word.
  static QString _initialsFor(const QString& name);

  // (Re)loads the list; with `forceRefresh` a new request to the server.
  QCoro::Task<void> loadUsers(bool forceRefresh = false);
  void selectUser(const AppUser& staff);
  QCoro::Task<void> submit();

  const QList<AppUser>& staff() const { return staff_; }
  const std::optional<AppUser>& selectedStaff() const { return selected_; }
  bool isLoading() const { return loading_; }
  bool isRefreshing() const { return refreshing_; }
  const std::optional<QString>& errorText() const { return error_; }
  QLineEdit* pinField() const { return pin_; }
  NumericKeypad* keypad() const { return keypad_; }
  SubmitButton* submitButton() const { return submit_; }
  bool isSideBySide() const { return sideBySide_; }

 signals:
  // After each load of the list, successful or not.
  void usersLoaded();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Digits typed while no text field has the focus (right after the screen appears, before the
  // staff list is in) go into the PIN field, kept until it can take them.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildStaffPanel();
  QWidget* buildPinPanel();
  void renderStaffPanel();
  void renderPinPanel();
  void updateArrangement();

  SessionController& controller_;
  QList<AppUser> staff_;
  std::optional<AppUser> selected_;
  bool loading_ = true;
  bool refreshing_ = false;
  std::optional<QString> error_;
  bool pinHidden_ = true;
  QString pendingPin_;
  void takePendingPin();
  bool sideBySide_ = true;

  QScrollArea* outerScroll_ = nullptr;
  QFrame* card_ = nullptr;
  QBoxLayout* split_ = nullptr;
  QFrame* divider_ = nullptr;
  // Staff panel
  QLabel* noStaffReason_ = nullptr;
  QLabel* countChip_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QWidget* refreshSpinner_ = nullptr;
  QWidget* loadingRing_ = nullptr;
  QWidget* emptyState_ = nullptr;
  QScrollArea* cardsScroll_ = nullptr;
  QWidget* cardsHost_ = nullptr;
  FlowLayout* cardsFlow_ = nullptr;
  // PIN panel
  QLabel* badge_ = nullptr;
  QLabel* selectedName_ = nullptr;
  QLabel* selectedRole_ = nullptr;
  QLineEdit* pin_ = nullptr;
  QAction* eye_ = nullptr;
  NumericKeypad* keypad_ = nullptr;
  QLabel* errorBox_ = nullptr;
  QLabel* expiredBox_ = nullptr;
  SubmitButton* submit_ = nullptr;
};

}  // namespace norvale
