#pragma once
// Every table of the store, in the order the migration takes them.

#include <vector>

#include "db/orm.h"

namespace norvale::model {

const std::vector<const db::TableSchema*>& allTables();

}  // namespace norvale::model
