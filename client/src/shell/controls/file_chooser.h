#pragma once
// The open and save dialogs of the system, behind a small interface so that tests hand in paths.
// Every screen that asks for a file (backups, spreadsheet import and export) goes through the one
// chooser installed here.

#include <QString>
#include <memory>
#include <optional>

namespace norvale {

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // The path to write, or none when cancelled. `extension` filters the files shown ("json", "xlsx").
  virtual std::optional<QString> saveFile(const QString& title, const QString& suggestedName,
                                          const QString& extension) = 0;
  // The file to read, or none when cancelled.
  virtual std::optional<QString> openFile(const QString& title, const QString& extension) = 0;

  // The platform's dialogs over the active window, starting in the documents folder.
  static std::shared_ptr<FileChooser> native();
};

// The chooser in use: the platform's unless another was installed.
FileChooser& fileChooser();
// Installs `chooser` for every screen; none puts the platform's back.
void setFileChooser(std::shared_ptr<FileChooser> chooser);

}  // namespace norvale
