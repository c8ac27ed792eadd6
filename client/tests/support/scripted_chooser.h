#pragma once
// Open and save dialogs that answer with the paths a test set, as if the user had picked them
// (none: cancelled), and remember what they were asked.

#include <optional>

#include "shell/controls/file_chooser.h"

namespace norvale::test {

class ScriptedChooser : public FileChooser {
 public:
  std::optional<QString> saveFile(const QString& title, const QString& suggestedName, const QString&) override {
    ++asked;
    lastTitle = title;
    lastSuggestedName = suggestedName;
    return savePath;
  }
  std::optional<QString> openFile(const QString& title, const QString&) override {
    ++asked;
    lastTitle = title;
    return openPath;
  }

  std::optional<QString> savePath;
  std::optional<QString> openPath;
  QString lastTitle;
  QString lastSuggestedName;
  int asked = 0;
};

}  // namespace norvale::test
