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
    bool logFile;
    bool noted;  // a line says why what was asked for is not in use
  };
  const int checked = kLayersCheckedSqliteVersion;
  const std::vector<Case> cases = {
      {nullptr, checked, true, false},
      {"log", checked, true, false},
      {"sqlite", checked, false, false},
      {"", checked, false, false},
      {"log,,unknown", checked, true, false},
      // A setting of an earlier build that named the page cache's layer keeps the log's.
      {"log,cache", checked, true, false},
      {"cache", checked, false, false},
      // Any other release of SQLite runs on its own layers, whatever was asked for.
      {nullptr, checked + 1, false, true},
      {"log", 3045000, false, true},
      {"sqlite", 3045000, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting ? c.setting : "(unset)") + " on " + std::to_string(c.sqlite));
    const StoreLayers layers = chooseStoreLayers(c.setting, c.sqlite);
    EXPECT_EQ(layers.logFile, c.logFile);
    EXPECT_EQ(!layers.note.empty(), c.noted) << layers.note;
  }
  EXPECT_EQ(chooseStoreLayers(nullptr, 3045000).note,
            "SQLite 3.45.0 is not the release the store's own layers were checked against (3.40.1): the store runs on "
            "SQLite's own layers");
}

}  // namespace
}  // namespace norvale::db
