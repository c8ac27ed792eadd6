/*
 * Asks the user for a path through the system dialogs and keeps the one chooser that all callers
 * share. The shared slot starts empty and is filled with the native chooser on first use.
 * Installing another replaces the slot's content, so a reference got from it earlier may not
 * outlive that call.
 */
#include "shell/controls/file_chooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace norvale {
namespace {

// The extension comes without its dot: "xlsx" gives "XLSX files (*.xlsx)".
QString filterFor(const QString& extension) {
  return QStringLiteral("%1 files (*.%2)").arg(extension.toUpper(), extension);
}

class NativeFileChooser final : public FileChooser {
 public:
  std::optional<QString> saveFile(const QString& title, const QString& suggestedName,
                                  const QString& extension) override {
    const QString start =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(suggestedName);
    const QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), title, start, filterFor(extension));
    // Qt answers a cancelled dialog with an empty string, which becomes none here.
    if (path.isEmpty()) return std::nullopt;
    return path;
  }

  std::optional<QString> openFile(const QString& title, const QString& extension) override {
    const QString path = QFileDialog::getOpenFileName(
        QApplication::activeWindow(), title, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        filterFor(extension));
    if (path.isEmpty()) return std::nullopt;
    return path;
  }
};

std::shared_ptr<FileChooser>& installed() {
  static std::shared_ptr<FileChooser> chooser;
  return chooser;
}

}  // namespace

std::shared_ptr<FileChooser> FileChooser::native() { return std::make_shared<NativeFileChooser>(); }

FileChooser& fileChooser() {
  if (!installed()) installed() = FileChooser::native();
  return *installed();
}

// A null pointer empties the slot, so the next fileChooser() call makes a new native chooser.
void setFileChooser(std::shared_ptr<FileChooser> chooser) { installed() = std::move(chooser); }

}  // namespace norvale
