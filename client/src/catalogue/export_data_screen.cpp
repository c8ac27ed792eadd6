/*
 * Shows a list of backup and export actions and runs the chosen one behind a loading dialog. The
 * full table is tiles_; render() copies the entries the session allows into shown_ and builds
 * their widgets, again at each session change. A click goes through tap(), which looks the tile up
 * by title, asks for the permission once more and starts a coroutine. Each coroutine opens the
 * dialog, awaits a function from services_, closes the dialog and reports the outcome. While
 * progress_ is set, tap() refuses further actions.
 */
#include "catalogue/export_data_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "shell/controls/forms.h"
#include "catalogue/export_logic.h"
#include "catalogue/product_permissions.h"
#include "core/money/money.h"
#include "core/session/auth_repository.h"
#include "shell/backup/pos_backup_service.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/progress.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
#include "shell/session_controller.h"

namespace norvale {

namespace {

// File operations report a cancelled file choice as a failure with this text. The handlers compare
// it exactly and then stay silent, so a changed wording here would bring up an error message.
const QString kCancelled = QStringLiteral("Cancelled by user");

// These three turn the service's results into plain JSON objects, so the screen reads "success",
// "data" and "message" in the same way for each cloud call.
QCoro::Task<QJsonObject> cloudRun() { co_return (co_await PosBackupService::runCloudBackup()).toMap(); }
QCoro::Task<QJsonObject> cloudLatest() { co_return (co_await PosBackupService::latestCloudBackup()).toMap(); }
QCoro::Task<QJsonObject> cloudList() { co_return (co_await PosBackupService::listCloudBackups()).toMap(); }

QCoro::Task<void> signInAgain() {
  // The old session is cleared first, so that bootstrap() doesn't start with it still in place.
  AuthRepository::instance().clearSession();
  co_await SessionController::instance().bootstrap(true);
}

// Lets a field arrive as text or as a number. An empty string, null, a boolean, an object or a
// missing key gives the fallback; the number 0 does not, as it is a value.
QString textOr(const QJsonValue& value, const QString& fallback) {
  if (value.isString()) return value.toString().isEmpty() ? fallback : value.toString();
  if (value.isDouble()) return shortestNumberText(value.toDouble());
  return fallback;
}

const QString kLocalRefusal = QStringLiteral("You do not have permission to manage device backups.");

}  // namespace

// Each entry is a replaceable function, so the screen can be built with other services through its
// constructor without a change to the handlers.
ExportDataServices ExportDataServices::defaults() {
  ExportDataServices s;
  s.exportProducts = [] { return ExportLogic::exportProducts(); };
  s.exportCategories = [] { return ExportLogic::exportCategories(); };
  s.exportSales = [] { return ExportLogic::exportSales(); };
  s.exportBackup = [] { return PosBackupService::exportBackup(); };
  s.restoreBackup = [] { return PosBackupService::restoreBackup(); };
  s.runCloudBackup = [] { return cloudRun(); };
  s.latestCloudBackup = [] { return cloudLatest(); };
  s.listCloudBackups = [] { return cloudList(); };
  s.startOver = [] { return signInAgain(); };
  return s;
}

QWidget* makeExportDataAddon(QWidget* parent) { return new ExportDataAddon(ExportDataServices::defaults(), parent); }

QWidget* backupCard(const QJsonObject& entry, bool highlighted) {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("backupCard"));
  card->setStyleSheet(themed(highlighted ? QStringLiteral("QFrame#backupCard { background: @accentIndigoPale;"
                                                          " border: 1px solid @accentIndigoLight; border-radius: 12px; }")
                                         : QStringLiteral("QFrame#backupCard { background: @fill; border: 1px solid @divider;"
                                                          " border-radius: 12px; }")));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(14, 10, 14, 10);
  column->setSpacing(3);
  // Unlike the other fields, the size is accepted only as a number: a missing size or one sent as
  // a string shows "Size: - bytes".
  const QJsonValue size = entry.value(QStringLiteral("archiveSize"));
  const QStringList lines{
      textOr(entry.value(QStringLiteral("id")), QStringLiteral("Unknown backup")),
      QStringLiteral("Created: ") + textOr(entry.value(QStringLiteral("createdAt")), QStringLiteral("-")),
      QStringLiteral("Size: ") + (size.isDouble() ? shortestNumberText(size.toDouble()) : QStringLiteral("-")) +
          QStringLiteral(" bytes"),
      QStringLiteral("Object: ") + textOr(entry.value(QStringLiteral("bDriveObjectKey")), QStringLiteral("-")),
  };
  for (int i = 0; i < lines.size(); ++i) {
    // The first line, the id, is the card's heading; the rest are muted details.
    QLabel* line = text(
        lines[i], i == 0 ? TextStyle{.fontWeight = 600, .size = 14} : TextStyle{.color = theme::textMuted, .size = 13});
    line->setObjectName(QStringLiteral("backupLine"));
    // Lets the user copy an id or object key out of the card.
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(line);
  }
  return card;
}

