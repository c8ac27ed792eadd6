#pragma once
// Schema migration driven by the table declarations.

#include <vector>

#include "core/error.h"
#include "db/orm.h"
#include "db/store.h"

namespace norvale::db {

// The foreign keys that live in `table`: its own belongs-to relations, and the has-one
// and has-many relations of any declared table whose rows point into `table`.
std::vector<ForeignKeySchema> foreignKeysOf(const TableSchema& table, const std::vector<const TableSchema*>& all);

// "CREATE [UNIQUE] INDEX `name` ON `table`(`c1`,`c2`)".
std::string indexSql(const TableSchema& table, const IndexSchema& index);

// Creates each table of `which` that is missing, with every column, default, check,
// index and foreign key. A table that exists and differs from its declaration is
// rebuilt in place (new columns added, constraints adapted, every row and every
// undeclared column kept); missing indexes are created. Nothing is ever dropped.
Status autoMigrate(Db db, const std::vector<const TableSchema*>& which, const std::vector<const TableSchema*>& all);

}  // namespace norvale::db
