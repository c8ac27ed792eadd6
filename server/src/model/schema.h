#pragma once
// Every table of the store, in the order the migration takes them.

#include <string>
#include <vector>

#include "db/orm.h"

namespace norvale::model {

const std::vector<const db::TableSchema*>& allTables();

// Indexes older versions declared that no statement searches by (every write of their
// table paid for them): the migration drops them from older stores.
const std::vector<std::string>& retiredIndexes();

}  // namespace norvale::model