ExportDataAddon::ExportDataAddon(ExportDataServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("exportDataAddon"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* heading = new QWidget;
  auto* headingRow = new QHBoxLayout(heading);
  headingRow->setContentsMargins(24, 18, 24, 14);
  headingRow->addWidget(title(QStringLiteral("Export Data"), {.size = 22, .textAlign = Qt::AlignLeft}));
  column->addWidget(heading);
  column->addWidget(divider());

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget;
  list_ = new QVBoxLayout(body);
  list_->setContentsMargins(20, 16, 20, 20);
  list_->setSpacing(10);
  // The stretch stays last, since render() inserts its widget at index 0, and so pushes the tiles
  // to the top.
  list_->addStretch();
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  // Wraps the restore and the new sign-in as one file operation, so handleMaintenance() can run it
  // like the local export.
  restoreOperation_ = [this] { return restoreStep(); };
  // Permissions are kept as functions, not as results, because render() and tap() must each ask
  // about the session of that moment.
  const auto manage = [] { return canManageDeviceBackups(); };
  const auto read = [] { return canReadDeviceBackups(); };
  const auto always = [] { return true; };
  // The order here is the order on screen. The title is also the key by which tap() finds a tile,
  // so two tiles must not share one.
  tiles_ = {
      {QStringLiteral("Run Cloud Backup"), QStringLiteral("Create and upload a POS ZIP backup to the backup server"),
       Icon::CloudUpload, theme::accentIndigo, [this] { handleCloudBackup(); }, manage},
      {QStringLiteral("View Cloud Backups"), QStringLiteral("See the latest backup and recent backup history"),
       Icon::History, theme::accentCyanDeep, [this] { showCloudBackups(); }, read},
      {QStringLiteral("Export Products"), QStringLiteral("Download products list as Excel"), Icon::TableView,
       theme::brand, [this] { handleExport(services_.exportProducts); }, always},
      {QStringLiteral("Export Categories"), QStringLiteral("Download categories list as Excel"), Icon::Category,
       theme::accentPurple, [this] { handleExport(services_.exportCategories); }, always},
      {QStringLiteral("Export Sales"), QStringLiteral("Download sales history as Excel"), Icon::ReceiptLong,
       theme::warning, [this] { handleExport(services_.exportSales); }, always},
      {QStringLiteral("Export Local Backup File"), QStringLiteral("Save a local JSON backup file from this device"),
       Icon::Backup, theme::neutral, [this] { handleMaintenance(services_.exportBackup); },
       manage},
      {QStringLiteral("Restore Local Backup File"),
       QStringLiteral("Replace this device data with a saved local backup file"), Icon::Restore,
       theme::danger, [this] { handleMaintenance(restoreOperation_); }, manage},
  };
  // With `this` as the context, the connection ends with the screen.
  connect(&AuthRepository::instance().sessionNotifier(), &ChangeNotifier::changed, this, [this] { render(); });
  render();
}

void ExportDataAddon::render() {
  // On the first call there is nothing to replace. Later the old list is hidden at once but
  // deleted only from the event loop, because render() can be called by tap() from the event
  // filter of a tile inside that very list; deleting it directly would destroy the filter while it
  // runs.
  if (listBody_) {
    list_->removeWidget(listBody_);
    listBody_->hide();
    listBody_->deleteLater();
  }
  listBody_ = new QWidget;
  auto* column = new QVBoxLayout(listBody_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  shown_.clear();
  for (const Tile& tile : tiles_) {
    if (!tile.allowed()) continue;
    // Filled in the same pass as the widgets, so shown_ matches what the user sees.
    shown_.append(tile);
    column->addWidget(buildTile(tile));
  }
  list_->insertWidget(0, listBody_);
}

QWidget* ExportDataAddon::buildTile(const Tile& tile) {
  auto* frame = new QFrame;
  frame->setObjectName(QStringLiteral("exportTile"));
  frame->setProperty("tileTitle", tile.title);
  frame->setCursor(Qt::PointingHandCursor);
  frame->setStyleSheet(
      themed(QStringLiteral("QFrame#exportTile { background: @surface; border: 1px solid @border;"
                            " border-radius: 14px; }"
                            "QFrame#exportTile:hover { background: @surfaceAlt; border-color: @fieldBorder; }")));
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(14, 12, 16, 12);
  row->setSpacing(14);
  auto* square = new QFrame;
  square->setObjectName(QStringLiteral("tileIcon"));
  square->setFixedSize(46, 46);
  square->setStyleSheet(
      themed(QStringLiteral("QFrame#tileIcon { background: @tint; border-radius: 12px; border: none; }"),
             {{u"tint", withAlpha(tile.color, 30 / 255.0)}}));
  auto* squareLayout = new QVBoxLayout(square);
  squareLayout->setContentsMargins(0, 0, 0, 0);
  squareLayout->addWidget(iconLabel(tile.icon, tile.color, 24), 0, Qt::AlignCenter);
  row->addWidget(square);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  words->addWidget(
      text(tile.title, {.color = tile.title.startsWith(QStringLiteral("Restore")) ? theme::danger : theme::text,
                        .fontWeight = 600,
                        .size = 16}));
  words->addWidget(text(tile.subtitle, {.color = theme::textMuted, .size = 13}));
  row->addLayout(words, 1);
  row->addWidget(iconLabel(Icon::ChevronRight, theme::inactive, 24));

  // A tap anywhere on the tile runs its action.
  struct TapFilter : QObject {
    std::function<void()> action;
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
      // Only the release of the left button counts, and returning true ends its handling here.
      // Other events go on to the frame as usual.
      if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        action();
        return true;
      }
      return false;
    }
  };
  // Owned by the frame, so the filter goes away with its tile.
  auto* filter = new TapFilter(frame);
  const QString titleText = tile.title;
  // Captures the title by value and not the tile, since the tile belongs to a list that a later
  // render() may rebuild.
  filter->action = [this, titleText] { tap(titleText); };
  frame->installEventFilter(filter);
  return frame;
}

