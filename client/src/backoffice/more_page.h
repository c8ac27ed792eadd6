#pragma once
// The More page: a column of module tiles at the left and the selected module's screen at the
// right. The modules and their order come from the catalogue below, with expenses appended; the
// VAT report is left out for a signed-in member who may not read it.
//
// Module screens built elsewhere plug in through the shell's screen registry, under the
// module's id: ShellScreens::registerFactory("addon-delivery", factory) (likewise
// "addon-vat-report", "addon-export", "addon-kds", "addon-digital-menu"; any id registered there
// wins over the page's own screen). "addon-tables" falls back to the side menu's "tables" screen,
// built without a hand-over to billing. A module without a screen shows the shell's plain panel.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "core/session/app_user.h"
#include "shell/controls/icons.h"

class QVBoxLayout;

namespace norvale {

struct MoreModule {
  QString id;           // chooses the module's screen
  QString name;         // the tile's title
  QString description;  // one line about the module (not shown)
  Icon icon;
};

namespace more_module_ids {
inline constexpr char kPurchase[] = "addon-purchase";
inline constexpr char kVatReport[] = "addon-vat-report";
inline constexpr char kTables[] = "addon-tables";
inline constexpr char kCredits[] = "addon-credits";
inline constexpr char kDelivery[] = "addon-delivery";
inline constexpr char kDigitalMenu[] = "addon-digital-menu";
inline constexpr char kExportData[] = "addon-export";
inline constexpr char kKds[] = "addon-kds";
inline constexpr char kExpenses[] = "expenses";
}  // namespace more_module_ids

// The module catalogue, in its fixed order.
const QList<MoreModule>& addons();
// The page's own module, appended behind the catalogue.
MoreModule expensesModule();

class MoreIndex : public QWidget {
  Q_OBJECT

 public:
  explicit MoreIndex(QWidget* parent = nullptr);

  // The tiles for `staff` (none: nobody signed in).
  static QList<MoreModule> shownModules(const std::optional<AppUser>& staff);
  // The screen of a module id; an unknown id gives the line "Module not implemented yet for " and
  // the id.
  static QWidget* getWidget(const QString& id);

  const QList<MoreModule>& modules() const { return modules_; }
  int selectedIndex() const { return selected_; }
  QString shownModuleId() const { return shownId_; }
  QWidget* currentScreen() const { return screen_; }
  void select(int index);
  // The module panel's height in a window `windowHeight` high.
  static int panelHeightFor(int windowHeight);
  QWidget* modulePanel() const { return panel_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void fitPanel();
  void rebuild();
  void showModule(const QString& id);

  QList<MoreModule> modules_;
  int selected_ = 0;
  QString shownId_;
  QVBoxLayout* tiles_;
  QVBoxLayout* panelLayout_;
  QWidget* panel_ = nullptr;
  QPointer<QWidget> screen_;
};

}  // namespace norvale
