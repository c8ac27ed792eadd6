// norvale-client-test-seed <data folder> <cloud API key>
//
// Prepares the store of a server started by the client tests: creates and migrates
// <data folder>/pos.db and stores the cloud API key there, as the first start of a build with
// a default key does, so that the server can synchronise with the demo back office. The
// machine key comes from POS_LOCAL_SECRET_KEY, which the server is then started with too.

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/store_upgrade.h"
#include "config/config_store.h"
#include "db/database.h"

int main(int argc, char** argv) {
  using namespace norvale;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <data folder> <cloud API key>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dataDir = argv[1];
  std::filesystem::create_directories(dataDir);
  auto store = db::NewSQLite((dataDir / "pos.db").string());
  if (!store) {
    std::fprintf(stderr, "open store: %s\n", store.error().message().c_str());
    return 1;
  }
  (*store)->setSqlLog(db::SqlLog::Off);
  if (auto st = app::CheckVersionAndMigrate((*store)->handle()); !st) {
    std::fprintf(stderr, "migrate: %s\n", st.error().message().c_str());
    return 1;
  }
  config::Init((*store)->handle());
  if (auto st = config::UpdateConfig((*store)->handle(), config::kCloudAPIKey, argv[2]); !st) {
    std::fprintf(stderr, "store key: %s\n", st.error().message().c_str());
    return 1;
  }
  return 0;
}