QStringList ExportDataAddon::tileTitles() const {
  QStringList titles;
  for (const Tile& tile : shown_) titles << tile.title;
  return titles;
}

// Returns true only when an action was started; a busy screen, an unknown or hidden title and a
// refused permission give false.
bool ExportDataAddon::tap(const QString& titleText) {
  if (progress_) return false;  // one action at a time
  for (const Tile& tile : shown_) {
    if (tile.title != titleText) continue;
    // The permission is asked again at the tap: the session may have changed.
    if (!tile.allowed()) {
      showLocked(kLocalRefusal);
      // This empties and refills shown_, the list the loop is walking, so `tile` is no longer
      // valid and the return has to follow directly.
      render();
      return false;
    }
    // The handlers open their dialog before their first co_await, so progress_ is already set when
    // the next tap comes.
    tile.action();
    return true;
  }
  return false;
}

Route* ExportDataAddon::showLoadingDialog(const QString& message) {
  auto* dialog = new DialogFrame(
      {.margins = {25 + 20, 25 + 10, 25 + 20, 25 + 6}, .spacing = 14, .name = QStringLiteral("loadingDialog")});
  QVBoxLayout* column = dialog->column();
  column->addWidget(new ActivityIndicator(16), 0, Qt::AlignHCenter);
  QLabel* line = text(message, {.fontWeight = 600, .size = 15, .textAlign = Qt::AlignHCenter});
  line->setObjectName(QStringLiteral("loadingText"));
  column->addWidget(line);
  // Kept as the mark of a running action; the handlers reset it once their dialog is closed.
  progress_ = dialog->open(false);
  return progress_;
}

