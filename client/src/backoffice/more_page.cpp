/*
 * Builds the More page: a scrolling column of tiles beside a panel that holds one module's screen.
 * The constructor, a tap on a tile and a session change all lead to rebuild(), which works out the
 * module list for the current staff member, replaces the tiles and then calls showModule() if a
 * different screen is due. The selection is a position in that list, while the screen on show is
 * remembered by module id. The panel's height is set separately, from resize and show events.
 */
#include "backoffice/more_page.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "backoffice/credits_page.h"
#include "backoffice/expenses_screen.h"
#include "backoffice/purchases_screen.h"
#include "core/session/auth_repository.h"
#include "shell/controls/icons.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/shell_screens.h"

namespace norvale {

namespace {

// One tile of the module column: the glyph and the title, cut with an ellipsis when too long.
class ModuleTile : public QWidget {
 public:
  ModuleTile(const MoreModule& module, bool selected, std::function<void()> onTap)
      : module_(module), selected_(selected), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("moduleTile"));
    setProperty("moduleId", module.id);
    setProperty("selected", selected);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(52);
    setToolTip(module.description);
    setAccessibleName(module.name);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(selected_ ? theme::brand : theme::brandPale);
    painter.drawRoundedRect(rect(), 12, 12);
    const QColor fg = selected_ ? theme::onColor : theme::text;
    painter.drawPixmap(14, (height() - 22) / 2, iconPixmap(module_.icon, fg, 22));
    painter.setPen(fg);
    painter.setFont(brandFont(15, selected_ ? 600 : 500));
    // The text starts at 48: 14 of margin, 22 of icon and a gap of 12. In a tile 230 wide that
    // leaves 230 - 48 - 12 = 170 for the name.
    const QRect textArea(48, 0, width() - 48 - 12, height());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(module_.name, Qt::ElideRight, textArea.width()));
  }
  // Acts on release, and only inside the tile, so a press that is dragged off the tile selects
  // nothing. The callback ends in rebuild(), which discards this very tile, so nothing here may
  // rely on the tile remaining in the column afterwards.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }

 private:
  MoreModule module_;
  bool selected_;
  std::function<void()> onTap_;
};

QWidget* notImplemented(const QString& id) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("moduleNotImplemented"));
  auto* column = new QVBoxLayout(box);
  column->addStretch();
  column->addWidget(text(QStringLiteral("Module not implemented yet for ") + id,
                         {.color = theme::textMuted, .size = 16, .textAlign = Qt::AlignCenter}));
  column->addStretch();
  return box;
}

}  // namespace

// Built on the first call and shared from then on. The order here is the order of the tiles.
const QList<MoreModule>& addons() {
  static const QList<MoreModule> catalogue{
      {more_module_ids::kPurchase, "Purchase", "Manage purchase and vendors", Icon::ShoppingCart},
      {more_module_ids::kVatReport, "VAT Report", "Generate VAT Report for Sales & Purchase", Icon::Percent},
      {more_module_ids::kTables, "Tables", "Manage table, seating & orders", Icon::TableRestaurant},
      {more_module_ids::kCredits, "Credits", "Manage credit payments from customers", Icon::CreditCard},
      {more_module_ids::kDelivery, "Delivery", "Manage active delivery orders and drivers", Icon::DeliveryDining},
      {more_module_ids::kDigitalMenu, "Digital Menu", "Create and Share Digital Menu", Icon::MenuBook},
      {more_module_ids::kExportData, "Export", "Export Norvale data to Excel File", Icon::Upload},
      {more_module_ids::kKds, "Kitchen Display", "Enable kitchen tickets, routing, and kitchen printer workflows",
       Icon::Kitchen},
  };
  return catalogue;
}

MoreModule expensesModule() {
  return {more_module_ids::kExpenses, "Expenses", "Track cash and credit expenses", Icon::ReceiptLong};
}

// With nobody signed in, the VAT report stays in the list. Expenses is appended unconditionally,
// so the result is never empty, and rebuild() relies on that when it indexes the list.
QList<MoreModule> MoreIndex::shownModules(const std::optional<AppUser>& staff) {
  QList<MoreModule> out;
  for (const MoreModule& module : addons()) {
    if (module.id == QLatin1String(more_module_ids::kVatReport) && staff &&
        !staff->hasPermission(QStringLiteral("reports.vat.read"))) {
      continue;
    }
    out.append(module);
  }
  out.append(expensesModule());
  return out;
}

