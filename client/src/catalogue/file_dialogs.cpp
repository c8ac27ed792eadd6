/*
 * Shows the system's open and save dialogs and keeps the one set in use, shared by
 * catalogueFileDialogs, which creates the native set when none is installed, and
 * setCatalogueFileDialogs, which replaces it; a reference handed out earlier is valid only while
 * its set lives.
 */
#include "catalogue/file_dialogs.h"

#include <QApplication>
#include <QFileDialog>

namespace norvale {

namespace {

QString filterFor(const QString& extension) {
  return QStringLiteral("%1 files (*.%2)").arg(extension.toUpper(), extension);
}

class NativeFileDialogs final : public FileDialogs {
 public:
  std::optional<QString> saveFile(const QString& title, const QString& suggestedName,
                                  const QString& extension) override {
    const QString path =
        QFileDialog::getSaveFileName(QApplication::activeWindow(), title, suggestedName, filterFor(extension));
    // Qt reports a cancelled dialog as an empty path.
    if (path.isEmpty()) return std::nullopt;
    return path;
  }

  std::optional<QString> openFile(const QString& title, const QString& extension) override {
    const QString path =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QString(), filterFor(extension));
    if (path.isEmpty()) return std::nullopt;
    return path;
  }
};

std::shared_ptr<FileDialogs>& installed() {
  static std::shared_ptr<FileDialogs> dialogs;
  return dialogs;
}

}  // namespace

std::shared_ptr<FileDialogs> FileDialogs::native() { return std::make_shared<NativeFileDialogs>(); }

FileDialogs& catalogueFileDialogs() {
  if (!installed()) installed() = FileDialogs::native();
  return *installed();
}

// Passing null brings the native dialogs back at the next catalogueFileDialogs call.
void setCatalogueFileDialogs(std::shared_ptr<FileDialogs> dialogs) { installed() = std::move(dialogs); }

}  // namespace norvale
