/*
 * Maps the server's settings to the table configs, one row per key.
 */
#include "model/config.h"

namespace norvale::model {

// The key is the primary key, so a setting has one value and a new value replaces it by an update.
// No hook makes a key: the writer supplies it. There is no account column, so the settings hold
// for the whole server.
const db::Table<Config>& describe(db::Tag<Config>) {
  static const db::Table<Config> t{"configs",
                                   "Config",
                                   {
                                       db::col("key", &Config::key).primaryKey().json(),
                                       db::col("value", &Config::value).json(),
                                       db::createdAt(&Config::createdAt),
                                       db::updatedAt(&Config::updatedAt),
                                   }};
  return t;
}

}  // namespace norvale::model
