#pragma once
// The "Export Data" module of the More page: the data-safety actions of the client. Cloud
// backups run and listed by the server, the three spreadsheet exports, and the local backup file
// of the server's data (written and restored on this device). Every action runs behind a modal
// progress dialog and ends with one message. The backup tiles show only to staff allowed to
// manage (or, for the list, read) the device's backups.

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QJsonObject>
#include <QWidget>
#include <functional>
#include <optional>

#include "shell/controls/icons.h"

class QVBoxLayout;

namespace norvale {

class Route;

// What the screen runs; the defaults call the export logic, the backup service and the session.
struct ExportDataServices {
  using FileOperation = std::function<QCoro::Task<std::optional<QString>>()>;
  // {"success", "data", "message"} of a cloud backup call.
  using CloudOperation = std::function<QCoro::Task<QJsonObject>()>;

  FileOperation exportProducts;
  FileOperation exportCategories;
  FileOperation exportSales;
  FileOperation exportBackup;
  FileOperation restoreBackup;
  CloudOperation runCloudBackup;
  CloudOperation latestCloudBackup;
  CloudOperation listCloudBackups;
  // After a restore: drop the staff session and run the start-up sequence again.
  std::function<QCoro::Task<void>()> startOver;

  static ExportDataServices defaults();
};

class ExportDataAddon : public QWidget {
  Q_OBJECT

 public:
  explicit ExportDataAddon(ExportDataServices services = ExportDataServices::defaults(), QWidget* parent = nullptr);

  // The titles of the tiles shown, in order.
  QStringList tileTitles() const;
  // Runs the action of the tile with that title (as a tap does); false when it is not shown.
  bool tap(const QString& title);

  QCoro::Task<void> handleExport(ExportDataServices::FileOperation operation);
  QCoro::Task<void> handleMaintenance(ExportDataServices::FileOperation operation);
  QCoro::Task<void> handleCloudBackup();
  QCoro::Task<void> showCloudBackups();
  // The restore of a local backup file, then (after a success) the new start-up.
  QCoro::Task<std::optional<QString>> restoreStep();

  // The open progress dialog, or null.
  Route* progressRoute() const { return progress_; }

 private:
  struct Tile {
    QString title;
    QString subtitle;
    Icon icon;
    QColor color;
    std::function<void()> action;
    std::function<bool()> allowed;
  };
  void render();
  Route* showLoadingDialog(const QString& message);
  void closeLoadingDialog(Route* route);
  QWidget* buildTile(const Tile& tile);

  ExportDataServices services_;
  ExportDataServices::FileOperation restoreOperation_;
  QList<Tile> tiles_;
  QList<Tile> shown_;
  QVBoxLayout* list_;
  QWidget* listBody_ = nullptr;
  Route* progress_ = nullptr;
};

// The module's screen, for the More page.
QWidget* makeExportDataAddon(QWidget* parent = nullptr);

// The card of one cloud backup entry.
QWidget* backupCard(const QJsonObject& entry, bool highlighted);

}  // namespace norvale
