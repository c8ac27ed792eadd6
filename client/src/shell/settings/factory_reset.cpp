/*
 * Lays out a warning strip and a two by two grid of tiles, each of which calls one method of the
 * page when clicked. The product and customer tiles only show a message. The sales and factory
 * reset tiles start a coroutine that waits for the user's answer, then goes through
 * clearReports(), which empties the reports box, and reports success only if that worked. The page
 * holds no state of its own between clicks.
 */
#include "shell/settings/factory_reset.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "core/storage/box.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/icons.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"

namespace norvale {
namespace {


// A tile of the grid: a coloured icon, the title and a grey subtitle; a click runs the action.
class ResetTile : public QFrame {
 public:
  // The name serves twice: as the object name and, through %1, as the selector of the style sheet
  // below. Two tiles with one name would still be styled, but could not be told apart by a lookup.
  ResetTile(const QString& name, Icon icon, const QColor& color, const QString& heading, const QString& subtitle,
            std::function<void()> action)
      : action_(std::move(action)) {
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // QLabel derives from QFrame, so a bare "QFrame" selector would also draw the border and
    // background around the badge and both texts; the "#name" part limits the rule to the tile.
    // The colours are filled in first and .arg() then replaces both %1 marks, giving
    // "QFrame#resetSales" for example. The hover tint has an alpha of 18 out of 255, about 7
    // percent of the tile's colour.
    setStyleSheet(
        themed(QStringLiteral("QFrame#%1 { background: @surface; border: 1px solid @edge; border-radius: 16px; }"
                              "QFrame#%1:hover { background: @tint; }"),
               {{u"edge", color.lighter(170)}, {u"tint", withAlpha(color, 18 / 255.0)}})
            .arg(name));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    auto* badge = new QLabel;
    badge->setFixedSize(52, 52);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(iconPixmap(icon, color, 30));
    // A radius of 26 is half of the fixed 52, which makes the badge a circle; changing one means
    // changing the other.
    badge->setStyleSheet(themed(QStringLiteral("background: @tint; border: none; border-radius: 26px;"),
                                {{u"tint", withAlpha(color, 30 / 255.0)}}));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    QLabel* headingLabel = title(heading, {.size = 17, .textAlign = Qt::AlignCenter});
    column->addWidget(headingLabel);
    QLabel* subtitleLabel = text(subtitle, {.color = theme::textMuted, .size = 13, .textAlign = Qt::AlignCenter});
    subtitleLabel->setWordWrap(true);
    column->addWidget(subtitleLabel);
    // Tiles in a grid row share one height. The stretch takes what a shorter subtitle leaves over,
    // so icons and titles stay level across the row.
    column->addStretch();
  }

 protected:
  // Acts on release, like a button. Qt keeps sending the mouse to the widget that was pressed, so
  // the position can lie outside: on a tile 300 wide, a release at x = 310 fails the rect() test
  // and the click is dropped. Other mouse buttons and an empty action do nothing.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_) action_();
    QFrame::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> action_;
};

// Clears the reports box; a message in red when it could not be written.
bool clearReports() {
  // The result is the callers' gate for their success message. On false the user has already been
  // told, so a caller just ends.
  if (DB::reports().clear()) return true;
  snack(QStringLiteral("Could not clear the reports kept on this device."),
        {.color = theme::danger, .icon = Icon::Error});
  return false;
}

}  // namespace

FactoryReset::FactoryReset(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("factoryReset"));
  // On wide windows the page keeps a readable width at the left.
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  body->setMaximumWidth(1000);
  // The body takes the width first, up to its maximum, and the spacer gets the rest: a page 1400
  // wide gives 1000 to the body and 400 to the blank at the right, while one 800 wide gives all
  // 800 to the body.
  outer->addWidget(body, 1);
  outer->addStretch(0);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(title(QStringLiteral("Factory Reset & Data Management"), {.size = 24}));
  column->addWidget(br(16));

  auto* warning = new QFrame;
  warning->setObjectName(QStringLiteral("resetWarning"));
  // Limited to the object name for the same reason as in the tiles: the icon and text labels
  // inside are frames too.
  warning->setStyleSheet(
      themed(QStringLiteral("QFrame#resetWarning { background: @dangerPale; border: 1px solid @dangerTint; border-radius: 12px; }")));
  auto* warningRow = new QHBoxLayout(warning);
  warningRow->setContentsMargins(16, 14, 16, 14);
  warningRow->setSpacing(12);
  warningRow->addWidget(iconLabel(Icon::Warning, theme::danger, 26));
  QLabel* warningText =
      text(QStringLiteral("Warning: Actions performed here are irreversible. Please be certain before proceeding."),
           {.color = theme::danger, .fontWeight = 600, .size = 14});
  warningText->setWordWrap(true);
  warningRow->addWidget(warningText, 1);
  column->addWidget(warning);
  column->addWidget(br(20));

