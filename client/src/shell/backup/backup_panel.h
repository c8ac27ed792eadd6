#pragma once
// The backup page of the settings hub: a local backup of this device's POS data to a file and
// its restore, and the server's cloud backups (the newest, a short list, and a backup made now).
//
// Local operations stop the server for their whole run; the page blocks its buttons meanwhile and
// says so. After a restore the staff session is dropped and the start-up sequence runs again,
// since the restored data carries its own staff. Messages: a local failure in red (a cancelled
// dialog says nothing), a cloud refusal in red with the server's message, successes in green.

#include <qcoro/qcorotask.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace norvale {

class ActivityIndicator;

class BackupPanel : public QWidget {
  Q_OBJECT

 public:
  explicit BackupPanel(QWidget* parent = nullptr);

  QPushButton* exportButton() const { return export_; }
  QPushButton* restoreButton() const { return restore_; }
  QPushButton* cloudRunButton() const { return cloudRun_; }
  QPushButton* cloudRefreshButton() const { return cloudRefresh_; }
  // Whether a local or cloud operation is running now.
  bool isBusy() const { return busy_; }
  // The cloud part's texts now (tests).
  QString latestText() const;
  QStringList listedBackups() const;

  // What the buttons run (the restore asks for a confirmation first).
  QCoro::Task<void> runExport();
  // Asks first: a restore replaces every record of this computer.
  QCoro::Task<void> askRestore();
  QCoro::Task<void> runRestore();
  QCoro::Task<void> runCloudBackup();
  QCoro::Task<void> loadCloudBackups();

 signals:
  // After each operation ends (tests wait for it).
  void operationFinished();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Reads the newest cloud backup and the list, and shows them.
  QCoro::Task<void> fetchCloudBackups();
  void setBusy(bool busy, const QString& status = {});
  void showLatest(const QJsonObject& record);
  void showList(const QJsonArray& items);

  QPushButton* export_;
  QPushButton* restore_;
  QPushButton* cloudRun_;
  QPushButton* cloudRefresh_;
  QWidget* statusRow_;
  ActivityIndicator* spinner_;
  QLabel* status_;
  QLabel* latest_;
  QLabel* cloudError_;
  QVBoxLayout* list_;
  bool busy_ = false;
  bool loadedOnce_ = false;
};

// One cloud backup record in a line: "07 Mar 2026, 02:05 PM · 1.4 MB" (what the record holds).
QString describeCloudBackup(const QJsonObject& record);
// A byte count for people: "512 B", "12.3 KB", "1.4 MB".
QString byteSizeText(qint64 bytes);

}  // namespace norvale
