// Which of the store's own layers a setting and a SQLite release give.

#include "db/layers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvale::db {
namespace {

TEST(StoreLayers, TheSettingAndTheSqliteReleaseChooseTheLayers) {
  struct Case {
    const char* setting;  // null: unset
    int sqlite;
    bool logFile, pageCache;
    bool noted;  // a line says why what was asked for is not in use
  };
  const int checked = kLayersCheckedSqliteVersion;
  const std::vector<Case> cases = {
      {nullptr, checked, true, true, false},
      {"log,cache", checked, true, true, false},
      {"log", checked, true, false, false},
      {"cache", checked, false, true, false},
      {"sqlite", checked, false, false, false},
      {"", checked, false, false, false},
      {"log,,unknown", checked, true, false, false},
      // Any other release of SQLite runs on its own layers, whatever was asked for.
      {nullptr, checked + 1, false, false, true},
      {"log", 3045000, false, false, true},
      {"sqlite", 3045000, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting ? c.setting : "(unset)") + " on " + std::to_string(c.sqlite));
    const StoreLayers layers = chooseStoreLayers(c.setting, c.sqlite);
    EXPECT_EQ(layers.logFile, c.logFile);
    EXPECT_EQ(layers.pageCache, c.pageCache);
    EXPECT_EQ(!layers.note.empty(), c.noted) << layers.note;
  }
  EXPECT_EQ(chooseStoreLayers(nullptr, 3045000).note,
            "SQLite 3.45.0 is not the release the store's own layers were checked against (3.40.1): the store runs on "
            "SQLite's own layers");
}

}  // namespace
}  // namespace norvale::db
