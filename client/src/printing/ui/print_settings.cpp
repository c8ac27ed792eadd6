// The printer settings screen: the printer in use, finding and saving printers, test page, drawer.
#include "printing/ui/print_settings.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QGridLayout>
#include <QHideEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QtDebug>

#include "printing/print_clock.h"
#include "printing/print_configs.h"
#include "printing/printer_service.h"
#include "printing/receipt_configs.h"
#include "printing/ui/bluetooth_issue_text.h"
#include "printing/ui/saved_printer_entry.h"
#include "printing/ui/settings_switch.h"
#include "shell/controls/icons.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"

namespace norvale {

using namespace saved_printers;

namespace {

// Glyphs of the icon font the shared list does not name.

const SnackOptions kRed{theme::danger, Icon::Error};
// Orange goes with notices the cashier can act on or simply note, such as the Bluetooth advice, an
// empty scan or a removed printer; kRed goes with a check, scan, entry or test page that failed.
const SnackOptions kOrange{theme::warningBright, Icon::Warning};

// The shared object name is what the #printCard rule in build() matches, so a frame made here gets
// its border and rounding without a style of its own.
QFrame* card(QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("printCard"));
  return frame;
}

// Makes a checkable button whose look comes from the "chip" or "toggle" property, matched by the
// style sheet in build(). A press flips the check mark by itself and nothing here groups the
// buttons, so the handlers must set the marks again from the chosen value.
QPushButton* toggleButton(const QString& label, bool chip, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setCheckable(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setProperty(chip ? "chip" : "toggle", true);
  if (chip) {
    // Room for the label in the weight of a chosen chip, so choosing one never clips it.
    QFont chosen = button->font();
    chosen.setWeight(QFont::DemiBold);
    // The 40 px cover the chip's style: 18 px padding on both sides and a 1 px border on both make
    // 38, leaving 2 spare. A label 70 px wide in DemiBold gets at least 110. Keep this in step
    // with the chip padding in build().
    button->setMinimumWidth(QFontMetrics(chosen).horizontalAdvance(label) + 40);
  }
  return button;
}

QLabel* sectionTitle(const QString& value) { return title(value, {.size = 16}); }

// Empties a layout so a refresh can fill it again. takeAt() hands over the item but not the widget
// it holds, so both need their own disposal; nested layouts are emptied first, as their widgets
// belong to the parent widget and would otherwise stay on screen.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    // Later: the widget may be the button whose press is being handled.
    if (QWidget* w = item->widget()) {
      // deleteLater() waits for the event loop, so without hide() the old widget would still be
      // drawn beside its replacement until then.
      w->hide();
      w->deleteLater();
    }
    if (QLayout* l = item->layout()) clearLayout(l);
    // For a nested layout the item is the layout itself, so this delete also frees it. It has to
    // come after the recursive call that uses it.
    delete item;
  }
}

}  // namespace

PrintSettings::PrintSettings(QWidget* parent) : PrintSettings(Options{}, parent) {}