void ExportDataAddon::closeLoadingDialog(Route* route) {
  Navigator::instance().close(route);
  if (progress_ == route) progress_ = nullptr;
}

// The operation is taken by value, so the coroutine keeps its own copy while it waits, even if the
// screen and its services_ are destroyed.
QCoro::Task<void> ExportDataAddon::handleExport(ExportDataServices::FileOperation operation) {
  QPointer<ExportDataAddon> self(this);
  Route* route = showLoadingDialog(QStringLiteral("Exporting..."));
  const std::optional<QString> failure = co_await operation();
  // The dialog is closed before the test of `self`, through the local route, because it has to
  // disappear even when the screen has gone in the meantime.
  Navigator::instance().close(route);
  if (!self) co_return;
  // Compared with the own route, so that the mark of another dialog would not be cleared.
  if (progress_ == route) progress_ = nullptr;
  if (!failure) {
    snack(QStringLiteral("Export successful!"));
  } else if (*failure != kCancelled) {
    showFailure(*failure);
  }
}

// Runs the local backup and the restore. For a restore the operation includes signing in again, so
// the dialog stays up until that is done as well.
QCoro::Task<void> ExportDataAddon::handleMaintenance(ExportDataServices::FileOperation operation) {
  QPointer<ExportDataAddon> self(this);
  Route* route = showLoadingDialog(QStringLiteral("Processing backup..."));
  const std::optional<QString> failure = co_await operation();
  Navigator::instance().close(route);
  if (!self) co_return;
  if (progress_ == route) progress_ = nullptr;
  if (!failure) {
    snack(QStringLiteral("Operation completed successfully"));
  } else if (*failure != kCancelled) {
    showFailure(*failure);
  }
}

QCoro::Task<std::optional<QString>> ExportDataAddon::restoreStep() {
  // Both functions are copied before the first co_await. The screen may be destroyed during the
  // restore, and services_ must not be read after that.
  const ExportDataServices::FileOperation restore = services_.restoreBackup;
  const std::function<QCoro::Task<void>()> startOver = services_.startOver;
  const std::optional<QString> failure = co_await restore();
  // Only a completed restore leads to a new sign-in; a failure or a cancelled choice keeps the
  // session. The test of startOver matters because calling an empty std::function throws.
  if (!failure && startOver) co_await startOver();
  co_return failure;
}

QCoro::Task<void> ExportDataAddon::handleCloudBackup() {
  QPointer<ExportDataAddon> self(this);
  Route* route = showLoadingDialog(QStringLiteral("Creating cloud backup..."));
  const QJsonObject result = co_await services_.runCloudBackup();
  Navigator::instance().close(route);
  if (!self) co_return;
  if (progress_ == route) progress_ = nullptr;
  // A missing or non-boolean "success" reads as false and so takes the failure branch.
  if (result.value(QStringLiteral("success")).toBool()) {
    const QJsonValue data = result.value(QStringLiteral("data"));
    const QString id =
        data.isObject() ? textOr(data.toObject().value(QStringLiteral("backupId")), QString()) : QString();
    snack(id.isEmpty() ? QStringLiteral("Cloud backup completed successfully")
                       : QStringLiteral("Cloud backup completed: ") + id);
  } else {
    showFailure(textOr(result.value(QStringLiteral("message")), QStringLiteral("Cloud backup failed")));
  }
}

