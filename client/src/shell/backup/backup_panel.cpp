/*
 * Shows the backup page: export and restore of a local file, and the cloud backups with their
 * newest entries. Each button starts a coroutine that waits on PosBackupService and then updates
 * the labels. busy_ lets one export, restore or cloud run go at a time, and setBusy() keeps the
 * buttons and the status line in step with it. The page can be destroyed during any wait, so each
 * coroutine holds a QPointer to it and checks that before touching a member again.
 * operationFinished marks the end of an operation, after its labels are up to date.
 */
#include "shell/backup/backup_panel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/net/refusal_words.h"
#include "core/session/auth_repository.h"
#include "core/util/iso_time.h"
#include "shell/backup/pos_backup_service.h"
#include "shell/controls/buttons.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/icons.h"
#include "shell/controls/progress.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/session_controller.h"
#include "shell/shift/shift_service.h"

namespace norvale {
namespace {

constexpr int kListed = 5;  // cloud backups listed under the newest

// Compared with the service's message letter by letter; if the two texts differ, a user's own
// cancel is shown as an error.
const QString kCancelled = QStringLiteral("Cancelled by user");

// A section: a bordered box with a heading and a grey explanation.
QFrame* section(const QString& name, Icon icon, const QString& heading, const QString& explanation,
                QVBoxLayout** body) {
  auto* frame = new QFrame;
  frame->setObjectName(name);
  // The object name goes into the selector, so the border applies to this frame and not to the
  // labels and buttons inside. The name must therefore be usable as a style sheet id.
  frame->setStyleSheet(
      themed(QStringLiteral("QFrame#%1 { background: @fillLight; border: 1px solid @brandTint; border-radius: 16px; }"))
          .arg(name));
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(22, 20, 22, 20);
  column->setSpacing(10);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  head->addWidget(iconLabel(icon, theme::brand, 26));
  head->addWidget(title(heading, {.size = 19}), 1);
  column->addLayout(head);
  QLabel* note = text(explanation, {.color = theme::textMuted, .size = 14});
  note->setWordWrap(true);
  column->addWidget(note);
  *body = column;
  return frame;
}

void failure(const QString& message) { snack(message, {.color = theme::danger, .icon = Icon::Error}); }

}  // namespace

QString byteSizeText(qint64 bytes) {
  // Units step at 1024: 1000 gives "1000 B", 1536 gives "1.5 KB" and 5242880 gives "5.0 MB". MB is
  // the largest unit, so 2 GB reads as "2048.0 MB".
  if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
  const double kb = static_cast<double>(bytes) / 1024.0;
  if (kb < 1024.0) return QStringLiteral("%1 KB").arg(kb, 0, 'f', 1);
  return QStringLiteral("%1 MB").arg(kb / 1024.0, 0, 'f', 1);
}

QString describeCloudBackup(const QJsonObject& record) {
  QStringList parts;
  const auto at = parseIsoDateTime(record.value(QStringLiteral("createdAt")).toString());
  // The time is shown in this computer's time zone, with English month names whatever the system
  // language is. A missing or unreadable createdAt still gives a line, so the size can be shown.
  parts << (at ? QLocale(QLocale::English, QLocale::UnitedStates)
                     .toString(at->toLocalTime(), QStringLiteral("dd MMM yyyy, hh:mm AP"))
               : QStringLiteral("Time unknown"));
  const QJsonValue size = record.value(QStringLiteral("archiveSize"));
  // A record without a numeric archiveSize shows the time alone, with no separator after it.
  if (size.isDouble()) parts << byteSizeText(static_cast<qint64>(size.toDouble()));
  return parts.join(QStringLiteral(" · "));
}

BackupPanel::BackupPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("backupPanel"));
  // On wide windows the page keeps a readable width at the left.
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  body->setMaximumWidth(1000);
  outer->addWidget(body, 1);
  outer->addStretch(0);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(title(QStringLiteral("Backup & Restore"), {.size = 24}));
  column->addWidget(br(6));
  QLabel* intro = text(QStringLiteral("Keep a copy of this device's POS data: orders, shifts, products, customers, "
                                      "staff and settings."),
                       {.color = theme::textMuted, .size = 14});
  intro->setWordWrap(true);
  column->addWidget(intro);
  column->addWidget(br(18));

  // Local backup.
  QVBoxLayout* local = nullptr;
  // section() hands back its inner column through the last argument; the buttons and the status
  // line are then added under the explanation.
  column->addWidget(section(QStringLiteral("localBackup"), Icon::Computer, QStringLiteral("Backup on this computer"),
                            QStringLiteral("Saves all POS data in one file you choose, or replaces the data with "
                                           "such a file. The POS server stops while this runs (up to half a "
                                           "minute). You need the right to manage this device."),
                            &local));
  auto* localButtons = new QHBoxLayout;
  localButtons->setSpacing(12);
  export_ = filledButton(QStringLiteral("Export Backup"), {},
                         {.icon = Icon::Save, .size = ButtonSize::Regular, .name = QStringLiteral("exportBackup")});
  restore_ =
      outlinedButton(QStringLiteral("Restore Backup"), {},
                     {.icon = Icon::Restore, .color = theme::danger, .size = ButtonSize::Regular,
                      .name = QStringLiteral("restoreBackup")});
  localButtons->addWidget(export_);
  localButtons->addWidget(restore_);
  localButtons->addStretch();
  local->addSpacing(6);
  local->addLayout(localButtons);

  statusRow_ = new QWidget;
  auto* statusLine = new QHBoxLayout(statusRow_);
  statusLine->setContentsMargins(0, 4, 0, 0);
  statusLine->setSpacing(10);
  spinner_ = new ActivityIndicator(9);
  statusLine->addWidget(spinner_);
  status_ = text(QString(), {.color = theme::brand, .fontWeight = 600, .size = 14});
  status_->setObjectName(QStringLiteral("backupStatus"));
  status_->setWordWrap(true);
  statusLine->addWidget(status_, 1);
  // Hidden until setBusy() gets a status text, so the idle page keeps no gap for the spinner.
  statusRow_->hide();
  local->addWidget(statusRow_);
  column->addWidget(br(18));

  // Cloud backups.
  QVBoxLayout* cloud = nullptr;
  column->addWidget(section(QStringLiteral("cloudBackup"), Icon::CloudUpload, QStringLiteral("Cloud backups"),
                            QStringLiteral("The POS server also backs its data up to the cloud on a schedule. A "
                                           "backup can be made by hand once every 5 minutes."),
                            &cloud));
  latest_ = text(QStringLiteral("Latest: loading…"), {.color = theme::text, .fontWeight = 600, .size = 15});
  latest_->setObjectName(QStringLiteral("latestCloudBackup"));
  latest_->setWordWrap(true);
  cloud->addWidget(latest_);
  cloudError_ = text(QString(), {.color = theme::danger, .size = 13});
  cloudError_->setObjectName(QStringLiteral("cloudError"));
  cloudError_->setWordWrap(true);
  cloudError_->hide();
  cloud->addWidget(cloudError_);
  // Holds only the backup lines: showList() empties this layout completely, so any other widget
  // placed in it would vanish with the next refresh.
  list_ = new QVBoxLayout;
  list_->setSpacing(4);
  cloud->addLayout(list_);
  auto* cloudButtons = new QHBoxLayout;
  cloudButtons->setSpacing(12);
  cloudRun_ = filledButton(QStringLiteral("Back Up to Cloud Now"), {},
                           {.icon = Icon::CloudUpload, .size = ButtonSize::Regular,
                            .name = QStringLiteral("runCloudBackup")});
  cloudRefresh_ = outlinedButton(QStringLiteral("Refresh"), {},
                                 {.icon = Icon::Refresh, .size = ButtonSize::Regular,
                                  .name = QStringLiteral("refreshCloudBackups")});
  cloudButtons->addWidget(cloudRun_);
  cloudButtons->addWidget(cloudRefresh_);
  cloudButtons->addStretch();
  cloud->addSpacing(6);
  cloud->addLayout(cloudButtons);
  column->addStretch();

  // The tasks are not awaited here. A QCoro task starts at once and runs on after the slot
  // returns, which is why the coroutines guard themselves against a destroyed page.
  connect(export_, &QPushButton::clicked, this, [this] { runExport(); });
  connect(restore_, &QPushButton::clicked, this, [this] { askRestore(); });
  connect(cloudRun_, &QPushButton::clicked, this, [this] { runCloudBackup(); });
  connect(cloudRefresh_, &QPushButton::clicked, this, [this] { loadCloudBackups(); });
}

