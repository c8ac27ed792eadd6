#pragma once

#include <string>

#include "core/time.h"
#include "db/orm.h"

namespace norvale::model {

// One setting of the server: a key and its text value.
struct Config {
  std::string key;
  std::string value;
  Time createdAt;
  Time updatedAt;
};
const db::Table<Config>& describe(db::Tag<Config>);

}  // namespace norvale::model