// options_ is declared before service_, so it is already filled when the service takes its layer
// from it. In the body, build() has to come first because the refresh methods use the widgets
// without null checks.
PrintSettings::PrintSettings(Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      service_(std::make_unique<PrinterService>(options_.layer)),
      pageSize_(PrintConfigs::paperSize()) {
  setObjectName(QStringLiteral("PrintSettings"));
  scanTimer_ = new QTimer(this);
  // One shot per scan: pressScan() starts the timer again and stopScanning() stops it, so a scan
  // ended early leaves no timeout behind.
  scanTimer_->setSingleShot(true);
  connect(scanTimer_, &QTimer::timeout, this, [this] { scanTimedOut(); });
  build();
  // A stored size the thermal list lacks ("A4", "A5") prints on 72 mm: that size is highlighted,
  // and nothing is stored.
  if (!pageSizesOf(printerType_).contains(pageSize_)) pageSize_ = PrintConfigs::printedPaperSize();
  // Runs after the size is settled, so the first row of size buttons already has one highlighted.
  refreshAll();
}

// Stops the scan while service_, the timer and the button still exist; members and child widgets
// are destroyed after this body.
PrintSettings::~PrintSettings() { stopScanning(); }

// Any type other than "inkjet" gets the thermal widths. choosePrinterType() takes the first entry
// when it moves to inkjet, so the order matters there: "A4" is the one chosen.
QStringList PrintSettings::pageSizesOf(const QString& printerType) {
  if (printerType == QStringLiteral("inkjet")) return {QStringLiteral("A4"), QStringLiteral("A5")};
  return {QStringLiteral("58mm"), QStringLiteral("72mm"), QStringLiteral("80mm")};
}

// Creates the widgets that last as long as the screen and connects them once. Anything that
// depends on a value (size buttons, current printer, printer rows, scan button text) is left to
// the refresh methods, so build() must run once and before them.
void PrintSettings::build() {
  // Selectors match object names and dynamic properties set in this class, so renaming one means
  // changing both places. The sheet sits on the screen itself, so buttons and rows created by
  // later refreshes take it up too.
  setStyleSheet(themed(QStringLiteral(R"(
    #printCard { background: @surface; border: 1px solid @border; border-radius: 12px; }
    #savedPrinter { background: @fillLight; border: 1px solid @border; border-radius: 10px; }
    #savedPrinter[isDefault="true"] { background: @brandPale; border: 2px solid @brand; }
    #defaultBadge { background: @successBright; color: @onColor; border-radius: 9px; padding: 2px 10px;
                    font-weight: 600; }
    QPushButton[toggle="true"] { background: @surface; border: 1px solid @fieldBorder; border-radius: 8px;
                                 padding: 10px 22px; min-width: 64px; }
    QPushButton[toggle="true"]:checked { background: @brand; border-color: @brand; color: @onColor; }
    QPushButton[chip="true"] { background: @fill; border: 1px solid @line; border-radius: 16px;
                               padding: 6px 18px; }
    QPushButton[chip="true"]:checked { background: @brandPale; border-color: @brand; color: @brand;
                                       font-weight: 600; }
    #scanButton { background: @brand; color: @onColor; border: none; border-radius: 8px;
                  padding: 12px 22px; font-weight: 600; }
    #scanButton[scanning="true"] { background: @danger; }
    #foundPrinter { background: @surface; border: 1px solid @border; border-radius: 10px; text-align: left; }
    #foundPrinter:hover { background: @brandPale; }
    QPushButton[link="true"] { background: transparent; border: none; color: @brand; font-weight: 600;
                               padding: 6px 8px; }
    QPushButton[link="true"]:disabled { color: @inactive; }
    QPushButton[danger="true"] { color: @danger; }
  )")));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);

  // No parent is given because setWidget() hands the page to the scroll area, which then owns it.
  auto* page = new QWidget;
  scroll->setWidget(page);
  auto* pageRow = new QHBoxLayout(page);
  pageRow->setContentsMargins(24, 24, 24, 24);
  // On wide windows the settings keep a readable width at the left.
  auto* body = new QWidget(page);
  body->setMaximumWidth(1000);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  pageRow->addWidget(body, 1);
  pageRow->addStretch(0);

  column->addWidget(title(QStringLiteral("Print Settings"), {.size = 24}));

  // The current printer.
  currentPrinter_ = card(body);
  currentPrinter_->setObjectName(QStringLiteral("printCard"));
  auto* currentLayout = new QHBoxLayout(currentPrinter_);
  currentLayout->setContentsMargins(20, 16, 20, 16);
  column->addWidget(currentPrinter_);

  // The drawer switch.
  auto* drawerCard = card(body);
  auto* drawerRow = new QHBoxLayout(drawerCard);
  drawerRow->setContentsMargins(20, 14, 20, 14);
  auto* drawerTexts = new QVBoxLayout;
  drawerTexts->setSpacing(2);
  drawerTexts->addWidget(title(QStringLiteral("Open Cash Drawer After Print"), {.fontWeight = 600, .size = 15}));
  drawerTexts->addWidget(
      text(QStringLiteral("Automatically open drawer when printing receipt"), {.color = theme::textMuted, .size = 13}));
  drawerRow->addLayout(drawerTexts, 1);
  drawerSwitch_ = new Switch(drawerCard);
  drawerSwitch_->setObjectName(QStringLiteral("drawerSwitch"));
  drawerSwitch_->setAccessibleName(QStringLiteral("Open Cash Drawer After Print"));
  // toggled also fires when code changes the switch, not just on a press. That is why
  // refreshDrawer() blocks signals while it shows the stored value.
  connect(drawerSwitch_, &QAbstractButton::toggled, this, [this](bool on) { setOpenDrawerAfterPrint(on); });
  drawerRow->addWidget(drawerSwitch_);
  column->addWidget(drawerCard);

  // Printer type, page size, connection type and the scan.
  auto* setup = card(body);
  auto* setupLayout = new QVBoxLayout(setup);
  setupLayout->setContentsMargins(20, 18, 20, 20);
  setupLayout->setSpacing(10);

  setupLayout->addWidget(sectionTitle(QStringLiteral("Printer Type")));
  auto* typeRow = new QHBoxLayout;
  typeRow->setSpacing(8);
  for (const auto& [label, type] : {std::pair{QStringLiteral("Thermal"), QStringLiteral("thermal")},
                                    std::pair{QStringLiteral("Inkjet"), QStringLiteral("inkjet")}}) {
    QPushButton* button = toggleButton(label, false, setup);
    // refreshPrinterType() finds the chosen button by this name, so the suffix has to be the exact
    // value kept in printerType_.
    button->setObjectName(QStringLiteral("printerType_") + type);
    // The type is captured by copy: the pairs of the loop are gone long before a press.
    connect(button, &QPushButton::clicked, this, [this, type = type] { choosePrinterType(type); });
    typeButtons_.append(button);
    typeRow->addWidget(button);
  }
  typeRow->addStretch(1);
  setupLayout->addLayout(typeRow);

  setupLayout->addSpacing(6);
  setupLayout->addWidget(sectionTitle(QStringLiteral("Page Size")));
  // Left empty here. refreshPageSizes() fills it, since the sizes offered depend on the printer
  // type.
  sizeRow_ = new QHBoxLayout;
  sizeRow_->setSpacing(8);
  setupLayout->addLayout(sizeRow_);

  setupLayout->addSpacing(6);
  setupLayout->addWidget(sectionTitle(QStringLiteral("Connection Type")));
  auto* chipRow = new QHBoxLayout;
  chipRow->setSpacing(8);
  for (const auto& [label, kind] : {std::pair{QStringLiteral("USB"), PrinterConnectionType::USB},
                                    std::pair{QStringLiteral("Bluetooth"), PrinterConnectionType::BLE},
                                    std::pair{QStringLiteral("Network"), PrinterConnectionType::NETWORK}}) {
    QPushButton* chip = toggleButton(label, true, setup);
    // Built from connectionTypeName(), the same call refreshConnectionType() compares with, so the
    // two names agree for a given kind.
    chip->setObjectName(QStringLiteral("connection_") + connectionTypeName(kind));
    connect(chip, &QPushButton::clicked, this, [this, kind = kind] { chooseConnectionType(kind); });
    connectionChips_.append(chip);
    chipRow->addWidget(chip);
  }
  chipRow->addStretch(1);
  setupLayout->addLayout(chipRow);

  // A network printer is entered by its name, host and port: a scan does not find them.
  networkForm_ = new QWidget(setup);
  networkForm_->setObjectName(QStringLiteral("networkForm"));
  auto* form = new QGridLayout(networkForm_);
  form->setContentsMargins(0, 8, 0, 0);
  form->setHorizontalSpacing(12);
  form->setVerticalSpacing(6);
  const auto field = [this](const QString& name, const QString& placeholder) {
    auto* edit = new QLineEdit(networkForm_);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setMinimumHeight(36);
    return edit;
  };
  networkName_ = field(QStringLiteral("networkName"), QString());
  networkHost_ = field(QStringLiteral("networkHost"), QStringLiteral("192.168.1.50 or printer.local"));
  networkPort_ = field(QStringLiteral("networkPort"), QStringLiteral("9100"));
  networkPort_->setText(QString::number(NetworkPrinterTransport::kDefaultPort));
  // The validator guides typing but does not settle the value: an empty field can still be
  // submitted, and setText() bypasses it. enteredNetworkPrinter() therefore checks the range
  // again.
  networkPort_->setValidator(new QIntValidator(1, 65535, networkPort_));
  networkPort_->setMaximumWidth(110);
  form->addWidget(text(QStringLiteral("Printer Name"), {.color = theme::textMuted, .size = 13}), 0, 0);
  form->addWidget(text(QStringLiteral("Host or IP Address"), {.color = theme::textMuted, .size = 13}), 0, 1);
  form->addWidget(text(QStringLiteral("Port"), {.color = theme::textMuted, .size = 13}), 0, 2);
  form->addWidget(networkName_, 1, 0);
  form->addWidget(networkHost_, 1, 1);
  form->addWidget(networkPort_, 1, 2);
  form->setColumnStretch(0, 2);
  form->setColumnStretch(1, 3);
  auto* formButtons = new QHBoxLayout;
  formButtons->setSpacing(10);
  testPageButton_ = new QPushButton(QStringLiteral("Print test page"), networkForm_);
  testPageButton_->setObjectName(QStringLiteral("networkTestPage"));
  testPageButton_->setProperty("toggle", true);
  testPageButton_->setCursor(Qt::PointingHandCursor);
  // The returned task is dropped on purpose: a QCoro task starts at once and its coroutine runs on
  // to the end without anyone holding it.
  connect(testPageButton_, &QPushButton::clicked, this, [this] { printTestPage(); });
  auto* saveNetwork = new QPushButton(QStringLiteral("Save Printer"), networkForm_);
  saveNetwork->setObjectName(QStringLiteral("networkSave"));
  saveNetwork->setProperty("toggle", true);
  saveNetwork->setCursor(Qt::PointingHandCursor);
  connect(saveNetwork, &QPushButton::clicked, this, [this] { saveNetworkPrinter(); });
  formButtons->addWidget(testPageButton_);
  formButtons->addWidget(saveNetwork);
  formButtons->addStretch(1);
  form->addLayout(formButtons, 2, 0, 1, 3);
  networkStatus_ = text(QString(), {.size = 13});
  networkStatus_->setObjectName(QStringLiteral("networkStatus"));
  networkStatus_->setWordWrap(true);
  // Hidden until showNetworkStatus() has something to say, so the form shows no empty row.
  networkStatus_->hide();
  form->addWidget(networkStatus_, 3, 0, 1, 3);
  setupLayout->addWidget(networkForm_);

  setupLayout->addSpacing(10);
  scanButton_ = new QPushButton(setup);
  scanButton_->setObjectName(QStringLiteral("scanButton"));
  scanButton_->setCursor(Qt::PointingHandCursor);
  scanButton_->setIconSize(QSize(20, 20));
  connect(scanButton_, &QPushButton::clicked, this, [this] { pressScan(); });
  auto* scanRow = new QHBoxLayout;
  scanRow->addWidget(scanButton_);
  scanRow->addStretch(1);
  setupLayout->addLayout(scanRow);
  column->addWidget(setup);

  // Saved and found printers, shown once a scan has found any.
  printersBlock_ = card(body);
  auto* printersLayout = new QVBoxLayout(printersBlock_);
  printersLayout->setContentsMargins(20, 18, 20, 20);
  printersLayout->setSpacing(10);
  column->addWidget(printersBlock_);
  // Takes the spare height, so the cards stay together at the top when the list of printers is
  // short or hidden.
  column->addStretch(1);
}

// Brings the widgets in line with the stores and with this visit's fields. The handlers call just
// the refreshes their change touches.
void PrintSettings::refreshAll() {
  refreshCurrentPrinter();
  refreshDrawer();
  refreshPrinterType();
  refreshPageSizes();
  refreshConnectionType();
  refreshScanButton();
  refreshPrinters();
  refreshNetworkForm();
}

// Shows the form for a network connection alone and reflects a running test page on its button.
// Call it after changing connectionType_ or testing_; what was typed and the last status text are
// left as they are.
void PrintSettings::refreshNetworkForm() {
  const bool network = connectionType_ == PrinterConnectionType::NETWORK;
  networkForm_->setVisible(network);
  testPageButton_->setEnabled(!testing_);
  testPageButton_->setText(testing_ ? QStringLiteral("Printing test page...") : QStringLiteral("Print test page"));
}

// Rebuilds the card from the stored default printer, so call it after anything that may change
// that entry. It also sets the hint in the network form's name field, which means the form must
// already exist.
void PrintSettings::refreshCurrentPrinter() {
  auto* layout = currentPrinter_->layout();
  clearLayout(layout);
  const QJsonValue stored = PrintDB::getDefaultPrinter();
  // The first printer a shop adds is its receipt printer; once one is set, the next one entered
  // is most often a kitchen's.
  networkName_->setPlaceholderText(stored.isObject() ? QStringLiteral("Kitchen printer")
                                                     : QStringLiteral("Receipt printer"));
  if (!stored.isObject()) {
    layout->addWidget(iconLabel(Icon::Print, theme::inactive, 28));
    auto* none = text(QStringLiteral("No printer selected"), {.color = theme::textMuted, .size = 15});
    none->setObjectName(QStringLiteral("currentPrinterText"));
    layout->addWidget(none);
    // The cast holds because build() gives this card a QHBoxLayout; addStretch() is not part of
    // QLayout.
    static_cast<QHBoxLayout*>(layout)->addStretch(1);
    return;
  }
  const QJsonObject printer = stored.toObject();
  // A missing or null value reads "Unknown", while an empty string stays empty. Going through
  // QVariant also shows a value that is not a string: the number 12 becomes "12".
  const auto field = [&printer](const char* key) {
    const QJsonValue value = printer.value(QLatin1String(key));
    return value.isUndefined() || value.isNull() ? QStringLiteral("Unknown") : value.toVariant().toString();
  };
  layout->addWidget(iconLabel(Icon::Print, theme::brand, 32));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(title(QStringLiteral("Current Printer"), {.size = 16}));
  auto* details = text(QStringLiteral("Name: ") + field("name") + QStringLiteral("\nAddress: ") + field("address"),
                       {.color = theme::textMuted, .size = 14});
  details->setObjectName(QStringLiteral("currentPrinterText"));
  details->setTextInteractionFlags(Qt::TextSelectableByMouse);
  texts->addWidget(details);
  static_cast<QHBoxLayout*>(layout)->addLayout(texts, 1);
}

void PrintSettings::refreshDrawer() {
  // Without the blocker, showing a stored "on" would fire toggled and run
  // setOpenDrawerAfterPrint(), which saves and comes back here: a refresh would write to the
  // store.
  const QSignalBlocker quiet(drawerSwitch_);
  drawerSwitch_->setChecked(PrintDB::getOpenDrawerAfterPrint());
}

// Sets the mark on both buttons, not just the new one: pressing the type already chosen has just
// unchecked its button, and this puts the mark back.
void PrintSettings::refreshPrinterType() {
  for (QPushButton* button : typeButtons_) {
    button->setChecked(button->objectName() == QStringLiteral("printerType_") + printerType_);
  }
}

// Builds the buttons anew because the list differs by type: three for thermal, two for inkjet. It
// can run from a press on one of the very buttons it replaces, which clearLayout() allows for. If
// pageSize_ is not in the list, no button is highlighted.
void PrintSettings::refreshPageSizes() {
  clearLayout(sizeRow_);
  for (const QString& size : pageSizesOf(printerType_)) {
    QPushButton* button = toggleButton(size, false, this);
    button->setObjectName(QStringLiteral("pageSize_") + size);
    button->setChecked(size == pageSize_);
    connect(button, &QPushButton::clicked, this, [this, size] { pressPageSize(size); });
    sizeRow_->addWidget(button);
  }
  sizeRow_->addStretch(1);
}

// Like the printer type, every chip is set from connectionType_, so a second press on the chosen
// chip cannot leave none chosen.
void PrintSettings::refreshConnectionType() {
  for (QPushButton* chip : connectionChips_) {
    chip->setChecked(chip->objectName() == QStringLiteral("connection_") + connectionTypeName(connectionType_));
  }
}

void PrintSettings::refreshScanButton() {
  scanButton_->setText(scanning_ ? QStringLiteral("Stop Scanning") : QStringLiteral("Scan for Printers"));
  scanButton_->setIcon(iconOf(scanning_ ? Icon::Stop : Icon::Search, theme::onColor, 20));
  scanButton_->setProperty("scanning", scanning_);
  // Qt does not apply style rules again when a dynamic property changes. Unpolish and polish,
  // after setProperty(), make [scanning="true"] take effect; without them the button would keep
  // its former colour.
  scanButton_->style()->unpolish(scanButton_);
  scanButton_->style()->polish(scanButton_);
}

// Rebuilds both lists from the saved entries, read anew, and found_. With two saved and none
// found, only the saved rows appear; with none saved and three found, the hint comes first and the
// three rows follow. With neither, the block is hidden and stays empty.
void PrintSettings::refreshPrinters() {
  auto* layout = static_cast<QVBoxLayout*>(printersBlock_->layout());
  clearLayout(layout);
  // Saved printers are listed whenever there are any (a network printer is never found by a
  // scan); the hint shows only next to found printers.
  const QList<QJsonObject> saved = PrintConfigs::printerList();
  printersBlock_->setVisible(!found_.isEmpty() || !saved.isEmpty());
  if (found_.isEmpty() && saved.isEmpty()) return;

  layout->addWidget(sectionTitle(QStringLiteral("Saved Printers")));
  if (saved.isEmpty()) {
    QLabel* hint = text(QStringLiteral("Scan and tap a printer to save it for receipts and kitchen routing."),
                        {.color = theme::textMuted, .size = 14});
    hint->setObjectName(QStringLiteral("savedHint"));
    layout->addWidget(hint);
  }
  for (const QJsonObject& entry : saved) {
    const QJsonValue nameValue = entry.value(QStringLiteral("name"));
    const QString name =
        nameValue.isUndefined() || nameValue.isNull() ? QStringLiteral("Unknown") : nameValue.toVariant().toString();
    const QString address = savedAddress(entry);
    // An entry counts as disabled when isEnabled is exactly false. With the key missing, the value
    // is undefined, which does not equal false, so the printer counts as enabled.
    const bool disabled = entry.value(QStringLiteral("isEnabled")) == QJsonValue(false);
    const bool chosen = isDefault(name, address);

    auto* row = new QFrame(printersBlock_);
    row->setObjectName(QStringLiteral("savedPrinter"));
    // Set before the row is first styled, so the [isDefault="true"] rule applies without another
    // polish. A change of default goes through refreshPrinters(), which makes new rows.
    row->setProperty("isDefault", chosen);
    row->setProperty("printerName", name);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(14, 10, 10, 10);
    rowLayout->setSpacing(12);
    rowLayout->addWidget(iconLabel(Icon::Print, disabled ? theme::inactive : theme::brand, 26));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addWidget(title(name, {.size = 15}));
    if (chosen) {
      auto* badge = new QLabel(QStringLiteral("Default"), row);
      badge->setObjectName(QStringLiteral("defaultBadge"));
      nameRow->addWidget(badge);
    }
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    if (!address.isEmpty()) texts->addWidget(text(address, {.color = theme::textMuted, .size = 13}));
    rowLayout->addLayout(texts, 1);

    auto* makeDefault = new QPushButton(QStringLiteral("Set default printer"), row);
    makeDefault->setObjectName(QStringLiteral("setDefaultPrinter"));
    makeDefault->setProperty("link", true);
    makeDefault->setCursor(Qt::PointingHandCursor);
    // A disabled printer cannot be made the default from here, but it can still be removed.
    makeDefault->setEnabled(!disabled);
    // The handler keeps the name, not the entry: setSavedPrinterAsDefault() looks the entry up at
    // the press and so uses what is stored then.
    connect(makeDefault, &QPushButton::clicked, this, [this, name] { setSavedPrinterAsDefault(name); });
    rowLayout->addWidget(makeDefault);
    auto* remove = new QPushButton(QStringLiteral("Remove saved printer"), row);
    remove->setObjectName(QStringLiteral("removeSavedPrinter"));
    remove->setProperty("link", true);
    remove->setProperty("danger", true);
    remove->setCursor(Qt::PointingHandCursor);
    connect(remove, &QPushButton::clicked, this, [this, name] { removeSavedPrinter(name); });
    rowLayout->addWidget(remove);
    layout->addWidget(row);
  }

  // The saved rows are complete at this point; the second heading appears only when this visit has
  // found something.
  if (found_.isEmpty()) return;
  layout->addSpacing(8);
  layout->addWidget(sectionTitle(QStringLiteral("Printers")));
  for (const PrinterDevice& printer : found_) {
    auto* row = new QPushButton(printersBlock_);
    row->setObjectName(QStringLiteral("foundPrinter"));
    row->setProperty("printerName", printer.name);
    row->setCursor(Qt::PointingHandCursor);
    // A push button sizes itself by its own text and icon, both empty here, and not by the layout
    // placed in it. Of the 52 px, the 8 px margins above and below leave 36 for the 24 px icon.
    row->setMinimumHeight(52);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(14, 8, 14, 8);
    rowLayout->setSpacing(12);
    QLabel* icon = iconLabel(Icon::Print, theme::text, 24);
    QLabel* name = text(printer.name, {.size = 15});
    // The labels lie on top of the button. Letting mouse events pass through them leaves presses
    // and hovering to the row as a whole.
    for (QLabel* label : {icon, name}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    rowLayout->addWidget(icon);
    rowLayout->addWidget(name, 1);
    if (isDefault(printer.name, printer.address)) {
      QLabel* check = iconLabel(Icon::CheckCircle, theme::successBright, 24);
      check->setObjectName(QStringLiteral("defaultCheck"));
      check->setAttribute(Qt::WA_TransparentForMouseEvents);
      rowLayout->addWidget(check);
    }
    // Captures a copy of the device, since found_ may be replaced by the next delivery or cleared
    // when the screen is hidden.
    connect(row, &QPushButton::clicked, this, [this, printer] { pickFoundPrinter(printer); });
    layout->addWidget(row);
  }
}

// Changes this visit's choice and stores nothing. From "80mm", a move to inkjet highlights "A4";
// moving back takes the size from printedPaperSize(), as "A4" is not a thermal size. A size the
// new type also offers is kept.
void PrintSettings::choosePrinterType(const QString& type) {
  printerType_ = type;
  // Back on thermal, the size printing uses is the one highlighted.
  if (!pageSizesOf(type).contains(pageSize_)) {
    pageSize_ = type == QStringLiteral("thermal") ? PrintConfigs::printedPaperSize() : pageSizesOf(type).first();
  }
  refreshPrinterType();
  refreshPageSizes();
}

// The one place on this screen that stores a paper size. Inkjet sizes are stored as well: after
// "A4" is pressed, the next opening starts on thermal, does not find it in the list and highlights
// the printed size instead.
void PrintSettings::pressPageSize(const QString& size) {
  PrintDB::savePaperSize(size);
  pageSize_ = size;
  refreshPageSizes();
}

// Neither stops nor restarts a running scan: that one was started with the type chosen at its
// press, and the new type counts from the next.
void PrintSettings::chooseConnectionType(PrinterConnectionType kind) {
  connectionType_ = kind;
  refreshConnectionType();
  refreshNetworkForm();
}

// Saves first, then reads the value back, so the switch shows what the store holds and not merely
// what was pressed.
void PrintSettings::setOpenDrawerAfterPrint(bool open) {
  PrintDB::saveOpenDrawerAfterPrint(open);
  refreshDrawer();
}

// Starts a scan or stops the running one. The stop is tested first, so a scan can be ended even if
// the printer type or connection was changed meanwhile. The checks after it each end the press
// with a message and leave the state untouched; a scan begins only when none of them applies.
void PrintSettings::pressScan() {
  if (scanning_) {
    stopScanning();
    return;
  }
  if (printerType_ == QStringLiteral("inkjet")) {
    snack(QStringLiteral("Inkjet print option coming soon"));
    return;
  }
  if (connectionType_ == PrinterConnectionType::BLE) {
    // Checked at the press and not when the chip is chosen, so the answer belongs to the moment
    // the scan would start.
    const BluetoothCheckResult check = BluetoothService(options_.bluetoothProbe).checkBluetoothAvailability();
    if (!check.isAvailable) {
      snack(QStringLiteral("Bluetooth is not available"), kRed);
      // The issue is optional: the general message stands alone when there is none, and the advice
      // follows it when there is.
      if (check.issue) snack(bluetoothIssueMessage(*check.issue), kOrange);
      return;
    }
  }
  if (connectionType_ == PrinterConnectionType::NETWORK) {
    // Nothing on the network answers a scan: the printer is entered by its address.
    snack(QStringLiteral("Network printers are added by address: enter the printer's name, host and port."),
          kOrange);
    return;
  }
  // Set before startScan(), so an error reported at once would find a scan to stop; stopScanning()
  // does nothing more than halt the timer while this is false.
  scanning_ = true;
  // The count starts over but found_ does not: printers from an earlier scan stay listed until the
  // first delivery. If none comes, the timeout reports no printers found, whatever the list still
  // shows.
  foundThisScan_ = 0;
  refreshScanButton();
  scanTimer_->start(options_.scanTimeout);
  qDebug().noquote() << QStringLiteral("Scanning for printers (") + connectionTypeName(connectionType_) +
                            QStringLiteral(")");
  // The callbacks belong to the service and may come late. The guarded pointer turns null when the
  // screen is destroyed, and they then do nothing.
  QPointer<PrintSettings> self(this);
  service_->startScan(
      [self](const QString& error) {
        if (self) self->scanFailed(error);
      },
      [self](const QList<PrinterDevice>& devices) {
        if (self) self->showFound(devices);
      },
      {connectionType_});
}

// Each delivery replaces the one before: after lists of two and then three devices, the count is
// 3, not 5.
void PrintSettings::showFound(const QList<PrinterDevice>& devices) {
  found_ = devices;
  foundThisScan_ = devices.size();
  refreshPrinters();
}

void PrintSettings::scanFailed(const QString& error) {
  // A scan that failed is over: nothing more is listed until the next press.
  stopScanning();
  snack(QStringLiteral("Error scanning for printers: ") + error, kRed);
}

// Reports the result of a scan that ran its full time; one stopped by a press ends without a
// message. foundThisScan_ is read after stopScanning(), which leaves it alone.
void PrintSettings::scanTimedOut() {
  if (!scanning_) return;
  stopScanning();
  if (foundThisScan_ == 0) {
    snack(QStringLiteral("No printers found"), kOrange);
  } else {
    snack(foundThisScan_ == 1 ? QStringLiteral("Scan finished: 1 printer found")
                              : QStringLiteral("Scan finished: %1 printers found").arg(foundThisScan_));
  }
}

// The common end of a scan for a press, an error, the timeout, hiding and destruction. It can be
// called when nothing is running, and it keeps the printers found so far.
void PrintSettings::stopScanning() {
  if (scanTimer_) scanTimer_->stop();
  if (!scanning_) return;
  // Cleared before the service is told, so a callback that led back here would return at the check
  // above, and the button is then drawn in its idle state.
  scanning_ = false;
  service_->stopScan();
  if (scanButton_) refreshScanButton();
}

// Reads the form without changing it and reports the first problem in the order name, host, port,
// address. Both saving and the test page go through it, so they accept the same entries.
std::expected<PrinterDevice, QString> PrintSettings::enteredNetworkPrinter() const {
  const QString name = networkName_->text().trimmed();
  const QString host = networkHost_->text().trimmed();
  const QString portText = networkPort_->text().trimmed();
  if (name.isEmpty()) return std::unexpected(QStringLiteral("Please enter a printer name"));
  if (host.isEmpty()) return std::unexpected(QStringLiteral("Please enter the printer's host or IP address"));
  bool ok = false;
  // An empty port means the default one. ok stays false in that case, which is why the check below
  // looks at the number only when something was typed. "70000" parses but is out of range; "abc"
  // does not parse at all.
  const int port = portText.isEmpty() ? NetworkPrinterTransport::kDefaultPort : portText.toInt(&ok);
  if (!portText.isEmpty() && (!ok || port < 1 || port > 65535)) {
    return std::unexpected(QStringLiteral("The port must be a number from 1 to 65535"));
  }
  // An IPv6 address is written in brackets before its port.
  const bool v6 = host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['));
  // The host "printer.local" with port 9100 gives "printer.local:9100". Without brackets, the
  // colons inside an IPv6 host could not be told from the one before the port.
  const QString address = (v6 ? QStringLiteral("[%1]").arg(host) : host) + QStringLiteral(":") + QString::number(port);
  // Parsed only to test it: the text form is what gets stored and sent on, and the parser's own
  // message is passed to the form when it refuses.
  const auto endpoint = NetworkPrinterTransport::parseAddress(address);
  if (!endpoint) return std::unexpected(endpoint.error());
  return PrinterDevice{name, address, PrinterConnectionType::NETWORK};
}

// Saves the entry without contacting the printer, so one that is switched off can be added too.
// Unlike pickFoundPrinter(), it makes no call to set the default; that takes a press in the saved
// list.
bool PrintSettings::saveNetworkPrinter() {
  const auto printer = enteredNetworkPrinter();
  if (!printer) {
    showNetworkStatus(printer.error(), false);
    snack(printer.error(), kRed);
    return false;
  }
  PrintConfigs::saveDiscoveredPrinter(printer->address, connectionTypeName(PrinterConnectionType::NETWORK),
                                      printer->name);
  showNetworkStatus(QStringLiteral("Saved %1 (%2).").arg(printer->name, printer->address), true);
  snack(QStringLiteral("Printer saved to list"));
  refreshPrinters();
  return true;
}

// Builds the page as ESC/POS bytes and sends nothing. The generator comes from the receipt
// settings, so the page shows how receipts will come out on this paper.
QByteArray PrintSettings::testPageBytes(const PrinterDevice& printer) {
  EscPosBuilder generator = ReceiptConfigs::getGenerator();
  // A fixed locale keeps the AM/PM marks the same whatever language the computer uses: 14:07
  // prints as 02:07 PM.
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  QByteArray out;
  out += centerText(generator, QStringLiteral("TEST PAGE"), {.bold = true, .height = 2, .width = 2});
  out += generator.emptyLines(1);
  out += centerText(generator, printer.name, {.bold = true});
  out += centerText(generator, printer.address);
  out += centerText(generator, english.toString(printNow(), QStringLiteral("dd-MM-yyyy hh:mm AP")));
  // The paper the receipts are built for, as the settings highlight it.
  out += centerText(generator, QStringLiteral("Paper: ") + PrintConfigs::printedPaperSize());
  out += generator.hr();
  out += centerText(generator, QStringLiteral("This printer is ready for receipts and kitchen tickets."));
  // Feeds before the cut, as the cutter sits beyond the print head and would otherwise go through
  // the last lines.
  out += generator.feed();
  out += generator.cut();
  return out;
}

// Runs as a coroutine, so the screen stays usable while the printer answers. A wrong entry ends it
// before testing_ is set; from there on, both outcomes clear the flag.
QCoro::Task<void> PrintSettings::printTestPage() {
  // The button is disabled during a test, but the method is public; this keeps a second call from
  // sending another page.
  if (testing_) co_return;
  const auto printer = enteredNetworkPrinter();
  if (!printer) {
    showNetworkStatus(printer.error(), false);
    snack(printer.error(), kRed);
    co_return;
  }
  testing_ = true;
  showNetworkStatus(QStringLiteral("Printing a test page on %1...").arg(printer->address), true);
  refreshNetworkForm();
  // The screen may be closed and destroyed during the wait. After the co_await no member may be
  // touched until this pointer has been checked.
  QPointer<PrintSettings> self(this);
  // A transport of its own, with short limits, so the answer comes within a few seconds.
  auto transport = std::make_unique<NetworkPrinterTransport>(options_.testPageLimits);
  // The transport and the printer's data live in the coroutine's frame, so they outlast the wait
  // even if the screen does not, and edits to the form meanwhile do not change what is reported.
  const SendResult sent = co_await transport->send(*printer, testPageBytes(*printer));
  if (!self) co_return;
  // Cleared before refreshNetworkForm(), which reads it to enable the button and restore its text.
  testing_ = false;
  refreshNetworkForm();
  if (sent) {
    showNetworkStatus(QStringLiteral("Test page sent to %1.").arg(printer->address), true);
    snack(QStringLiteral("Test page printed"));
  } else {
    showNetworkStatus(QStringLiteral("Test page failed: ") + sent.error(), false);
    snack(QStringLiteral("Test page failed: ") + sent.error(), kRed);
  }
}

// Shows one message at a time, which stays until the next replaces it. The progress text passes
// good as true, so it has the success colour while the outcome is still open.
void PrintSettings::showNetworkStatus(const QString& message, bool good) {
  networkStatus_->setText(message);
  networkStatus_->setStyleSheet(
      themed(good ? QStringLiteral("color: @successBright;") : QStringLiteral("color: @danger;")));
  networkStatus_->show();
}

// Copies a saved entry into the default printer. If no entry has this name, nothing is stored and
// no message appears.
void PrintSettings::setSavedPrinterAsDefault(const QString& name) {
  const auto entry = PrintConfigs::getPrinterDetails(name);
  if (!entry) return;
  const QJsonValue kind = entry->value(QStringLiteral("connectionType"));
  // An entry whose connectionType is missing or not a string is stored as "usb".
  PrintDB::saveDefaultPrinter(name, kind.isString() ? kind.toString() : QStringLiteral("usb"), savedAddress(*entry));
  snack(QStringLiteral("Default printer updated"));
  refreshCurrentPrinter();
  refreshPrinters();
}

// Both views are drawn again from the stores, so the card at the top and the default badge agree
// with what is left after the removal.
void PrintSettings::removeSavedPrinter(const QString& name) {
  PrintConfigs::removePrinter(name);
  snack(QStringLiteral("Printer removed"), kOrange);
  refreshCurrentPrinter();
  refreshPrinters();
}

// One tap does two things: it adds the printer to the saved list and makes it the default. A
// running scan is not stopped, so more printers can still appear.
void PrintSettings::pickFoundPrinter(const PrinterDevice& printer) {
  const QString kind = connectionTypeName(printer.connectionType);
  PrintConfigs::saveDiscoveredPrinter(printer.address, kind, printer.name);
  PrintDB::saveDefaultPrinter(printer.name, kind, printer.address);
  snack(QStringLiteral("Printer saved to list"));
  refreshCurrentPrinter();
  refreshPrinters();
}

void PrintSettings::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Leaving the screen (not a minimised window) ends the scan and this visit's list.
  if (event->spontaneous()) return;
  // Stopped before the list is cleared, so the scan is over by the time found_ is empty. Showing
  // the screen again starts no scan.
  stopScanning();
  // Drops what was found; saved printers are kept in the store and return with the next refresh.
  found_.clear();
  // Later, and only while the screen lives: it may be hidden because its window is going away.
  QTimer::singleShot(0, this, [this] { refreshPrinters(); });
}

// Creates the screen with the default options. The parent owns it; without one, the caller has to
// delete it.
QWidget* makePrintSettings(QWidget* parent) { return new PrintSettings(parent); }

}  // namespace norvale