QCoro::Task<void> BackupPanel::askRestore() {
  // The dialog can outlive the page. The restore starts only if the page still exists and the user
  // agreed, and runRestore() then checks busy_ for itself.
  QPointer<BackupPanel> self(this);
  const bool yes = co_await confirm(QStringLiteral("Restore Backup?"),
                                    QStringLiteral("All POS data on this computer is replaced with the data of the "
                                                   "backup file. You will be signed out. This cannot be undone."),
                                    QStringLiteral("Confirm"), Tone::Danger);
  if (self && yes) co_await self->runRestore();
}

void BackupPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first showing loads the cloud list; later ones keep what is there, and Refresh fetches it
  // again. The flag is set before the call, so a page hidden and shown during the request does not
  // send a second one.
  if (!loadedOnce_) {
    loadedOnce_ = true;
    loadCloudBackups();
  }
}

void BackupPanel::setBusy(bool busy, const QString& status) {
  busy_ = busy;
  // Refresh is locked as well, because the export and restore stop the POS server that the cloud
  // calls depend on.
  for (QPushButton* button : {export_, restore_, cloudRun_, cloudRefresh_}) button->setEnabled(!busy);
  status_->setText(status);
  // The row needs both a running operation and a text. The cloud backup passes no text, since it
  // reports its progress on its own button.
  statusRow_->setVisible(busy && !status.isEmpty());
}