QCoro::Task<void> ExportDataAddon::showCloudBackups() {
  QPointer<ExportDataAddon> self(this);
  Route* route = showLoadingDialog(QStringLiteral("Loading cloud backups..."));
  // Copied for the same reason as in restoreStep(): the second call starts after a wait in which
  // the screen may have gone.
  const ExportDataServices::CloudOperation latestCall = services_.latestCloudBackup;
  const ExportDataServices::CloudOperation listCall = services_.listCloudBackups;
  const QJsonObject latest = co_await latestCall();
  const QJsonObject list = co_await listCall();
  Navigator::instance().close(route);
  if (!self) co_return;
  if (progress_ == route) progress_ = nullptr;
  const bool latestOk = latest.value(QStringLiteral("success")).toBool();
  const bool listOk = list.value(QStringLiteral("success")).toBool();
  // One good answer is enough to show the sheet. When both fail, the message of the first call is
  // preferred, then that of the second, then the fixed text.
  if (!latestOk && !listOk) {
    showFailure(textOr(latest.value(QStringLiteral("message")),
                        textOr(list.value(QStringLiteral("message")), QStringLiteral("Failed to load backups"))));
    co_return;
  }
  const QJsonValue latestData = latest.value(QStringLiteral("data"));
  QList<QJsonObject> recent;
  const QJsonValue listData = list.value(QStringLiteral("data"));
  if (listData.isObject()) {
    // A missing "items" acts as an empty array, and entries that aren't objects are skipped: an
    // object, a null and an object give two cards.
    for (const QJsonValue& item : listData.toObject().value(QStringLiteral("items")).toArray()) {
      if (item.isObject()) recent.append(item.toObject());
    }
  }

  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("cloudBackupsSheet"));
  sheet->setFixedWidth(640 - 2 * 24);  // the sheet 640 wide with its margins
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(title(QStringLiteral("Cloud Backups"), {.size = 22}));
  // Without an object under "data" the whole section is left out, heading included.
  if (latestData.isObject()) {
    column->addWidget(title(QStringLiteral("Latest Backup"), {.fontWeight = 600, .size = 16}));
    column->addWidget(backupCard(latestData.toObject(), true));
  }
  column->addWidget(title(QStringLiteral("Recent Backups"), {.fontWeight = 600, .size = 16}));
  auto* area = new QScrollArea;
  area->setObjectName(QStringLiteral("recentBackups"));
  // The fixed height keeps the sheet the same size; a longer history scrolls inside it.
  area->setFixedHeight(320);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  auto* cards = new QWidget;
  auto* cardColumn = new QVBoxLayout(cards);
  cardColumn->setContentsMargins(0, 0, 6, 0);
  cardColumn->setSpacing(8);
  if (recent.isEmpty()) {
    QLabel* none = text(QStringLiteral("No completed cloud backups found."), {.color = theme::textMuted, .size = 14});
    none->setObjectName(QStringLiteral("noBackups"));
    cardColumn->addWidget(none);
  } else {
    for (const QJsonObject& entry : recent) cardColumn->addWidget(backupCard(entry, false));
  }
  // Keeps a few cards at the top instead of spreading them over the height.
  cardColumn->addStretch();
  area->setWidget(cards);
  column->addWidget(area);
  // The sheet isn't awaited. progress_ is already null here, so it doesn't count as a running
  // action.
  showBottomSheet(sheet);
}

}  // namespace norvale
