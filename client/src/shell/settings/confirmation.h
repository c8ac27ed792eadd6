#pragma once
// The confirmation dialog of the settings pages: a title, a message and the buttons "Cancel" and
// "Confirm". "Confirm" closes the dialog first and then runs the action; any other way of closing
// runs nothing.

#include <QString>
#include <functional>

namespace norvale {

class Route;

struct Confirmation {
  QString titleText;
  QString message;
  bool isDangerous = false;  // "Confirm" in red rather than blue
  std::function<void()> onConfirm;
};

Route* showConfirmation(Confirmation confirmation);

}  // namespace norvale
