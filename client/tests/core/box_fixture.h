#pragma once
// Opens the client's boxes in a temporary folder for a test class and sets their contents case
// by case.

#include <QJsonObject>
#include <QTemporaryDir>

#include "core/storage/box.h"
#include "core/storage/main_db.h"

namespace norvale::test {

class BoxFixture {
 public:
  BoxFixture() { DB::open(dir_.path()); }

  // Replaces the configuration snapshot and the main box with exactly these pairs.
  static void set(const QJsonObject& configs, const QJsonObject& main = {}) {
    DB::configs().clear();
    DB::main().clear();
    DB::configs().putAll(configs);
    DB::main().putAll(main);
    MainDB::forgetCachedMoney();
  }

 private:
  QTemporaryDir dir_;
};

}  // namespace norvale::test
