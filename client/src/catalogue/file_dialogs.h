#pragma once
// The open and save dialogs of the system behind a small interface, so that tests hand in paths.

#include <QString>
#include <memory>
#include <optional>

namespace norvale {

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The path to write, or none when cancelled. `extension` filters the files shown ("xlsx").
  virtual std::optional<QString> saveFile(const QString& title, const QString& suggestedName,
                                          const QString& extension) = 0;
  // The file to read, or none when cancelled.
  virtual std::optional<QString> openFile(const QString& title, const QString& extension) = 0;

  // The platform's dialogs over the active window.
  static std::shared_ptr<FileDialogs> native();
};

// The dialogs the catalogue screens use: the platform's unless others were set.
FileDialogs& catalogueFileDialogs();
void setCatalogueFileDialogs(std::shared_ptr<FileDialogs> dialogs);

}  // namespace norvale