QString BackupPanel::latestText() const { return latest_->text(); }

QStringList BackupPanel::listedBackups() const {
  QStringList out;
  // Reads the labels from the layout rather than from the child widgets, so lines already taken
  // out but not yet deleted are not counted.
  for (int i = 0; i < list_->count(); ++i) {
    if (auto* label = qobject_cast<QLabel*>(list_->itemAt(i)->widget())) out << label->text();
  }
  return out;
}

QCoro::Task<void> BackupPanel::runExport() {
  // busy_ is tested and set with no wait in between, so a second click cannot slip in. A call
  // refused here emits no operationFinished.
  if (busy_) co_return;
  QPointer<BackupPanel> self(this);
  setBusy(true, QStringLiteral("Making the backup… the POS server is stopped until it is done."));
  const auto message = co_await PosBackupService::exportBackup();
  if (!self) co_return;
  setBusy(false);
  // An empty result means success and a text is the reason for failure. A cancelled file choice
  // ends silently, but still counts as finished.
  if (!message) {
    snack(QStringLiteral("Backup saved."));
  } else if (*message != kCancelled) {
    failure(*message);
  }
  emit operationFinished();
}

QCoro::Task<void> BackupPanel::runRestore() {
  if (busy_) co_return;
  QPointer<BackupPanel> self(this);
  setBusy(true, QStringLiteral("Restoring the backup… the POS server is stopped until it is done."));
  const auto message = co_await PosBackupService::restoreBackup();
  // After a failure nothing is left to do without the page. After a success the code below must
  // run even if the page is gone, because the data has already been replaced.
  if (message) {
    if (!self) co_return;
    setBusy(false);
    if (*message != kCancelled) failure(*message);
    emit operationFinished();
    co_return;
  }
  snack(QStringLiteral("Backup restored. Sign in again."));
  if (self) {
    setBusy(false);
    emit operationFinished();
  }
  // The restored data has its own staff and shifts: forget this device's session and shift and
  // run the start-up sequence again (this page goes away with the main shell).
  ShiftService::clearLocalShift();
  AuthRepository::instance().clearSession();
  if (SessionController::isRegistered()) SessionController::instance().bootstrap(true);
}

