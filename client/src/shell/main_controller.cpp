/*
 * Creates the one controller on first access, parents it to the application object, which must
 * exist by then to own it, and fills its values from MainDB before handing it out, so callers get
 * loaded settings.
 */
#include "shell/main_controller.h"

#include <QCoreApplication>

#include "core/storage/main_db.h"

namespace norvale {

namespace {
MainController*& registered() {
  static MainController* controller = nullptr;
  return controller;
}
}  // namespace

MainController::MainController(QObject* parent) : QObject(parent) {}

MainController& MainController::registerInstance() {
  if (!registered()) {
    registered() = new MainController(QCoreApplication::instance());
    registered()->loadSettings();
  }
  return *registered();
}

MainController& MainController::instance() { return registerInstance(); }

void MainController::loadSettings() {
  shopType_ = MainDB::shopType();
  currency_ = MainDB::currency();
  emit changed();
}

}  // namespace norvale