  auto* grid = new QGridLayout;
  grid->setSpacing(18);
  // The lambdas capture the page, which owns the tiles through its layout, so a tile does not
  // outlive the object it calls. Where the method is a coroutine, the returned task is dropped and
  // the work carries on by itself after the click handler returns.
  grid->addWidget(
      new ResetTile(QStringLiteral("resetProducts"), Icon::Inventory2, theme::warningBright, QStringLiteral("Reset Products"),
                    QStringLiteral("Products and categories are kept on the server"), [this] { resetProducts(); }),
      0, 0);
  grid->addWidget(
      new ResetTile(QStringLiteral("resetSales"), Icon::ReceiptLong, theme::infoBright, QStringLiteral("Reset Sales"),
                    QStringLiteral("Clear the sales reports kept on this device"), [this] { resetSales(); }),
      0, 1);
  grid->addWidget(
      new ResetTile(QStringLiteral("resetCustomers"), Icon::People, theme::accentPurpleLight, QStringLiteral("Reset Customers"),
                    QStringLiteral("Customers are kept on the server"), [this] { resetCustomers(); }),
      1, 0);
  grid->addWidget(
      new ResetTile(QStringLiteral("factoryResetTile"), Icon::DeleteForever, theme::danger, QStringLiteral("Factory Reset"),
                    QStringLiteral("Clear the report data kept on this device"), [this] { factoryReset(); }),
      1, 1);
  column->addLayout(grid);
  column->addStretch();
}

// Products, categories and customers are the server's: nothing on this device holds them, so
// nothing is deleted and the message says so.
void FactoryReset::resetProducts() {
  snack(QStringLiteral("Nothing was deleted: products and categories are kept on the server. Ask your administrator "
                       "to reset them there."),
        {.color = theme::warningBright, .icon = Icon::Info});
}

// Needs no question beforehand, because nothing is changed.
void FactoryReset::resetCustomers() {
  snack(QStringLiteral("Nothing was deleted: customers are kept on the server. Ask your administrator to remove them "
                       "there."),
        {.color = theme::warningBright, .icon = Icon::Info});
}

// After the wait only free functions are used and no member, so the rest does not depend on the
// page still existing when the answer arrives. Keep to that when adding steps after a co_await.
QCoro::Task<void> FactoryReset::resetSales() {
  const bool yes = co_await confirm(QStringLiteral("Reset Sales History?"),
                                    QStringLiteral("This clears the sales reports kept on this device. Bills and "
                                                   "orders are kept on the server and are not deleted. This cannot "
                                                   "be undone."),
                                    QStringLiteral("Confirm"), Tone::Danger);
  // The order of the test matters: clearReports() is reached only when the answer was yes, and a
  // failed clearing skips the success message.
  if (!yes || !clearReports()) co_return;
  snack(QStringLiteral("Sales reports on this device were cleared. Bills and orders are kept on the server."));
}

// Asked twice: nothing else on the page clears as much.
QCoro::Task<void> FactoryReset::factoryReset() {
  const bool first = co_await confirm(QStringLiteral("FACTORY RESET?"),
                                      QStringLiteral("This clears the report data kept on this device. Products, "
                                                     "sales, customers and settings are kept on the server and are "
                                                     "not deleted. This cannot be undone."),
                                      QStringLiteral("Confirm"), Tone::Danger);
  // A refusal here ends the coroutine before the second question is opened.
  if (!first) co_return;
  const bool second = co_await confirm(QStringLiteral("ARE YOU ABSOLUTELY SURE?"),
                                       QStringLiteral("The report data on this device will be cleared for good."),
                                       QStringLiteral("Confirm"), Tone::Danger);
  // Nothing has been touched up to this point; the box is cleared only after two yes answers.
  if (!second || !clearReports()) co_return;
  snack(QStringLiteral("Report data on this device was cleared. Products, sales, customers and settings were not "
                       "deleted."));
}

}  // namespace norvale