QWidget* MoreIndex::getWidget(const QString& id) {
  const ShellScreenContext noHandOver;  // the More page hands no order over to billing
  // The registry is asked first, so a registered screen replaces the page's own. The catalogue
  // loop only finds the display name; an id outside the catalogue is passed as its own name.
  if (ShellScreens::has(id)) {
    for (const MoreModule& module : addons()) {
      if (module.id == id) return ShellScreens::create(id, module.name, noHandOver);
    }
    return ShellScreens::create(id, id, noHandOver);
  }
  if (id == QLatin1String(more_module_ids::kPurchase)) return new PurchaseIndex;
  if (id == QLatin1String(more_module_ids::kCredits)) return new CreditsPage;
  if (id == QLatin1String(more_module_ids::kExpenses)) return new ExpensesIndex;
  if (id == QLatin1String(more_module_ids::kTables)) {
    return ShellScreens::create(shell_screen_keys::kTables, QStringLiteral("Tables"), noHandOver);
  }
  if (id == QLatin1String(more_module_ids::kVatReport)) return comingPanel(QStringLiteral("VAT Report"));
  if (id == QLatin1String(more_module_ids::kDelivery)) return comingPanel(QStringLiteral("Delivery"));
  if (id == QLatin1String(more_module_ids::kExportData)) return comingPanel(QStringLiteral("Export"));
  // Reached by ids with neither a registered screen nor a branch above, such as the digital menu
  // and the kitchen display.
  return notImplemented(id);
}

MoreIndex::MoreIndex(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("moreIndex"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(16);

  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("moduleColumn"));
  column->setFixedWidth(230);
  tiles_ = new QVBoxLayout(column);
  tiles_->setContentsMargins(0, 0, 0, 0);
  tiles_->setSpacing(8);
  auto* scroll = new QScrollArea;
  scroll->setWidget(column);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFixedWidth(230 + 6);
  scroll->setFrameShape(QFrame::NoFrame);
  row->addWidget(scroll);

  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("modulePanel"));
  // The selector names the panel, so the background and the rounded corners do not spread to
  // frames inside the module screens.
  panel->setStyleSheet(themed(QStringLiteral("QFrame#modulePanel { background: @surface; border-radius: 20px; }")));
  auto* shadow = new QGraphicsDropShadowEffect(panel);
  shadow->setColor(withAlpha(theme::shadow, 40 / 255.0));
  shadow->setBlurRadius(22);
  shadow->setOffset(0, 4);
  panel->setGraphicsEffect(shadow);
  panelLayout_ = new QVBoxLayout(panel);
  panelLayout_->setContentsMargins(4, 4, 4, 4);
  panel_ = panel;
  // Aligned to the top, the panel keeps the height fitPanel() gives it and is not stretched over
  // the row.
  row->addWidget(panel, 1, Qt::AlignTop);

  // The tiles depend on who is signed in. Passing this as the context ends the connection when the
  // page is destroyed.
  connect(&AuthRepository::instance().sessionNotifier(), &ChangeNotifier::changed, this, [this] { rebuild(); });
  rebuild();
}

// A window 900 high gives a panel of 760; one below 140 gives 0, never a negative height.
int MoreIndex::panelHeightFor(int windowHeight) { return std::max(windowHeight - 140, 0); }

void MoreIndex::fitPanel() {
  // The module's panel follows the window's height, not the room the page happens to get.
  const int wanted = panelHeightFor(window()->height());
  // The minimum is compared too, because the panel can happen to have the wanted height without
  // being fixed to it. Skipping an unchanged height avoids needless layout work on each resize.
  if (panel_->height() != wanted || panel_->minimumHeight() != wanted) panel_->setFixedHeight(wanted);
}

void MoreIndex::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitPanel();
}

void MoreIndex::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  fitPanel();
}

// An index outside the list is ignored. Choosing the current tile again rebuilds the tiles but
// keeps its screen.
void MoreIndex::select(int index) {
  if (index < 0 || index >= modules_.size()) return;
  selected_ = index;
  rebuild();
}

// Safe to call repeatedly: the tiles are made anew each time, the module's screen only when its id
// changes.
void MoreIndex::rebuild() {
  modules_ = shownModules(AuthRepository::instance().currentStaff());
  int shown = selected_;
  if (shown >= modules_.size()) {
    // The list became shorter: the first module shows now, and the selection follows after this
    // frame.
    shown = 0;
    // With the VAT report there are 9 modules and Expenses is at 8; without it there are 8, so a
    // selection of 8 is out of range. The check is repeated in the callback because the list may
    // have grown again by then.
    QTimer::singleShot(0, this, [this] {
      if (selected_ >= modules_.size()) {
        selected_ = 0;
        rebuild();
      }
    });
  }

  // Deleting a layout item does not delete its widget, so both are released. The widget goes
  // through deleteLater() because the tapped tile may still be handling its mouse event. The
  // trailing stretch is an item without a widget, and is added again below.
  while (QLayoutItem* item = tiles_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  for (int i = 0; i < modules_.size(); ++i) {
    tiles_->addWidget(new ModuleTile(modules_[i], i == shown, [this, i] { select(i); }));
  }
  tiles_->addStretch();

  const QString id = modules_[shown].id;
  // The same id keeps its screen, so a session change does not throw away what the user was doing
  // there. The null test covers the first call and a screen destroyed elsewhere, which the
  // QPointer reports as null.
  if (id != shownId_ || !screen_) showModule(id);
}

void MoreIndex::showModule(const QString& id) {
  if (screen_) {
    // The old screen remains in the layout until the event loop deletes it; hidden, it takes no
    // room beside the new one.
    screen_->hide();
    screen_->deleteLater();
  }
  shownId_ = id;
  screen_ = getWidget(id);
  screen_->setProperty("moduleId", id);
  panelLayout_->addWidget(screen_);
}

}  // namespace norvale