QCoro::Task<void> BackupPanel::runCloudBackup() {
  if (busy_) co_return;
  QPointer<BackupPanel> self(this);
  setBusy(true);
  cloudRun_->setText(QStringLiteral("Backing up…"));
  // A long backup followed on the server: its step, so that the wait is seen to move.
  std::function<void(const QString&)> onStep = [self](const QString& step) {
    if (!self) return;
    if (step == QStringLiteral("uploading")) {
      self->cloudRun_->setText(QStringLiteral("Uploading backup…"));
    } else if (step == QStringLiteral("completing")) {
      self->cloudRun_->setText(QStringLiteral("Finishing backup…"));
    }
  };
  const CloudBackupAnswer answer = co_await PosBackupService::runCloudBackup(std::move(onStep));
  if (!self) co_return;
  // The button text is restored for both outcomes, before the answer is looked at.
  cloudRun_->setText(QStringLiteral("Back Up to Cloud Now"));
  setBusy(false);
  if (!answer.success) {
    failure(answer.message);
  } else {
    snack(QStringLiteral("Cloud backup made."));
    // The list is fetched again so that the new backup appears. operationFinished follows only
    // after that, so a listener finds the labels up to date.
    co_await fetchCloudBackups();
    if (!self) co_return;
  }
  emit operationFinished();
}

QCoro::Task<void> BackupPanel::loadCloudBackups() {
  QPointer<BackupPanel> self(this);
  // fetchCloudBackups() emits nothing itself because runCloudBackup() uses it too; emitting there
  // would report one cloud backup as finished twice.
  co_await fetchCloudBackups();
  if (self) emit operationFinished();
}

QCoro::Task<void> BackupPanel::fetchCloudBackups() {
  QPointer<BackupPanel> self(this);
  cloudRefresh_->setEnabled(false);
  const CloudBackupAnswer latest = co_await PosBackupService::latestCloudBackup();
  if (!self) co_return;
  if (!latest.success) {
    latest_->setText(QStringLiteral("Cloud backups cannot be shown now."));
    cloudError_->setText(refusalSentence(latest.message));
    cloudError_->show();
    // If the newest backup cannot be read, the list is not requested either. The old lines are
    // removed so that they do not stand under the error as if they were current.
    showList({});
    // Another operation may have started during the wait. Refresh then stays locked, and
    // setBusy(false) unlocks it at the end of that operation.
    cloudRefresh_->setEnabled(!busy_);
    co_return;
  }
  cloudError_->hide();
  // An answer that succeeded but holds no object becomes an empty record, which showLatest() words
  // as no backup yet.
  showLatest(latest.data && latest.data->isObject() ? latest.data->toObject() : QJsonObject());
  const CloudBackupAnswer list = co_await PosBackupService::listCloudBackups();
  if (!self) co_return;
  // Stays empty when the list request fails, so the lines disappear while the text for the newest
  // backup remains.
  QJsonArray items;
  if (list.success && list.data && list.data->isObject()) {
    items = list.data->toObject().value(QStringLiteral("items")).toArray();
  }
  showList(items);
  cloudRefresh_->setEnabled(!busy_);
}

void BackupPanel::showLatest(const QJsonObject& record) {
  // No backup yet: the server answers {item: null}.
  const bool none = record.isEmpty() || (record.contains(QStringLiteral("item")) && record.value("item").isNull());
  latest_->setText(none ? QStringLiteral("No cloud backup yet.")
                        : QStringLiteral("Latest: ") + describeCloudBackup(record));
}

void BackupPanel::showList(const QJsonArray& items) {
  // takeAt() passes ownership of the layout item to the caller, hence the delete. The label is a
  // separate object, released through the event loop.
  while (QLayoutItem* item = list_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  // Newest first (the times are ISO texts, so they sort as text).
  QList<QJsonObject> records;
  for (const QJsonValue& item : items) {
    if (item.isObject()) records << item.toObject();
  }
  // A record without createdAt compares as an empty text, which is smaller than any time, so it
  // sorts to the end.
  std::sort(records.begin(), records.end(), [](const QJsonObject& a, const QJsonObject& b) {
    return a.value(QStringLiteral("createdAt")).toString() > b.value(QStringLiteral("createdAt")).toString();
  });
  // With eight records the five newest get a line; with two, both do.
  for (int i = 0; i < records.size() && i < kListed; ++i) {
    QLabel* line = text(QStringLiteral("• ") + describeCloudBackup(records[i]), {.color = theme::textMuted, .size = 13});
    line->setObjectName(QStringLiteral("cloudBackupLine"));
    list_->addWidget(line);
  }
}

}  // namespace norvale
